#!/usr/bin/env bash
# Configures and builds into the given folder (default: build/), passing extra CMake options.
# OV_BUILD_TARGETS (targets separated by blanks) builds only those; without it, everything.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$top/build}
shift || true
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
if [[ -n ${OV_BUILD_TARGETS:-} ]]; then
    read -r -a targets <<<"$OV_BUILD_TARGETS"
    targets=(--target "${targets[@]}")
fi
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
