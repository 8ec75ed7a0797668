#!/bin/sh
# Runs a command with the accessibility bus of a desktop with a screen reader
# on: at-spi-bus-launcher on the session bus (which the caller gives, as
# dbus-run-session does), and Qt's AT-SPI bridge on in the programs started.
#   with-accessibility-bus.sh command [arguments...]
# Exit 77 (a skip) when the bus's parts are missing.
set -u
launcher=
for each in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$each" ] && { launcher=$each; break; }
done
[ -n "$launcher" ] || { echo "at-spi-bus-launcher missing (scripts/setup: at-spi2-core)"; exit 77; }
command -v gdbus >/dev/null 2>&1 || { echo "gdbus missing (scripts/setup)"; exit 77; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no session bus: run under dbus-run-session"; exit 1; }
log=$(mktemp)
"$launcher" --launch-immediately >"$log" 2>&1 &
bus=$!
trap 'kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; rm -f "$log"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# The launcher answers on the session bus once the accessibility bus runs.
ready=
for i in $(seq 600); do
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress >/dev/null 2>&1 && { ready=1; break; }
  kill -0 "$bus" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "the accessibility bus did not start within 30 seconds:"
  cat "$log"
  exit 1
fi
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 TESSARINE_ACCESSIBILITY_BUS=1 "$@"
