// End-to-end figures of the client interface: the service's own COrvane3Srv behind RpcServer,
// with the configuration store (OVCfgRdr.so) and the log-file reader (OVLogReader.so) of the
// program folder, called by Orvane3Client over the Unix socket and over TLS on loopback (PAM
// through a private configuration that lets any account in):
//   1. a small call: current values of 20 measures, alone and beside its floor (a socket
//      round trip with a hand-off to a worker, tests/rpc/hand_off_floor.h) in alternating
//      blocks of calls, so that both see the same load;
//   2. GetConfig of a configuration of 500 devices x 50 measures with 50 access entries, as
//      an administrator (the whole configuration) and as an account of one entry (its cut),
//      and the first GetConfig of each after a SetConfig beside the next (cached) one; the
//      first GetConfig a moment (0.3 s) after a service start and after the file was changed
//      outside the service, and of an account not seen before (in process: only root and
//      nobody log in here);
//      the small calls of another connection while saves of the large configuration follow
//      one another, with 16 sets of rights remembered (each save cuts a copy for each);
//   3. a month data table: a month of one-minute records of one device written by OVWrtr.so,
//      read back through getDataTable at 1 minute, 1 hour and 1 day.
// The small call and the data tables run against a configuration of that one device and again
// against the large one: every query reads the caller's rights from the stored configuration,
// so its size is part of their cost. Polling is off, so current values come back as the
// missing value; the call's path is otherwise the one a viewer takes.
//
// Every figure is the spread of single calls, each timed on its own, after a short warm-up.
// Files go to a temporary folder that is removed afterwards. Only loopback is used.
//
//   service_client_benchmark [--devices 500] [--measures 50] [--entries 50] [--days 30]
//                            [--logged 20] [--seconds 3] [--saves 10]
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "logstore/cfgfile/config_file_store.h"
#include "logstore/writer/ovwrtr_api.h"
#include "model/config.h"
#include "model/period_arithmetic.h"
#include "model/snmp_value.h"
#include "platform/chart_time.h"
#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/event_log.h"
#include "platform/shared_library.h"
#include "rpc/calls.h"
#include "rpc/orvane3_client.h"
#include "rpc/rpc_server.h"
#include "service/client_interface.h"
#include "service/server_object.h"
#include "tests/rpc/hand_off_floor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ov::rpc::Bytes;
using ov::rpc::Orvane3Client;
using ov::rpc::S_OK;

constexpr int64_t first_second = 1717200000;  // 2024-06-01 00:00:00 UTC
constexpr double missing_value = 1.7E+308;
constexpr int32_t month_device_id = 1;
constexpr int32_t device_type_id = 90000;
constexpr int32_t first_measure_id = 100000;
constexpr gid_t nogroup = 65534;

struct Options {
    int devices = 500;
    int measures = 50;
    int entries = 50;
    int days = 30;
    int logged = 20;
    double seconds = 3.0;
    int saves = 10;
};

// ---- Figures ------------------------------------------------------------------------------

struct Spread {
    size_t runs = 0;
    double fastest = 0, median = 0, p90 = 0, p99 = 0, slowest = 0;  // milliseconds
};

Spread spread_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    Spread s;
    s.runs = times.size();
    if (times.empty())
        return s;
    s.fastest = times.front();
    s.median = times[times.size() / 2];
    s.p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    s.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    s.slowest = times.back();
    return s;
}

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One call, timed, in milliseconds.
double time_one(const std::function<void()>& call) {
    const auto before = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - before).count();
}

// Times single calls until the budget is spent or max_runs are done, at least min_runs.
Spread time_calls(double budget_seconds, size_t min_runs, size_t max_runs,
                  const std::function<void()>& call) {
    for (int i = 0; i < 3; ++i)
        call();
    std::vector<double> times;
    const auto start = Clock::now();
    while (times.size() < max_runs &&
           (times.size() < min_runs ||
            std::chrono::duration<double>(Clock::now() - start).count() < budget_seconds))
        times.push_back(time_one(call));
    return spread_of(std::move(times));
}

