#!/usr/bin/env bash
# Follows the README as a new user would, from getting KALVO one way to the
# first converted .new: the README's own code blocks (marked <!-- test:NAME -->)
# are run as written and their output compared with what the README shows.
#   quick_start.sh source SOURCE_DIR WORK_DIR   (builds and installs into WORK_DIR/home/.local)
#   quick_start.sh archive TARBALL WORK_DIR
#   quick_start.sh deb DEB WORK_DIR             (installs the .deb; needs root)
#   quick_start.sh windows UNPACKED_ZIP_DIR     (under Wine)
# The editing step is done by vim, as a translator would do it by hand; the
# Windows block's `notepad` line stands for it.
set -euo pipefail
mode=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "quick start ($mode): $*" >&2; exit 1; }
block() { "$here/readme_block.sh" "$1"; }
# Output as the README shows it: without the empty line before the banner, and
# without the CR of a Windows console.
shown() { tr -d '\r' | sed '1{/^$/d}'; }

edit() {  # The translator's edit: one line of message 1, in vim.
  cp demo.txt before-edit.txt
  vim -es -u NONE --cmd 'set encoding=utf-8' '+%s/Hello, traveller!/Good morning, traveller!/' '+wq' demo.txt
  ! cmp -s before-edit.txt demo.txt || fail "vim did not edit demo.txt"
  rm before-edit.txt
}
expect_dump() { [ "$1" = "$(block dump-output)" ] || fail "the dump printed:"$'\n'"$1"; }
expect_check() {
  [ "$(tail -n 3 <<<"$1")" = "$(block check-output)" ] || fail "--check printed:"$'\n'"$1"
}
expect_convert() {
  [ "$1" = "$(block dump-output | sed "s/- MSG->TXT: 'demo.msg'/- TXT->MSG: 'demo.txt'/")" ] ||
    fail "the conversion back printed:"$'\n'"$1"
}
# The shipped file holds the edit: dumped again elsewhere, it gives the edited script.
expect_shipped() {  # expect_shipped SHIPPED_MSG EDITED_TXT KALVO...
  local shipped=$1 edited=$2 again
  shift 2
  again=$(mktemp -d)
  cp font.bin table.tbl "$again"/ && cp "$shipped" "$again/demo.msg"
  (cd "$again" && "$@" font.bin table.tbl demo.msg >/dev/null) || fail "the shipped demo.msg does not convert"
  cmp -s "$again/demo.txt" "$edited" || fail "the shipped demo.msg does not hold the edited script"
  rm -rf "$again"
}

if [ "$mode" = windows ]; then
  examples=$2/examples
  [ -d "$examples" ] || fail "no examples folder in $2"
  outputs=()
  while IFS= read -r line; do
    case $line in
      'notepad '*) (cd "$examples" && edit) ;;
      *) outputs+=("$(cd "$examples" && wine cmd /c "$line" </dev/null | shown)") ||
           fail "'$line' failed:"$'\n'"${outputs[-1]:-}" ;;
    esac
  done < <(block windows)
  expect_dump "${outputs[0]}"
  expect_check "${outputs[1]}"
  expect_convert "${outputs[2]}"
  (cd "$examples" && expect_shipped ship/demo.msg demo.txt wine "$(cd .. && pwd)/kalvo.exe")
  echo "quick start ($mode): every step works"
  exit 0
fi

what=$2 work=$3
mkdir -p "$work" && cd "$work"
case $mode in
  source)
    # The build line at the top of the README is the one followed here.
    [ "$(block build)" = "$(block get-source | head -n 1)" ] || fail "the README's two build lines differ"
    export HOME=$work/home
    mkdir -p "$HOME"
    cd "$what"
    eval "$(block get-source)" >"$work/build.log" 2>&1 || fail "building and installing failed: see $work/build.log"
    cd "$work"
    [ "$(command -v kalvo)" = "$HOME/.local/bin/kalvo" ] || fail "kalvo is not the one installed in ~/.local"
    man -w kalvo >/dev/null || fail "man does not find the page installed in ~/.local"
    ;;
  archive)
    cp "$what" .
    eval "$(block get-archive)"
    [ "$(command -v kalvo)" = "$work/$(basename "$what" .tar.gz)/bin/kalvo" ] || fail "kalvo is not the archive's"
    ;;
  deb)
    cp "$what" .
    # As root, where sudo is not installed, the line runs as it would under sudo.
    command -v sudo >/dev/null || sudo() { "$@"; }
    eval "$(block get-deb)" </dev/null >"$work/apt.log" 2>&1 || fail "installing the .deb failed: see $work/apt.log"
    [ "$(command -v kalvo)" = /usr/bin/kalvo ] || fail "kalvo is not /usr/bin/kalvo"
    ;;
  *) fail "unknown mode" ;;
esac

# 1. Dump.
eval "$(block start)"
eval "$(block "copy-$mode")"
expect_dump "$(eval "$(block dump)" | shown)"
[ -f demo.txt ] || fail "no demo.txt"
# 2. Edit.
edit
# 3. Check.
checked=$(eval "$(block check)" | shown) || fail "--check failed:"$'\n'"$checked"
expect_check "$checked"
# 4. Convert back.
expect_convert "$(eval "$(block convert)" | shown)"
# 5. Ship.
eval "$(block ship)"
expect_shipped ship/demo.msg demo.txt kalvo
echo "quick start ($mode): every step works"
