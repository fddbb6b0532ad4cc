#!/usr/bin/env bash
# Installs what is missing, builds the system and runs its main job: the monitoring service
# on the default storage (log files in the data folder).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
bin="$top/build/bin"
data=${ORVANE3_HOME:-$top/build/data}
mkdir -p "$data"
if [[ -x "$bin/Orvane3Server" ]]; then
    exec "$bin/Orvane3Server" --data-dir "$data" "$@"
fi
echo "The service program is not built yet. Built so far in $bin:"
ls -1 "$bin"
