#!/usr/bin/env bash
# The roads a team's catalog takes through the tools translators and
# platforms run over it, each ending in a .new that is compared, message by
# message, with what it must hold: every translation under its own message,
# in the original's order, and the original's text wherever a translation
# was dropped, left fuzzy or never made. The original message file lies
# beside each catalog, as in a team's folder.
#   tests/po/run_tool_workflows.sh BINARY [NPM_FOLDER]
# Uses gettext, translate-toolkit, polib and babel (Debian packages) and
# gettext-parser from npm, installed into NPM_FOLDER (default: a folder in
# the build's temporary space) unless it is there already; without npm or
# the network its checks are reported as skipped.
set -uo pipefail
kalvo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
npm_folder=${2:-${TMPDIR:-/tmp}/kalvo-npm}
# The system's Python, which the Debian packages extend.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cp "$here/../../examples/font.bin" "$here/../../examples/table.tbl" "$work/"
"$py" "$here/make_po_fixtures.py" "$work"
cd "$work" || exit 1

# shellcheck source=check_support.sh
. "$here/check_support.sh"
skipped=0
# A folder of its own for a road: the original message file, and the catalog it gives.
road() { mkdir -p "$1" && cp every.msg "$1/"; }
# The catalog in a road's folder, converted beside its original; its .new
# must hold the translated text (upper case) under every message but the
# keys given, which keep their original text. Extra words go to the check;
# the conversion's console lines stay in po.log.
translated_as() {  # folder [--kept=KEYS]
  local folder=$1
  shift
  run --po font.bin table.tbl "$folder/every.po" || return 1
  cp run.log po.log
  grep -q "no original message file" po.log && { echo "the original was not used"; return 1; }
  cp "$folder/every.new" "$folder/result.msg" && run font.bin table.tbl "$folder/result.msg" &&
    "$py" "$here/check_translated.py" every.txt "$folder/result.txt" "$@"
}

# The dump, its script text, and a team's translation of every message (the
# ASCII letters upper-cased), as in the gettext checks.
run --po font.bin table.tbl every.msg && run font.bin table.tbl every.msg
msgen every.po -o en.po && msgfilter --keep-header -i en.po -o up.po tr a-z A-Z
# A catalog in three states: every third entry translated, every third one
# fuzzy with a translation, the others untranslated.
"$py" - <<'PY'
import polib
po = polib.pofile("up.po")
for n, entry in enumerate(po):
    if n % 3 == 1:
        entry.flags.append("fuzzy")
    elif n % 3 == 2:
        entry.msgstr = ""
