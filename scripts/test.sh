#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then builds the
# decoders of outside input with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# their tests again.
#
#   scripts/test.sh                                 all of it
#   scripts/test.sh --suite <build folder> [ctest arguments]
#                                                   the suite's run and its checks alone, on a
#                                                   folder already built
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

# Runs ctest in a build folder with the given filters, its output as it stands. Then fails
# on any test that did not run (skipped, disabled, not run) and names each: this machine
# runs as root with every package installed, so no test has a reason to skip here, and a
# skip would pass without checking anything. A QtTest program is one ctest entry that
# passes whatever it skipped inside; its own result file (<name>.qtest.txt, see
# tests/CMakeLists.txt) shows those, and they fail the suite too.
run_suite() {
    local dir=$1
    shift
    local junit="$dir/Testing/suite-junit.xml"
    rm -f "$junit"
    find "$dir" -name '*.qtest.txt' -delete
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
    # Each QtTest program that ran: its skipped (or blacklisted) functions, or its totals
    # when they count some that no line names.
    local skipped="" file program lines
    while IFS= read -r -d '' file; do
        program=$(basename "$file" .qtest.txt)
        lines=$(grep -E '^(SKIP|BPASS|BFAIL|BXPASS|BXFAIL|BLACKLISTED) *:' "$file" || true)
        if [[ -z $lines ]]; then
            lines=$(grep -E '^Totals: .*, [1-9][0-9]* (skipped|blacklisted)' "$file" || true)
        fi
        if [[ -n $lines ]]; then
            skipped+="    $program"$'\n'"$(sed 's/^/        /' <<<"$lines")"$'\n'
        fi
    done < <(find "$dir" -name '*.qtest.txt' -print0 | sort -z)
    if [[ -n $skipped ]]; then
        echo "test.sh: QtTest programs in $dir skipped functions; on the test machine none may skip:" >&2
        printf '%s' "$skipped" >&2
        ((status != 0)) || status=1
    fi
    return "$status"
}

if [[ ${1:-} == --suite ]]; then
    [[ $# -ge 2 ]] || { echo "usage: $0 --suite <build folder> [ctest arguments]" >&2; exit 2; }
    suite_dir=$(cd "$2" && pwd)
    shift 2
    run_suite "$suite_dir" "$@"
    exit
fi

"$top/scripts/setup.sh"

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
