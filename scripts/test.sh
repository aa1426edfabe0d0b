#!/usr/bin/env bash
# `npm test`: builds proclist and the C++ tests, runs the JavaScript suite,
# then the C++ suite twice: plain and under AddressSanitizer +
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B out/release -DCMAKE_BUILD_TYPE=Release -DTORV_BUILD_TESTS=ON >/dev/null
cmake --build out/release -j "$jobs"
node --test test/*.test.js
ctest --test-dir out/release --output-on-failure -j "$jobs"

cmake -S . -B out/asan -DCMAKE_BUILD_TYPE=Debug -DTORV_SANITIZE=ON -DTORV_BUILD_TESTS=ON >/dev/null
cmake --build out/asan -j "$jobs"
ctest --test-dir out/asan --output-on-failure -j "$jobs"
