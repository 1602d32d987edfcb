#!/usr/bin/env bash
# Times a bundle save of a 10,000-step story through tapeloom-host next to
# `cp -r` of the same bundle, in one run, turns alternating, and prints the
# medians and their ratio. The save goes over the bundle an earlier save left
# (old manifest and old step files in place, the common case); the fresh save
# of a new bundle is timed as well. The story saved over the old bundle is the
# one that bundle holds, so its step files already hold their texts and are
# kept: what is timed is the comparison, the manifest and the one sync. The story is passed on standard input
# ("-", which the host reads as its argument object), since it is larger than
# one command-line argument may be. Each sync of the save waits for what else
# the machine has written to the same filesystem: on a busy machine the save
# over the old bundle varies widely between rounds. Everything goes to a
# folder of this run's own, made under bench/out/ (or under
# $TAPELOOM_BENCH_DIR) and removed at the end.
# Usage: bench/bundle_save/run.sh [build folder] [rounds] [steps]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-7}"
steps="${3:-10000}"
host="$build/plugin_tapeloom/tapeloom-host"
plugin="$build/plugin_tapeloom/libqv_plugin_tapeloom.so"

for file in "$host" "$plugin"; do
  if [[ ! -e "$file" ]]; then
    echo "$file not found (build it first or pass the build folder)" >&2
    exit 1
  fi
done
parent="${TAPELOOM_BENCH_DIR:-$root/bench/out}"
mkdir -p "$parent"
work="$(mktemp -d "$parent/bundle-save.XXXXXX")"
trap 'rm -rf "$work"' EXIT
bundle="$work/story.replay"
fresh="$work/fresh.replay"
python3 "$here/generate_story.py" "$work/resave.json" "$bundle" "$steps"
python3 "$here/generate_story.py" "$work/fresh.json" "$fresh" "$steps"

# The host's log lines go to a file; a failed save stops the run.
save() { "$host" --db "$work/recents.sqlite" "$plugin" tapeloom_save_story - < "$1" > /dev/null 2>> "$work/host.log"; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The bundle the timed saves replace, and a check that a save succeeds at all.
save "$work/resave.json"
echo "bundle: $(find "$bundle" -type f | wc -l) files, $(du -sh "$bundle" | cut -f1)"

t_resave=() t_fresh=() t_cp=()
for ((i = 0; i < rounds; i++)); do
  sync
  t_resave+=("$(seconds save "$work/resave.json")")
  rm -rf "$work/copy"
  sync
  t_cp+=("$(seconds cp -r "$bundle" "$work/copy")")
  rm -rf "$fresh"
  sync
  t_fresh+=("$(seconds save "$work/fresh.json")")
  echo "round $((i + 1)): save over old ${t_resave[i]}s, cp -r ${t_cp[i]}s, new save ${t_fresh[i]}s"
done
m_resave=$(median "${t_resave[@]}")
m_fresh=$(median "${t_fresh[@]}")
m_cp=$(median "${t_cp[@]}")
echo "save over the old bundle: ${m_resave}s (median of $rounds)"
echo "save of a new bundle:     ${m_fresh}s"
echo "cp -r of the bundle:      ${m_cp}s"
awk -v a="$m_resave" -v b="$m_fresh" -v c="$m_cp" \
  'BEGIN { if (c > 0) printf "save over old / cp -r: %.2f\nnew save / cp -r:      %.2f\n", a / c, b / c }'
