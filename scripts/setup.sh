#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: only what is missing is installed; sudo is used when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  qt6-svg-dev libqt6opengl6-dev libgl-dev qt6-l10n-tools
  libcurl4-openssl-dev libical-dev libsqlite3-dev libicu-dev libssl-dev
  libxml2-dev nlohmann-json3-dev libsecret-1-dev libglib2.0-dev libxcb1-dev
  gnome-keyring libsecret-tools dbus dbus-x11 xvfb xauth libnotify-bin
  radicale xandikos apache2-utils python3 openssl ca-certificates
  fonts-lato webext-ublock-origin-chromium
  googletest libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
