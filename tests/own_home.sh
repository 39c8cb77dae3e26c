#!/usr/bin/env bash
# Runs one test program with a home and a runtime folder of its own, made afresh and removed
# afterwards: tests run side by side then never share saved settings or progress ($HOME/.qttest),
# nor a session or accessibility bus's sockets.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/quervo-test-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -m 0700 "$root/home" "$root/runtime" || exit 1
export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime"
# Folders and a bus given by the caller's desktop would be shared again.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME DBUS_SESSION_BUS_ADDRESS
"$@"
