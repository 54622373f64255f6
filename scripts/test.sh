#!/usr/bin/env bash
# Installs, builds and runs the whole test suite. The tests start the peers they need
# (CalDAV servers, a private D-Bus session with gnome-keyring, Qt WebEngine offscreen) themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR="${BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 1200
