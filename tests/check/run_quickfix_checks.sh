#!/usr/bin/env bash
# The report lines of --check read by an editor: vim's quickfix list, with
# its default 'errorformat', must take every report line (and nothing else)
# as an entry, and jumping to each entry in the UTF-16 script must land on
# the character that the report names.
#   run_quickfix_checks.sh BINARY
set -euo pipefail
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$here/../e2e/cases/check_script_faults/files/." "$work/"
cd "$work"

status=0
"$binary" --check font.bin table.tbl faults.txt >report.txt || status=$?
[ "$status" = 1 ] || { echo "quickfix: --check gave status $status, expected 1"; exit 1; }

cat >jump.vim <<'VIM'
set encoding=utf-8 fileencodings=ucs-bom,utf-8,latin1 nomore
cgetfile report.txt
let out = []
let n = 0
for entry in getqflist()
  let n += 1
  if !entry.valid
    continue
  endif
  execute 'silent cc ' . n
  let under = strcharpart(strpart(getline('.'), col('.') - 1), 0, 1)
  call add(out, bufname(entry.bufnr) . ':' . entry.lnum . ':' . entry.col . ':' . printf('U+%04X', char2nr(under)) . ':' . split(entry.text, ':')[0])
endfor
call writefile(out, 'jumps.txt')
qall!
VIM
vim -es -N -u NONE -i NONE -S jump.vim </dev/null || true

cat >expected.txt <<'TXT'
faults.txt:4:3:U+2019: error
faults.txt:8:1:U+006F: error
faults.txt:10:2:U+00A0: error
faults.txt:12:9:U+0047: error
faults.txt:16:4:U+0009: error
faults.txt:19:7:U+1F600: error
faults.txt:22:5:U+007D: error
TXT
if ! cmp -s expected.txt jumps.txt; then
  echo "quickfix: vim's jumps differ from the report:"
  diff expected.txt jumps.txt || true
  exit 1
fi
echo "quickfix: vim takes all $(wc -l <expected.txt) report lines and lands on each character"
