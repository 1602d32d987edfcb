#!/usr/bin/env bash
# Start-up of kesto-material-cli as instructions executed: callgrind's total
# (Ir) for `list-tools` and for the small `invoke` of run.sh (a parse summary of
# an inline two-node template). Unlike times, these counts repeat exactly from
# run to run on the same build, so a change of a few thousand shows. Builds
# nothing.
#
# usage: bench/startup/count.sh [CLI_PATH]
#   CLI_PATH  default build/material_tools/src/bin/kesto-material-cli/kesto-material-cli
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"

need_debian_tool valgrind
invoke_args="$small_invoke_args"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Prints NAME and the Ir of the command after it; a failing command ends the script.
count() {
  local name="$1"
  shift
  valgrind --tool=callgrind --callgrind-out-file="$scratch/out" "$@" > /dev/null 2> "$scratch/log" || {
    cat "$scratch/log" >&2
    echo "$name failed" >&2
    return 1
  }
  local total
  total="$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$scratch/out")"
  printf '%-16s %12s Ir\n' "$name" "$total"
}

count "list-tools" "$cli" list-tools
count "invoke (small)" "$cli" invoke material_parse_template --args-json "$invoke_args" --compact