void print(const std::string& name, const Spread& s, const std::string& note) {
    std::printf("%-52s %6zu  fastest %9.3f  median %9.3f  p90 %9.3f  %s\n", name.c_str(), s.runs,
                s.fastest, s.median, s.p90, note.c_str());
    std::fflush(stdout);
}

void print_load(const char* when) {
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) == 3)
        std::printf("load average %s: %.2f %.2f %.2f (%ld processors)\n", when, load[0], load[1],
                    load[2], ::sysconf(_SC_NPROCESSORS_ONLN));
}

// ---- The configurations -------------------------------------------------------------------

int32_t device_id(int index) {
    return month_device_id + index;
}

int32_t measure_id(const Options& o, int device, int measure) {
    return first_measure_id + device * o.measures + measure;
}

void add_devices(qlm_snmp_config& config, const Options& o, int devices, int measures) {
    auto* type =
        config.add_device_type(std::make_unique<qlm_snmp_device_type>(device_type_id, "switch", 0));
    for (int d = 0; d < devices; ++d) {
        // Never polled here; loopback addresses all the same.
        const std::string address =
            "127.0." + std::to_string(1 + d / 250) + "." + std::to_string(1 + d % 250);
        auto* device = config.add_device(std::make_unique<qlm_snmp_device>(
            device_id(d), "device " + std::to_string(d + 1), 0, 60, address, "public"));
        device->link_device_type(type);
        for (int m = 0; m < measures; ++m)
            device->add_measure(std::make_unique<qlm_snmp_measure>(
                                    measure_id(o, d, m), "measure " + std::to_string(m + 1), 0,
                                    nullptr, snmp_oid{}, 1.0, nullptr, 0.0),
                                config);
    }
    config.set_next_id(first_measure_id + devices * o.measures);
}

void add_entry(qlm_snmp_config& config, const Options& o, const std::string& sid, int32_t admin,
               int device) {
    auto entry = std::make_unique<qlm_snmp_access_entry>();
    if (entry->set_sid(sid) != 1)
        throw ov::Error("benchmark: the SID " + sid + " is not well formed");
    entry->set_admin(admin);
    if (device >= 0)
        for (int m = 0; m < o.measures; ++m)
            entry->add_measure(config.find_measure(measure_id(o, device, m)));
    config.add_access_entry(std::move(entry));
}

// The month's device alone, without access entries (every caller an administrator).
std::unique_ptr<qlm_snmp_config> small_config(const Options& o) {
    auto config = std::make_unique<qlm_snmp_config>();
    add_devices(*config, o, 1, o.logged);
    return config;
}

// Every device with every measure. The first entry makes root the administrator; the second
// lets the group "nogroup" (the account "nobody") see the month's device; the others each
// name a group of no caller and list the measures of one device.
std::unique_ptr<qlm_snmp_config> large_config(const Options& o) {
    auto config = std::make_unique<qlm_snmp_config>();
    add_devices(*config, o, o.devices, o.measures);
    for (int i = 0; i < o.entries; ++i) {
        if (i == 0)
            add_entry(*config, o, "S-1-22-1-0", 1, -1);
        else if (i == 1)
            add_entry(*config, o, "S-1-22-2-" + std::to_string(nogroup), 0, 0);
        else
            add_entry(*config, o, "S-1-22-2-" + std::to_string(20000 + i), 0,
                      i * o.devices / o.entries);
    }
    return config;
}

void store(const qlm_snmp_config& config, const std::string& folder) {
    if (const int rc = config.write_file(folder + "Orvane.cfg"); rc != 0)
        throw ov::Error("benchmark: the configuration cannot be written (" + std::to_string(rc) +
                        ")");
}

// ---- The month of log files ---------------------------------------------------------------

