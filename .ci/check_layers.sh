#!/usr/bin/env bash
# Fails when a file includes a header from a folder that its own folder may
# not use: every dependency points down, cli over convert over tables and
# formats over base, web beside cli. Below cli only the pure part of base is
# used: no console, file services, mapped input or interruptions.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [cli]="cli convert tables formats base"
  [web]="web convert tables formats base"
  [convert]="convert tables formats base"
  [tables]="tables formats base"
  [formats]="formats base"
  [base]="base"
)
layers="cli web convert tables formats base"
system_headers="base/console.hpp base/file_services.hpp base/mapped_input.hpp base/interrupts.hpp"

bad=0
for folder in $layers; do
  while IFS= read -r file; do
    while IFS= read -r line; do
      used=${line#*\"}
      used=${used%%/*}
      case " $layers " in *" $used "*) ;; *) continue ;; esac
      case " ${allowed[$folder]} " in
        *" $used "*) ;;
        *)
          echo "$file: includes from $used/, which $folder/ may not use: $line"
          bad=1
          ;;
      esac
      header=${line#*\"}
      header=${header%%\"*}
      case "$folder" in cli | base) ;; *)
        case " $system_headers " in *" $header "*)
          echo "$file: includes $header, which only cli/ may use: $line"
          bad=1
          ;;
        esac
        ;;
      esac
    done < <(grep -E '^\s*#\s*include\s*"[^"/]+/' "$file" || true)
  done < <(git ls-files "$folder/*.cpp" "$folder/*.hpp")
done
[ "$bad" -eq 0 ] && echo "layers: every include points down"
exit "$bad"
