#!/usr/bin/env bash
# Sets up, builds and runs every test twice: the Release build in build/ (the
# programs as ./run.sh builds them), then the whole project again under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/. In between,
# the README's commands run verbatim from here.
set -euo pipefail
cd "$(dirname "$0")"
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

BUILD_DIR=build ./scripts/setup.sh
ctest --test-dir build --output-on-failure -j "$jobs"

./scripts/readme_examples.sh

# Line tables only (-g1): the sanitizers' reports still name file and line, and
# the build takes a tenth less time than with full debug information.
BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_EXTRA_ARGS="-DKESTO_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1" ./scripts/setup.sh
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
