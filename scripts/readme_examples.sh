#!/usr/bin/env bash
# Runs every command of the README's ```sh blocks, so that the README cannot
# drift from what the programs do, and fails on the first one that does not
# exit with status 0. ./test.sh itself is left out: it runs this script. Each
# block runs in one shell, line after line, under `set -e -o pipefail`.
#
#   scripts/readme_examples.sh
#       verbatim from the repository root, with ./run.sh and build/ as they
#       are (./test.sh); a second ./run.sh with nothing to build must print
#       nothing on standard error.
#   scripts/readme_examples.sh PROGRAM BUILD_DIR
#       in a scratch folder holding a copy of examples/, where ./run.sh runs
#       PROGRAM and build/ is BUILD_DIR (the CTest test readme_examples).
#
# Either way the commands must leave examples/ as it was: they write under out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if [ "$#" -eq 2 ]; then
  workdir="$scratch/work"
  mkdir "$workdir"
  cp -R "$root/examples" "$workdir/examples"
  ln -s "$(cd "$2" && pwd)" "$workdir/build"
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$1" > "$workdir/run.sh"
  chmod +x "$workdir/run.sh"
elif [ "$#" -eq 0 ]; then
  workdir="$root"
  cd "$workdir"
  ./run.sh --version > /dev/null
  if ! quiet="$(./run.sh --version 2>&1 > /dev/null)" || [ -n "$quiet" ]; then
    printf 'a second ./run.sh with nothing to build printed:\n%s\n' "$quiet" >&2
    exit 1
  fi
else
  echo "usage: $0 [PROGRAM BUILD_DIR]" >&2
  exit 2
fi

cp -R "$workdir/examples" "$scratch/examples.before"
mkdir "$scratch/blocks"
awk -v dir="$scratch/blocks" '
  /^```sh[[:space:]]*$/ { n++; file = sprintf("%s/%02d.sh", dir, n); printf "" > file; inside = 1; next }
  /^```/ && inside { inside = 0; close(file); next }
  inside && $0 !~ /^\.\/test\.sh([[:space:]]|$)/ { print > file }
' "$root/README.md"

blocks=0
commands=0
for block in "$scratch"/blocks/*.sh; do
  blocks=$((blocks + 1))
  commands=$((commands + $(grep -c -v -E '^[[:space:]]*(#|$)' "$block" || true)))
  if ! (cd "$workdir" && bash -e -o pipefail -x "$block") > "$scratch/log" 2>&1; then
    echo "README example block $blocks failed; its commands and output:" >&2
    cat "$scratch/log" >&2
    exit 1
  fi
done
if ! diff -r "$scratch/examples.before" "$workdir/examples" >&2; then
  echo "the README's commands changed examples/" >&2
  exit 1
fi
echo "README examples: $commands commands in $blocks blocks, all exited with status 0"
