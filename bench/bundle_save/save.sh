#!/usr/bin/env bash
# One timed unit of a comparison of two builds on a bundle save: the build's
# tapeloom-host saves a story of STEPS steps (default 10,000) twice over its
# bundle, revision " (b)" and then " (a)", so that each save changes every
# step file. Meant to be given to bench/alternate.py once per build, each
# with a folder of its own:
#
#   bench/alternate.py --same-cpu 11 old new \
#     -- bench/bundle_save/save.sh OLD_BUILD OLD_WORK \
#     -- bench/bundle_save/save.sh NEW_BUILD NEW_WORK
#
# usage: bench/bundle_save/save.sh BUILD WORK [WORKLOAD] [STEPS]
#   BUILD     a build folder (its plugin_tapeloom/ holds tapeloom-host and
#             libqv_plugin_tapeloom.so)
#   WORK      a folder of this build's own; on first use (alternate.py's
#             warm-up run) the two revisions are generated there and
#             revision a saved, and the folder is kept for the later runs;
#             remove it when done
#   WORKLOAD  changed  every step file changed over the bundle (default)
#             linked   the same over a bundle whose files all have a second
#                      hard link (a `cp -al` snapshot made on first use), so
#                      that each is rewritten where it stands
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../lib.sh"

need_arguments 2 "$@"
build="$1"
work="$2"
workload="${3:-changed}"
steps="${4:-10000}"
[[ "$workload" == changed || "$workload" == linked ]] || { echo "unknown workload: $workload" >&2; exit 2; }
host="$build/plugin_tapeloom/tapeloom-host"
plugin="$build/plugin_tapeloom/libqv_plugin_tapeloom.so"
for file in "$host" "$plugin"; do
  [[ -e "$file" ]] || { echo "$file not found (build it first or pass the build folder)" >&2; exit 1; }
done

save() { "$host" --db "$work/recents.sqlite" "$plugin" tapeloom_save_story - < "$work/$1.json" > /dev/null 2>> "$work/host.log"; }

if [[ ! -f "$work/ready" ]]; then
  mkdir -p "$work"
  for rev in a b; do
    python3 "$here/generate_story.py" "$work/$rev.json" "$work/story.replay" "$steps" " ($rev)"
  done
  save a
  # A file rewritten where it stands keeps its inode, so the second links made
  # once stay for every later save.
  [[ "$workload" == linked ]] && cp -al "$work/story.replay" "$work/snapshot.replay"
  echo "$workload $steps" > "$work/ready"
fi
[[ "$(cat "$work/ready")" == "$workload $steps" ]] ||
  { echo "$work was made for $(cat "$work/ready"), not $workload $steps" >&2; exit 2; }
save b
save a