// One record a minute for every logged measure of the month's device, queued and written a
// day at a time as the program thread would.
void write_month(const Options& o, const std::string& folder) {
    const std::string path = ov::platform::executable_folder() + "OVWrtr.so";
    std::string error;
    const ov::platform::SharedLibrary library = ov::platform::SharedLibrary::open(path, &error);
    if (!library)
        throw ov::Error("benchmark: " + error);
    auto add_data = library.get<dllfAddData_ptr>("dllfAddData");
    auto execute = library.get<dllfExecute_ptr>("dllfExecute");
    auto unprepare = library.get<dllfUnPrepareWriter_ptr>("dllfUnPrepareWriter");
    if (!add_data || !execute || !unprepare)
        throw ov::Error("benchmark: " + path + " lacks an export");

    std::vector<int32_t> ids;
    for (int m = 0; m < o.logged; ++m)
        ids.push_back(measure_id(o, 0, m));
    std::vector<snmp_value> values(ids.size());
    const auto start = Clock::now();
    for (int day = 0; day < o.days; ++day) {
        for (int minute = 0; minute < 1440; ++minute) {
            const int64_t t = first_second + day * 86400LL + minute * 60LL;
            for (size_t m = 0; m < values.size(); ++m)
                values[m] = snmp_value::from_double(20.0 + static_cast<double>(m) +
                                                    std::sin(static_cast<double>(t) / 3600.0));
            add_data(t, 0, month_device_id, o.logged, values.data(), ids.data());
        }
        if (const int32_t rc = execute(); rc != 0)
            throw ov::Error("benchmark: dllfExecute answered " + std::to_string(rc));
    }
    unprepare(nullptr);
    uintmax_t bytes = 0;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder + "LOG"))
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
            ++files;
        }
    std::printf(
        "month written by OVWrtr.so: %d days x 1440 records of %d measures, %zu files, "
        "%.1f MB, in %.1f s\n",
        o.days, o.logged, files, static_cast<double>(bytes) / 1e6,
        std::chrono::duration<double>(Clock::now() - start).count());
}

// ---- The service --------------------------------------------------------------------------

