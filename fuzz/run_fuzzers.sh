#!/usr/bin/env bash
# Runs every fuzz target for a bounded time and fails on any finding.
#   run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [PARALLEL]
# Each target first replays its seeds and regression inputs, then explores
# from them; what it finds new goes to a scratch corpus, not into the repo.
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_one() {
  local target=$1
  local dirs=("$scratch/$target" "$here/corpus/$target")
  [ -d "$here/regressions/$target" ] && dirs+=("$here/regressions/$target")
  mkdir -p "$scratch/$target"
  (cd "$scratch" && "$build/fuzz_$target" "${dirs[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$scratch/$target-" \
    >"$scratch/$target.log" 2>&1)
  local status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$scratch/$target.log" | grep -o '[0-9]*$')
  if [ $status -eq 0 ]; then
    echo "fuzz_$target: ${runs:-?} executions, no finding"
  else
    echo "fuzz_$target: FINDING (status $status)"
    tail -n 40 "$scratch/$target.log"
    for artifact in "$scratch/$target"-*; do
      [ -f "$artifact" ] && echo "input: $(od -An -tx1 "$artifact" | head -n 8)"
    done
  fi
  return $status
}

failed=0
targets=(font table msg_to_txt txt_to_msg round_trip check po_to_msg po_round_trip vector_loops)
for ((i = 0; i < ${#targets[@]}; i += parallel)); do
  pids=()
  for target in "${targets[@]:i:parallel}"; do
    run_one "$target" >"$scratch/$target.result" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  for target in "${targets[@]:i:parallel}"; do cat "$scratch/$target.result"; done
done
exit $failed
