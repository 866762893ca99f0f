#!/usr/bin/env bash
# Every catalogue benchmark in one run, each against SQLite in the same run:
#   bench/run.sh [VIDEOS ...]    (default 100000 1000000; bench/run.sh 100000 for a quick run)
# The record engine runs at 10,000 videos too, for the growth of its cost.
# Builds build-bench/ (release build with the benchmarks) when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then sizes=("$@"); else read -r -a sizes <<<"${VELMORA_BENCH_VIDEOS:-100000 1000000}"; fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BENCH=ON -DVELMORA_TESTS=OFF \
  -DVELMORA_SANITIZE=OFF -DVELMORA_FUZZ=OFF >/dev/null
cmake --build build-bench -j"${JOBS:-4}" --target bench_engine_records bench_index_btree bench_import >/dev/null
echo "== the record engine"; build-bench/bench_engine_records 10000 "${sizes[@]}"
for n in "${sizes[@]}"; do echo; echo "== velmora-tool import, $n videos"; build-bench/bench_import "$n"; done
echo; echo "== the key index"; build-bench/bench_index_btree "${sizes[@]}"
