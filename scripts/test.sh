#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then builds the
# decoders of outside input with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# their tests again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
jobs=$(nproc)
"$top/scripts/build.sh" "$top/build" -DOV_WERROR=ON
(cd "$top/build" && ctest --output-on-failure -j"$jobs" --timeout 600)
"$top/scripts/build.sh" "$top/build-asan" -DOV_SANITIZE=ON -DOV_MODEL_ONLY=ON -DOV_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$jobs" --timeout 600)
