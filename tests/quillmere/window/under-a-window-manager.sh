#!/bin/sh
# Runs a window test program on a virtual screen of the given size under a
# small window manager (Openbox), as a desktop has them: windows get frames,
# their frame sizes are told to the program, and the manager, not the
# program, decides which window is active after another closes.
#   under-a-window-manager.sh WIDTHxHEIGHT program [arguments...]
# The program runs on that display (TESSARINE_TEST_DISPLAY=x11) instead of
# the tests' off-screen platform. Exit 77 (a skip) when a tool is missing.
set -u
screen=$1
shift
for tool in Xvfb openbox xprop dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing (scripts/setup)"; exit 77; }
done
# Openbox keeps its session and cache files under these folders.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
inner='
openbox --sm-disable >"$TESSARINE_WM_HOME/openbox.log" 2>&1 &
wm=$!
ready=
for i in $(seq 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && { ready=1; break; }
  # A manager that already ended will not start: say so now, with what it
  # and the display server said, instead of after the whole wait.
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  if kill -0 "$wm" 2>/dev/null; then echo "openbox did not start within 30 seconds"; else echo "openbox ended before it managed the display"; fi
  cat "$TESSARINE_WM_HOME/openbox.log"
  echo "the display server said:"
  cat "${TESSARINE_DISPLAY_LOG:-/dev/null}"
  exit 1
fi
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
'
# A session bus of its own, as on a desktop: without one the toolkit's bus
# client would start dbus-launch (see tests/quillmere/signin/under-display.sh).
env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS TESSARINE_TEST_DISPLAY=x11 TESSARINE_WM_HOME="$home" XDG_CONFIG_HOME="$home" \
  XDG_CACHE_HOME="$home" XDG_DATA_HOME="$home" \
  dbus-run-session -- sh "$(dirname "$0")/../../support/own-display.sh" "-screen 0 ${screen}x24" sh -c "$inner" sh "$@"
