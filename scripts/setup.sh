#!/usr/bin/env bash
# Installs everything the build, the tests and the app need on a fresh Debian machine (run as root).
# Idempotent: packages already present are skipped, the engine is fetched only when missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates lld
  qt6-base-dev qt6-websockets-dev libqt6sql6-sqlite libqt6opengl6-dev qt6-svg-dev libqt6svg6 qt6-image-formats-plugins
  qcoro-qt6-dev
  libsecret-1-dev gnome-keyring dbus dbus-x11 libsecret-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core at-spi2-core
  util-linux procps
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The engine comes from the npm registry; the machine's Node.js usually bundles npm already.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
