// ovrdr_host: runs the polling engine plug-in over a configuration file and prints what it
// reports, for manual tests and benchmarks.
//
//     ovrdr_host [--data-dir DIR] <OVRdr.so> <configuration file> [seconds]
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "model/snmp_value.h"
#include "platform/data_folder.h"
#include "platform/numbers.h"
#include "poller/engine_host.h"

namespace {

// Writes one line per event: its kind name, then fields that depend on the kind.
void print(const ov::test::Recorded& event) {
    std::string line = std::string(ov::test::kind_name(event.kind));
    switch (event.kind) {
        case ov::test::Recorded::data:
            // A data line lists the cycle time, the device, and each measure as id=value; values
            // are rendered by snmp_value_text with 64 as its second argument.
            line += ov::platform::c_format(
                " time %lld device %d:", static_cast<long long>(event.time), event.device_id);
            for (size_t i = 0; i < event.values.size(); ++i) {
                line += ov::platform::c_format(" %d=%s", event.measure_ids[i],
                                               snmp_value_text(event.values[i], 64).c_str());
            }
            break;
        case ov::test::Recorded::raise:
        case ov::test::Recorded::release:
            // Without a record, a raise or release line carries only the kind name.
            if (event.record) {
                line +=
                    ov::platform::c_format(" device %d source %d '%s' raised %lld released %lld",
                                           event.record->device_id(), event.record->source_id(),
                                           event.record->name().c_str(),
                                           static_cast<long long>(event.record->raise_time()),
                                           static_cast<long long>(event.record->release_time()));
            }
            break;
        case ov::test::Recorded::trap:
            line += ov::platform::c_format(" time %lld:", static_cast<long long>(event.time));
            for (size_t i = 0; i < event.oid_texts.size(); ++i) {
                line += " " + event.oid_texts[i] + "=" + event.value_texts[i];
            }
            break;
        // Any other kind is printed as its name alone.
        default:
            break;
    }
    std::printf("%s\n", line.c_str());
    // Flushed on every event so that the output appears as it happens when stdout is piped.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Removes the --data-dir option and its value, so the checks below count only the positional
    // arguments.
    argc = ov::platform::take_data_dir_option(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr,
                     "usage: %s [--data-dir DIR] <OVRdr.so> <configuration file> [seconds]\n",
                     argv[0]);
        return 2;
    }
    try {
        // Runs for 10 seconds when no duration is given; a value that does not parse or is
        // negative exits with 2, as a usage error does.
        const auto seconds =
            argc == 4 ? ov::platform::parse_integer(argv[3]) : std::optional<long long>(10);
        if (!seconds || *seconds < 0) {
            std::fprintf(stderr, "%s: '%s' is no number of seconds\n", argv[0], argv[3]);
            return 2;
        }
        ov::test::CallbackRecorder recorder;
        // The recorder is set up before the host, so the configuration path and the printer are in
        // place when Prepare calls back.
        recorder.set_config_path(argv[2]);
        recorder.set_printer(print);
        ov::test::EngineHost host(argv[1]);
        host.prepare();
        // A configuration that fails to load is reported, but the run goes on through Start, the
        // wait and Stop.
        if (recorder.load_result() != 0) {
            std::fprintf(stderr, "%s: configuration '%s' cannot be read (%d)\n", argv[0], argv[2],
                         recorder.load_result());
        }
        // Start, wait, Stop and UnPrepare are called in the order the service calls them.
        host.exports().Start();
        std::this_thread::sleep_for(std::chrono::seconds(*seconds));
        host.exports().Stop();
        host.exports().UnPrepare();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
