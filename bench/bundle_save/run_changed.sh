#!/usr/bin/env bash
# Times the save of a story whose every step changed over the bundle of its
# previous revision, through tapeloom-host, next to `rsync -a` of the new
# bundle over the old one (which also writes a temporary beside each file and
# renames it over the file), in one run, turns alternating; and the same save
# over a bundle whose files all have a second hard link (a `cp -al` snapshot,
# as backups made with hard links leave), whose files are rewritten where they
# stand. Prints the medians and the ratios save / rsync and links / no links.
# Each round saves revision B over A and then A over B, so every timed save
# changes every step file. Needs rsync. Everything goes to a folder of this
# run's own, made under bench/out/ (or under $TAPELOOM_BENCH_DIR) and removed
# at the end.
# Usage: bench/bundle_save/run_changed.sh [build folder] [rounds] [steps]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../lib.sh"
build="${1:-$bench_root/build}"
rounds="${2:-7}"
steps="${3:-10000}"
host="$build/plugin_tapeloom/tapeloom-host"
plugin="$build/plugin_tapeloom/libqv_plugin_tapeloom.so"

need_debian_tool rsync
for file in "$host" "$plugin"; do
  [[ -e "$file" ]] || { echo "$file not found (build it first or pass the build folder)" >&2; exit 1; }
done
parent="${TAPELOOM_BENCH_DIR:-$bench_root/bench/out}"
mkdir -p "$parent"
work="$(mktemp -d "$parent/bundle-changed.XXXXXX")"
trap 'rm -rf "$work"' EXIT
bundle="$work/story.replay"
linked="$work/linked.replay"
python3 "$here/generate_story.py" "$work/a.json" "$bundle" "$steps" " (a)"
python3 "$here/generate_story.py" "$work/b.json" "$bundle" "$steps" " (b)"
python3 "$here/generate_story.py" "$work/linked-a.json" "$linked" "$steps" " (a)"
python3 "$here/generate_story.py" "$work/linked-b.json" "$linked" "$steps" " (b)"

save() { "$host" --db "$work/recents.sqlite" "$plugin" tapeloom_save_story - < "$1" 2>> "$work/host.log"; }

# The two revisions as bundles, for rsync to copy from, and the bundles the
# timed saves and rsync go over.
save "$work/a.json" && cp -a "$bundle" "$work/rev-a.replay"
save "$work/b.json" && cp -a "$bundle" "$work/rev-b.replay"
save "$work/a.json"
cp -a "$bundle" "$work/rsynced.replay"
save "$work/linked-a.json"
echo "bundle: $(find "$bundle" -type f | wc -l) files, $(du -sh "$bundle" | cut -f1)"

t_save=() t_rsync=() t_links=()
for ((i = 0; i < rounds; i++)); do
  for rev in b a; do
    sync
    t_save+=("$(seconds save "$work/$rev.json")")
    sync
    t_rsync+=("$(seconds rsync -a "$work/rev-$rev.replay/" "$work/rsynced.replay/")")
    rm -rf "$work/snapshot.replay"
    cp -al "$linked" "$work/snapshot.replay"
    sync
    t_links+=("$(seconds save "$work/linked-$rev.json")")
    n=${#t_save[@]}
    echo "save ${t_save[n - 1]}s, rsync -a ${t_rsync[n - 1]}s, save over linked files ${t_links[n - 1]}s"
  done
done
m_save=$(median "${t_save[@]}")
m_rsync=$(median "${t_rsync[@]}")
m_links=$(median "${t_links[@]}")
echo "save over changed steps:              ${m_save}s (median of ${#t_save[@]})"
echo "rsync -a of the new bundle:           ${m_rsync}s"
echo "save over changed steps, linked files: ${m_links}s"
echo "save / rsync -a:                       $(ratio "$m_save" "$m_rsync")"
echo "linked / not linked:                   $(ratio "$m_links" "$m_save")"
