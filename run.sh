#!/usr/bin/env bash
# Sets up and builds kesto-material-cli, the tapeloom plug-in and its host into
# build/ (no test programs), then runs kesto-material-cli with the given
# arguments. Set-up and build output goes to standard error; a call with
# nothing to install or build prints only the program's own output.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
BUILD_DIR=build "$here/scripts/setup.sh" --program >&2
exec "$here/build/material_tools/src/bin/kesto-material-cli/kesto-material-cli" "$@"
