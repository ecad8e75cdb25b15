#!/usr/bin/env bash
# Runs one end-to-end script (or the interface's real-window benchmark) in a session of its own:
# a virtual display, a private session bus, and with E2E_LOOPBACK_UP=1 the loopback of the fresh
# network namespace it was started in (`unshare -n`) brought up, so the fixed port of the
# application's media server is this run's alone. The X server picks a free display number itself
# (-displayfd), which stays sound while other runs start theirs at the same moment.
#   private-session.sh SCRIPT
set -euo pipefail
script="$1"
if [ "${E2E_LOOPBACK_UP:-}" = 1 ]; then
  ip link set lo up
  unset E2E_LOOPBACK_UP
fi
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null)
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
display=""
# the pipe stays open: the server must not meet a closed stdout
read -r -t 60 display <&3 || true
[ -n "$display" ] || { echo "private-session: the virtual display did not start" >&2; exit 1; }
status=0
DISPLAY=":$display" dbus-run-session -- node "$script" || status=$?
exit "$status"
