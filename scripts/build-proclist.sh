#!/usr/bin/env bash
# Builds proclist with CMake into out/release (the tree that `npm test` also
# uses for the C++ tests; node-gyp's build/ is left alone).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B out/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build out/release --target proclist -j "$(nproc 2>/dev/null || echo 2)"
echo "proclist: $(pwd)/out/release/proclist"
