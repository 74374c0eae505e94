#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# Installs what it needs first; run as root on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=build-tests
# Line tables only (-g1): every sanitizer report and backtrace keeps its files and lines, and the
# build spends a sixth less time and half the disk on debug information nobody reads from a test
# run. For stepping through a test with its variables, configure a build of your own with -g.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUELT_SANITIZE=ON \
  -DQUELT_BUILD_BENCHMARKS=ON
cmake --build "$build" --parallel "$(nproc)"
bash scripts/install-engine.sh "$build/bin/Resources"

# The keychain test needs a Secret Service: a private session bus with an unlocked gnome-keyring.
export QT_QPA_PLATFORM=offscreen
exec dbus-run-session -- bash scripts/ctest-with-keyring.sh "$build"
