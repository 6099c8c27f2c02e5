#!/usr/bin/env bash
# Whole-process timings of kalvo beside cp (the floor of reading and writing
# the same bytes), iconv (a table-driven converter over the same units) and
# io_floor (reading, one table lookup a byte or unit, and writing with the
# tool's own file services).
#   bench/run_bench.sh BUILD_DIR [RUNS]
# BUILD_DIR is a Release build with -DKALVO_BUILD_BENCH=ON. Runs every
# command RUNS times (default 21), interleaved, and prints the medians and,
# for each ratio, the median of the per-round ratios with their middle half
# (25th to 75th percentile). "portable" runs have KALVO_PORTABLE=1; "new
# output" runs remove the output first, the others replace it.
# KALVO_BENCH_MIX_SIZES (default "1 4 16") gives the sizes in MB of the
# content-mix table: every direction over each mix of content at each size,
# each run on one core, a new output each time; empty leaves the table out.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
runs=${2:-21}
mix_sizes=${KALVO_BENCH_MIX_SIZES-1 4 16}
mixes="mixed ascii two-byte hex 4-code"
kalvo=$build/kalvo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2086
"$build/make_bench_inputs" "$work/in" $mix_sizes >/dev/null
cd "$work/in"
mkdir -p "$work/cp" "$work/smallcp" "$work/alone"
cp big.txt "$work/alone/"

# shellcheck source=bench/timings.sh
source "$here/timings.sh"
portable() { KALVO_PORTABLE=1 "$@"; }
pin=""
if command -v taskset >/dev/null; then pin="taskset -c 0"; fi

