#!/bin/sh
# Runs a command on a virtual X display of its own, as `xvfb-run -a -s ARGS`
# does, except that the server picks a free display number itself
# (-displayfd). xvfb-run's own search looks for a free number before the
# server takes it, so test programs started at the same moment could meet on
# one display (and one window manager); the server never hands out a number
# another server holds.
#   own-display.sh "SERVER ARGUMENTS" command [arguments...]
# Exit 77 (a skip) when Xvfb is missing.
set -u
server_args=$1
shift
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb missing (scripts/setup)"; exit 77; }
dir=$(mktemp -d)
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$dir/display" 2>"$dir/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
number=
for i in $(seq 600); do
  number=$(cat "$dir/display" 2>/dev/null)
  [ -n "$number" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "Xvfb did not start within 30 seconds"
  cat "$dir/server.log"
  exit 1
fi
# The number is told once the server listens; a server that went away since
# (or never answers) is said here rather than by the command's first client.
if command -v xprop >/dev/null 2>&1; then
  answered=
  for i in $(seq 200); do
    DISPLAY=:$number xprop -root >/dev/null 2>&1 && { answered=1; break; }
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$answered" ]; then
    echo "Xvfb on :$number does not answer"
    cat "$dir/server.log"
    exit 1
  fi
fi
DISPLAY=:$number "$@"
