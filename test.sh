#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole project, then the plug-in and
# its host again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
ctest --test-dir build --output-on-failure -j2
BUILD_DIR=build-asan BUILD_TYPE=Debug \
  CMAKE_EXTRA_ARGS="-DKESTO_SANITIZE=ON -DKESTO_BUILD_MATERIAL_TOOLS=OFF" ./scripts/setup.sh
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j2
