#!/bin/sh
# Runs a test program inside a private session bus with a fresh keyring that
# gnome-keyring-daemon unlocks with a pass phrase given on standard input.
# Exits 77 (skipped, with the reason printed) only when no bus or keyring can
# be started here.
set -u
program="$1"
shift
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed, so no D-Bus session with a keyring can start"
        exit 77
    fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
export TESSARINE_KEYRING_SESSION=1
# With TESSARINE_NO_DEFAULT_KEYRING set the keyring starts unlocked by no
# pass phrase, so it has no collection to save in by default.
exec dbus-run-session -- sh -c '
    if [ -n "${TESSARINE_NO_DEFAULT_KEYRING:-}" ]; then
        # Its prompt to make one must find no display to open on.
        unset DISPLAY WAYLAND_DISPLAY
        start="gnome-keyring-daemon --daemonize --components=secrets"
    else
        start="gnome-keyring-daemon --unlock --components=secrets"
    fi
    if ! printf "%s" "test pass phrase" | $start >/dev/null 2>&1; then
        echo "skipped: gnome-keyring-daemon could not start on the session bus"
        exit 77
    fi
    exec "$0" "$@"' "$program" "$@"