// The service's objects as its process wires them, on a data folder of its own.
class Service {
  public:
    // socket: the name of its socket in the folder (a second service beside the first
    // takes another).
    explicit Service(const std::string& folder, const std::string& socket = "orvane3.sock") {
        const std::string settings = folder + "settings.conf";
        ov::service::ServerOptions options;
        options.plugin_folder = ov::platform::executable_folder();
        options.settings_path = settings;
        m_server = std::make_unique<ov::service::server_object>(options);
        ov::service::ClientInterfaceOptions client_options;
        client_options.data_folder = folder;
        client_options.settings_path = settings;
        m_interface = std::make_unique<ov::service::COrvane3Srv>(*m_server, client_options);

        const fs::path pam = fs::path(folder) / "pam";
        fs::create_directories(pam);
        std::ofstream(pam / "orvane3") << "auth required pam_permit.so\n"
                                          "account required pam_permit.so\n";
        ov::rpc::RpcServerOptions rpc_options;
        rpc_options.socketPath = folder + socket;
        rpc_options.tcpPort = 0;
        rpc_options.tcpAddress = "127.0.0.1";
        rpc_options.pamConfigDir = pam.string();
        m_rpc = std::make_unique<ov::rpc::RpcServer>(
            *m_interface, rpc_options, [this](uint32_t id) { m_interface->final_release(id); });
        m_interface->set_disconnect([this](uint32_t id) { return m_rpc->disconnect(id); });
        m_rpc->start();
    }
    ~Service() {
        m_rpc->stop();
        m_rpc.reset();
        m_interface.reset();
        m_server.reset();
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The service's calls themselves, as the transport's executor thread makes them.
    ov::service::COrvane3Srv& calls() { return *m_interface; }

    // A client over the socket (this process's account), or over TLS as the account named.
    std::unique_ptr<Orvane3Client> client(const std::string& tls_account = {}) const {
        ov::rpc::ClientOptions options;
        if (tls_account.empty()) {
            options.transport = ov::rpc::Transport::unixSocket;
            options.socketPath = m_rpc->socketPath();
        } else {
            options.transport = ov::rpc::Transport::tls;
            options.serverName = "127.0.0.1:" + std::to_string(m_rpc->tcpPort());
            options.fingerprint = m_rpc->certificateFingerprint();
            options.userName = tls_account;
            options.password = "-";
        }
        return std::make_unique<Orvane3Client>(options);
    }

  private:
    std::unique_ptr<ov::service::server_object> m_server;
    std::unique_ptr<ov::service::COrvane3Srv> m_interface;
    std::unique_ptr<ov::rpc::RpcServer> m_rpc;
};

// A connected client with its session.
struct Caller {
    std::string label;
    std::unique_ptr<Orvane3Client> client;
    int32_t id = 0;
};

Caller connect(const Service& service, const std::string& label,
               const std::string& tls_account = {}) {
    Caller caller{label, service.client(tls_account), 0};
    Bytes config, icn, bcn;
    if (caller.client->GetConfig("bench", 1, config, icn, bcn, caller.id) != S_OK || caller.id == 0)
        throw ov::Error("benchmark: GetConfig failed for the " + label + " caller");
    return caller;
}

void put_int32(Bytes& out, int32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

Bytes month_pairs(const Options& o) {
    Bytes pairs;
    for (int m = 0; m < o.logged; ++m) {
        put_int32(pairs, month_device_id);
        put_int32(pairs, measure_id(o, 0, m));
    }
    return pairs;
}

void small_calls(const Options& o, const std::vector<Caller*>& callers, const std::string& what) {
    const auto count = static_cast<int16_t>(o.logged);
    const Bytes pairs = month_pairs(o);
    for (Caller* caller : callers) {
        Bytes values;
        const Spread s = time_calls(o.seconds, 20, 20000, [&] {
            if (caller->client->getCurrentMeasureValues(caller->id, count, pairs, values) != S_OK)
                throw ov::Error("benchmark: getCurrentMeasureValues failed");
        });
        if (values.size() != pairs.size())
            throw ov::Error("benchmark: getCurrentMeasureValues answered " +
                            std::to_string(values.size()) + " bytes");
        print("current values of " + std::to_string(o.logged) + ", " + caller->label, s, what);
    }
}

// The process's CPU time so far (both ends and every thread), in milliseconds.
double process_cpu_ms() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The small call and its floor carrying the same frames, in alternating blocks of calls
// (each pair of blocks in turn order), so that both see the same load. Per call: the
// median over the blocks of a block's time, the fastest block (the one least held up by
// other work of the machine) and the CPU time of the whole process; the time ratio is the
// median of the ratios of the two blocks of a pair, which a load that changes from second
// to second moves least.
void small_call_against_floor(const Options& o, Caller& caller, const std::string& what) {
    using getCurrentMeasureValues = ov::rpc::calls::getCurrentMeasureValues;
    constexpr int block = 25;
    const auto count = static_cast<int16_t>(o.logged);
    const Bytes pairs = month_pairs(o);
    getCurrentMeasureValues::In in;
    in.userID = caller.id;
    in.measureCount = count;
    in.measureArray = pairs;
    const Bytes request = ov::rpc::calls::encodeRequest<getCurrentMeasureValues>(in);
    getCurrentMeasureValues::Out out;
    out.dataArray.assign(static_cast<size_t>(count) * sizeof(double), 0x40);
    ov::rpc::test::HandOffFloor floor(
        ov::rpc::calls::encodeReply<getCurrentMeasureValues>(S_OK, out));

    Bytes reply, values;
    const std::function<void()> floor_call = [&] { floor.call(request, reply); };
    const std::function<void()> small_call = [&] {
        if (caller.client->getCurrentMeasureValues(caller.id, count, pairs, values) != S_OK)
            throw ov::Error("benchmark: getCurrentMeasureValues failed");
    };
    struct Samples {
        std::vector<double> time, cpu;
    } floor_samples, call_samples;
    const auto run_block = [&](const std::function<void()>& call, Samples& samples) {
        const double cpu = process_cpu_ms();
        const auto before = Clock::now();
        for (int i = 0; i < block; ++i)
            call();
        samples.time.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - before).count() / block);
        samples.cpu.push_back((process_cpu_ms() - cpu) / block);
    };
    Samples warm_up;
    run_block(floor_call, warm_up);
    run_block(small_call, warm_up);
    std::vector<double> ratios;
    const auto start = Clock::now();
    while (ratios.size() < 40 ||
           std::chrono::duration<double>(Clock::now() - start).count() < o.seconds) {
        if (ratios.size() % 2 == 0) {
            run_block(floor_call, floor_samples);
            run_block(small_call, call_samples);
        } else {
            run_block(small_call, call_samples);
            run_block(floor_call, floor_samples);
        }
        ratios.push_back(call_samples.time.back() / floor_samples.time.back());
    }
    const auto fastest = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };
    const auto sum = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0);
    };
    const std::string name =
        "current values of " + std::to_string(o.logged) + " beside the floor, " + caller.label;
    std::printf("%-52s %6zu  floor   %9.3f  call   %9.3f  ratio %5.2f (target <= 1.20)  %s\n",
                name.c_str(), ratios.size() * block, median_of(floor_samples.time),
                median_of(call_samples.time), median_of(ratios), what.c_str());
    std::printf("%-52s %6s  floor   %9.3f  call   %9.3f  ratio %5.2f\n", "  fastest block", "",
                fastest(floor_samples.time), fastest(call_samples.time),
                fastest(call_samples.time) / fastest(floor_samples.time));
    std::printf("%-52s %6s  floor   %9.3f  call   %9.3f  ratio %5.2f\n", "  CPU of the process", "",
                sum(floor_samples.cpu) / static_cast<double>(floor_samples.cpu.size()),
                sum(call_samples.cpu) / static_cast<double>(call_samples.cpu.size()),
                sum(call_samples.cpu) / sum(floor_samples.cpu));
    std::fflush(stdout);
}

