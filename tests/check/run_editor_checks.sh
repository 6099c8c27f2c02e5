#!/usr/bin/env bash
# The report lines of --check read by editors, which must land on the
# character that each report names in the UTF-16 script:
# - vim's quickfix list, with its default 'errorformat', takes every report
#   line (and nothing else) as an entry;
# - emacs' compilation-mode takes each error line as a locus of next-error,
#   with the script read as utf-16le-with-signature-dos, --column-unit=char
#   and character columns (compilation-error-screen-columns nil: by default
#   emacs counts screen columns, where a wide Japanese character or an emoji
#   takes two). Notes (at 1:1) are no locus of next-error by default.
#   run_editor_checks.sh BINARY
set -euo pipefail
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$here/../e2e/cases/check_script_faults/files/." "$work/"
cp -R "$here/../e2e/cases/check_columns_utf8/files/." "$work/"
cd "$work"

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

cat >jump.el <<'ELISP'
(require 'compile)
(setq compilation-error-screen-columns nil)
(let ((report (find-file-noselect "report.txt"))
      (jumps nil))
  (with-current-buffer report
    (compilation-mode)
    (goto-char (point-min)))
  (setq next-error-last-buffer report)
  (condition-case nil
      (while t
        (next-error)
        (with-current-buffer (window-buffer (selected-window))
          (push (format "%s:%d:%d:U+%04X" (buffer-name) (line-number-at-pos)
                        (1+ (- (point) (line-beginning-position))) (or (char-after) 0))
                jumps)))
    (user-error nil))
  (with-temp-file "jumps.txt"
    (dolist (jump (reverse jumps)) (insert jump "\n"))))
ELISP

# Runs the check with the options given, has the editor (vim or emacs) jump
# to every entry, and compares where it lands with expected.txt.
jumps() {
  local editor=$1
  shift
  local status=0
  "$binary" --check "$@" >report.txt || status=$?
  [ "$status" = 1 ] || { echo "$editor: --check gave status $status, expected 1"; exit 1; }
  rm -f jumps.txt
  if [ "$editor" = vim ]; then
    vim -es -N -u NONE -i NONE -S jump.vim </dev/null || true
  else
    emacs --batch -Q -l "$work/jump.el" >/dev/null 2>&1 </dev/null || true
  fi
  if ! cmp -s expected.txt jumps.txt; then
    echo "$editor: the jumps differ from the report of --check $*:"
    diff expected.txt jumps.txt || true
    exit 1
  fi
  echo "$editor: takes all $(wc -l <expected.txt) entries of --check $* and lands on each character"
}

# ASCII before every fault: UTF-16 columns are vim's too. The note at 1:1
# is an entry of its own.
cat >expected.txt <<'TXT'
faults.txt:1:1:U+003A: note
faults.txt:4:3:U+2019: error
faults.txt:8:1:U+006F: error
faults.txt:10:2:U+00A0: error
faults.txt:12:9:U+0047: error
faults.txt:16:4:U+0009: error
faults.txt:19:7:U+1F600: error
faults.txt:22:5:U+007D: error
TXT
jumps vim font.bin table.tbl faults.txt

# Accented, Japanese and emoji lines: vim counts bytes of its UTF-8 buffer.
cat >expected.txt <<'TXT'
cols.txt:1:1:U+003A: note
cols.txt:4:7:U+2019: error
cols.txt:7:13:U+2019: error
cols.txt:10:1:U+1F600: error
cols.txt:10:7:U+2019: error
cols.txt:10:17:U+0078: error
TXT
jumps vim --column-unit=utf8 font.bin table.tbl cols.txt

# emacs, on the same files, counts characters.
cat >expected.txt <<'TXT'
faults.txt:4:3:U+2019
faults.txt:8:1:U+006F
faults.txt:10:2:U+00A0
faults.txt:12:9:U+0047
faults.txt:16:4:U+0009
faults.txt:19:7:U+1F600
faults.txt:22:5:U+007D
TXT
jumps emacs --column-unit=char font.bin table.tbl faults.txt

cat >expected.txt <<'TXT'
cols.txt:4:6:U+2019
cols.txt:7:5:U+2019
cols.txt:10:1:U+1F600
cols.txt:10:4:U+2019
cols.txt:10:11:U+0078
TXT
jumps emacs --column-unit=char font.bin table.tbl cols.txt
