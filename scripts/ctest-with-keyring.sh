#!/usr/bin/env bash
# Runs inside dbus-run-session: unlocks a throw-away gnome-keyring for the tests, then runs CTest.
set -uo pipefail
build="$1"
export HOME_FOR_KEYRING="$(mktemp -d)"
# The keyring keeps its files under XDG_DATA_HOME; keep them out of the real home.
export XDG_DATA_HOME="$HOME_FOR_KEYRING/data"
mkdir -p "$XDG_DATA_HOME"
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
fi
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)"
