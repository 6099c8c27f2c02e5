# Timings of whole commands, sourced by the benchmark scripts. Times are
# microseconds from bash's own clock, so that taking them starts no process;
# each name collects one time per round, in the order of the rounds.
declare -A times
record() {  # name command...
  local name=$1
  shift
  local start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null
  local end=${EPOCHREALTIME/[.,]/}
  times[$name]+="$((end - start)) "
}
median() { tr ' ' '\n' <<<"${times[$1]}" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# The per-round ratios of a to b: median and middle half.
spread() {
  paste -d' ' <(tr ' ' '\n' <<<"${times[$1]}" | grep .) <(tr ' ' '\n' <<<"${times[$2]}" | grep .) |
    awk '{print $1 / $2}' | sort -g |
    awk '{a[NR]=$1} END {printf "%.2f [%.2f-%.2f]", a[int((NR+1)/2)], a[int((NR+3)/4)], a[int((3*NR+3)/4)]}'
}