// What the service itself spends on the small call: COrvane3Srv called in process, without
// the transport, under the socket caller's connection, in microseconds.
void service_side(const Options& o, Service& service, const Caller& caller,
                  const std::string& what) {
    ov::rpc::CallerContext context;
    context.connectionId = static_cast<uint32_t>(caller.id);
    context.uid = ::getuid();
    context.gids = {::getgid()};
    const auto count = static_cast<int16_t>(o.logged);
    const Bytes pairs = month_pairs(o);
    Bytes values;
    const Spread s = time_calls(o.seconds, 20, 1000000, [&] {
        if (service.calls().getCurrentMeasureValues(context, caller.id, count, pairs, values) !=
            S_OK)
            throw ov::Error("benchmark: getCurrentMeasureValues failed in process");
    });
    std::printf(
        "%-52s %6zu  fastest %9.1f  median %9.1f  p90 %9.1f  us, %s\n",
        ("current values of " + std::to_string(o.logged) + ", the service's side alone").c_str(),
        s.runs, s.fastest * 1e3, s.median * 1e3, s.p90 * 1e3, what.c_str());
    std::fflush(stdout);
}

void data_tables(const Options& o, Caller& caller, const std::string& what) {
    const double start = ov::platform::to_chart_time(first_second);
    // A month as a viewer asks for it: a row covers the interval after its time, so the
    // row at the window's end stays empty.
    const double stop = ov::platform::to_chart_time(first_second + o.days * 86400LL);
    const auto count = static_cast<int16_t>(o.logged);
    const Bytes pairs = month_pairs(o);
    struct Grid {
        const char* name;
        int16_t unit;
    };
    for (const Grid grid : {Grid{"1 min", period_unit_minute}, Grid{"1 h", period_unit_hour},
                            Grid{"1 day", period_unit_day}}) {
        Bytes table;
        const Spread s = time_calls(o.seconds, 5, 1000, [&] {
            if (caller.client->getDataTable(caller.id, start, stop, grid.unit, 1, count, pairs,
                                            table) != S_OK)
                throw ov::Error("benchmark: getDataTable failed");
        });
        const size_t cells = table.size() / sizeof(double);
        const size_t rows = cells / static_cast<size_t>(o.logged + 1);
        size_t values = 0;
        for (size_t i = rows; i < cells; ++i) {
            double v = 0;
            std::memcpy(&v, table.data() + i * sizeof(double), sizeof v);
            values += v < missing_value ? 1 : 0;
        }
        print(std::to_string(o.days) + " days of " + std::to_string(o.logged) + " measures at " +
                  grid.name + ", " + caller.label,
              s,
              std::to_string(rows) + " rows, " + std::to_string(values) + " values, " +
                  std::to_string(table.size() / 1024) + " KiB, " + what);
    }
}

