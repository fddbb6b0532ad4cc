#!/usr/bin/env bash
# One start of OVConfig on a real X server (xvfb-run, the xcb platform plug-in) against the
# real service in a private data folder: it connects, loads the configuration, shows its main
# window and quits by itself. Exit 77 (skipped) when xvfb-run is not installed.
set -euo pipefail
bin=${1:?usage: ovconfig_xvfb_smoke.sh <program folder>}
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIP: xvfb-run is missing; install the packages xvfb and xauth (scripts/setup.sh)"
    exit 77
fi

data=$(mktemp -d)
server=
cleanup() {
    if [[ -n $server ]] && kill -0 "$server" 2>/dev/null; then
        kill -TERM "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$data"
}
trap cleanup EXIT

# Polling stays off; should the engine start, it listens for traps on loopback only.
printf 'SnmpTrapPort=number:%d\nSnmpTrapAddress=text:127.0.0.1\nServiceState=number:0\n' \
    $((20000 + RANDOM % 20000)) >"$data/settings.conf"
"$bin/Orvane3Server" --data-dir "$data" >"$data/server.log" 2>&1 &
server=$!
for ((i = 0; i < 300; ++i)); do
    [[ -S $data/orvane3.sock ]] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "the service ended before it listened:" >&2
        cat "$data/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
if [[ ! -S $data/orvane3.sock ]]; then
    echo "the service did not make its socket $data/orvane3.sock:" >&2
    cat "$data/server.log" >&2
    exit 1
fi

# The editor finds the service's socket through the data folder; its own settings stay in
# the private folder too.
output=$(ORVANE3_HOME="$data" XDG_CONFIG_HOME="$data/config" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" timeout 120 "$bin/OVConfig" --quit-when-shown 2>&1) \
    || { echo "OVConfig failed:" >&2; echo "$output" >&2; exit 1; }
echo "$output"
grep -q "main window shown on platform xcb" <<<"$output"
