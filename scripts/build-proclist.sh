#!/usr/bin/env bash
# Builds proclist (and the C++ tests) with CMake into build/cmake-release.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/cmake-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/cmake-release -j "$(nproc 2>/dev/null || echo 2)"
echo "proclist: $(pwd)/build/cmake-release/proclist"