// What every query spends on the caller's rights: the stored file read in process.
void stored_read(const Options& o, const std::string& folder, const std::string& what) {
    const Spread s = time_calls(o.seconds, 5, 1000, [&] {
        qlm_snmp_config config;
        if (config.read_file(folder + "Orvane.cfg") != 0)
            throw ov::Error("benchmark: the stored configuration cannot be read back");
    });
    print("stored configuration read in process (no call)", s, what);
}

void get_configs(const Options& o, const std::vector<Caller*>& callers) {
    for (Caller* caller : callers) {
        Bytes config, icn, bcn;
        int32_t id = 0;
        const Spread s = time_calls(o.seconds, 5, 1000, [&] {
            if (caller->client->GetConfig("bench", 1, config, icn, bcn, id) != S_OK)
                throw ov::Error("benchmark: GetConfig failed");
        });
        auto back = std::make_unique<qlm_snmp_config>();
        config_blob blob = config_blob::for_reading(config);
        if (back->deserialize(blob) != config_ok)
            throw ov::Error("benchmark: GetConfig's configuration cannot be read");
        size_t measures = 0;
        for (int d = 0; d < back->device_count(); ++d)
            measures += static_cast<size_t>(back->device_at(d)->measure_count());
        print("GetConfig, " + caller->label, s,
              std::to_string(config.size() / 1024) + " KiB, " +
                  std::to_string(back->device_count()) + " devices, " + std::to_string(measures) +
                  " measures" + (back->administrator_flag() ? ", administrator" : ""));
    }
}

// Saves of the large configuration through SetConfig (each with one device renamed), each
// followed by the first GetConfig of every caller and then the next one, which is answered
// from what the first left.
// An account that no connection has: its uid, and the group an access entry of the large
// configuration names (each of the entries after the second lists one device).
ov::rpc::CallerContext entry_account(int entry) {
    ov::rpc::CallerContext context;
    context.connectionId = 0x7F000000u + static_cast<uint32_t>(entry);
    context.uid = static_cast<uid_t>(30000 + entry);
    context.gids = {static_cast<gid_t>(20000 + entry)};
    context.userName = "entry" + std::to_string(entry);
    return context;
}

double in_process_get_config(Service& service, const ov::rpc::CallerContext& context) {
    Bytes config, icn, bcn;
    int32_t id = 0;
    return time_one([&] {
        if (service.calls().GetConfig(context, "bench", 1, config, icn, bcn, id) != S_OK)
            throw ov::Error("benchmark: GetConfig failed in process for " + context.userName);
    });
}

