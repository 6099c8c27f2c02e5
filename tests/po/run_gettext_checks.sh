#!/usr/bin/env bash
# The PO catalogs of --po against the tools that meet them: gettext (msgfmt,
# msgcat, msgattrib, msgen, msgfilter, msgmerge) and translate-toolkit (po2csv,
# csv2po), on the bundled example and on a message file with every kind of entry.
#   tests/po/run_gettext_checks.sh BINARY
set -uo pipefail
kalvo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../../examples/font.bin" "$here/../../examples/table.tbl" "$here/../../examples/demo.msg" "$work/"
python3 "$here/make_po_fixtures.py" "$work"
cd "$work" || exit 1
mkdir -p wrap attrib up csv merged

# shellcheck source=check_support.sh
. "$here/check_support.sh"
po() { run --po font.bin table.tbl "$@"; }
# A catalog converts to the same message file as a reference.
converts_to() {  # catalog reference
  po "$1" && cmp "${1%.po}.new" "$2"
}
# msgfmt --check passes, and warns of nothing but the language the team has
# yet to set (--language sets it).
msgfmt_passes() {
  msgfmt --check -o /dev/null "$1" 2>"$work/msgfmt.err" || { cat "$work/msgfmt.err"; return 1; }
  ! grep -v "header field 'Language' missing in header" "$work/msgfmt.err"
}
msgfmt_silent() {
  msgfmt --check -o /dev/null "$1" 2>"$work/msgfmt.err" && ! grep . "$work/msgfmt.err"
}
# The script text of the message file a catalog converts to.
script_of() {  # catalog name
  po "$1" && cp "${1%.po}.new" "$2.msg" && run font.bin table.tbl "$2.msg"
}

for base in demo every changed; do
  # The dump, and the script text's road for comparison.
  check "$base: .msg -> .po" po "$base.msg"
  run font.bin table.tbl "$base.msg" && run font.bin table.tbl "$base.txt" && mv "$base.new" "$base.txt.new"
  check "$base: msgfmt --check" msgfmt_passes "$base.po"
  check "$base: .po -> .new equals .txt -> .new" converts_to "$base.po" "$base.txt.new"
  # Catalogs written again by gettext.
  check "$base: msgcat --width=20" sh -c "msgcat --width=20 $base.po -o wrap/$base.po && [ \$(wc -l <wrap/$base.po) -gt \$(wc -l <$base.po) ]"
  check "$base: msgcat --width=20 converts the same" converts_to "wrap/$base.po" "$base.txt.new"
  check "$base: msgattrib" msgattrib "$base.po" -o "attrib/$base.po"
  check "$base: msgattrib converts the same" converts_to "attrib/$base.po" "$base.txt.new"
  # Every msgstr filled: the ASCII letters of the original upper-cased.
  check "$base: msgen and msgfilter" sh -c "msgen $base.po -o up/$base.en.po && msgfilter --keep-header -i up/$base.en.po -o up/$base.po tr a-z A-Z"
  check "$base: translated catalog passes msgfmt --check" msgfmt_passes "up/$base.po"
  check "$base: translated text under the right IDs" sh -c "$(declare -f run po script_of); kalvo='$kalvo' work='$work'; script_of up/$base.po up/${base}_new && python3 '$here/check_translated.py' $base.txt up/${base}_new.txt"
  # A spreadsheet and back: CSV keeps no context, the template gives it back.
  # translate-toolkit 3.8 reads a backslash of a translation back doubled
  # (po2csv escapes it, csv2po's sniffed dialect does not unescape it), so the
  # translations that hold one stay out of the spreadsheet here.
  check "$base: translations without a backslash" msgfilter --keep-header -i "up/$base.po" \
    -o "csv/$base.in.po" python3 -c 'import sys; t = sys.stdin.read(); sys.stdout.write("" if "\\" in t else t)'
  check "$base: po2csv, csv2po -t" sh -c "po2csv --progress=none csv/$base.in.po csv/$base.csv && csv2po --progress=none -t $base.po csv/$base.csv csv/$base.po"
  check "$base: po2csv, csv2po converts the same" sh -c "$(declare -f run po converts_to); kalvo='$kalvo' work='$work'; po csv/$base.in.po && converts_to csv/$base.po csv/$base.in.new"
done

# With the team's language set, msgfmt --check has nothing to say.
mkdir -p lang && cp every.msg lang/
check "--language=fr: the header says it" sh -c "'$kalvo' --po --language=fr font.bin table.tbl lang/every.msg >/dev/null && grep -q 'Language: fr' lang/every.po"
check "--language=fr: msgfmt silent" msgfmt_silent lang/every.po

# The text box as Weblate's max-length flag on every entry: the catalog
# passes msgfmt --check and converts as before; polib and translate-toolkit
# keep the flag, also beside the fuzzy flag they add, which still counts. gettext 0.21 keeps only
# its own flags: msgcat drops max-length, and the catalog still converts.
mkdir -p box && cp every.msg box/
check "box: dump with max-length flags" sh -c "'$kalvo' --po --max-line=30 --max-lines=3 font.bin table.tbl box/every.msg >/dev/null && [ \$(grep -c '^#, max-length:' box/every.po) -eq \$(grep -c '^msgctxt' box/every.po) ]"
check "box: msgfmt --check" msgfmt_passes box/every.po
check "box: converts the same" converts_to box/every.po every.txt.new
check "box: polib keeps the flags beside fuzzy" /usr/bin/python3 -c '
import polib
po = polib.pofile("box/every.po")
po[0].flags.append("fuzzy")
po[0].msgstr = "changed"
po.save("box/polib.po")
again = polib.pofile("box/polib.po")
assert all(any(f.startswith("max-length:") for f in e.flags) for e in again), "a flag was lost"
assert "fuzzy" in again[0].flags
'
check "box: polib catalog converts the same, its fuzzy entry passed over" sh -c "$(declare -f run po converts_to); kalvo='$kalvo' work='$work'; converts_to box/polib.po every.txt.new && grep -q 'passed over: 1 fuzzy' '$work/run.log'"
check "box: translate-toolkit keeps the flags beside fuzzy" /usr/bin/python3 -c '
from translate.storage import factory
store = factory.getobject("box/every.po")
store.units[1].target = "changed"
store.units[1].markfuzzy(True)
open("box/toolkit.po", "wb").write(bytes(store))
text = open("box/toolkit.po", encoding="utf-8").read()
assert text.count("max-length:") == store.units.__len__() - 1, "a flag was lost"
assert "#, fuzzy, max-length:" in text
'
check "box: msgcat reads it" sh -c "msgcat box/every.po -o box/msgcat.po"
check "box: msgcat catalog converts the same" converts_to box/msgcat.po every.txt.new

# A new dump of a changed message file: msgmerge carries the translations
# over, marking changed originals fuzzy; their original text comes back.
check "msgmerge of the translated catalog with the new template" \
  msgmerge --quiet --previous up/every.po changed.po -o merged/every.po
check "msgmerge keeps the translations of unchanged messages" \
  sh -c "grep -q '^#, fuzzy' merged/every.po && grep -q '^#~ ' merged/every.po"
check "merged catalog: translated text where unchanged, new original elsewhere" \
  sh -c "$(declare -f run po script_of); kalvo='$kalvo' work='$work'; script_of merged/every.po merged/every_new && python3 '$here/check_translated.py' changed.txt merged/every_new.txt every.txt"

echo "po: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
