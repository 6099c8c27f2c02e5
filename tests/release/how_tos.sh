#!/usr/bin/env bash
# Runs the README's how-tos as written, in a shell (Linux) or line by line in
# cmd.exe under Wine, on a working folder made from the bundled examples:
# every .new under its game name, a notes file beside the scripts, and a
# character added to the font and the table.
#   how_tos.sh linux KALVO EXAMPLES_DIR WORK_DIR
#   how_tos.sh windows KALVO_EXE EXAMPLES_DIR WORK_DIR
# Wine's powershell.exe does nothing, so under Wine the PowerShell lines are
# not run; the font slot is then written by the shell's line.
set -euo pipefail
mode=$1 kalvo=$2 examples=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "how-tos ($mode): $*" >&2; exit 1; }
block() { "$here/readme_block.sh" "$1"; }
mkdir -p "$work" && cd "$work" && work=$PWD
cp "$examples"/font.bin "$examples"/table.tbl "$examples"/demo.msg .
cp demo.msg intro.msg
if [ "$mode" = windows ]; then
  cp "$kalvo" kalvo.exe
  k() { wine "$work/kalvo.exe" "$@" </dev/null | tr -d '\r'; }
  # Each line as typed at the cmd.exe prompt: on the input of a cmd of its own
  # (Wine's cmd reads one line from a pipe; `wine cmd /c` would hand cmd each
  # quote escaped with a backslash).
  run() {  # run BLOCK
    local line
    while IFS= read -r line; do
      case $line in
        'powershell '*) echo "how-tos ($mode): not run under Wine: ${line:0:60}..." >&2 ;;
        *) printf '%s\r\n' "$line" | wine cmd /q | tr -d '\r' | sed '/^Microsoft Windows /d' ;;
      esac
    done < <(block "$1")
  }
  suffix=cmd
else
  export PATH="$(cd "$(dirname "$kalvo")" && pwd):$PATH"
  k() { kalvo "$@"; }
  run() { eval "$(block "$1")"; }
  suffix=shell
fi

k font.bin table.tbl demo.msg intro.msg >/dev/null
k font.bin table.tbl demo.txt intro.txt >/dev/null
keep=$(mktemp -d) && cp demo.msg "$keep/"

echo "-- every .new under its game name"
run "ship-all-$suffix" >/dev/null
run "ship-all-$suffix" >/dev/null  # again, after another build
cmp -s ship/demo.msg demo.new && cmp -s ship/intro.msg intro.new || fail "ship/ does not hold the .new files"
cmp -s demo.msg "$keep/demo.msg" && [ -f demo.new ] || fail "the working folder was changed"
[ "$(ls ship)" = $'demo.msg\nintro.msg' ] || fail "ship/ holds: $(ls ship)"

echo "-- a glossary beside the scripts"
printf 'Glossary\r\ntraveller = voyageur\r\n' >glossary.txt
rm demo.new intro.new
out=$(k font.bin table.tbl '*.txt') && fail "*.txt with a glossary gives status 0"
[ "$(tail -n 1 <<<"$out")" = "File is not UNICODE" ] || fail "*.txt with a glossary:"$'\n'"$out"
[ -f demo.new ] && [ ! -e intro.new ] || fail "*.txt did not stop at the glossary"
rm demo.new
run "by-msg-$suffix" >/dev/null
[ -f demo.new ] && [ -f intro.new ] || fail "the scripts named by their message files were not converted"
run "notes-$suffix" >/dev/null
[ -f notes/glossary.txt ] && [ ! -e glossary.txt ] || fail "the glossary was not moved"
k font.bin table.tbl '*.txt' >/dev/null || fail "*.txt fails with the glossary moved away"

echo "-- a character the font lacks"
if [ "$mode" = linux ]; then
  slots=$(run free-slots-shell)
  grep -qx 'slot 512, code FB00' <<<"$slots" || fail "the free slots do not list slot 512:"$'\n'"$slots"
  ! grep -qE '^slot (25[0-5]|32|300),' <<<"$slots" || fail "the free slots list a slot that is not free"
fi
vim -es -u NONE --cmd 'set encoding=utf-8' "+%s/l'hôtel/l’hôtel/" '+wq' demo.txt
out=$(k --check font.bin table.tbl demo.txt) && fail "--check of the apostrophe gives status 0"
grep -qF "demo.txt:8:15: error: Character not found in table: '’' U+2019" <<<"$out" ||
  fail "--check of the apostrophe:"$'\n'"$out"
run "add-char-$suffix"
if [ "$mode" = windows ]; then
  eval "$(block add-char-shell | grep '^printf .* | dd ')"
fi
k --check font.bin table.tbl demo.txt >/dev/null || fail "--check after adding the character failed"
k font.bin table.tbl demo.txt >/dev/null
# The new code is in the message file, and a dump gives the character back.
od -An -tx1 -v demo.new | tr -s ' \n' ' ' | grep -q ' fb 00 ' || fail "demo.new does not hold FB00"
mkdir again && cp font.bin table.tbl again/ && cp demo.new again/demo.msg
(cd again && k font.bin table.tbl demo.msg >/dev/null)
cmp -s again/demo.txt demo.txt || fail "the added character does not come back"
if [ "$mode" = linux ]; then
  echo "-- the PO team round, the translated catalogs in fr"
  mkdir po-round && cp "$examples"/font.bin "$examples"/table.tbl "$examples"/demo.msg po-round/
  (
    cd po-round
    kalvo --po font.bin table.tbl '*.msg' >/dev/null
    mkdir fr && cp ./*.msg ./*.po fr/
    # The translator's work: the first message in French.
    awk '/^msgctxt "00000001"$/ { first = 1 } first && /^msgstr ""$/ { print "msgstr \"Bonjour, voyageur !\""; first = 0; next } { print }' \
      fr/demo.po >fr/demo.po.translated && mv fr/demo.po.translated fr/demo.po
    eval "$(block po-build)" >/dev/null
    cd ship && cp ../../font.bin ../../table.tbl . && kalvo font.bin table.tbl demo.msg >/dev/null
    iconv -f UTF-16 -t UTF-8 demo.txt | grep -q '^Bonjour, voyageur !{end}' || fail "fr/ship/demo.msg is not the French one"
  ) || exit 1
fi
echo "how-tos ($mode): every how-to works"
