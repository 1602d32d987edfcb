#!/usr/bin/env bash
# Start-up of kesto-material-cli against a bare process: hyperfine times
# `/bin/true`, `list-tools` and a small `invoke` (a parse summary of an inline
# two-node template) in one run, then prints each median and its ratio to
# `/bin/true`. `list-tools` should stay within 1.3x of it. Builds nothing.
#
# usage: bench/startup/run.sh [CLI_PATH] [RUNS]
#   CLI_PATH  default build/material_tools/src/bin/kesto-material-cli/kesto-material-cli
#   RUNS      timed runs per command, default 500 (after 50 warm-up runs)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
runs="${2:-500}"

need_debian_tool hyperfine
invoke_args="$small_invoke_args"
# A failing command must not pass for a fast one.
"$cli" list-tools > /dev/null
"$cli" invoke material_parse_template --args-json "$invoke_args" --compact > /dev/null

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
# -N runs each command without a shell, so that nothing but the process itself is timed.
hyperfine -N --style basic --warmup 50 --runs "$runs" --export-json "$results" \
  --command-name "/bin/true" "/bin/true" \
  --command-name "list-tools" "$cli list-tools" \
  --command-name "invoke (small)" "$cli invoke material_parse_template --args-json '$invoke_args' --compact" \
  > /dev/null

python3 - "$results" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
print(f"{'command':<16} {'median':>10} {'mean':>10} {'min':>10}  ratio to /bin/true (median)")
for r in results:
    print(f"{r['command']:<16} {r['median'] * 1e3:>8.3f}ms {r['mean'] * 1e3:>8.3f}ms {r['min'] * 1e3:>8.3f}ms  {r['median'] / base:.2f}")
listing = next(r for r in results if r["command"] == "list-tools")
verdict = "within" if listing["median"] <= 1.3 * base else "above"
print(f"list-tools is {verdict} 1.3x /bin/true in this run")
PY
