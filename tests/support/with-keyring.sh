#!/bin/sh
# Runs its arguments inside a private D-Bus session that has gnome-keyring's Secret Service
# running with an unlocked login keyring. Everything the daemon writes (keyring files, control
# socket) lives in a temporary folder that is removed afterwards, so the user's own keyring is
# never touched. DISPLAY is unset: a locked keyring with a display would wait for a person at an
# unlock prompt.
#
# The keyring password is exported to the command as LUMIVANE_TEST_KEYRING_PASSWORD so that tests
# can unlock the keyring again after locking it.
set -eu

if [ "${1:-}" = "--inside" ]; then
    shift
    printf '%s' "$LUMIVANE_TEST_KEYRING_PASSWORD" |
        gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    keyring_pid=$!
    # Wait until the daemon owns the Secret Service name, so that the first call does not make
    # the bus start a second daemon.
    if ! gdbus wait --session --timeout 20 org.freedesktop.secrets; then
        echo "with-keyring: gnome-keyring did not start" >&2
        kill "$keyring_pid" 2>/dev/null || true
        exit 1
    fi
    status=0
    "$@" || status=$?
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
    exit "$status"
fi

if [ "$#" -eq 0 ]; then
    echo "usage: with-keyring.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumivane-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
export LUMIVANE_TEST_KEYRING_PASSWORD="lumivane-test-keyring"

status=0
dbus-run-session -- sh "$0" --inside "$@" || status=$?
exit "$status"
