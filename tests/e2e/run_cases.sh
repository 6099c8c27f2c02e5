#!/usr/bin/env bash
# Runs every golden end-to-end case against a built binary.
#   run_cases.sh CASES_DIR BINARY [LAUNCHER...]
# A case is a folder with:
#   args     the words after the program's name, one per line
#   files/   the files the run starts with (its working folder)
#   stdout   the expected standard output (LF line ends; a CR before each LF
#            is dropped from the actual output, as a Windows console writes it)
#   status   the expected exit status
#   expect/  every file the run must leave written or replaced, byte for byte
#   only     (optional) "windows" or "posix": the case runs on that platform only
#   setup    (optional) a bash script run in the working folder before the run,
#            for what files/ cannot hold (modes, dates, symbolic links, FIFOs)
#   check    (optional) a bash script run in the working folder after the run;
#            the case fails where it fails, with its output shown
# After the run the folder must hold exactly files/ and expect/ as regular
# files: files/ not in expect/ unchanged, nothing else (no temporary left
# behind). A run that takes longer than two minutes has blocked and fails.
set -u
cases_dir=$(cd "$1" && pwd)
binary=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2
launcher=("$@")
platform=posix
case "$binary" in *.exe) platform=windows ;; esac

passed=0
failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

listing() { (cd "$1" && find . -type f | LC_ALL=C sort); }

for case in "$cases_dir"/*/; do
  name=$(basename "$case")
  if [ -f "$case/only" ] && [ "$(cat "$case/only")" != "$platform" ]; then continue; fi
  work=$scratch/$name
  mkdir -p "$work"
  [ -d "$case/files" ] && cp -R "$case/files/." "$work/"
  problems=()
  if [ -f "$case/setup" ] && ! setup_output=$(cd "$work" && bash "$case/setup" 2>&1); then
    problems+=("setup failed: $setup_output")
  fi
  words=()
  if [ -s "$case/args" ]; then mapfile -t words <"$case/args"; fi
  (cd "$work" && timeout -k 5 120 "${launcher[@]}" "$binary" "${words[@]}" </dev/null >"$scratch/$name.out" 2>"$scratch/$name.err")
  status=$?
  if [ -f "$case/check" ] && ! check_output=$(cd "$work" && bash "$case/check" 2>&1); then
    problems+=("check failed: $check_output")
  fi
  sed 's/\r$//' "$scratch/$name.out" >"$scratch/$name.stdout"
  cmp -s "$scratch/$name.stdout" "$case/stdout" ||
    problems+=("stdout differs:$(diff "$case/stdout" "$scratch/$name.stdout" | head -n 20 | sed 's/^/\n    /')")
  [ "$status" = "$(cat "$case/status")" ] || problems+=("status $status, expected $(cat "$case/status")")
  [ -s "$scratch/$name.err" ] && [ ${#launcher[@]} -eq 0 ] && problems+=("wrote to standard error")
  expected_files=$( { [ -d "$case/files" ] && listing "$case/files"; [ -d "$case/expect" ] && listing "$case/expect"; } | LC_ALL=C sort -u)
  [ "$(listing "$work")" = "$expected_files" ] ||
    problems+=("files left: $(listing "$work" | tr '\n' ' ') expected: $(echo "$expected_files" | tr '\n' ' ')")
  while IFS= read -r file; do
    [ -z "$file" ] && continue
    if [ -f "$case/expect/$file" ]; then
      cmp -s "$case/expect/$file" "$work/$file" || problems+=("$file differs from expect/")
    elif [ -f "$case/files/$file" ]; then
      cmp -s "$case/files/$file" "$work/$file" || problems+=("$file was changed")
    fi
  done <<<"$expected_files"
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    printf '  %b\n' "${problems[@]}"
  fi
done
echo "e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
