# The counting of checks that both PO scripts share; sourced after $kalvo
# and $work are set. check NAME COMMAND... runs one check and shows its
# output where it fails; run WORDS... runs the tool, its output shown where
# it fails.
passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    sed 's/^/    /' "$work/check.log" | head -n 30
  fi
}
run() { "$kalvo" "$@" >"$work/run.log" || { cat "$work/run.log"; return 1; }; }
