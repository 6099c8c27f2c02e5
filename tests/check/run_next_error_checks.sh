#!/usr/bin/env bash
# The report lines of --check read by emacs: compilation-mode must take each
# error line as a locus, and next-error in the UTF-16 script (read as
# utf-16le-with-signature-dos) must land on the character that the report
# names, with --column-unit=char and character columns
# (compilation-error-screen-columns nil: by default emacs counts screen
# columns, where a wide Japanese character or an emoji takes two).
#   run_next_error_checks.sh BINARY
set -euo pipefail
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$here/../e2e/cases/check_script_faults/files/." "$work/"
cp -R "$here/../e2e/cases/check_columns_utf8/files/." "$work/"
cd "$work"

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

# Runs the check with the options given, has emacs visit every error, and
# compares where it lands with expected.txt. Notes (at 1:1) are no locus of
# next-error by default.
jumps() {
  local status=0
  "$binary" --check "$@" >report.txt || status=$?
  [ "$status" = 1 ] || { echo "next-error: --check gave status $status, expected 1"; exit 1; }
  rm -f jumps.txt
  emacs --batch -Q -l "$work/jump.el" >/dev/null 2>&1 </dev/null || true
  if ! cmp -s expected.txt jumps.txt; then
    echo "next-error: emacs' jumps differ from the report of --check $*:"
    diff expected.txt jumps.txt || true
    exit 1
  fi
  echo "next-error: emacs visits all $(wc -l <expected.txt) errors of --check $* and lands on each character"
}

cat >expected.txt <<'TXT'
faults.txt:4:3:U+2019
faults.txt:8:1:U+006F
faults.txt:10:2:U+00A0
faults.txt:12:9:U+0047
faults.txt:16:4:U+0009
faults.txt:19:7:U+1F600
faults.txt:22:5:U+007D
TXT
jumps --column-unit=char font.bin table.tbl faults.txt

# Accented, Japanese and emoji lines: emacs counts characters.
cat >expected.txt <<'TXT'
cols.txt:4:6:U+2019
cols.txt:7:5:U+2019
cols.txt:10:1:U+1F600
cols.txt:10:4:U+2019
cols.txt:10:11:U+0078
TXT
jumps --column-unit=char font.bin table.tbl cols.txt
