#!/usr/bin/env bash
# Runs inside dbus-run-session: starts a throw-away, unlocked gnome-keyring (the Secret Service the
# keychain test uses) with its own home folder, then runs CTest.
set -uo pipefail
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  # A non-empty password creates and unlocks the login collection without any prompt.
  eval "$(printf 'queltcode-test' | gnome-keyring-daemon --daemonize --unlock --components=secrets 2>/dev/null)" || true
fi
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)"
status=$?
rm -rf "$scratch"
exit $status
