#!/usr/bin/env bash
# Times `material_optimize_template` (a dry run) and `material_review_template`
# next to `material_parse_template` on the same large template (best of N runs
# each) and prints each figure with its ratio to the parse. The template is the
# one bench/parse/gen_large_template.py writes. Also times an optimiser run that
# applies its patch, on a fresh copy of the template each time (the copy is made
# outside the timing). Builds nothing: pass the path of a built kesto-material-cli.
#
# usage: run_review_bench.sh [CLI_PATH] [TEMPLATE_PATH] [RUNS]
#   CLI_PATH       default build/material_tools/src/bin/kesto-material-cli/kesto-material-cli
#   TEMPLATE_PATH  default build/bench/parse/large_template.mtp; generated when missing
#   RUNS           default 3
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
template="${2:-$bench_root/build/bench/parse/large_template.mtp}"
runs="${3:-3}"
if [[ ! -f "$template" ]]; then
  mkdir -p "$(dirname "$template")"
  echo "generating $template ..." >&2
  python3 "$bench_root/bench/parse/gen_large_template.py" "$template"
fi

invoke() { "$cli" invoke "$1" --args-json "$2" --compact; }
best_of() { best_time "$runs" invoke "$@"; }

# The same for an applying optimiser run, each on a fresh copy.
best_apply() {
  local scratch args times=() i
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' RETURN
  args="$(template_args "$scratch/large.mtp" '{"apply": true}')"
  for ((i = 0; i < runs; i++)); do
    cp "$template" "$scratch/large.mtp"
    times+=("$(seconds invoke material_optimize_template "$args")")
  done
  smallest "${times[@]}"
}

plain="$(template_args "$template" '{}')"
# A failing tool must not pass for a fast one.
for tool in material_parse_template material_optimize_template material_review_template; do
  if ! "$cli" invoke "$tool" --args-json "$plain" --compact > /dev/null; then
    echo "$tool failed on $template" >&2
    exit 1
  fi
done

parse_s=$(best_of material_parse_template "$plain")
optimize_s=$(best_of material_optimize_template "$plain")
review_s=$(best_of material_review_template "$plain")
apply_s=$(best_apply)

printf 'template:                    %s (%s)\n' "$template" "$(du -h "$template" | cut -f1)"
printf 'parse (reference):           %s s (best of %d)\n' "$parse_s" "$runs"
printf 'optimize, dry run:           %s s  = %sx the parse\n' "$optimize_s" "$(ratio "$optimize_s" "$parse_s")"
printf 'review:                      %s s  = %sx the parse\n' "$review_s" "$(ratio "$review_s" "$parse_s")"
printf 'optimize, apply (rewrite):   %s s  = %sx the parse\n' "$apply_s" "$(ratio "$apply_s" "$parse_s")"