po.save("partial.po")
PY
# The keys of partial.po that are not translated (fuzzy or empty); the empty
# message and the codes-only one have no letter to change anyway.
partial_kept=$("$py" -c '
import polib
print(",".join(e.msgctxt for e in polib.pofile("partial.po") if "fuzzy" in e.flags or not e.msgstr))')

# msgcat sorts by msgctxt and msgid, or by the #: places: the original gives the order back.
road sorted && check "msgcat --sort-output" msgcat --sort-output up.po -o sorted/every.po
check "msgcat --sort-output: every translation at its message" translated_as sorted
road by_file && check "msgcat --sort-by-file" msgcat --sort-by-file up.po -o by_file/every.po
check "msgcat --sort-by-file: every translation at its message" translated_as by_file
# Two versions of a catalog joined: the same msgctxt twice, refused with both lines.
run --po font.bin table.tbl changed.msg && msgen changed.po -o changed.en.po
road joined && check "msgcat --use-first of two versions" msgcat --use-first up.po changed.en.po -o joined/every.po
refused_twice() {
  ! "$kalvo" --po font.bin table.tbl joined/every.po >joined.log &&
    grep -q 'Repeated msgctxt, first on line' joined.log && [ ! -e joined/every.new ]
}
check "msgcat --use-first: refused, nothing written" refused_twice

# msgattrib keeps only some entries: the others keep their original text.
road attrib && check "msgattrib --translated" msgattrib --translated partial.po -o attrib/every.po
fuzzy_passed_over() {  # folder [--kept=KEYS]
  translated_as "$@" && grep -q 'passed over: [1-9][0-9]* fuzzy' po.log
}
check "msgattrib --translated: fuzzy passed over, the rest kept" fuzzy_passed_over attrib --kept="$partial_kept"
road no_fuzzy && check "msgattrib --translated --no-fuzzy" msgattrib --translated --no-fuzzy partial.po -o no_fuzzy/every.po
check "msgattrib --no-fuzzy: the translated entries alone" translated_as no_fuzzy --kept="$partial_kept"

# Libraries that load and save catalogs.
road polib && check "polib load and save" "$py" -c 'import polib; polib.pofile("up.po").save("polib/every.po")'
check "polib: every translation at its message" translated_as polib
road babel && check "babel read_po and write_po" "$py" -c '
from babel.messages.pofile import read_po, write_po
with open("up.po", "rb") as f:
    catalog = read_po(f)
with open("babel/every.po", "wb") as f:
    write_po(f, catalog)'
check "babel: every translation at its message" translated_as babel
if [ ! -d "$npm_folder/node_modules/gettext-parser" ] && command -v npm >/dev/null; then
  mkdir -p "$npm_folder" &&
    (cd "$npm_folder" && npm install --no-audit --no-fund --silent gettext-parser >/dev/null 2>&1)
fi
if [ -d "$npm_folder/node_modules/gettext-parser" ] && command -v node >/dev/null; then
  road parser && check "gettext-parser parse and compile" env NODE_PATH="$npm_folder/node_modules" node -e '
const fs = require("fs"), { po } = require("gettext-parser");
fs.writeFileSync("parser/every.po", po.compile(po.parse(fs.readFileSync("up.po"))));'
  check "gettext-parser: every translation at its message" translated_as parser
else
  echo "SKIP gettext-parser: npm could not install it"
  skipped=$((skipped + 2))
fi

# A spreadsheet and back: CSV rows match by their #: place, so two messages
# with the same text keep their own translations. translate-toolkit 3.8 reads
# a backslash of a translation back doubled, so the translations that hold
# one stay out of the spreadsheet (and keep their original text).
road csv && check "translations without a backslash" msgfilter --keep-header -i up.po -o csv/in.po \
  "$py" -c 'import sys; t = sys.stdin.read(); sys.stdout.write("" if "\\" in t else t)'
backslash_kept=$("$py" -c '
import polib
print(",".join(e.msgctxt for e in polib.pofile("csv/in.po") if not e.msgstr))')
csv_road() {
  po2csv --progress=none csv/in.po csv/every.csv &&
    csv2po --progress=none -t every.po csv/every.csv csv/every.po
}
check "po2csv, csv2po -t" csv_road
check "po2csv, csv2po: every translation at its message" translated_as csv --kept="$backslash_kept"

# XLIFF: po2xliff keeps each entry's place but not its msgctxt, and
# xliff2po gives back entries without one (or with one of its own where two
# messages have the same text): the places name the messages.
xliff_road() {
  po2xliff --progress=none up.po xliff/every.xlf &&
    xliff2po --progress=none xliff/every.xlf xliff/every.po && ! grep -q '^msgctxt "0' xliff/every.po
}
road xliff && check "po2xliff, xliff2po" xliff_road
check "XLIFF: every translation at its message" translated_as xliff

# A translation memory fills the catalog with fuzzy matches: none is taken,
# and the line under the progress line says so.
road tm && "$py" -c '
import polib
po = polib.pofile("up.po")
for e in po:
    e.msgctxt = None
po.save("memory.po")'
check "pretranslate from a memory" pretranslate --progress=none -t every.po --tm=memory.po every.po tm/every.po
memory_passed_over() {
  grep -q '^#, fuzzy' tm/every.po && run --po font.bin table.tbl tm/every.po &&
    grep -q 'passed over: [1-9][0-9]* fuzzy entries with a translation' run.log &&
    cp tm/every.new tm/result.msg && run font.bin table.tbl tm/result.msg && cmp tm/result.txt every.txt
}
check "pretranslate: fuzzy entries passed over, the original kept" memory_passed_over

echo "po workflows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
