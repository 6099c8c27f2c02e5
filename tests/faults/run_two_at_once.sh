#!/usr/bin/env bash
# Two runs at once over the same outputs, round after round, as a double
# click or a build script beside a translator gives them: each round edits
# the script, then starts both. Nothing may be lost (every round's edits are
# in a backup of their own, the series counting up) and nothing left (no
# temporary, no stray file); both runs succeed. Last, a run that waits too
# long for the folder gives up.
#   tests/faults/run_two_at_once.sh BINARY [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_inputs.py" "$work/in"
cd "$work"
cp in/font.bin in/table.tbl in/mid.msg .
"$binary" font.bin table.tbl mid.msg >/dev/null
cp mid.txt back.txt
failed=0
for round in $(seq 1 "$rounds"); do
  printf 'edits of round %d' "$round" >mid.txt
  "$binary" font.bin table.tbl mid.msg back.txt >one.log &
  first=$!
  "$binary" font.bin table.tbl mid.msg back.txt >two.log &
  second=$!
  wait "$first" || { echo "FAIL round $round: the first run: $(cat one.log)"; failed=1; }
  wait "$second" || { echo "FAIL round $round: the second run: $(cat two.log)"; failed=1; }
  # Exactly one of the two made the backup and named it.
  made=$(cat one.log two.log | grep -c "^  backup: " || true)
  [ "$made" = 1 ] || { echo "FAIL round $round: $made backups named"; failed=1; }
done
rm -f one.log two.log
cmp -s mid.txt back.txt || { echo "FAIL: the last script is not the dump"; failed=1; }
for round in $(seq 1 "$rounds"); do
  name=mid.txt.bak$([ "$round" = 1 ] || echo "$round")
  [ "$(cat "$name" 2>/dev/null)" = "edits of round $round" ] ||
    { echo "FAIL: the edits of round $round are not in $name"; failed=1; }
done
expected=$( (printf '%s\n' back.new back.txt font.bin mid.msg mid.txt table.tbl
  for round in $(seq 1 "$rounds"); do echo "mid.txt.bak$([ "$round" = 1 ] || echo "$round")"; done) |
  LC_ALL=C sort)
left=$(find . -mindepth 1 -maxdepth 1 -printf '%P\n' | grep -v '^in$' | LC_ALL=C sort)
[ "$left" = "$expected" ] || { echo "FAIL: files left:"; diff <(echo "$expected") <(echo "$left"); failed=1; }
# A folder held by another run for longer than the bounded wait: "File
# create error", the script as it was.
printf 'edits held back' >mid.txt
flock . sleep 13 &
holder=$!
sleep 0.5
"$binary" font.bin table.tbl mid.msg >held.log && status=0 || status=$?
wait "$holder"
[ "$status" = 1 ] && [ "$(tail -n 1 held.log)" = "File create error" ] && [ "$(cat mid.txt)" = "edits held back" ] ||
  { echo "FAIL: a folder held too long: status $status: $(cat held.log)"; failed=1; }
rm -f held.log

[ "$failed" = 0 ] && echo "two runs at once: $rounds rounds, nothing lost, nothing left; a folder held too long refused"
exit "$failed"
