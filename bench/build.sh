#!/usr/bin/env bash
# Builds the benchmark's helpers into bench/out/: the floor (its own program
# and a Node-API binding), the sleeping-process spawner and runrss; and
# proclist (Release, static) into build/cmake-release.
set -euo pipefail
cd "$(dirname "$0")/.."
out=bench/out
mkdir -p "$out"
cxx=${CXX:-g++}
flags=(-std=c++17 -O3 -Wall -Wextra)
node_include=$(node -p "require('path').join(process.execPath, '..', '..', 'include', 'node')")

"$cxx" "${flags[@]}" bench/floor_main.cc bench/floor_walk.cc -o "$out/floor"
"$cxx" "${flags[@]}" -fPIC -shared -DNODE_GYP_MODULE_NAME=floor -isystem "$node_include" \
  bench/floor_addon.cc bench/floor_walk.cc -o "$out/floor.node"
"$cxx" "${flags[@]}" -static bench/sleepers.cc -o "$out/sleepers"
"$cxx" "${flags[@]}" bench/runrss.cc -o "$out/runrss"

cmake -S . -B build/cmake-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/cmake-release --target proclist -j 2 >/dev/null
