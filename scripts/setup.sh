#!/usr/bin/env bash
# Installs the Debian packages the build needs (only the missing ones, after
# apt-get update), then configures and builds the project with CMake + Ninja.
#
#   scripts/setup.sh            everything, test programs included (./test.sh)
#   scripts/setup.sh --program  kesto-material-cli, the plug-in and tapeloom-host
#                               only (./run.sh); GoogleTest is not needed then
#
# BUILD_DIR (default build), BUILD_TYPE (default Release) and CMAKE_EXTRA_ARGS
# choose the build; CMAKE_BUILD_PARALLEL_LEVEL caps its jobs. When nothing is
# missing and nothing changed, it prints nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=all
case "${1:-}" in
  "") ;;
  --program) mode=program ;;
  *) echo "usage: $0 [--program]" >&2; exit 2 ;;
esac

# jq: the README's examples read results with it.
packages=(build-essential cmake ninja-build pkg-config nlohmann-json3-dev libcli11-dev
          libpcre2-dev libfmt-dev libsqlite3-dev jq)
if [ "$mode" = all ]; then
  packages+=(libgtest-dev libgmock-dev python3)
fi
installed=" $(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null |
              awk '$2 == "ii" {printf "%s ", $1}' || true)"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

build_dir="${BUILD_DIR:-build}"
build_type="${BUILD_TYPE:-Release}"
configure() {
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@" ${CMAKE_EXTRA_ARGS:-} >/dev/null
}
targets=()
if [ "$mode" = all ]; then
  configure -DKESTO_BUILD_TESTS=ON
else
  # A folder configured before keeps its options (test programs included when
  # ./test.sh made it): Ninja configures again by itself when a CMakeLists.txt
  # changed, and only the three targets that ./run.sh needs are built.
  [ -f "$build_dir/build.ninja" ] || configure -DKESTO_BUILD_TESTS=OFF
  targets=(--target kesto-material-cli qv_plugin_tapeloom tapeloom-host)
fi
# A build with nothing to do says only these two lines (the first where a
# CMakeLists.txt lists files by a pattern, which Ninja checks again each time).
cmake --build "$build_dir" "${targets[@]}" |
  { grep --line-buffered -v -E '^(\[0/[0-9]+\] Re-checking globbed directories\.\.\.|ninja: no work to do\.)$' || true; }
