#!/usr/bin/env bash
# Times `invoke material_list_editor_nodes` on source files built to defeat a
# backtracking pattern engine next to `grep -c -E` with the same two patterns
# over the same file. The runs alternate and the medians are compared.
# The files go to /tmp (or $KESTO_BENCH_ADVERSARIAL), never into the repository.
# Usage: bench/catalog/run_adversarial.sh [path/to/kesto-material-cli] [rounds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
rounds="${2:-7}"
base="${KESTO_BENCH_ADVERSARIAL:-/tmp/kesto-bench-adversarial}"

# One folder per case, each holding one header.
python3 - "$base" <<'PY'
import os, sys
base = sys.argv[1]
cases = {
    # 50,000 declarations that never close: 1.1 MB without a ")".
    "unclosed": "DECLARE_EXPRESSION(a, " * 50000,
    # One declaration whose argument holds a run of 10,000,000 blanks.
    "blank_run": "DECLARE_EXPRESSION(X, a" + " " * 10_000_000 + ")\n",
    # 50,000 registrations whose label never closes, then one whole one.
    "unclosed_label": 'RegisterExpression("' * 50000 + 'RegisterExpression("A", u8"g/n")\n',
}
for name, text in cases.items():
    folder = os.path.join(base, name)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "nodes.h")
    if not os.path.exists(path) or os.path.getsize(path) != len(text.encode()):
        with open(path, "w") as f:
            f.write(text)
PY

register='RegisterExpression\(\s*"([^"]+)"\s*,\s*u8?"([^"]+)"'
declare='DECLARE_EXPRESSION\(\s*([A-Za-z0-9_]+)\s*,\s*([^\)]+?)\s*\)'


for name in unclosed blank_run unclosed_label; do
  folder="$base/$name"
  tool() { "$cli" invoke material_list_editor_nodes --compact --args-json "{\"editor_source_dir\": \"$folder\"}"; }
  grep_c() { LC_ALL=C.UTF-8 grep -c -E -e "$register" -e "$declare" "$folder/nodes.h" || true; }
  nodes=$( (tool | grep -o "\"expression_class\"" || true) | wc -l)
  lines=$(grep_c)
  t_tool=() t_grep=()
  for ((i = 0; i < rounds; i++)); do
    t_tool+=("$(seconds tool)")
    t_grep+=("$(seconds grep_c)")
  done
  m_tool=$(median "${t_tool[@]}")
  m_grep=$(median "${t_grep[@]}")
  printf '%-15s %6s KB  %d node(s), grep -c %s  tool %.4fs  grep -c %.4fs  tool/grep %.2f (medians of %d)\n' \
    "$name" "$(($(stat -c %s "$folder/nodes.h") / 1024))" "$nodes" "$lines" "$m_tool" "$m_grep" \
    "$(awk -v a="$m_tool" -v b="$m_grep" 'BEGIN { print (b > 0) ? a / b : 0 }')" "$rounds"
done
