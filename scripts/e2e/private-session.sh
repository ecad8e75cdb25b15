#!/usr/bin/env bash
# Runs one end-to-end script (or the interface's real-window benchmark) in a session of its own:
# a virtual display, a private session bus, and with E2E_OWN_NAMESPACE=1, inside the fresh network
# and mount namespaces it was started in (`unshare -n -m`), the loopback brought up, so the fixed
# port of the application's media server is this run's alone, and a folder of X sockets of its
# own, so the display number the X server picks (-displayfd) is too.
#   private-session.sh SCRIPT
set -euo pipefail
script="$1"
if [ "${E2E_OWN_NAMESPACE:-}" = 1 ]; then
  ip link set lo up
  # the X servers' socket folder, which a machine that never ran one does not have yet; the
  # scripts that start side by side may each find it missing, so making it must not fail if the
  # other made it first
  mkdir -p -m 1777 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  unset E2E_OWN_NAMESPACE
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
