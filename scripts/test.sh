#!/usr/bin/env bash
# Builds Velmora and runs every test: the normal build, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time from its corpus in fuzz/corpus/.
#   --quick    normal and sanitizer builds only, no fuzzing
#   --no-asan  skip the sanitizer build (implies --quick)
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0; asan=1
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    --no-asan) asan=0; quick=1 ;;
    *) echo "usage: $0 [--quick] [--no-asan]" >&2; exit 2 ;;
  esac
done
scripts/deps.sh
jobs=${JOBS:-$(nproc)}
export LANG=C.UTF-8

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

if [ "$asan" = 1 ]; then
  echo "== sanitizer build"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON >/dev/null
  cmake --build build-asan -j"$jobs"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
fi

if [ "$quick" = 0 ] && ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  echo "== fuzzing (${FUZZ_SECONDS:-60} s a target)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs"
  for src in fuzz/fuzz_*.cpp; do
    n=$(basename "$src" .cpp); name=${n#fuzz_}
    work=$(mktemp -d); cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    echo "-- $n"
    (cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$OLDPWD/build-fuzz/$n" -max_total_time="${FUZZ_SECONDS:-60}" \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$work" 2>&1 | tail -n 3)
    rm -rf "$work"
  done
fi
echo "all tests passed"
