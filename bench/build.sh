#!/usr/bin/env bash
# Builds the benchmark's helpers (bench/CMakeLists.txt: the floor as a program
# and as a Node-API binding, the sleeping-process grower, runrss, the tree to
# kill) and proclist in the CMake tree out/release.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B out/release -DCMAKE_BUILD_TYPE=Release -DTORV_BUILD_BENCH=ON >/dev/null
cmake --build out/release -j 2 --target proclist floor floor_addon sleepers runrss process_tree socket_floor >/dev/null
