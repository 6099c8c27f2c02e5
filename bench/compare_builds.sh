#!/usr/bin/env bash
# Two builds of kalvo side by side on the benchmark inputs, interleaved, so
# that a change can be shown to leave every direction, --po and --check no
# slower than before by more than the run-to-run spread.
#   bench/compare_builds.sh BEFORE_BUILD AFTER_BUILD [RUNS]
# Both are Release builds; AFTER_BUILD has -DKALVO_BUILD_BENCH=ON (its
# make_bench_inputs makes the inputs). Each row runs on all cores and, with
# taskset, on one core. Prints per row the medians, the median of the
# per-round after/before ratios with their middle half, and the run-to-run
# spread of the before runs (their middle half around the median).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
before=$(cd "$1" && pwd)/kalvo
after=$(cd "$2" && pwd)/kalvo
runs=${3:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$after")/make_bench_inputs" "$work/in" >/dev/null
cd "$work/in"
mkdir -p "$work/alone"
cp big.txt "$work/alone/"
"$after" --po font.bin table.tbl big.msg >/dev/null

# shellcheck source=bench/timings.sh
source "$here/timings.sh"
one=""
if command -v taskset >/dev/null; then one="taskset -c 0"; fi
rows=(txt_new msg_txt msg_po po_new check check_alone)
run_row() {  # row binary prefix...
  local row=$1 bin=$2
  shift 2
  case $row in
    txt_new) "$@" "$bin" font.bin table.tbl big.txt ;;
    msg_txt) rm -f big.txt; "$@" "$bin" font.bin table.tbl big.msg ;;
    msg_po) rm -f big.po; "$@" "$bin" --po font.bin table.tbl big.msg ;;
    po_new) "$@" "$bin" --po font.bin table.tbl big.po ;;
    check) "$@" "$bin" --check font.bin table.tbl big.txt ;;
    check_alone) "$@" "$bin" --check font.bin table.tbl "$work/alone/big.txt" ;;
  esac
}
for ((i = 0; i < runs; i++)); do
  for row in "${rows[@]}"; do
    for cores in all one; do
      prefix=()
      [ $cores = one ] && [ -n "$one" ] && prefix=($one)
      # Alternate which build goes first, so that neither gains from the other's cache.
      if ((i % 2)); then order=(after before); else order=(before after); fi
      for which in "${order[@]}"; do
        bin=$before
        [ $which = after ] && bin=$after
        record "${row}_${cores}_$which" run_row "$row" "$bin" "${prefix[@]}"
      done
    done
  done
done

own_spread() {
  tr ' ' '\n' <<<"${times[$1]}" | grep . | sort -n |
    awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; printf "%.2f-%.2f", a[int((NR+3)/4)] / m, a[int((3*NR+3)/4)] / m}'
}
echo "medians of $runs runs each, interleaved; after/before: median of the rounds' ratios [25th-75th percentile]"
printf '%-26s %10s %10s  %-22s %s\n' row before_us after_us after/before "before's own spread"
for row in "${rows[@]}"; do
  for cores in all one; do
    b=${row}_${cores}_before
    a=${row}_${cores}_after
    printf '%-26s %10d %10d  %-22s %s\n' "$row ($cores core$([ $cores = all ] && echo s))" "$(median "$b")" "$(median "$a")" \
      "$(spread "$a" "$b")" "$(own_spread "$b")"
  done
done
