#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into out/fuzz and
# runs each for a bounded time on its seed corpus, test/fuzz/corpus/<target>.
# Usage: tools/fuzz.sh [seconds per target, default 30]
# New inputs found go to a scratch folder, not into the repository; a crash
# leaves its input in out/fuzz/artifacts/ (rerun: out/fuzz/test/<target> FILE).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
dir=out/fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORV_FUZZ=ON -DTORV_BUILD_TESTS=ON >/dev/null
cmake --build "$dir" -j 2 --target proc_stat_fuzzer terminal_safe_fuzzer socket_records_fuzzer

mkdir -p "$dir/artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in proc_stat_fuzzer terminal_safe_fuzzer socket_records_fuzzer; do
  mkdir -p "$scratch/$target"
  echo "fuzz: $target for ${seconds}s"
  "$dir/test/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
    "$scratch/$target" "test/fuzz/corpus/$target" 2>"$scratch/$target.log" || {
      tail -n 60 "$scratch/$target.log"
      echo "fuzz: $target FAILED (input saved under $dir/artifacts/)"
      exit 1
    }
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$scratch/$target.log" | sed "s/^/fuzz: $target /"
  grep -E '^#[0-9]+ *DONE' "$scratch/$target.log" | sed "s/^/fuzz: $target /" || true
done
