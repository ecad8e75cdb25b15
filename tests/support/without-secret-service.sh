#!/usr/bin/env bash
# Runs a command with no reachable secret service: the session bus address points nowhere and
# there is no display to start a bus from.
set -euo pipefail
unset DISPLAY WAYLAND_DISPLAY
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/tavik-no-bus"
exec "$@"
