#!/usr/bin/env bash
# Prints the code block of the README that follows the mark <!-- test:NAME -->,
# without its indentation, so that the release checks run the commands and
# compare the output exactly as the manual shows them.
#   readme_block.sh NAME [README]
set -euo pipefail
name=$1
readme=${2:-$(dirname "$0")/../../README.md}
block=$(awk -v mark="<!-- test:$name -->" '
  !found { if ($0 ~ /^ *<!-- test:/ && $0 ~ "^ *" mark "$") found = 1; next }
  !started && /^ *$/ { next }
  !started { match($0, /^ */); indent = RLENGTH; started = 1 }
  /^ *$/ { blank = blank "\n"; next }
  { match($0, /^ */); if (RLENGTH < indent) exit }
  { printf "%s%s\n", (printed ? blank : ""), substr($0, indent + 1); blank = ""; printed = 1 }
  END { if (!printed) exit 1 }
' "$readme") || { echo "readme_block: no block marked test:$name in $readme" >&2; exit 1; }
printf '%s\n' "$block"
