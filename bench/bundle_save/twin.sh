#!/usr/bin/env bash
# A fast road of the file layer or the plug-in against its plain twin, on a
# bundle save. Builds the plug-in and the host twice from the commit checked
# out here (HEAD; changes not committed are left out), in a worktree of its
# own: once as it is, once with bench/twins/PIECE.patch applied. Then times
# WORKLOAD with the two builds taking turns, both on one processor
# (bench/alternate.py --same-cpu), and prints the medians and their ratios.
#
# usage: bench/bundle_save/twin.sh PIECE WORKLOAD [ROUNDS] [STEPS]
#   WORKLOAD  changed  a story of STEPS steps (default 10,000) saved over the
#                      bundle of its other revision, every step file changed
#             linked   the same over a bundle whose files all have a second
#                      hard link (as a `cp -al` snapshot leaves), so that each
#                      is rewritten where it stands
#   ROUNDS    default 21
# Each build saves into a bundle of its own, the two revisions in turn, so
# that every timed save changes every step. The worktree is
# bench/out/twin/plugin-tree (TWIN_TREE to change it); the bundles go to a
# folder of this run's own, made under bench/out/ (or under
# $TAPELOOM_BENCH_DIR) and removed at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"

need_arguments 2 "$@"
piece="$1"
workload="$2"
rounds="${3:-21}"
steps="${4:-10000}"
patch="$bench_root/bench/twins/$piece.patch"
[[ -f "$patch" ]] || { echo "no twin patch $patch" >&2; exit 2; }
[[ "$workload" == changed || "$workload" == linked ]] || { echo "unknown workload: $workload" >&2; exit 2; }

out="$bench_root/bench/out/twin"
tree="${TWIN_TREE:-$out/plugin-tree}"
builds="$out/$piece"
mkdir -p "$builds"
# Takes the host and the plug-in just built in the worktree into $builds/NAME/.
take_build() {
  mkdir -p "$builds/$1"
  cp "$tree/build/plugin_tapeloom/tapeloom-host" "$tree/build/plugin_tapeloom/libqv_plugin_tapeloom.so" "$builds/$1/"
}
twin_build "$tree" "$patch" "$builds" take_build tapeloom-host qv_plugin_tapeloom

parent="${TAPELOOM_BENCH_DIR:-$bench_root/bench/out}"
mkdir -p "$parent"
work="$(mktemp -d "$parent/bundle-twin.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Each build's bundle holds revision a; a run saves the revision its bundle
# does not hold. A file rewritten where it stands keeps its inode, so the
# second links made once stay for every later save.
for road in fast plain; do
  for rev in a b; do
    python3 "$here/generate_story.py" "$work/$road-$rev.json" "$work/$road.replay" "$steps" " ($rev)"
  done
  "$builds/$road/tapeloom-host" --db "$work/$road.sqlite" "$builds/$road/libqv_plugin_tapeloom.so" \
    tapeloom_save_story - < "$work/$road-a.json" > /dev/null 2>&1
  echo a > "$work/$road.held"
  [[ "$workload" == linked ]] && cp -al "$work/$road.replay" "$work/$road-snapshot.replay"
done
save_next='next=b; [ "$(cat "$1.held")" = b ] && next=a; echo "$next" > "$1.held"
exec "$2/tapeloom-host" --db "$1.sqlite" "$2/libqv_plugin_tapeloom.so" tapeloom_save_story - < "$1-$next.json" 2> /dev/null'

echo "$piece, $workload: $(git -C "$bench_root" log -1 --format='%h') as it is (fast) against bench/twins/$piece.patch (plain)"
python3 "$bench_root/bench/alternate.py" "${bench_pin[@]}" "$rounds" fast plain \
  -- sh -c "$save_next" sh "$work/fast" "$builds/fast" \
  -- sh -c "$save_next" sh "$work/plain" "$builds/plain"