// The first GetConfig of the administrator after the service starts on the large
// configuration (a service of its own each time), and of the administrator and an account
// not seen before after the file was replaced outside the service.
void first_get_configs(const Options& o, const std::string& folder) {
    std::vector<double> after_start, after_outside_change, new_account;
    auto config = large_config(o);
    const int runs = std::max(3, o.saves / 2);
    for (int run = 0; run < runs; ++run) {
        Service service(folder, "started.sock");
        Caller admin{"socket", service.client(), 0};
        Bytes bytes, icn, bcn;
        // A client asks a moment after the start, as one does after a service restart.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        after_start.push_back(time_one([&] {
            if (admin.client->GetConfig("bench", 1, bytes, icn, bcn, admin.id) != S_OK)
                throw ov::Error("benchmark: GetConfig failed after a start");
        }));
        // Replaced by hand: a file put in place without a checksum file, which loads as it is.
        config->device_at(1)->set_name("device 2, outside " + std::to_string(run));
        std::error_code ignored;
        fs::remove(ov::cfgfile::checksum_path_of(folder + "Orvane.cfg"), ignored);
        store(*config, folder);
        // The service learns of it through the kernel's word; a client asks a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        after_outside_change.push_back(time_one([&] {
            if (admin.client->GetConfig("bench", 1, bytes, icn, bcn, admin.id) != S_OK)
                throw ov::Error("benchmark: GetConfig failed after a change outside");
        }));
        new_account.push_back(in_process_get_config(service, entry_account(2 + run % 40)));
    }
    print("GetConfig first, 0.3 s after a start, socket", spread_of(after_start),
          "target <= 30 ms");
    print("GetConfig first, 0.3 s after a change outside, socket", spread_of(after_outside_change),
          "target <= 30 ms");
    print("GetConfig first of an account not seen, in process", spread_of(new_account),
          "target <= 30 ms");
}

// Saves of the large configuration one after another through one connection, with 16 sets
// of rights remembered, while another connection makes small calls: how long the small
// calls wait for the saves.
void small_calls_beside_saves(const Options& o, Service& service, Caller& saver, Caller& viewer) {
    // Fourteen accounts of one entry each, beside the administrator and nobody: 16 sets.
    for (int entry = 2; entry < 16; ++entry)
        in_process_get_config(service, entry_account(entry));
    auto config = large_config(o);
    std::vector<Bytes> blobs;
    for (int save = 0; save < o.saves; ++save) {
        config->device_at(0)->set_name("device 1, beside " + std::to_string(save + 1));
        config_blob blob(qlm_snmp_config::initial_blob_capacity);
        if (config->serialize(blob) != config_ok)
            throw ov::Error("benchmark: the configuration cannot be written");
        blobs.push_back(blob.written());
    }
    std::atomic<bool> saving{true};
    std::vector<double> saves;
    std::thread saves_thread([&] {
        for (const Bytes& blob : blobs)
            saves.push_back(time_one([&] {
                if (saver.client->SetConfig(blob, {}, {}) != S_OK)
                    throw ov::Error("benchmark: SetConfig failed beside small calls");
            }));
        saving = false;
    });
    const auto count = static_cast<int16_t>(o.logged);
    const Bytes pairs = month_pairs(o);
    std::vector<double> small;
    Bytes values;
    while (saving)
        small.push_back(time_one([&] {
            if (viewer.client->getCurrentMeasureValues(viewer.id, count, pairs, values) != S_OK)
                throw ov::Error("benchmark: getCurrentMeasureValues failed beside saves");
        }));
    saves_thread.join();
    const Spread s = spread_of(small);
    print("SetConfig back to back, 16 rights sets remembered", spread_of(saves), "");
    std::printf(
        "%-52s %6zu  median %9.3f  p99 %9.3f  slowest %9.3f  (target p99 <= 50 ms)\n",
        ("  current values of " + std::to_string(o.logged) + " beside them, " + viewer.label)
            .c_str(),
        s.runs, s.median, s.p99, s.slowest);
    std::fflush(stdout);
}

