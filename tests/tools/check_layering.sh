#!/usr/bin/env bash
# The layers the build relies on: the engines (parser, settings, protocol,
# terminal, platform) never reach up to the user commands or the program
# object, the platform stands alone, and no header includes itself through
# a chain of others. Prints each offence and fails when there is one.
set -uo pipefail
src=${1:-"$(dirname "$0")/../../src"}
cd "$src" || exit 2
status=0

includes() { grep -oE '^#include "[^"]+"' "$1" | sed -E 's/^#include "([^"]+)"$/\1/'; }

for file in $(find parser settings protocol terminal platform -name '*.h' -o -name '*.cpp' | sort); do
  for inc in $(includes "$file"); do
    case "$inc" in
      program.h | program_options.h | commands/*)
        echo "layering: $file includes $inc (an engine reaching up to the commands)"
        status=1 ;;
    esac
    case "$file:$inc" in
      platform/*:platform/*) ;;
      platform/*:*/*)
        echo "layering: $file includes $inc (the platform depends on nothing above it)"
        status=1 ;;
    esac
  done
done

# tsort names a loop when the include graph has one.
edges=$(for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort); do
  for inc in $(includes "$file"); do [ -f "$inc" ] && echo "$file $inc"; done
done)
if ! loops=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loops" ]; then
  echo "layering: include cycle:"; echo "$loops"
  status=1
fi
[ $status -eq 0 ] && echo "layering: engines stand below the commands; no include cycle"
exit $status
