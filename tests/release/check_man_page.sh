#!/usr/bin/env bash
# Checks a formatted man page (the text of `man -P cat kalvo`) for what a
# reader looks for in it: every section, the options in the synopsis and in
# their list, the exit statuses, the files a run leaves, and the form of the
# --check reports.
#   check_man_page.sh PAGE_TEXT WHERE
set -euo pipefail
page=$1 where=$2
fail() { echo "man page ($where): $*" >&2; echo "$page" >&2; exit 1; }
[ -n "$page" ] || fail "empty"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' 'CHECK REPORTS' FILES EXAMPLES 'SEE ALSO'; do
  grep -qx "$section" <<<"$page" || fail "no section $section"
done
section() { awk -v name="$1" '$0 == name { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$page"; }
grep -qF 'kalvo [options] fonttbl tablename filename' <<<"$(section SYNOPSIS)" || fail "the synopsis has no [options]"
for option in --check --help --po --version; do
  grep -qE "^ +$option( |$)" <<<"$(section OPTIONS)" || fail "OPTIONS does not list $option"
done
grep -qE '^ +0 ' <<<"$(section 'EXIT STATUS')" && grep -qE '^ +1 ' <<<"$(section 'EXIT STATUS')" ||
  fail "EXIT STATUS does not give 0 and 1"
files=$(section FILES)
for name in NAME.txt NAME.new NAME.txt.bak NAME.po.bak .kalvo-XXXXXXXX 'kill -9'; do
  grep -qF -- "$name" <<<"$files" || fail "FILES does not name $name"
done
grep -qF 'FILE:LINE:COLUMN: error: TEXT' <<<"$(section 'CHECK REPORTS')" || fail "no form of the --check reports"
grep -qF 'Checked 2 files: 2 errors, 1 warning' <<<"$(section 'CHECK REPORTS')" || fail "no summary line"
[ "$(section EXAMPLES | grep -c '^       kalvo ')" -ge 4 ] || fail "fewer than four examples"
echo "man page ($where): every section is there"
