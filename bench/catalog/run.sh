#!/usr/bin/env bash
# Times `invoke material_list_editor_nodes` on a generated editor tree next to
# `grep -rE` with the same two patterns over the same tree, in one run.
# The tree goes to /tmp (or $KESTO_BENCH_TREE), never into the repository.
# Usage: bench/catalog/run.sh [path/to/kesto-material-cli] [repetitions]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../lib.sh"
cli="$(bench_cli "${1:-}")"
repetitions="${2:-5}"
tree="${KESTO_BENCH_TREE:-/tmp/kesto-bench-editor-tree}"
[[ -d "$tree/Editor" ]] || python3 "$here/generate_editor_tree.py" "$tree"

# The tool's two patterns; grep's ERE takes the same text, except that a
# quote needs no backslash (GNU grep warns about the stray one).
register='RegisterExpression\(\s*"([^"]+)"\s*,\s*u8?"([^"]+)"'
declare='DECLARE_EXPRESSION\(\s*([A-Za-z0-9_]+)\s*,\s*([^\)]+?)\s*\)'


tool() { "$cli" invoke material_list_editor_nodes --compact --args-json "{\"editor_source_dir\": \"$tree\"}"; }
grep_utf8() { LC_ALL=C.UTF-8 grep -rE -e "$register" -e "$declare" "$tree" || true; }
grep_bytes() { LC_ALL=C grep -rE -e "$register" -e "$declare" "$tree" || true; }

# One pass of each first, so that every timing reads from the page cache.
nodes=$(tool | grep -o '"expression_class"' | wc -l)
lines=$(grep_utf8 | wc -l)
echo "tree: $(find "$tree" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' -o -name '*.hpp' \) | wc -l) source files, $(du -sh "$tree" | cut -f1); $nodes nodes listed, $lines lines matched by grep"

# Turns alternate, so that a busy moment of the machine does not fall on one side only.
t_tool=() t_grep=() t_grep_c=()
for ((i = 0; i < repetitions; i++)); do
  t_tool+=("$(seconds tool)")
  t_grep+=("$(seconds grep_utf8)")
  t_grep_c+=("$(seconds grep_bytes)")
done
t_tool=$(smallest "${t_tool[@]}") t_grep=$(smallest "${t_grep[@]}") t_grep_c=$(smallest "${t_grep_c[@]}")
echo "material_list_editor_nodes:   ${t_tool}s (best of $repetitions)"
echo "grep -rE (LC_ALL=C.UTF-8):    ${t_grep}s"
echo "grep -rE (LC_ALL=C):          ${t_grep_c}s"
awk -v a="$t_tool" -v b="$t_grep" 'BEGIN { if (b > 0) printf "tool / grep (UTF-8): %.2f\n", a / b }'
