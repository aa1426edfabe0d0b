#!/usr/bin/env bash
# `npm test`: builds proclist and the C++ tests, runs the JavaScript suite,
# then the C++ suite twice: plain and under AddressSanitizer +
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/build-proclist.sh
node --test test/*.test.js
ctest --test-dir build/cmake-release --output-on-failure -j "$jobs"

cmake -S . -B build/cmake-asan -DCMAKE_BUILD_TYPE=Debug -DTORV_SANITIZE=ON >/dev/null
cmake --build build/cmake-asan -j "$jobs"
ctest --test-dir build/cmake-asan --output-on-failure -j "$jobs"
