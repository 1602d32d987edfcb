#!/usr/bin/env bash
# Sets up and builds the project, then runs kesto-material-cli with the given arguments.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh" >&2
exec "$here/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli" "$@"
