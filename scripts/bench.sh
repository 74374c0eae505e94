#!/usr/bin/env bash
# Builds the app and its benchmarks in Release, without the tests, and runs every benchmark.
# Installs what it needs first; run as root on a fresh Debian machine. Arguments go to each
# benchmark (e.g. --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELT_BUILD_TESTS=OFF -DQUELT_BUILD_BENCHMARKS=ON
cmake --build "$build" --parallel "$(nproc)"
bash scripts/install-engine.sh "$build/bin/Resources"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
status=0
for bench in "$build"/benchmarks/bench_*; do
  echo "== $(basename "$bench")"
  "$bench" "$@" || status=1
done
exit $status
