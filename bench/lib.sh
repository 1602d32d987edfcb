# Shared by the run scripts, sourced after `set -euo pipefail`: where the
# repository is, which program to time, and the timing helpers.
bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Ends the calling script with its usage (its first comment) unless it was
# given at least N arguments: need_arguments N "$@".
need_arguments() {
  local wanted="$1"
  shift
  if [[ $# -lt "$wanted" ]]; then
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[1]}" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
  fi
}

# The program to time: the path given, else the one built in build/; a
# missing program ends the script.
bench_cli() {
  local cli="${1:-$bench_root/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli}"
  if [[ ! -x "$cli" ]]; then
    echo "kesto-material-cli not found at $cli (build it first or pass its path)" >&2
    return 1
  fi
  printf '%s\n' "$cli"
}

# The options that make bench/alternate.py run both commands on one
# processor (see there why); BENCH_ANY_CPU=1 leaves them to the scheduler.
if [[ -n "${BENCH_ANY_CPU:-}" ]]; then bench_pin=(); else bench_pin=(--same-cpu); fi

# Wall seconds of one run of the command, its standard output dropped.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

# The smallest and the middle of a list of seconds.
smallest() { printf '%s\n' "$@" | sort -g | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The best of RUNS runs: best_time RUNS command...
best_time() {
  local runs="$1" times=() i
  shift
  for ((i = 0; i < runs; i++)); do times+=("$(seconds "$@")"); done
  smallest "${times[@]}"
}

# A / B with two decimals ("n/a" when B is zero).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

# A JSON object {"template_path": PATH} with the members of EXTRA (a JSON object) added.
template_args() {
  python3 -c 'import json,sys; print(json.dumps({"template_path": sys.argv[1], **json.loads(sys.argv[2])}))' "$1" "${2:-{\}}"
}

# Installs the Debian package TOOL when the command TOOL is missing:
# benchmarks are not part of the build, so their tools come when first needed.
need_debian_tool() {
  command -v "$1" > /dev/null && return 0
  local sudo_cmd=""
  [[ "$(id -u)" -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update > /dev/null
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "$1" > /dev/null
}

# The start-up scripts' small request: a parse summary of an inline two-node template.
small_invoke_args='{"template_content": "{\"nodes\": [{\"id\": \"main\", \"name\": \"Main\"}, {\"id\": \"n1\"}], \"connections\": []}"}'

# Builds TARGETS from HEAD twice in the worktree TREE (made on first use,
# its build folder kept between runs): once as it is, then with PATCH
# applied; after each build, COPY NAME is called (NAME "fast", then "plain")
# to take what was built, and the build's log goes to LOGS/build-NAME.log.
# usage: twin_build TREE PATCH LOGS COPY TARGET...
twin_build() {
  local tree="$1" patch="$2" logs="$3" copy="$4" road
  shift 4
  local commit
  commit="$(git -C "$bench_root" rev-parse HEAD)"
  [[ -d "$tree" ]] || git -C "$bench_root" worktree add --quiet --detach "$tree" "$commit"
  for road in fast plain; do
    git -C "$tree" checkout --quiet --detach --force "$commit"
    git -C "$tree" clean --quiet -fd
    [[ "$road" == plain ]] && git -C "$tree" apply --3way "$patch"
    if [[ ! -f "$tree/build/build.ninja" ]]; then
      cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTO_BUILD_TESTS=OFF > /dev/null
    fi
    echo "building the $road road ..." >&2
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}" \
      cmake --build "$tree/build" --target "$@" > "$logs/build-$road.log" ||
      { cat "$logs/build-$road.log" >&2; return 1; }
    "$copy" "$road"
  done
  git -C "$tree" checkout --quiet --detach --force "$commit"
  git -C "$tree" clean --quiet -fd
}
