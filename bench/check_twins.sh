#!/usr/bin/env bash
# Checks that every plain twin in bench/twins/ applies to the tree as it is:
# a change near a fast road that stopped its twin from applying would leave
# the road's figure impossible to take again.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for patch in bench/twins/*.patch; do
  if ! git apply --check "$patch" 2> /dev/null; then
    echo "$patch no longer applies to the tree; make it again against the code as it is" >&2
    status=1
  fi
done
exit "$status"
