#!/usr/bin/env bash
# Whole-process timings of kalvo beside cp (the floor of reading and writing
# the same bytes) and iconv (a table-driven converter over the same units).
#   bench/run_bench.sh BUILD_DIR [RUNS]
# BUILD_DIR is a Release build with -DKALVO_BUILD_BENCH=ON. Prints the median
# of RUNS runs (default 15), taken interleaved, and the ratios.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-15}
kalvo=$build/kalvo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_bench_inputs" "$work/in" >/dev/null
cd "$work/in"
mkdir -p "$work/cp" "$work/smallcp" "$work/alone"
cp big.txt "$work/alone/"

# Times are microseconds from bash's own clock, so that taking them starts no process.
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

"$kalvo" --po font.bin table.tbl big.msg >/dev/null  # big.po, for the PO road back
for ((i = 0; i < runs; i++)); do
  record kalvo_po "$kalvo" --po font.bin table.tbl big.msg
  record kalvo_po_new "$kalvo" --po font.bin table.tbl big.po
  record kalvo_txt "$kalvo" font.bin table.tbl big.txt
  record kalvo_check "$kalvo" --check font.bin table.tbl big.txt
  record kalvo_check_alone "$kalvo" --check font.bin table.tbl "$work/alone/big.txt"
  record cp_txt cp big.txt "$work/cp/big.txt"
  record iconv_txt sh -c 'iconv -f UTF-16LE -t UTF-8 big.txt >"$0"' "$work/cp/big.utf8"
  # Written anew each time: a script that would come out the same is not rewritten.
  rm big.txt
  record kalvo_msg "$kalvo" font.bin table.tbl big.msg
  record cp_msg cp big.msg "$work/cp/big.msg"
  record iconv_msg sh -c 'iconv -f UTF-16LE -t UTF-8 big.txt >"$0"' "$work/cp/big.utf8"
  # 1,000 small files three ways: no outputs yet; outputs there, replaced by
  # the same bytes; outputs edited, each replaced and kept as a backup (cp
  # with backups beside it).
  rm -f small/*.txt small/*.bak "$work"/smallcp/*
  record kalvo_small_new "$kalvo" font.bin table.tbl small/*.msg
  record cp_small_new cp small/*.msg "$work/smallcp/"
  record kalvo_small_same "$kalvo" font.bin table.tbl small/*.msg
  record cp_small_same cp small/*.msg "$work/smallcp/"
  for f in small/*.txt; do printf 'edited' >"$f"; done
  record kalvo_small_edited "$kalvo" font.bin table.tbl small/*.msg
  record cp_small_edited cp --backup=simple --suffix=.bak small/*.msg "$work/smallcp/"
  # And back: 1,000 message files replaced by new ones (no backup, no comparison).
  [ "$i" -gt 0 ] || "$kalvo" font.bin table.tbl small/*.txt >/dev/null
  record kalvo_small_msgs "$kalvo" font.bin table.tbl small/*.txt
  record cp_small_msgs cp small/*.txt "$work/smallcp/"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
show() {  # label kalvo cp iconv
  local k c
  k=$(median "$2")
  c=$(median "$3")
  printf '%-34s kalvo %7d us   cp %7d us   kalvo/cp %5s' "$1" "$k" "$c" "$(ratio "$k" "$c")"
  if [ -n "${4:-}" ]; then
    local v
    v=$(median "$4")
    printf '   iconv %7d us   kalvo/iconv %5s' "$v" "$(ratio "$k" "$v")"
  fi
  echo
}
echo "medians of $runs runs each, interleaved"
show "script text -> message file" kalvo_txt cp_txt iconv_txt
show "message file -> script text" kalvo_msg cp_msg iconv_msg
show "1,000 small files, no outputs yet" kalvo_small_new cp_small_new
show "1,000 small files, replaced, same" kalvo_small_same cp_small_same
show "1,000 small files, edited, backups" kalvo_small_edited cp_small_edited
show "1,000 small scripts, .new replaced" kalvo_small_msgs cp_small_msgs
# The check reads the script and, beside it, its original big.msg (or the
# script alone), and writes nothing.
convert=$(median kalvo_txt)
for job in kalvo_check kalvo_check_alone; do
  check=$(median $job)
  label="--check of the script text"
  [ $job = kalvo_check_alone ] && label="--check of the script text alone"
  printf '%-34s kalvo %7d us   conversion %7d us   check/conversion %5s (at most 1.50)\n' \
    "$label" "$check" "$convert" "$(ratio "$check" "$convert")"
done
# The PO catalog against the script text, in the same direction (target: at most 2 times).
show_po() {  # label po txt
  local p t
  p=$(median "$2")
  t=$(median "$3")
  printf '%-34s kalvo --po %7d us   script text %7d us   ratio %5s\n' "$1" "$p" "$t" "$(ratio "$p" "$t")"
}
show_po "message file -> PO catalog" kalvo_po kalvo_msg
show_po "PO catalog -> message file" kalvo_po_new kalvo_txt

# The benchmark font holds distinct characters, so the message file comes back whole.
if cmp -s big.msg big.new; then echo "round trip big.msg -> big.txt -> big.new: identical"; else
  echo "round trip big.msg -> big.txt -> big.new: DIFFERENT" && exit 1
fi

if [ -x /usr/bin/time ]; then
  for input in big.txt big.msg; do
    out=${input%.*}.$([ "$input" = big.txt ] && echo new || echo txt)
    peak=$(/usr/bin/time -v "$kalvo" font.bin table.tbl "$input" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}')
    in_kib=$(($(stat -c %s "$input") / 1024))
    out_kib=$(($(stat -c %s "$out") / 1024))
    echo "peak memory on $input: $peak KiB (input $in_kib KiB + output $out_kib KiB + 4096 KiB = $((in_kib + out_kib + 4096)) KiB allowed)"
  done
else
  echo "peak memory: /usr/bin/time not found (Debian package 'time')"
fi
