#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then builds the
# decoders of outside input with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# their tests again.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
jobs=$(nproc)

# Runs ctest in a build folder with the given filters, its output as it stands. Then fails
# on any test that did not run (skipped, disabled, not run) and names each: this machine
# runs as root with every package installed, so no test has a reason to skip here, and a
# skip would pass without checking anything.
run_suite() {
    local dir=$1
    shift
    local junit="$dir/Testing/suite-junit.xml"
    rm -f "$junit"
    local status=0
    (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600 --output-junit "$junit" "$@") ||
        status=$?
    if [[ ! -s $junit ]]; then
        echo "test.sh: ctest wrote no results to $junit" >&2
        return 1
    fi
    # One line per test case in the file; its name with the entities of the file undone.
    local not_run
    not_run=$(sed -n -e 's/.*<testcase name="\([^"]*\)".* status="\(notrun\|disabled\)".*/\1 (\2)/' \
        -e 'T' -e 's/ (notrun)$/ (skipped or not run)/' \
        -e 's/&quot;/"/g; s/&apos;/'"'"'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' -e 'p' "$junit")
    if [[ -n $not_run ]]; then
        echo "test.sh: $(wc -l <<<"$not_run") test(s) in $dir did not run; on the test machine (root, every package installed) none may skip:" >&2
        sed 's/^/    /' <<<"$not_run" >&2
        ((status != 0)) || status=1
    fi
    return "$status"
}

# The suite's build has no debug information: it only has to pass, and debug information
# makes up a third of the compile time of the Qt sources. The optimisation and assertions
# stay those of the program's own build.
OV_BUILD_TARGETS= "$top/scripts/build.sh" "$top/build" -DOV_WERROR=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
run_suite "$top/build"
# The decoders of outside input (the configuration blob, settings, log lines, the counter
# state file, RPC frames) and the programs built around them, under the sanitizers.
asan_targets=(model_tests platform_tests rpc_tests logreader_tests logstore_writer_tests
              logstore_cfgfile_tests counter_state_tests OVRdr OVWrtr OVCfgRdr OVLogReader)
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DOV_SANITIZE=ON \
    -DOV_BUILD_BENCHMARKS=OFF -DOV_BUILD_GUI=OFF >/dev/null
cmake --build "$top/build-asan" -j"$jobs" --target "${asan_targets[@]}"
# Only the programs built above carry labels; the others stay as unlabelled placeholders.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite "$top/build-asan" -L '^(model|platform|rpc|logstore|poller)$'
