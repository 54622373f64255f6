#!/usr/bin/env bash
# Installs, builds and starts the workspace.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec "${BUILD_DIR:-build}/bin/lumivane"
