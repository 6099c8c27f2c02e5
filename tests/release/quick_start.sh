#!/usr/bin/env bash
# Walks the README's quick start, step by step as written, on the bundled
# examples, with the kalvo that PATH finds (Linux) or with ..\kalvo from the
# examples folder of an unpacked Windows ZIP under Wine.
#   quick_start.sh linux EXAMPLES_DIR WORK_DIR
#   quick_start.sh windows UNPACKED_ZIP_DIR
# The editing step is done by vim, as a translator would do it by hand.
set -euo pipefail
mode=$1
fail() { echo "quick start ($mode): $*" >&2; exit 1; }

banner=$'\nKALVO '"$(sed -n 's/^project(kalvo VERSION \([0-9]*\.[0-9]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")"$' - message script tool\nConverts the messages of a Nintendo DS game to editable script text and back\n'
expect_output() {  # expect_output "actual" "progress label" "file"
  local want="$banner"$'\n'"- reading font: 'font.bin'"$'\n'"- reading table: 'table.tbl'"$'\n'"- $2: '$3'"$'\n\nDone'
  [ "$1" = "$want" ] || fail "unexpected output:"$'\n'"$1"
}
edit() {  # The translator's edit: one line of message 1, in vim.
  cp demo.txt before-edit.txt
  vim -es -u NONE --cmd 'set encoding=utf-8' '+%s/Hello, traveller!/Good morning, traveller!/' '+wq' demo.txt
  ! cmp -s before-edit.txt demo.txt || fail "vim did not edit demo.txt"
  rm before-edit.txt
}

if [ "$mode" = linux ]; then
  examples=$2 work=$3
  mkdir -p "$work" && cd "$work"
  # 1. Copy the examples and dump the message file to a script.
  cp "$examples"/* .
  expect_output "$(kalvo font.bin table.tbl demo.msg)" MSG-\>TXT demo.msg
  [ -f demo.txt ] || fail "no demo.txt"
  # 2. Edit.
  edit
  # 3. Check: the edited script beside its original has no fault.
  checked=$(kalvo --check font.bin table.tbl demo.txt) || fail "--check failed:"$'\n'"$checked"
  grep -qx 'Checked 1 file: 0 errors, 0 warnings' <<<"$checked" || fail "--check reported:"$'\n'"$checked"
  # 4. Convert back.
  expect_output "$(kalvo font.bin table.tbl demo.txt)" TXT-\>MSG demo.txt
  # 5. Keep the original and give the new file the game's name.
  mkdir original
  mv demo.msg original/
  mv demo.new demo.msg
  # The game's file now holds the edit: dumped again elsewhere, it gives the edited script.
  mkdir again && cp font.bin table.tbl demo.msg again/
  (cd again && kalvo font.bin table.tbl demo.msg >/dev/null) || fail "the new demo.msg does not convert"
  cmp -s again/demo.txt demo.txt || fail "the new demo.msg does not hold the edited script"
else
  unpacked=$2
  run() { (cd "$unpacked/examples" && wine cmd /c "$1" </dev/null | tr -d '\r'); }
  expect_output "$(run '..\kalvo font.bin table.tbl demo.msg')" MSG-\>TXT demo.msg
  (cd "$unpacked/examples" && edit)
  checked=$(run '..\kalvo --check font.bin table.tbl demo.txt') || fail "--check failed:"$'\n'"$checked"
  grep -qx 'Checked 1 file: 0 errors, 0 warnings' <<<"$checked" || fail "--check reported:"$'\n'"$checked"
  expect_output "$(run '..\kalvo font.bin table.tbl demo.txt')" TXT-\>MSG demo.txt
  run 'mkdir original' && run 'move demo.msg original\' >/dev/null && run 'ren demo.new demo.msg'
  [ -f "$unpacked/examples/original/demo.msg" ] && [ -f "$unpacked/examples/demo.msg" ] &&
    [ ! -e "$unpacked/examples/demo.new" ] || fail "the renaming steps did not work"
  again=$unpacked/again
  mkdir "$again" && cp "$unpacked"/examples/{font.bin,table.tbl,demo.msg} "$again"/
  (cd "$again" && wine cmd /c '..\kalvo font.bin table.tbl demo.msg' </dev/null >/dev/null)
  cmp -s "$again/demo.txt" "$unpacked/examples/demo.txt" || fail "the new demo.msg does not hold the edited script"
fi
echo "quick start ($mode): every step works"
