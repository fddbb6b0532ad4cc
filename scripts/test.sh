#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then builds the
# decoders of outside input with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# their tests again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
jobs=$(nproc)
# The suite's build has no debug information: it only has to pass, and debug information
# makes up a third of the compile time of the Qt sources. The optimisation and assertions
# stay those of the program's own build.
OV_BUILD_TARGETS= "$top/scripts/build.sh" "$top/build" -DOV_WERROR=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
(cd "$top/build" && ctest --output-on-failure -j"$jobs" --timeout 600)
# The decoders of outside input (the configuration blob, settings, log lines, the counter
# state file, RPC frames) and the programs built around them, under the sanitizers.
asan_targets=(model_tests platform_tests rpc_tests logreader_tests logstore_writer_tests
              logstore_cfgfile_tests counter_state_tests OVRdr OVWrtr OVCfgRdr OVLogReader)
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DOV_SANITIZE=ON \
    -DOV_BUILD_BENCHMARKS=OFF -DOV_BUILD_GUI=OFF >/dev/null
cmake --build "$top/build-asan" -j"$jobs" --target "${asan_targets[@]}"
# Only the programs built above carry labels; the others stay as unlabelled placeholders.
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$jobs" --timeout 600 -L '^(model|platform|rpc|logstore|poller)$')
