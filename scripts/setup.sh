#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need and that is missing.
# Idempotent: with everything present it changes nothing and needs no network.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t wanted < <(grep -v -e '^\s*#' -e '^\s*$' "$here/packages.txt")
missing=()
for p in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -ne 0 ]]; then
        echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # The snmpd package would start its own agent on port 161; the tests start theirs.
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The desktop programs' tests run every failure of the connection under a Russian locale as
# well as under C.UTF-8 (they make it themselves where it is missing, more slowly).
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    if [[ $(id -u) -eq 0 ]]; then
        echo "setup: making the locale ru_RU.UTF-8"
        localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
    else
        echo "setup: the locale ru_RU.UTF-8 is missing (run as root to make it)" >&2
    fi
fi
