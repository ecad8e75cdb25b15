#!/usr/bin/env bash
# Runs a command inside a private session bus with an unlocked keyring of its own (a throw-away
# home, password TAVIK_TEST_KEYRING_PASSWORD, daemon TAVIK_TEST_KEYRING_PID), then stops both. Tests of credential storage use it
# so they never touch the keyring of the person running them.
set -euo pipefail
if [ -z "${TAVIK_PRIVATE_BUS:-}" ]; then
  # dbus-daemon's complaint about the descriptor limit is noise in containers.
  TAVIK_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
unset DISPLAY WAYLAND_DISPLAY
export TAVIK_TEST_KEYRING_PASSWORD="${TAVIK_TEST_KEYRING_PASSWORD:-tavik-test}"
keyring_home="$(mktemp -d "${TMPDIR:-/tmp}/tavik_keyring_XXXXXX")"
keyring_pid=""
stop() {
  # A test may have left the daemon stopped (a hung service): it must run to take its end.
  if [ -n "$keyring_pid" ]; then
    kill -CONT "$keyring_pid" 2>/dev/null || true
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
  fi
  rm -rf "$keyring_home"
}
trap stop EXIT
mkdir -m 700 "$keyring_home/run"
# --unlock creates the login keyring with this password; it becomes the default collection.
printf '%s' "$TAVIK_TEST_KEYRING_PASSWORD" |
  HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/.local/share" XDG_RUNTIME_DIR="$keyring_home/run" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
keyring_pid=$!
# Tests lock, stop and resume it (tests/support/keyring_control.hpp).
export TAVIK_TEST_KEYRING_PID="$keyring_pid"
# Wait for our daemon to own the name, so the bus does not activate a locked one instead.
gdbus wait --session --timeout 10 org.freedesktop.secrets
"$@"
