#!/usr/bin/env bash
# `npm run test:reliability`: fuzzing, sanitizers, process churn, leaks and odd
# /proc states (see docs/reliability.md). A few minutes; run after
# `npm install` (which builds the add-on). Needs clang with libFuzzer, g++
# with libasan, and root for the pid-namespace and hidepid checks.
# FUZZ_SECONDS (default 30 per target) and TORV_CHURN_SECONDS (default 20)
# change the bounded parts; TORV_SEED repeats a property-test run.
set -euo pipefail
cd "$(dirname "$0")/.."

# 1. The fuzz targets, each for a bounded time on its seed corpus.
bash tools/fuzz.sh "${FUZZ_SECONDS:-30}"

# 2. What the JavaScript checks run: proclist, the process-load helpers, and
# the add-on again with AddressSanitizer and UndefinedBehaviorSanitizer:
# node-gyp's build of binding.gyp in a folder of its own, so it has the same
# sources and flags as the real one.
# The churn helper and the benchmark's process-table grower are targets of
# the same CMake tree as proclist.
cmake -S . -B out/release -DCMAKE_BUILD_TYPE=Release -DTORV_BUILD_TESTS=ON -DTORV_BUILD_BENCH=ON >/dev/null
cmake --build out/release -j 2 --target proclist churn_helper sleepers >/dev/null
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
mkdir -p out/asan-addon
log=out/asan-addon/build.log
CFLAGS="$sanitize" CXXFLAGS="$sanitize" LDFLAGS="-fsanitize=address,undefined" \
  node scripts/build.js --stage=out/asan-addon > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
# Compiler warnings fail the run as they would in review.
if grep -q "warning:" "$log"; then cat "$log" >&2; exit 1; fi

# 3. Property test, churn, leaks, odd states.
node --test --test-concurrency=1 test/reliability/
