#!/usr/bin/env bash
# A fast road against its plain twin. Builds kesto-material-cli twice from the
# commit checked out here (HEAD; changes not committed are left out), in a
# worktree of its own: once as it is, once with bench/twins/PIECE.patch
# applied, which puts the plain twin in the fast road's place. Then times
# WORKLOAD with the two programs taking turns, both on one processor
# (bench/alternate.py --same-cpu), and prints the medians and their ratios.
#
# usage: bench/twin.sh PIECE WORKLOAD [ROUNDS]
#   PIECE     the name of a patch in bench/twins/, without .patch
#   WORKLOAD  what the two programs run, on the inputs of the bench scripts
#             (generated when missing):
#               build         material_build_template, 39 MB seed (bench/build)
#               parse         material_parse_template of that seed
#               export        material_export_hlsl, 37 MB template (bench/hlsl)
#               package       material_load_surface_package, 11 MB (bench/package)
#               optimize      material_optimize_template applying its fixes to
#                             a fresh copy of the 39 MB seed (the copy is timed too)
#               list-tools    list-tools
#               small-invoke  the small invoke of bench/startup
#   ROUNDS    default 21; 501 for list-tools and small-invoke
#
# The worktree is bench/out/twin/tree (TWIN_TREE to change it), made with
# `git worktree add` on first use and built there with CMake and Ninja
# (CMAKE_BUILD_PARALLEL_LEVEL, default 4), then reused; both programs are
# kept in bench/out/twin/PIECE/. BENCH_ANY_CPU=1 leaves the runs to the
# scheduler.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/lib.sh"

need_arguments 2 "$@"
piece="$1"
workload="$2"
patch="$here/twins/$piece.patch"
[[ -f "$patch" ]] || { echo "no twin patch $patch" >&2; exit 2; }
case "$workload" in
  list-tools | small-invoke) rounds="${3:-501}" ;;
  build | parse | export | package | optimize) rounds="${3:-21}" ;;
  *) echo "unknown workload: $workload" >&2; exit 2 ;;
esac

out="$bench_root/bench/out/twin"
tree="${TWIN_TREE:-$out/tree}"
programs="$out/$piece"
mkdir -p "$programs"
# Takes the program just built in the worktree as $programs/NAME.
take_program() { cp "$tree/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli" "$programs/$1"; }
twin_build "$tree" "$patch" "$programs" take_program kesto-material-cli

fast="$programs/fast"
plain="$programs/plain"
case "$workload" in
  build | parse)
    data="$bench_root/bench/out/build"
    [[ -f "$data/seed.mtp" && -f "$data/args.json" ]] || python3 "$here/build/generate_build_inputs.py" "$data"
    if [[ "$workload" == build ]]; then
      command=(invoke material_build_template --args-file "$data/args.json" --compact)
    else
      command=(invoke material_parse_template --args-json "$(template_args "$data/seed.mtp")" --compact)
    fi
    ;;
  export)
    template="$bench_root/bench/out/hlsl/large_x10.mtp"
    mkdir -p "$(dirname "$template")"
    [[ -f "$template" ]] || python3 "$here/hlsl/generate_large_template.py" 10 "$template"
    command=(invoke material_export_hlsl --args-json "$(template_args "$template")" --compact)
    ;;
  package)
    package="$bench_root/build/bench/package/large.msfc"
    mkdir -p "$(dirname "$package")"
    [[ -f "$package" ]] || python3 "$here/package/generate_package.py" "$package"
    command=(invoke material_load_surface_package --args-json
             "$(python3 -c 'import json,sys; print(json.dumps({"package_path": sys.argv[1]}))' "$package")" --compact)
    ;;
  optimize)
    data="$bench_root/bench/out/build"
    [[ -f "$data/seed.mtp" && -f "$data/args.json" ]] || python3 "$here/build/generate_build_inputs.py" "$data"
    ;;
  list-tools) command=(list-tools) ;;
  small-invoke) command=(invoke material_parse_template --args-json "$small_invoke_args" --compact) ;;
esac

# Each program optimizes a copy of its own, made again before every run.
as_run() {
  local program="$1"
  if [[ "$workload" == optimize ]]; then
    local copy="$programs/optimize-$(basename "$program").mtp"
    printf '%s\n' sh -c 'cp "$1" "$2" && exec "$3" invoke material_optimize_template --args-json "$4" --compact' \
      sh "$data/seed.mtp" "$copy" "$program" "$(template_args "$copy" '{"apply": true}')"
  else
    printf '%s\n' "$program" "${command[@]}"
  fi
}
mapfile -t fast_run < <(as_run "$fast")
mapfile -t plain_run < <(as_run "$plain")

echo "$piece, $workload: $(git -C "$bench_root" log -1 --format='%h') as it is (fast) against bench/twins/$piece.patch (plain)"
python3 "$here/alternate.py" "${bench_pin[@]}" "$rounds" fast plain -- "${fast_run[@]}" -- "${plain_run[@]}"
