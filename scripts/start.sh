#!/usr/bin/env bash
# Builds the app and starts it. Installs what it needs first; run as root on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_BUILD_TESTS=OFF -DQUELT_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$(nproc)"
bash scripts/install-engine.sh "$build/bin/Resources"

# Registers the app for this user as the handler of queltcode:// links (the sign-in link opens it).
# Missing desktop tools never stop the start.
register_link_handler() {
  local exe apps escaped line
  exe="$(cd "$build/bin" && pwd)/QueltCodeMac"
  apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  mkdir -p "$apps" 2>/dev/null || return 0
  # Desktop-entry quoting: the path in double quotes, with \ " ` $ escaped by a backslash that is
  # itself written doubled (string escapes apply first), and % doubled.
  escaped=${exe//\\/\\\\\\\\}
  escaped=${escaped//\"/\\\\\"}
  escaped=${escaped//\`/\\\\\`}
  escaped=${escaped//\$/\\\\\$}
  escaped=${escaped//%/%%}
  while IFS= read -r line; do
    printf '%s\n' "${line//@EXEC@/"\"$escaped\""}"
  done < QueltCodeMac/Platform/queltcode.desktop.in > "$apps/queltcode.desktop" || return 0
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" >/dev/null 2>&1 || true
  fi
  if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default queltcode.desktop x-scheme-handler/queltcode >/dev/null 2>&1 || true
  fi
}
register_link_handler || true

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