"$kalvo" --po font.bin table.tbl big.msg >/dev/null  # big.po, for the PO road back
for ((i = 0; i < runs; i++)); do
  # Untimed runs first: the file system's work for the last round's 2,000
  # small files falls into them, not into the first timings.
  for warm in 1 2 3; do "$kalvo" font.bin table.tbl big.txt >/dev/null; done
  record kalvo_txt "$kalvo" font.bin table.tbl big.txt
  # The PO catalog back to the message file, right after the script text,
  # both replacing big.new.
  record kalvo_po_new "$kalvo" --po font.bin table.tbl big.po
  record kalvo_check "$kalvo" --check font.bin table.tbl big.txt
  record kalvo_check_alone "$kalvo" --check font.bin table.tbl "$work/alone/big.txt"
  # The same three on one core.
  record kalvo_txt_one $pin "$kalvo" font.bin table.tbl big.txt
  record kalvo_po_new_one $pin "$kalvo" --po font.bin table.tbl big.po
  record kalvo_check_one $pin "$kalvo" --check font.bin table.tbl big.txt
  record portable_txt portable "$kalvo" font.bin table.tbl big.txt
  rm -f big.new
  record kalvo_txt_new "$kalvo" font.bin table.tbl big.txt
  rm -f big.new
  record portable_txt_new portable "$kalvo" font.bin table.tbl big.txt
  rm -f "$work/cp/big.floor"
  record floor_txt "$build/io_floor" narrow big.txt "$work/cp/big.floor"
  record cp_txt cp big.txt "$work/cp/big.txt"
  record iconv_txt sh -c 'iconv -f UTF-16LE -t UTF-8 big.txt >"$0"' "$work/cp/big.utf8"
  # A new script each time, then the same again over it: a script that comes
  # out the same is compared and left as it is, not written again.
  rm -f big.txt
  record kalvo_msg_new "$kalvo" font.bin table.tbl big.msg
  # And the message file to a new PO catalog, right after the new script text.
  rm -f big.po
  record kalvo_po "$kalvo" --po font.bin table.tbl big.msg
  record kalvo_msg "$kalvo" font.bin table.tbl big.msg
  # The same two on one core.
  rm -f big.txt
  record kalvo_msg_new_one $pin "$kalvo" font.bin table.tbl big.msg
  rm -f big.po
  record kalvo_po_one $pin "$kalvo" --po font.bin table.tbl big.msg
  rm -f big.txt
  record portable_msg_new portable "$kalvo" font.bin table.tbl big.msg
  record portable_msg portable "$kalvo" font.bin table.tbl big.msg
  rm -f "$work/cp/big.floor"
  record floor_msg "$build/io_floor" widen big.msg "$work/cp/big.floor"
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
  # The same with every .new edited: each is replaced by different bytes and
  # its old file goes (cp writes over edited copies).
  for f in small/*.new "$work"/smallcp/*.txt; do printf 'edited' >"$f"; done
  record kalvo_small_msgs_edited "$kalvo" font.bin table.tbl small/*.txt
  record cp_small_msgs_edited cp small/*.txt "$work/smallcp/"
  # Catalogs of 4 huge messages, each on one core: the time per MB must not
  # grow with the size of a message.
  for mb in 1 4 16; do record "huge_$mb" $pin "$kalvo" --po font.bin table.tbl "huge/${mb}mb.po"; done
  # Every direction over each content mix, a new output each time.
  for mix in $mixes; do
    for mb in $mix_sizes; do
      m=mixes/$mix
      rm -f "$m/${mb}mb.txt" "$m/${mb}mb.po" "$m/txt/${mb}mb.new" "$m/po/${mb}mb.new"
      record "mix_${mix}_${mb}_msg_txt" $pin "$kalvo" font.bin table.tbl "$m/${mb}mb.msg"
      record "mix_${mix}_${mb}_txt_msg" $pin "$kalvo" font.bin table.tbl "$m/txt/${mb}mb.txt"
      record "mix_${mix}_${mb}_msg_po" $pin "$kalvo" --po font.bin table.tbl "$m/${mb}mb.msg"
      record "mix_${mix}_${mb}_po_msg" $pin "$kalvo" --po font.bin table.tbl "$m/po/${mb}mb.po"
    done
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
show() {  # label kalvo cp iconv floor
  local k c
  k=$(median "$2")
  c=$(median "$3")
  printf '%-36s %7d us  /cp %s' "$1" "$k" "$(spread "$2" "$3")"
  if [ -n "${4:-}" ]; then printf '  /iconv %s' "$(spread "$2" "$4")"; fi
  if [ -n "${5:-}" ]; then printf '  /floor %s' "$(spread "$2" "$5")"; fi
  echo
}
echo "medians of $runs runs each, interleaved; ratios: median of the rounds' ratios [25th-75th percentile]"
printf '%-36s cp %d us, iconv %d us, floor %d us\n' "script text -> message file:" \
  "$(median cp_txt)" "$(median iconv_txt)" "$(median floor_txt)"
show "  kalvo, replacing the output" kalvo_txt cp_txt iconv_txt floor_txt
show "  kalvo, new output" kalvo_txt_new cp_txt iconv_txt floor_txt
show "  portable, replacing the output" portable_txt cp_txt iconv_txt floor_txt
show "  portable, new output" portable_txt_new cp_txt iconv_txt floor_txt
printf '%-36s cp %d us, iconv %d us, floor %d us\n' "message file -> script text:" \
  "$(median cp_msg)" "$(median iconv_msg)" "$(median floor_msg)"
show "  kalvo, same script over it" kalvo_msg cp_msg iconv_msg floor_msg
show "  kalvo, new output" kalvo_msg_new cp_msg iconv_msg floor_msg
show "  portable, same script over it" portable_msg cp_msg iconv_msg floor_msg
show "  portable, new output" portable_msg_new cp_msg iconv_msg floor_msg
show "1,000 small files, no outputs yet" kalvo_small_new cp_small_new
show "1,000 small files, replaced, same" kalvo_small_same cp_small_same
show "1,000 small files, edited, backups" kalvo_small_edited cp_small_edited
show "1,000 small scripts, .new replaced" kalvo_small_msgs cp_small_msgs
show "1,000 small scripts, .new edited" kalvo_small_msgs_edited cp_small_msgs_edited
echo "floor: io_floor maps or reads, looks up each byte or unit in a table and writes a new output, with the tool's file services"
# The check reads the script and, beside it, its original big.msg (or the
# script alone), and writes nothing.
for job in kalvo_check kalvo_check_alone kalvo_check_one; do
  against=kalvo_txt
  label="--check of the script text"
  [ $job = kalvo_check_alone ] && label="--check of the script text alone"
  [ $job = kalvo_check_one ] && label="--check of the script, one core" && against=kalvo_txt_one
  printf '%-34s kalvo %7d us   conversion %7d us   check/conversion %s (at most 1.50)\n' \
    "$label" "$(median $job)" "$(median $against)" "$(spread "$job" "$against")"
done
# The PO catalog against the script text, in the same direction: at most 2
# times on all cores, and on one core 1.5 times back to a message file, 1.3
# times to a catalog.
show_po() {  # label po txt target
  local p t
  p=$(median "$2")
  t=$(median "$3")
  printf '%-40s kalvo --po %7d us   script text %7d us   po/script %s (at most %s)\n' \
    "$1" "$p" "$t" "$(spread "$2" "$3")" "$4"
}
show_po "message file -> PO catalog, new outputs" kalvo_po kalvo_msg_new 2
show_po "PO catalog -> message file, replacing" kalvo_po_new kalvo_txt 2
show_po "  the same, one core" kalvo_po_new_one kalvo_txt_one 1.5
show_po "message file -> PO catalog, one core" kalvo_po_one kalvo_msg_new_one 1.3
# Time per MB of the catalogs of 4 huge messages, against that of the 1 MB one.
per_mb_1=$(($(median huge_1) / 1))
for mb in 1 4 16; do
  per_mb=$(($(median "huge_$mb") / mb))
  printf '%-40s %7d us   %6d us per MB   per MB / 1 MB %s (at most 1.3)\n' \
    "PO catalog of 4 huge messages, $mb MB" "$(median "huge_$mb")" "$per_mb" "$(ratio "$per_mb" "$per_mb_1")"
done
# The content mixes: time per MB of each direction's input at each size, and
# the largest size's time per MB against the smallest's.
if [ -n "$mix_sizes" ]; then
  read -r -a sizes <<<"$mix_sizes"
  first=${sizes[0]}
  last=${sizes[${#sizes[@]} - 1]}
  echo "content mixes, each run on one core: time per MB of the input (us) at each size, and the ratios of those (at most 1.3)"
  for mix in $mixes; do
    for way in msg_txt txt_msg msg_po po_msg; do
      m=mixes/$mix
      case $way in
        msg_txt) label=".msg -> .txt" ;;
        txt_msg) label=".txt -> .msg" ;;
        msg_po) label=".msg -> .po" ;;
        po_msg) label=".po -> .msg" ;;
      esac
      line=$(printf '  %-9s %-13s' "$mix" "$label")
      per_first=0
      per_last=0
      per_before=0
      per=0
      for mb in "${sizes[@]}"; do
        per_before=$per
        case $way in
          msg_txt | msg_po) input=$m/${mb}mb.msg ;;
          txt_msg) input=$m/txt/${mb}mb.txt ;;
          po_msg) input=$m/po/${mb}mb.po ;;
        esac
        per=$(awk -v t="$(median "mix_${mix}_${mb}_${way}")" -v b="$(stat -c %s "$input")" \
          'BEGIN {printf "%d", t * 1000000 / b}')
        line+=$(printf '  %2d MB %6d' "$mb" "$per")
        [ "$mb" != "$first" ] || per_first=$per
        [ "$mb" != "$last" ] || per_last=$per
      done
      line+="  $last/$first $(ratio "$per_last" "$per_first")"
      if [ ${#sizes[@]} -gt 2 ]; then line+="  $last/${sizes[${#sizes[@]} - 2]} $(ratio "$per_last" "$per_before")"; fi
      echo "$line"
    done
  done
fi

# The benchmark font holds distinct characters, so the message file comes back whole.
if cmp -s big.msg big.new; then echo "round trip big.msg -> big.txt -> big.new: identical"; else
  echo "round trip big.msg -> big.txt -> big.new: DIFFERENT" && exit 1
fi
# Every path writes the same bytes.
cp big.txt "$work/cp/vector.txt"
rm big.txt
KALVO_PORTABLE=1 "$kalvo" font.bin table.tbl big.msg >/dev/null
if cmp -s big.txt "$work/cp/vector.txt"; then echo "vector and portable loops: same script text"; else
  echo "vector and portable loops: DIFFERENT script text" && exit 1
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
