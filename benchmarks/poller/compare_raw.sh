#!/usr/bin/env bash
# The engine beside the raw net-snmp client: runs of both at SMALL x M and LARGE x M
# devices x measures, interleaved (engine, raw, engine, raw ...) ROUNDS times, each in its
# own process, and the medians of the poll thread's CPU per answered variable at LARGE and
# of the resident memory's growth per measure from SMALL to LARGE.
#   compare_raw.sh [build/bin folder]   (SMALL=100 LARGE=1000 M=50 ROUNDS=3 SECONDS=5)
set -euo pipefail
bin=${1:-build/bin}
small=${SMALL:-100} large=${LARGE:-1000} measures=${M:-50} rounds=${ROUNDS:-3}
seconds=${SECONDS_MEASURED:-5}
run() {  # client devices -> "us/v RSS-KiB"
  local raw_flag=(); [[ $1 == raw ]] && raw_flag=(--raw 1)
  "$bin/poller_engine_benchmark" --devices "$2" --measures "$measures" --seconds "$seconds" \
    --traps 1 "${raw_flag[@]}" | awk -v d="$2" '$1 == d && NF >= 17 { print $12, $16; exit }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A cpu rss
for ((r = 1; r <= rounds; ++r)); do
  for client in engine raw; do
    read -r _ small_rss < <(run "$client" "$small")
    read -r us large_rss < <(run "$client" "$large")
    growth=$(awk -v a="$small_rss" -v b="$large_rss" -v n=$(((large - small) * measures)) \
      'BEGIN { printf "%.0f", (b - a) * 1024 / n }')
    printf 'round %d %-6s CPU us/v at %d x %d: %s   RSS %s -> %s KiB, %s B per measure\n' \
      "$r" "$client" "$large" "$measures" "$us" "$small_rss" "$large_rss" "$growth"
    cpu[$client]+="$us "$'\n'
    rss[$client]+="$growth "$'\n'
  done
done
for client in engine raw; do
  printf 'median %-6s CPU us/v %s   RSS growth %s B per measure\n' "$client" \
    "$(printf '%s' "${cpu[$client]}" | median)" "$(printf '%s' "${rss[$client]}" | median)"
done
