#!/usr/bin/env bash
# Runs the calendar sync benchmark with vdirsyncer, the peer it is compared with, installed
# first when missing (Debian package vdirsyncer; sudo when not root). Arguments go to the
# benchmark program, for example --benchmark_filter=BM_FullSync.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${LUMIVANE_BUILD_DIR:-$here/../build}

if ! command -v vdirsyncer >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "calendar_sync_bench: installing vdirsyncer"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends vdirsyncer
fi

exec "$build/bench/calendar_sync_bench" "$@"
