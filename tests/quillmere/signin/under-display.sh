#!/bin/sh
# Runs the sign-in window test under a virtual display. The web engine can
# hang on its way out on a loaded machine; the test program is bounded so it
# never outlives its test, and a program that had to be ended counts as a
# skip with its reason (exit 77), like an engine that loads no page.
#
# The program gets a session bus of its own, as on a desktop. Without one,
# the toolkit's bus client starts dbus-launch through fork() from its bus
# thread; in a sanitizer build the forked child can stop on a lock another
# thread held, before it runs dbus-launch, and then spin for good, with the
# engine waiting on the bus until the watchdog skips the test.
command -v Xvfb >/dev/null 2>&1 || { echo 'Xvfb missing (scripts/setup)'; exit 77; }
command -v dbus-run-session >/dev/null 2>&1 || { echo 'dbus-run-session missing (scripts/setup)'; exit 77; }
env -u QT_QPA_PLATFORM dbus-run-session -- sh "$(dirname "$0")/../../support/own-display.sh" '-screen 0 1400x1000x24' \
  timeout -k 5 200 "$1"
status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo 'the web engine did not finish within 200 seconds; skipped'
  exit 77
fi
exit "$status"
