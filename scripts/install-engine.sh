#!/usr/bin/env bash
# Places the coding engine executable in the app's resource folder: <resources>/opencode.
# Usage: install-engine.sh <resource-folder>
set -euo pipefail
ENGINE_PACKAGE="opencode-linux-x64@1.17.19"
dest="${1:?resource folder}"
mkdir -p "$dest"
if [ -x "$dest/opencode" ] && "$dest/opencode" --version 2>/dev/null | grep -q '^1\.17\.19'; then
  exit 0
fi
cache="${QUELT_ENGINE_CACHE:-/var/cache/queltcode/engine}"
if [ ! -x "$cache/node_modules/opencode-linux-x64/bin/opencode" ]; then
  mkdir -p "$cache"
  (cd "$cache" && npm install --no-save --no-audit --no-fund --loglevel=error --prefix "$cache" "$ENGINE_PACKAGE")
fi
install -m 0755 "$cache/node_modules/opencode-linux-x64/bin/opencode" "$dest/opencode"
