#!/usr/bin/env bash
# Builds Velmora and runs every test: the normal build, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time from its corpus in fuzz/corpus/. Before any of that it checks
# that every include keeps to its layer (scripts/check_layers.sh). Exits
# non-zero as soon as anything fails.
#   --quick    normal and sanitizer builds only, no fuzzing
#   --no-asan  skip the sanitizer build (implies --quick)
# Environment: JOBS (parallel jobs; 6 by default, all cores under CI),
# FUZZ_SECONDS (time per fuzz target, 60 by default), FUZZ_TIMEOUT (seconds one
# input may take before it counts as a hang, 5 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=0; asan=1
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    --no-asan) asan=0; quick=1 ;;
    *) echo "usage: $0 [--quick] [--no-asan]" >&2; exit 2 ;;
  esac
done
echo "== layering"
scripts/check_layers.sh
scripts/deps.sh
if [ -n "${CI:-}" ]; then jobs=${JOBS:-$(nproc)}; else jobs=${JOBS:-6}; fi
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export TERM=${TERM:-xterm-256color}   # tmux-driven tests need one even without a terminal
fuzz_seconds=${FUZZ_SECONDS:-60}
# libFuzzer's time-out is per input: every sound input runs in milliseconds,
# so an input that takes seconds is a loop that does not end.
fuzz_timeout=${FUZZ_TIMEOUT:-5}

echo "== build (with the benchmarks, which are built but not run)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=OFF -DVELMORA_BENCH=ON \
  -DVELMORA_FUZZ=OFF >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

if [ "$asan" = 1 ]; then
  echo "== sanitizer build (AddressSanitizer with leak checks, UndefinedBehaviorSanitizer)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
    -DVELMORA_FUZZ=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  # Guard against a build that silently lost its instrumentation.
  if ls build-asan/test_* >/dev/null 2>&1; then
    t=$(ls build-asan/test_* | head -n 1)
    nm -u "$t" | grep -c __asan_report >/dev/null || { echo "$t is not built with AddressSanitizer" >&2; exit 1; }
    nm -u "$t" | grep -c __ubsan_handle >/dev/null || { echo "$t is not built with UBSan" >&2; exit 1; }
  fi
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$jobs")
fi

if [ "$quick" = 0 ] && ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  echo "== fuzzing (${fuzz_seconds} s a target)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF -DVELMORA_SANITIZE=OFF >/dev/null
  targets=()
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
  cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"
  # The targets run side by side, at most $jobs at a time; each keeps its log
  # and any crashing input under build-fuzz/out/NAME/.
  rm -rf build-fuzz/out; mkdir -p build-fuzz/out
  run_one() {
    local n=$1 name=${1#fuzz_}
    local out=$root/build-fuzz/out/$name work
    mkdir -p "$out"; work=$(mktemp -d)
    cp -r "$root/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    if (cd "$out" && ASAN_OPTIONS=detect_leaks=0 "$root/build-fuzz/$n" -max_total_time="$fuzz_seconds" \
          -timeout="$fuzz_timeout" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/" "$work" \
          >"$out/log" 2>&1); then
      echo "-- $n: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | grep -o '[0-9]*$' || echo '?') runs)"
      echo ok >"$out/result"
    else
      echo "-- $n: FAILED (log and crashing input in $out)"; tail -n 60 "$out/log"
    fi
    rm -rf "$work"
  }
  for n in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$n" &
  done
  wait
  for n in "${targets[@]}"; do
    [ -f "build-fuzz/out/${n#fuzz_}/result" ] || { echo "fuzzing found a failure in $n" >&2; exit 1; }
  done
fi
echo "all tests passed"
