#!/usr/bin/env bash
# `npm run test:reliability`: fuzzing, sanitizers, process churn, leaks and odd
# /proc states (see README, "Reliability"). A few minutes; run after
# `npm install` (which builds the add-on). Needs clang with libFuzzer, g++
# with libasan, and root for the pid-namespace and hidepid checks.
# FUZZ_SECONDS (default 30 per target) and TORV_CHURN_SECONDS (default 20)
# change the bounded parts; TORV_SEED repeats a property-test run.
set -euo pipefail
cd "$(dirname "$0")/.."

# 1. The fuzz targets, each for a bounded time on its seed corpus.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}"

# 2. What the JavaScript checks run: proclist, the process-load helper, and
# the add-on again with AddressSanitizer and UndefinedBehaviorSanitizer, in a
# folder of its own (node-gyp has one build folder; the sources are those of
# binding.gyp for Linux).
bash scripts/build-proclist.sh >/dev/null
mkdir -p build/reliability build/asan-addon
# Its name is longer than the kernel keeps (15 bytes), so proclist reads each
# churning process's exe link too, racing with its end.
cc -O2 -Wall -Wextra -o build/reliability/torv-churn-helper test/reliability/churn.c
nan_dir=$(node -p "require('path').dirname(require.resolve('nan/nan.h'))")
node_include=$(node -p "require('path').join(process.execPath, '..', '..', 'include', 'node')")
g++ -std=c++17 -shared -fPIC -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all \
  -fno-omit-frame-pointer -Wall -Wextra -isystem "$node_include" -isystem "$nan_dir" -Isrc/common \
  src/module.cc src/common/affinity.cc src/common/process_table_linux.cc src/common/proc_stat.cc \
  src/common/names.cc -o build/asan-addon/torv_native.node

# 3. Property test, churn, leaks, odd states.
node --test --test-concurrency=1 test/reliability/
