#!/bin/sh
# Runs a test program on a private session bus that offers no Secret Service
# and cannot start one (the bus knows no services to start), as on a desktop
# whose keyring is not running. Exits 77 (skipped, with the reason printed)
# only when no bus can be started here.
set -u
program="$1"
shift
if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "skipped: dbus-run-session is not installed, so no D-Bus session can start"
    exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
cat > "$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$home/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
export TESSARINE_NO_KEYRING_SESSION=1
exec dbus-run-session --config-file="$home/bus.conf" -- "$program" "$@"
