#!/bin/sh
# Runs a command on a virtual X display of its own, as `xvfb-run -a -s ARGS`
# does, except that the server picks a free display number itself
# (-displayfd). xvfb-run's own search looks for a free number before the
# server takes it, so test programs started at the same moment could meet on
# one display (and one window manager); the server never hands out a number
# another server holds.
#
# The server runs with -noreset. Without it the readiness probe below is the
# server's first client, and its leaving makes the server reset (free every
# resource and remake its listeners) just as the command's first client
# connects; a window manager that met the server then failed to open it and
# was gone before anyone looked. The server's log is named to the command in
# TESSARINE_DISPLAY_LOG so a failing client can show what the server said.
#   own-display.sh "SERVER ARGUMENTS" command [arguments...]
# Exit 77 (a skip) when Xvfb is missing.
set -u
server_args=$1
shift
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb missing (scripts/setup)"; exit 77; }
dir=$(mktemp -d)
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3>"$dir/display" 2>"$dir/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# Tries a check every 50 ms while the server lives, at most N times:
#   awaited N SENTENCE CHECK...   says SENTENCE with the server's log and
# exits 1 when the check never held.
awaited() {
  tries=$1
  sentence=$2
  shift 2
  for i in $(seq "$tries"); do
    "$@" && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  echo "$sentence"
  cat "$dir/server.log"
  exit 1
}
told() { [ -s "$dir/display" ]; }
awaited 600 "Xvfb did not start within 30 seconds" told
number=$(cat "$dir/display")
# The number is told once the server listens; a server that went away since
# (or never answers) is said here rather than by the command's first client.
answers() { DISPLAY=:$number xprop -root >/dev/null 2>&1; }
command -v xprop >/dev/null 2>&1 && awaited 200 "Xvfb on :$number does not answer" answers
DISPLAY=:$number TESSARINE_DISPLAY_LOG="$dir/server.log" "$@"