void get_configs_after_saves(const Options& o, Caller& saver, const std::vector<Caller*>& callers) {
    auto config = large_config(o);
    std::vector<std::vector<double>> first(callers.size()), next(callers.size());
    for (int save = 0; save < o.saves; ++save) {
        config->device_at(0)->set_name("device 1, save " + std::to_string(save + 1));
        config_blob blob(qlm_snmp_config::initial_blob_capacity);
        if (config->serialize(blob) != config_ok)
            throw ov::Error("benchmark: the configuration cannot be written");
        if (saver.client->SetConfig(blob.written(), {}, {}) != S_OK)
            throw ov::Error("benchmark: SetConfig failed for the " + saver.label + " caller");
        for (size_t i = 0; i < callers.size(); ++i) {
            Bytes bytes, icn, bcn;
            int32_t id = 0;
            const auto get = [&] {
                if (callers[i]->client->GetConfig("bench", 1, bytes, icn, bcn, id) != S_OK)
                    throw ov::Error("benchmark: GetConfig failed");
            };
            first[i].push_back(time_one(get));
            next[i].push_back(time_one(get));
        }
    }
    for (size_t i = 0; i < callers.size(); ++i) {
        print("GetConfig first after a save, " + callers[i]->label, spread_of(first[i]),
              "target <= 30 ms");
        print("GetConfig next after a save, " + callers[i]->label, spread_of(next[i]), "cached");
    }
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--devices")
            o.devices = std::atoi(value);
        else if (name == "--measures")
            o.measures = std::atoi(value);
        else if (name == "--entries")
            o.entries = std::atoi(value);
        else if (name == "--days")
            o.days = std::atoi(value);
        else if (name == "--logged")
            o.logged = std::atoi(value);
        else if (name == "--seconds")
            o.seconds = std::atof(value);
        else if (name == "--saves")
            o.saves = std::atoi(value);
        else
            return false;
    }
    return o.devices >= 1 && o.measures >= 1 && o.entries >= 2 && o.days >= 1 && o.logged >= 1 &&
           o.logged <= o.measures && o.logged <= 1000 && o.seconds > 0 && o.saves >= 1;
}

void run(const Options& o, const std::string& folder) {
    write_month(o, folder);
    Service service(folder);

    store(*small_config(o), folder);
    Caller socket = connect(service, "socket");
    Caller tls = connect(service, "TLS as root", "root");
    Caller tls_nobody = connect(service, "TLS as nobody", "nobody");
    std::printf("\n%-52s %6s  times in ms\n", "one device, no access entries", "calls");
    stored_read(o, folder, "1 device");
    small_call_against_floor(o, socket, "1 device");
    service_side(o, service, socket, "1 device");
    small_calls(o, {&socket, &tls}, "1 device");
    data_tables(o, socket, "1 device");

    store(*large_config(o), folder);
    const std::string large = std::to_string(o.devices) + " x " + std::to_string(o.measures) +
                              ", " + std::to_string(o.entries) + " entries";
    std::printf("\n%-52s %6s  times in ms\n", large.c_str(), "calls");
    stored_read(o, folder, large);
    get_configs(o, {&socket, &tls, &tls_nobody});
    get_configs_after_saves(o, socket, {&socket, &tls_nobody});
    small_calls_beside_saves(o, service, socket, tls_nobody);
    first_get_configs(o, folder);
    small_call_against_floor(o, socket, large);
    service_side(o, service, socket, large);
    small_calls(o, {&socket, &tls}, large);
    data_tables(o, socket, large);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--devices 500] [--measures 50] [--entries 50] [--days 30] "
                     "[--logged 20] [--seconds 3] [--saves 10]\n",
                     argv[0]);
        return 2;
    }
    // Whole days in the files and the tables, whatever the machine's zone.
    ::setenv("TZ", "UTC0", 1);
    ov::platform::reload_time_zone();

    const fs::path root =
        fs::temp_directory_path() / ("ov_service_benchmark_" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::string folder = root.string() + "/";
    ov::platform::set_data_folder(folder);
    // The service's events are kept, and only its errors shown at the end.
    auto events = std::make_shared<ov::platform::CapturingSink>();
    int rc = 0;
    {
        ov::platform::ScopedLogSink sink(events);
        print_load("at the start");
        try {
            run(o, folder);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            rc = 1;
        }
        print_load("at the end");
    }
    for (const auto& event : events->events())
        if (event.type == ov::platform::event_type_error)
            std::fprintf(stderr, "service error event 0x%08X: %s\n", event.event_id,
                         event.text.c_str());
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return rc;
}
