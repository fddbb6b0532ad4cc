#!/usr/bin/env bash
# Installs what is missing, builds the system and runs its main job: the monitoring service on
# the default storage (log files in the data folder), polling a local snmpd that this script
# starts on a loopback high port. A data folder without a configuration gets the starter
# configuration: one device on that agent with a few system and interface measures and one
# check that fires. It builds only what the run needs: the service, its plug-ins and the
# starter tool. Ctrl-C stops the service and the agent when the script runs in a terminal's
# foreground; elsewhere, SIGTERM to the script's process (its id is printed) does the same.
#
# Environment: ORVANE3_HOME (data folder, default build/data of the checkout),
# ORVANE3_AGENT_PORT (the agent's port, 16161), ORVANE3_TRAP_PORT (the service's trap port,
# 16162); both ports are kept in the data folder's settings with its first configuration,
# and later runs use the kept ones. Further arguments go to Orvane3Server.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
OV_BUILD_TARGETS="Orvane3Server OVRdr OVWrtr OVCfgRdr OVLogReader OVSQL OVAlarmer ov_starter_config" \
    "$top/scripts/build.sh" "$top/build"
bin="$top/build/bin"
data=${ORVANE3_HOME:-$top/build/data}
mkdir -p "$data"
data=$(cd "$data" && pwd)

"$bin/ov_starter_config" --data-dir "$data" --agent-port "${ORVANE3_AGENT_PORT:-16161}" \
    --trap-port "${ORVANE3_TRAP_PORT:-16162}"
# A data folder without icon lists gets the default ones the build rendered.
for list in Orvane.icn Orvane.Bcn; do
    if [[ ! -e $data/$list && -e $bin/$list ]]; then cp "$bin/$list" "$data/$list"; fi
done
agent_folder="$data/snmpd"
agent_port=$(sed -n 's/^agentaddress udp:127\.0\.0\.1:\([0-9]*\)$/\1/p' "$agent_folder/snmpd.conf")

agent=
server=
stop_all() {
    if [[ -n $server ]] && kill -0 "$server" 2>/dev/null; then
        kill -TERM "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    if [[ -n $agent ]]; then
        kill -TERM "$agent" 2>/dev/null || true
        wait "$agent" 2>/dev/null || true
    fi
}
trap stop_all EXIT

# The agent keeps its state and its log in the data folder; it never reads the host's
# snmpd configuration. It listens on its loopback port alone: SMUX, which would listen on
# TCP port 199 of every interface, is left out (-I -smux; snmpd.conf has no line for it).
SNMP_PERSISTENT_DIR="$agent_folder/state" SNMPCONFPATH="$agent_folder" MIBS= \
    /usr/sbin/snmpd -f -Lo -C -I -smux -c "$agent_folder/snmpd.conf" \
    -p "$agent_folder/snmpd.pid" >"$agent_folder/snmpd.log" 2>&1 &
agent=$!
for ((i = 0; ; ++i)); do
    if MIBS= snmpget -v2c -c public -t 0.2 -r 0 "127.0.0.1:$agent_port" .1.3.6.1.2.1.1.3.0 \
        >/dev/null 2>&1; then
        break
    fi
    if ! kill -0 "$agent" 2>/dev/null || ((i >= 25)); then
        echo "run: snmpd did not answer on 127.0.0.1:$agent_port:" >&2
        cat "$agent_folder/snmpd.log" >&2
        exit 1
    fi
done
echo "run: snmpd answers on 127.0.0.1:$agent_port (log: $agent_folder/snmpd.log)"
echo "run: Orvane3Server --data-dir $data; measurements and alarms go to $data/LOG/"
echo "run: Ctrl-C stops both (in a terminal's foreground); from elsewhere: kill -TERM $$"

# The service runs as a child of this script, which hands Ctrl-C and SIGTERM on to it, so it
# always ends through its orderly stop before the agent goes.
"$bin/Orvane3Server" --data-dir "$data" "$@" &
server=$!
trap 'kill -TERM "$server" 2>/dev/null || true' INT TERM
status=0
while :; do
    if wait "$server"; then status=0; else status=$?; fi
    kill -0 "$server" 2>/dev/null || break
done
server=
exit "$status"
