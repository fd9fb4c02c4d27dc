#!/bin/sh
# Runs a command on a private session bus whose Secret Service is a gnome-keyring
# daemon with a fresh, unlocked login keyring. Home, data, config, cache and runtime
# folders point into a temporary folder removed afterwards, so the user's keyring,
# bus and prompter are never reached. The command sees the bus address in
# VARNELO_TEST_SECRET_SERVICE_BUS and the keyring's password in
# VARNELO_TEST_KEYRING_PASSWORD.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/varnelo-keyring.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
trap 'exit 130' INT TERM
mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"

export HOME="$root/home"
export XDG_DATA_HOME="$root/data"
export XDG_CONFIG_HOME="$root/config"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export VARNELO_TEST_KEYRING_PASSWORD="varnelo-test-keyring"
# No display: nothing may ever ask a person for anything.
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL DBUS_SESSION_BUS_ADDRESS

# A bus that starts none of the services installed on the machine: the keyring below
# is the only Secret Service there, whatever desktop the machine has.
dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- sh -c '
    # In the foreground, so it can be stopped before its folders are removed: a
    # daemon left behind would outlive the bus it was started for.
    printf "%s" "$VARNELO_TEST_KEYRING_PASSWORD" \
        | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
    keyring=$!
    if ! gdbus wait --session --timeout 30 org.freedesktop.secrets; then
        echo "with-secret-service: gnome-keyring-daemon did not start" >&2
        kill "$keyring" 2>/dev/null
        exit 1
    fi
    export VARNELO_TEST_SECRET_SERVICE_BUS="$DBUS_SESSION_BUS_ADDRESS"
    "$@"
    status=$?
    kill "$keyring" 2>/dev/null
    wait "$keyring"
    exit $status
' with-secret-service "$@"
exit $?
