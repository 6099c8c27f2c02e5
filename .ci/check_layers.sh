#!/usr/bin/env bash
# Fails when a file includes a header from a folder that its own folder may
# not use: every dependency points down, cli over convert over tables and
# formats over base, web beside cli. Below cli only the pure part of base is
# used: no console, file services, mapped input or interruptions. Also fails
# when the files of one folder include each other in a cycle.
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
system_headers="base/console.hpp base/file_services.hpp base/file_mapping.hpp base/mapped_input.hpp base/interrupts.hpp"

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
# Inside a folder, the files of one name (a.hpp and a.cpp) form a unit; a unit
# that includes another's header depends on it. A cycle of such dependencies
# means two units that cannot be read, tested or moved apart.
cycles=$(
  for folder in $layers; do
    [ -d "$folder" ] || continue
    git ls-files "$folder/*.cpp" "$folder/*.hpp" | while IFS= read -r file; do
      unit=${file%.*}
      grep -oE '^\s*#\s*include\s*"'"$folder"'/[^"]+\.hpp"' "$file" | sed -E 's/.*"([^"]+)\.hpp"/\1/' |
        while IFS= read -r used; do
          [ "$used" != "$unit" ] && echo "$unit $used"
        done
    done
  done | sort -u | tsort 2>&1 >/dev/null |
    awk '/input contains a loop/ { if (loop != "") print loop; loop = ""; next }
         { sub(/^tsort: /, ""); loop = loop == "" ? $0 : loop " -> " $0 }
         END { if (loop != "") print loop }' || true
)
if [ -n "$cycles" ]; then
  while IFS= read -r loop; do
    echo "include cycle: $loop -> ${loop%% *}"
  done <<<"$cycles"
  bad=1
fi

[ "$bad" -eq 0 ] && echo "layers: every include points down, and no folder has an include cycle"
exit "$bad"
