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
repo="$(cd "$here/../.." && pwd)"
cli="${1:-$repo/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli}"
template="${2:-$repo/build/bench/parse/large_template.mtp}"
runs="${3:-3}"

if [[ ! -x "$cli" ]]; then
  echo "kesto-material-cli not found or not executable: $cli" >&2
  exit 1
fi
if [[ ! -f "$template" ]]; then
  mkdir -p "$(dirname "$template")"
  echo "generating $template ..." >&2
  python3 "$repo/bench/parse/gen_large_template.py" "$template"
fi

json_args() { python3 -c 'import json,sys; print(json.dumps({"template_path": sys.argv[1], **json.loads(sys.argv[2])}))' "$@"; }

seconds_now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
smaller() { awk -v e="$1" -v b="$2" 'BEGIN { exit !(e < b) }'; }

# Best wall-clock time of `runs` runs of one tool with the given arguments.
best_of() {
  local tool="$1" args="$2" best="" start end t
  for ((i = 0; i < runs; i++)); do
    start=$(seconds_now)
    "$cli" invoke "$tool" --args-json "$args" --compact > /dev/null
    end=$(seconds_now)
    t=$(elapsed "$start" "$end")
    if [[ -z "$best" ]] || smaller "$t" "$best"; then best=$t; fi
  done
  echo "$best"
}

# The same for an applying optimiser run, each on a fresh copy.
best_apply() {
  local scratch best="" start end t
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' RETURN
  local args
  args="$(json_args "$scratch/large.mtp" '{"apply": true}')"
  for ((i = 0; i < runs; i++)); do
    cp "$template" "$scratch/large.mtp"
    start=$(seconds_now)
    "$cli" invoke material_optimize_template --args-json "$args" --compact > /dev/null
    end=$(seconds_now)
    t=$(elapsed "$start" "$end")
    if [[ -z "$best" ]] || smaller "$t" "$best"; then best=$t; fi
  done
  echo "$best"
}

plain="$(json_args "$template" '{}')"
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
printf 'template:                    %s (%s)\n' "$template" "$(du -h "$template" | cut -f1)"
printf 'parse (reference):           %s s (best of %d)\n' "$parse_s" "$runs"
printf 'optimize, dry run:           %s s  = %sx the parse\n' "$optimize_s" "$(ratio "$optimize_s" "$parse_s")"
printf 'review:                      %s s  = %sx the parse\n' "$review_s" "$(ratio "$review_s" "$parse_s")"
printf 'optimize, apply (rewrite):   %s s  = %sx the parse\n' "$apply_s" "$(ratio "$apply_s" "$parse_s")"
