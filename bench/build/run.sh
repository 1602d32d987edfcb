#!/usr/bin/env bash
# `material_build_template` on a large seed (about 39 MB, 2,000 parameters)
# against `material_parse_template` of the same seed, taking turns; prints the
# medians and their ratio. Builds nothing: pass the path of a built CLI.
#
# usage: bench/build/run.sh [CLI_PATH] [ROUNDS]
#   CLI_PATH  default build/material_tools/src/bin/kesto-material-cli/kesto-material-cli
#   ROUNDS    default 21: a single run here may take either of two speeds
#             (the machine's other tenants), so a median wants many rounds
# Both commands run on one processor (bench/alternate.py --same-cpu);
# BENCH_ANY_CPU=1 leaves them to the scheduler.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
rounds="${2:-21}"
data="$bench_root/bench/out/build"

if [[ ! -f "$data/seed.mtp" || ! -f "$data/args.json" ]]; then
  echo "generating the seed and the recipe in $data ..." >&2
  python3 "$here/generate_build_inputs.py" "$data"
fi
parse_args="$(python3 -c 'import json,sys; print(json.dumps({"template_path": sys.argv[1]}))' "$data/seed.mtp")"

python3 "$here/../alternate.py" "${bench_pin[@]}" "$rounds" build_template parse_template \
  -- "$cli" invoke material_build_template --args-file "$data/args.json" --compact \
  -- "$cli" invoke material_parse_template --args-json "$parse_args" --compact
