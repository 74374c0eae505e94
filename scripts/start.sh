#!/usr/bin/env bash
# Builds the app and starts it. Installs what it needs first; run as root on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_BUILD_TESTS=OFF -DQUELT_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc)"
bash scripts/install-engine.sh "$build/bin/Resources"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
QueltCode needs a display and none is set (DISPLAY is empty).
Start a virtual one and run again, for example:
  Xvfb :99 -screen 0 1600x1000x24 &
  DISPLAY=:99 scripts/start.sh
MSG
  exit 1
fi
exec "$build/bin/QueltCodeMac" "$@"
