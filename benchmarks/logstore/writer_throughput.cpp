// Writer throughput of OVWrtr.so, driven through its exports as the service drives it:
//   1. drain: records queued first, then written by dllfExecute calls (records per second
//      that one pass of the program thread writes);
//   2. sustained: a poll thread queues bursts every 100 ms at a given rate while the program
//      thread calls dllfExecute every 300 ms (how busy that keeps the program thread);
//   3. alarms: raise and release lines per second.
// Files go to a temporary data folder that is removed afterwards.
//
//   logstore_writer_benchmark [--records N] [--devices N] [--measures N] [--seconds S]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logstore/writer/ovwrtr_api.h"
#include "model/alarm_record.h"
#include "model/snmp_value.h"
#include "platform/data_folder.h"
#include "platform/shared_library.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    int records = 200000;
    int devices = 50;
    int measures = 20;
    double seconds = 3.0;
};

struct Writer {
    dllfAddData_ptr add_data = nullptr;
    dllfAddAlarm_ptr add_alarm = nullptr;
    dllfReleaseAlarm_ptr release_alarm = nullptr;
    dllfExecute_ptr execute = nullptr;
    dllfUnPrepareWriter_ptr unprepare = nullptr;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

uintmax_t folder_bytes(const fs::path& folder) {
    uintmax_t total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

// Queues one record per device and second, each with every measure of the device.
class Producer {
  public:
    Producer(const Writer& writer, const Options& options) : m_writer(writer), m_options(options) {
        for (int m = 0; m < options.measures; ++m)
            m_ids.push_back(1000 + m);
        m_values.resize(static_cast<size_t>(options.measures));
    }
    void queue(int index) {
        const int device = index % m_options.devices;
        const int64_t time = 1718000000 + index / m_options.devices;
        for (size_t m = 0; m < m_values.size(); ++m)
            m_values[m] = snmp_value::from_double(20.0 + 0.01 * static_cast<double>(index % 977) +
                                                  static_cast<double>(m));
        m_writer.add_data(time, 0, 100 + device, m_options.measures, m_values.data(), m_ids.data());
    }

  private:
    const Writer& m_writer;
    const Options& m_options;
    std::vector<int32_t> m_ids;
    std::vector<snmp_value> m_values;
};

void drain(const Writer& writer, const Options& options, const fs::path& log) {
    Producer producer(writer, options);
    const auto queue_start = Clock::now();
    for (int i = 0; i < options.records; ++i)
        producer.queue(i);
    const double queued = seconds_since(queue_start);

    // One pass writes everything that was queued when it began.
    const auto start = Clock::now();
    if (writer.execute() != 0)
        std::fprintf(stderr, "dllfExecute failed\n");
    const double took = seconds_since(start);
    std::printf(
        "drain: %d records of %d values (%d devices) queued in %.3f s (%.0f records/s), "
        "written by one dllfExecute pass in %.3f s: %.0f records/s, %.0f values/s, %.1f MB/s\n",
        options.records, options.measures, options.devices, queued, options.records / queued, took,
        options.records / took, options.records * double(options.measures) / took,
        static_cast<double>(folder_bytes(log)) / took / 1e6);
}

// The engine's pace: every 100 ms a poll cycle queues a burst of records, while the program
// thread runs dllfExecute and waits out the rest of its 300 ms. Reports, per rate, what was
// written meanwhile, how long the passes took and what was left queued at the end.
void sustained(const Writer& writer, const Options& options, int rate) {
    Producer producer(writer, options);
    const int burst = rate / 10;
    std::atomic<bool> stop{false};
    std::atomic<int> produced{0};
    std::thread poll([&] {
        int i = 0;
        auto next = Clock::now();
        while (!stop.load(std::memory_order_relaxed)) {
            for (int n = 0; n < burst; ++n)
                producer.queue(i++);
            produced.store(i, std::memory_order_relaxed);
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
        }
    });
    const auto start = Clock::now();
    int passes = 0;
    double busy = 0, longest = 0;
    while (seconds_since(start) < options.seconds) {
        const auto pass_start = Clock::now();
        writer.execute();
        const double pass = seconds_since(pass_start);
        busy += pass;
        longest = std::max(longest, pass);
        ++passes;
        std::this_thread::sleep_until(pass_start + std::chrono::milliseconds(300));
    }
    stop = true;
    poll.join();
    const double took = seconds_since(start);
    const int queued = produced.load();
    // What the last bursts left: written by one more pass, as the final drain at a stop does.
    const auto tail_start = Clock::now();
    writer.execute();
    const double tail = seconds_since(tail_start);
    std::printf(
        "sustained %6d records/s: %d records in %.1f s, %d passes, program thread busy "
        "%.1f%% (longest pass %.3f s), final drain %.3f s\n",
        rate, queued, took, passes, 100.0 * busy / took, longest, tail);
}

void alarms(const Writer& writer, int count) {
    std::vector<AlarmRecordPtr> records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        AlarmRecordPtr r = qlm_snmp_alarm_record::create();
        AlarmOrigin origin;
        origin.device_id = 100 + i % 50;
        origin.device_name = "Device " + std::to_string(i % 50);
        origin.source_id = 5000 + i;
        origin.source_kind = 21;
        origin.measure_id = 1000 + i % 20;
        origin.measure_name = "Measure";
        origin.control_value_id = 3000;
        origin.alarm_id = 4000;
        origin.alarm_name = "Profile";
        r->set_origin(origin);
        r->set_raise_time(1718000000 + i);
        r->set_type(alarm_type_check);
        r->set_raise_value(42.5);
        records.push_back(std::move(r));
    }
    const auto start = Clock::now();
    for (auto& r : records)
        writer.add_alarm(r.get());
    for (auto& r : records) {
        r->release(r->raise_time() + 60, 10.0);
        writer.release_alarm(r.get());
    }
    const double queued = seconds_since(start);
    const auto write_start = Clock::now();
    writer.execute();
    const double took = seconds_since(write_start);
    std::printf(
        "alarms: %d raise and %d release lines queued in %.3f s, written in %.3f s: "
        "%.0f lines/s\n",
        count, count, queued, took, 2 * count / took);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--records")
            options.records = std::atoi(argv[i + 1]);
        else if (name == "--devices")
            options.devices = std::atoi(argv[i + 1]);
        else if (name == "--measures")
            options.measures = std::atoi(argv[i + 1]);
        else if (name == "--seconds")
            options.seconds = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (options.records < 1 || options.devices < 1 || options.measures < 1 ||
        options.seconds <= 0) {
        std::fprintf(stderr, "counts and seconds must be positive\n");
        return 2;
    }

    const fs::path folder =
        fs::temp_directory_path() / ("ov_writer_benchmark_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ov::platform::set_data_folder(folder.string() + "/");
    ::setenv("TZ", "UTC0", 1);

    const std::string path = ov::platform::executable_folder() + "OVWrtr.so";
    std::string error;
    const ov::platform::SharedLibrary library = ov::platform::SharedLibrary::open(path, &error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    Writer writer;
    writer.add_data = library.get<dllfAddData_ptr>("dllfAddData");
    writer.add_alarm = library.get<dllfAddAlarm_ptr>("dllfAddAlarm");
    writer.release_alarm = library.get<dllfReleaseAlarm_ptr>("dllfReleaseAlarm");
    writer.execute = library.get<dllfExecute_ptr>("dllfExecute");
    writer.unprepare = library.get<dllfUnPrepareWriter_ptr>("dllfUnPrepareWriter");
    if (!writer.add_data || !writer.add_alarm || !writer.release_alarm || !writer.execute ||
        !writer.unprepare) {
        std::fprintf(stderr, "%s lacks an export\n", path.c_str());
        return 1;
    }

    const fs::path log = folder / "LOG";
    drain(writer, options, log);
    writer.unprepare(nullptr);
    fs::remove_all(log);
    for (int rate : {1000, 10000, 50000}) {
        sustained(writer, options, rate);
        writer.unprepare(nullptr);
        fs::remove_all(log);
    }
    alarms(writer, 100000);
    writer.unprepare(nullptr);
    fs::remove_all(folder);
    return 0;
}
