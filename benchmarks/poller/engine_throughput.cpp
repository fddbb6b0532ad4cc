// Throughput of the polling engine OVRdr.so, driven through its exports as the service
// drives it, against real snmpd instances on several loopback addresses (127.0.0.x):
//
//   1. a sweep of devices (10, 100, 500, 1000) x measures (10, 50), or the sizes given, at a
//      1 s read period, optionally with dead hosts (devices whose agent never answers):
//      measures published per second (values handed to the data callback, republished old
//      values included) apart from the variables the agents answered per second (their
//      snmpInTotalReqVars) and the GetRequests they received per second, the gaps between
//      cycles (median and maximum; each gap is a cycle plus the 100 ms pause), the poll
//      thread's CPU time per cycle and per answered variable, the process's resident memory
//      and open files; and the time one write of the counter state file takes for that
//      configuration;
//   2. a trap burst: a bounded number of SNMPv2c traps at a fixed rate from a loopback
//      source to the engine's trap port; traps sent, stored (handed to the trap callback),
//      trap alarms raised, not stored, and the losses the engine reported.
//
// Cycles are marked by a trap ticker: a trap every 5 ms from a source that is no device, so
// every cycle hands a few traps to the trap callback, one bunch per cycle. Everything runs
// in a temporary data folder that is removed afterwards. The whole run takes about two
// minutes.
//
// With --raw 1 the sweep runs a raw net-snmp client in place of the engine, the floor the
// engine is held against: one single-session per device, each read period one GetRequest
// of the device's OIDs built with snmp_add_null_var, the devices' polls spread over the
// period as the engine spreads them, and every 100 ms the answers read with snmp_sess_read2
// and their values taken from the library's variable list; its thread "raw" is timed as
// the poll thread is. Run it in its own process beside an engine run: the resident memory
// is the process's. With --raw 2 the raw client sends clones (snmp_clone_pdu) of a request
// each device keeps instead of building each request.
//
//   poller_engine_benchmark [--seconds 5] [--instances 8] [--traps 100000] [--trap-rate 10000]
//                           [--devices N] [--measures N] [--dead-hosts N] [--raw 1|2]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/snmp/snmp_ber.h"
#include "fakes/snmp/snmp_trap_sender.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "fakes/snmp/udp_port.h"
#include "model/config.h"
#include "model/measure_types.h"
#include "platform/event_log.h"
#include "platform/numbers.h"
#include "platform/settings.h"
#include "platform/unique_fd.h"
#include "poller/config_reader.h"
#include "poller/counter_state_file.h"
#include "poller/engine_host.h"
#include "poller/snmp/netsnmp_support.h"
#include "poller/snmp/qlm_snmp_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    double seconds = 5.0;  // measuring window per sweep point (after 2 s of warm-up)
    int instances = 8;     // snmpd instances on 127.0.0.11 and up
    int traps = 100000;
    int trap_rate = 10000;  // traps per second
    // One point of the sweep instead of all (0: every one).
    int devices = 0;
    int measures = 0;
    int dead_hosts = 0;
    int raw = 0;  // the raw net-snmp client in place of the engine: 1 building each request,
                  // 2 cloning a request each device keeps
};

constexpr int max_measures = 200;
const std::string trap_source = "127.0.0.20";
const std::string ticker_source = "127.0.0.21";
const std::string dead_host = "127.0.0.30";

// --- What the engine reports -------------------------------------------------------------

std::atomic<uint64_t> g_values{0};
std::atomic<uint64_t> g_traps{0};
std::atomic<uint64_t> g_raises{0};
std::string g_config_path;  // set before each Prepare
// When the trap callback was called (the cycles' marks), while the ticker runs.
std::mutex g_marks_mutex;
std::vector<std::chrono::steady_clock::time_point> g_marks;  // guarded by g_marks_mutex
std::atomic<bool> g_marking{false};

int32_t on_data(int64_t, int32_t, int32_t, int32_t count, const snmp_value*,
                const int32_t* measure_ids) {
    uint64_t published = 0;
    for (int32_t i = 0; i < count; ++i)
        published += measure_ids[i] != -1 ? 1 : 0;
    g_values += published;
    return 0;
}

// As a writer would: the state is stored at once.
int32_t on_raise(qlm_snmp_alarm_record* record) {
    ++g_raises;
    record->set_written(1);
    return 0;
}

int32_t on_release(qlm_snmp_alarm_record* record) {
    record->set_written(1);
    return 0;
}

int32_t on_trap(int64_t, int32_t, int32_t, int32_t, const char* const*, const char* const*) {
    ++g_traps;
    if (g_marking.load()) {
        std::lock_guard lock(g_marks_mutex);
        g_marks.push_back(std::chrono::steady_clock::now());
    }
    return 0;
}

int32_t on_load(qlm_snmp_config* config) {
    return config->read_file(g_config_path);
}

int32_t on_save(qlm_snmp_config*) {
    return 0;
}

// Warnings and errors of the engine go to the console; its information events (the poll
// thread ending at every stop) would only interleave with the figures.
class ProblemsToConsole final : public ov::platform::LogSink {
  public:
    void write(const ov::platform::LogEvent& event) override {
        if (event.type == ov::platform::event_type_error ||
            event.type == ov::platform::event_type_warning) {
            m_console.write(event);
        }
    }

  private:
    ov::platform::ConsoleSink m_console;
};

// --- The process, seen from /proc ----------------------------------------------------

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

long long resident_kib() {
    std::istringstream status(read_text("/proc/self/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return -1;
}

size_t open_files() {
    size_t count = 0;
    std::error_code ec;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd", ec))
        ++count;
    return count;
}

// The id of the thread with that name (the engine's "poll"), if one runs.
std::optional<std::string> poll_thread(const std::string& name = "poll") {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        if (read_text(task.path().string() + "/comm") == name + "\n")
            return task.path().filename().string();
    }
    return std::nullopt;
}

// Nanoseconds a thread has run (schedstat's first field).
uint64_t thread_cpu_ns(const std::string& tid) {
    return std::strtoull(read_text("/proc/self/task/" + tid + "/schedstat").c_str(), nullptr, 10);
}

// Datagrams the kernel dropped for a full receive buffer, host-wide (Udp: RcvbufErrors).
uint64_t udp_receive_buffer_errors() {
    std::istringstream snmp(read_text("/proc/net/snmp"));
    std::string header;
    std::string values;
    std::string line;
    while (std::getline(snmp, line)) {
        if (line.rfind("Udp:", 0) != 0)
            continue;
        if (header.empty())
            header = line;
        else
            values = line;
    }
    std::istringstream names(header);
    std::istringstream numbers(values);
    std::string name;
    std::string number;
    while (names >> name && numbers >> number) {
        if (name == "RcvbufErrors")
            return std::strtoull(number.c_str(), nullptr, 10);
    }
    return 0;
}

// --- Cycles, from the trap ticker ----------------------------------------------------

// A trap every 5 ms from the ticker source to the trap port, while it lives.
class TrapTicker {
  public:
    explicit TrapTicker(uint16_t trap_port) {
        m_thread = std::jthread([trap_port](std::stop_token stop) {
            while (!stop.stop_requested()) {
                ov::test::send_trap_burst(ticker_source, "127.0.0.1", trap_port,
                                          {1, 3, 6, 1, 4, 1, 99999, 11, 0, 1}, 1);
                std::this_thread::sleep_for(5ms);
            }
        });
    }

  private:
    std::jthread m_thread;
};

// The start of each cycle between two moments: the first trap callback after a silence of
// 50 ms (within a cycle the queued traps are handed on in one go; between cycles lies the
// 100 ms pause).
std::vector<Clock::time_point> cycle_starts(Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(g_marks_mutex);
    std::vector<Clock::time_point> starts;
    Clock::time_point last{};
    for (const auto& at : g_marks) {
        if (at >= from && at <= to && (starts.empty() || at - last >= 50ms))
            starts.push_back(at);
        last = at;
    }
    return starts;
}

// The agents' own counters (SNMPv2-MIB snmp group): variables they answered and
// GetRequests they received, summed over the agents.
struct AgentCounts {
    uint64_t answered = 0;
    uint64_t requests = 0;
};

AgentCounts agent_counts(const std::vector<std::string>& endpoints) {
    AgentCounts counts;
    const std::pair<snmp_oid, uint64_t AgentCounts::*> counters[] = {
        {snmp_oid{1, 3, 6, 1, 2, 1, 11, 13, 0}, &AgentCounts::answered},
        {snmp_oid{1, 3, 6, 1, 2, 1, 11, 15, 0}, &AgentCounts::requests}};
    for (const std::string& endpoint : endpoints) {
        qlm_snmp_session session;
        session.set_timeout(2000);
        if (session.connect(endpoint, "public") != 0)
            continue;
        for (const auto& [name, member] : counters) {
            qlm_snmp_reply reply;
            if (session.get(name, &reply) == 0 && !reply.variables.empty())
                counts.*member +=
                    static_cast<uint64_t>(snmp_value_to_int64(reply.variables[0].value()));
        }
    }
    return counts;
}

// --- Configurations ----------------------------------------------------------------------

snmp_oid value_oid(int measure) {
    return snmp_oid{1, 3, 6, 1, 4, 1, 99999, 1, static_cast<uint32_t>(measure + 1), 0};
}

// Devices spread over the agents, each with `measures` checked float measures (a check that
// never fires) and a 1 s read period, then `dead` such devices on an address where no agent
// answers; and, when with_trap, a device at the trap source with an active trap.
void write_config(const std::string& path, int devices, int measures,
                  const std::vector<std::string>& agents, bool with_trap, int dead = 0) {
    qlm_snmp_config config;
    auto* type = config.add_measure_type(
        std::make_unique<qlm_snmp_measure_type_float>(1, "Значение", 0, ""));
    auto* control =
        config.add_control_value(std::make_unique<qlm_snmp_control_value>(2, "Порог", 0, type));
    control->set_comparer(comparer_greater);
    control->set_release_comparer(comparer_less);
    uint8_t never[8];
    blob_le::put_double(never, 1e12);
    control->alarm_value().assign(never, never + 8);
    auto* device_type =
        config.add_device_type(std::make_unique<qlm_snmp_device_type>(3, "Узел", 0));
    int32_t id = 1000;
    const std::string nowhere =
        dead_host + ":" + std::to_string(ov::test::free_udp_port(dead_host));
    for (int d = 0; d < devices + dead; ++d) {
        const std::string address =
            d < devices ? agents[static_cast<size_t>(d) % agents.size()] : nowhere;
        auto* device = config.add_device(std::make_unique<qlm_snmp_device>(
            id++, "Узел " + std::to_string(d), 0, 1, address, "public"));
        device->link_device_type(device_type);
        for (int m = 0; m < measures; ++m) {
            auto* measure = device->add_measure(
                std::make_unique<qlm_snmp_measure>(id++, "m" + std::to_string(m), 0, nullptr,
                                                   value_oid(m), 1.0, type, 0.0),
                config);
            measure->set_active(1);
            measure->append_check(std::make_unique<qlm_snmp_measure_control_value>(
                id++, "Проверка", 0, measure, control));
        }
    }
    if (with_trap) {
        auto* device = config.add_device(
            std::make_unique<qlm_snmp_device>(id++, "Источник", 0, 60, trap_source, "public"));
        device->link_device_type(device_type);
        auto trap = std::make_unique<qlm_snmp_trap>(id++, "Всплеск", 0, nullptr,
                                                    snmp_oid{1, 3, 6, 1, 4, 1, 99999, 6});
        trap->set_active(1);
        device->append_trap_item(std::move(trap));
    }
    if (const int rc = config.write_file(path); rc != 0) {
        throw std::runtime_error("Configuration '" + path +
                                 "' cannot be written: " + config_error_text(rc));
    }
}

// A reader that reads nothing, for timing the state file over a configuration.
class IdleReader final : public qlm_snmp_device_reader {
  public:
    using qlm_snmp_device_reader::qlm_snmp_device_reader;
    void poll(const ov::poller::CycleTime&, std::stop_token) override {}
    void step(bool, const ov::poller::CycleTime&) override {}
    void drop_replies() override {}
    void reset() override {}
    int32_t schedule(int32_t, int32_t) override { return item_count(); }
};

struct WriteTime {
    double median_ms = 0;
    double max_ms = 0;
    uintmax_t bytes = 0;
};

// One write of the counter state file for the configuration, timed 20 times.
WriteTime time_state_writes(const std::string& config_path, const fs::path& folder) {
    ov::poller::EngineOptions options;
    options.open_trap_session = false;
    options.reader_factory = [](qlm_snmp_device& device, const ReaderEnvironment& environment) {
        return std::make_unique<IdleReader>(device, environment);
    };
    qlm_snmp_config_reader engine(std::move(options));
    engine.read_file(config_path);
    engine.create_device_readers();
    const fs::path path = folder / "timed" / "Orvane.dat";
    fs::create_directories(path.parent_path());
    ov::poller::CounterStateFile file(path.string());
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        file.write_state(engine.state());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    WriteTime result{times[times.size() / 2], times.back(), fs::file_size(path)};
    fs::remove_all(path.parent_path());
    return result;
}

// --- The raw net-snmp client --------------------------------------------------------------

// The floor: what a plain net-snmp program spends on the same polling. Every call into the
// library holds the layer's library lock, as the engine's calls do, because agent_counts()
// talks to the agents from the main thread meanwhile.
class RawClient {
  public:
    // clone: each request is a snmp_clone_pdu of a GetRequest the device keeps, instead of
    // one built anew.
    RawClient(const std::vector<std::string>& agents, int devices, int measures, bool clone)
        : m_clone(clone) {
        auto lock = ov::snmp::lock_library();
        for (int m = 0; m < measures; ++m) {
            const snmp_oid name = value_oid(m);
            m_names.emplace_back(name.begin(), name.end());
        }
        for (int d = 0; d < devices; ++d) {
            auto device = std::make_unique<Device>();
            const std::string& peer = agents[static_cast<size_t>(d) % agents.size()];
            netsnmp_session settings;
            snmp_sess_init(&settings);
            settings.version = SNMP_VERSION_2c;
            settings.peername = const_cast<char*>(peer.c_str());
            settings.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
            settings.community_len = 6;
            settings.timeout = 3000000;
            settings.retries = 1;
            settings.callback = on_response;
            settings.callback_magic = device.get();
            device->handle = snmp_sess_open(&settings);
            if (!device->handle)
                throw std::runtime_error("Raw client: no session to " + peer);
            device->fd = snmp_sess_transport(device->handle)->sock;
            if (m_clone)
                device->kept = build_request();
            device->read_set = std::make_unique<ov::snmp::LargeFdSet>(device->fd);
            m_devices.push_back(std::move(device));
        }
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~RawClient() {
        m_thread = {};
        auto lock = ov::snmp::lock_library();
        for (auto& device : m_devices) {
            snmp_sess_close(device->handle);
            if (device->kept)
                snmp_free_pdu(device->kept);
        }
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

  private:
    struct Device {
        void* handle = nullptr;
        int fd = -1;
        std::unique_ptr<ov::snmp::LargeFdSet> read_set;
        Clock::time_point next{};
        netsnmp_pdu* kept = nullptr;  // the request cloned for each send (clone only)
        int outstanding = 0;
        int64_t sum = 0;  // what the answers said, so that their values are read
    };

    // Answers and time-outs alike end a request.
    static int on_response(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
        auto* device = static_cast<Device*>(magic);
        --device->outstanding;
        if (operation != NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE || !pdu)
            return 1;
        for (netsnmp_variable_list* variable = pdu->variables; variable;
             variable = variable->next_variable) {
            if (variable->type == ASN_INTEGER && variable->val.integer)
                device->sum += *variable->val.integer;
        }
        return 1;
    }

    void run(std::stop_token stop) {
        pthread_setname_np(pthread_self(), "raw");
        const auto start = Clock::now();
        const auto count = static_cast<int64_t>(m_devices.size());
        for (size_t i = 0; i < m_devices.size(); ++i)
            m_devices[i]->next = start + 1000ms * static_cast<int64_t>(i) / count;
        std::vector<pollfd> ready;
        while (!stop.stop_requested()) {
            const auto now = Clock::now();
            ready.clear();
            for (const auto& device : m_devices) {
                if (device->outstanding > 0)
                    ready.push_back(pollfd{device->fd, POLLIN, 0});
            }
            ::poll(ready.data(), ready.size(), 0);
            auto lock = ov::snmp::lock_library();
            size_t r = 0;
            for (auto& device : m_devices) {
                if (device->outstanding <= 0)
                    continue;
                if (ready[r++].revents & POLLIN)
                    snmp_sess_read2(device->handle, device->read_set->get());
                snmp_sess_timeout(device->handle);
            }
            for (auto& device : m_devices) {
                if (now < device->next)
                    continue;
                device->next += 1s;
                netsnmp_pdu* pdu = m_clone ? snmp_clone_pdu(device->kept) : build_request();
                if (snmp_sess_send(device->handle, pdu) == 0)
                    snmp_free_pdu(pdu);
                else
                    ++device->outstanding;
            }
            lock.unlock();
            std::this_thread::sleep_for(100ms);
        }
    }

    netsnmp_pdu* build_request() const {
        netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
        for (const auto& name : m_names)
            snmp_add_null_var(pdu, name.data(), name.size());
        return pdu;
    }

    bool m_clone;
    std::vector<std::vector<oid>> m_names;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::jthread m_thread;
};

// --- Runs ---------------------------------------------------------------------------------

class Engine {
  public:
    Engine(ov::test::EngineHost& host, const std::string& config_path) : m_x(host.exports()) {
        g_config_path = config_path;
        m_x.Prepare(on_data, on_raise, on_release, on_trap, on_load, on_save);
        m_x.Start();
    }
    ~Engine() {
        m_x.Stop();
        m_x.UnPrepare();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

  private:
    const ov::test::EngineExports& m_x;
};

void sweep_point(ov::test::EngineHost& host, const Options& options, const fs::path& folder,
                 const std::vector<std::string>& agents, int devices, int measures,
                 uint16_t trap_port) {
    const std::string config_path = (folder / "Orvane.cfg").string();
    write_config(config_path, devices, measures, agents, false, options.dead_hosts);
    // The raw client reads no configuration, so none is built in its process.
    const WriteTime write = options.raw ? WriteTime{} : time_state_writes(config_path, folder);
    fs::remove(folder / "Orvane.dat");

    g_values = 0;
    {
        std::lock_guard lock(g_marks_mutex);
        g_marks.clear();
    }
    TrapTicker ticker(trap_port);
    g_marking = !options.raw;
    std::optional<Engine> engine;
    std::optional<RawClient> raw;
    if (options.raw)
        raw.emplace(agents, devices, measures, options.raw == 2);
    else
        engine.emplace(host, config_path);
    // The first polls spread over the first second; the sessions settle.
    std::this_thread::sleep_for(2s);
    const std::optional<std::string> tid = poll_thread(options.raw ? "raw" : "poll");
    const AgentCounts agents_start = agent_counts(agents);
    const Clock::time_point start = Clock::now();
    const uint64_t values_start = g_values.load();
    const uint64_t cpu_start = tid ? thread_cpu_ns(*tid) : 0;
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    const Clock::time_point end = Clock::now();
    const uint64_t cpu_end = tid ? thread_cpu_ns(*tid) : 0;
    const uint64_t values = g_values.load() - values_start;
    const AgentCounts agents_end = agent_counts(agents);
    const long long rss = resident_kib();
    const size_t files = open_files();
    g_marking = false;

    auto cycles = cycle_starts(start, end);
    // The raw client cycles every 100 ms, with no ticker to mark it.
    if (options.raw)
        cycles.assign(static_cast<size_t>(std::chrono::duration<double>(end - start).count() * 10),
                      Clock::time_point{});
    std::vector<double> gaps;
    for (size_t i = 1; i < cycles.size(); ++i)
        gaps.push_back(
            std::chrono::duration<double, std::milli>(cycles[i] - cycles[i - 1]).count());
    std::sort(gaps.begin(), gaps.end());
    const double window = std::chrono::duration<double>(end - start).count();
    // The agents' counters include the two variables (two requests) of each reading of them.
    const auto own = static_cast<uint64_t>(2 * agents.size());
    const uint64_t answered = agents_end.answered - agents_start.answered - own;
    const uint64_t requests = agents_end.requests - agents_start.requests - own;
    const double cpu_ms = static_cast<double>(cpu_end - cpu_start) / 1e6;
    std::printf(
        "%7d %5d %8d %12.0f %11.0f %10.0f %10.0f %7zu %7.1f %7.1f %9.2f %8.2f %8.2f "
        "%9.2f %9ju %9lld %6zu\n",
        devices, options.dead_hosts, measures, static_cast<double>(values) / window,
        static_cast<double>(answered) / window, static_cast<double>(requests) / window,
        static_cast<double>(devices) * measures, cycles.size(),
        gaps.empty() ? 0.0 : gaps[gaps.size() / 2], gaps.empty() ? 0.0 : gaps.back(),
        cycles.empty() ? 0.0 : cpu_ms / static_cast<double>(cycles.size()),
        answered == 0 ? 0.0 : cpu_ms * 1000.0 / static_cast<double>(answered), write.median_ms,
        write.max_ms, write.bytes, rss, files);
    std::fflush(stdout);
}

void trap_burst(ov::test::EngineHost& host, const Options& options, const fs::path& folder,
                uint16_t trap_port) {
    const std::string config_path = (folder / "Orvane.cfg").string();
    write_config(config_path, 0, 0, {"127.0.0.1"}, true);
    fs::remove(folder / "Orvane.dat");  // the state of the sweep's devices
    g_traps = 0;
    g_raises = 0;
    auto losses = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::ScopedLogSink loss_reports(losses);
    std::optional<Engine> engine;
    engine.emplace(host, config_path);
    std::this_thread::sleep_for(500ms);

    ov::platform::UniqueFd sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, trap_source.c_str(), &from.sin_addr);
    if (::bind(sender.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
        throw std::runtime_error("No socket on " + trap_source + " for the traps");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(trap_port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);

    ov::test::BerMessage trap;
    trap.version = 1;
    trap.pdu_type = 0xA7;
    trap.varbinds = {
        {{1, 3, 6, 1, 2, 1, 1, 3, 0}, snmp_value::unsigned32(SNMP_SYNTAX_TIMETICKS, 4321)},
        {{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0},
         snmp_value::object_id({1, 3, 6, 1, 4, 1, 99999, 6, 0, 1})},
        {{1, 3, 6, 1, 4, 1, 99999, 6, 1, 0}, snmp_value::octets("burst")}};

    const uint64_t kernel_drops_before = udp_receive_buffer_errors();
    const auto begin = Clock::now();
    const auto spacing = std::chrono::duration<double>(1.0 / options.trap_rate);
    for (int i = 0; i < options.traps; ++i) {
        std::this_thread::sleep_until(begin +
                                      std::chrono::duration_cast<Clock::duration>(spacing * i));
        trap.request_id = i + 1;
        const auto bytes = ov::test::ber_encode(trap);
        ::sendto(sender.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    const double sending = std::chrono::duration<double>(Clock::now() - begin).count();
    // Stored once all are, or nothing more comes for 3 s (at most 60 s): a loaded machine
    // may hold a cycle for a second or more.
    uint64_t stored = g_traps.load();
    auto last_progress = Clock::now();
    const auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline && stored < static_cast<uint64_t>(options.traps) &&
           Clock::now() - last_progress < 3s) {
        std::this_thread::sleep_for(100ms);
        const uint64_t now_stored = g_traps.load();
        if (now_stored != stored)
            last_progress = Clock::now();
        stored = now_stored;
    }
    const double until_stored = std::chrono::duration<double>(last_progress - begin).count();
    const uint64_t kernel_drops = udp_receive_buffer_errors() - kernel_drops_before;
    const uint64_t sent = static_cast<uint64_t>(options.traps);
    std::printf(
        "sent %ju traps in %.2f s (%d/s); stored %ju, trap alarms raised %ju, not stored %ju "
        "(kernel receive buffer overflows, host-wide: %ju); all stored within %.1f s\n",
        sent, sending, options.trap_rate, stored, g_raises.load(),
        sent > stored ? sent - stored : 0, kernel_drops, until_stored);
    engine.reset();  // the engine sums up its losses as it ends
    size_t reports = 0;
    for (const auto& event : losses->events()) {
        if (event.text.find("Trap reception on") != std::string::npos) {
            std::printf("engine: %s\n", event.text.c_str());
            ++reports;
        }
    }
    if (reports == 0)
        std::printf("engine: no trap lost (no loss reported)\n");
}

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return false;
        const auto value = ov::platform::parse_integer(argv[++i]);
        if (!value || *value <= 0)
            return false;
        if (name == "--seconds")
            options.seconds = static_cast<double>(*value);
        else if (name == "--instances")
            options.instances = static_cast<int>(std::min<long long>(*value, 8));
        else if (name == "--traps")
            options.traps = static_cast<int>(std::min<long long>(*value, 100000));
        else if (name == "--trap-rate")
            options.trap_rate = static_cast<int>(std::min<long long>(*value, 100000));
        else if (name == "--devices")
            options.devices = static_cast<int>(std::min<long long>(*value, 5000));
        else if (name == "--measures")
            options.measures = static_cast<int>(std::min<long long>(*value, max_measures));
        else if (name == "--dead-hosts")
            options.dead_hosts = static_cast<int>(std::min<long long>(*value, 100));
        else if (name == "--raw")
            options.raw = static_cast<int>(std::min<long long>(*value, 2));
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: %s [--seconds 5] [--instances 8] [--traps 100000] "
            "[--trap-rate 10000] [--devices N] [--measures N] [--dead-hosts N] [--raw 1|2]\n",
            argv[0]);
        return 2;
    }
    // One SNMP session (one socket) per device: a thousand devices need more descriptors
    // than the usual soft limit.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        setrlimit(RLIMIT_NOFILE, &files);
    }

    const fs::path folder =
        fs::temp_directory_path() / ("ov_engine_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    setenv("ORVANE3_HOME", folder.c_str(), 1);
    setenv("ORVANE3_SETTINGS", (folder / "settings.conf").c_str(), 1);
    ov::platform::ScopedLogSink problems(std::make_shared<ProblemsToConsole>());
    int status = 0;
    try {
        const uint16_t trap_port = ov::test::free_udp_port("127.0.0.1");
        {
            ov::platform::Settings settings;
            settings.set_number("SnmpTrapPort", trap_port);
            settings.set_text("SnmpTrapAddress", "127.0.0.1");
        }
        ov::test::SnmpdOptions agent_options;
        const int served = std::max(options.measures, 50);
        for (int m = 0; m < served; ++m) {
            agent_options.overrides.push_back(
                {"." + oid_to_text(value_oid(m)), "integer", std::to_string(m * 7)});
        }
        std::vector<std::unique_ptr<ov::test::SnmpdFixture>> agents;
        std::vector<std::string> endpoints;
        for (int i = 0; i < options.instances; ++i) {
            agent_options.address = "127.0.0." + std::to_string(11 + i);
            agents.push_back(std::make_unique<ov::test::SnmpdFixture>(agent_options));
            endpoints.push_back(agents.back()->endpoint());
        }
        ov::test::EngineHost host(ov::test::built_binary_folder() + "OVRdr.so");

        std::printf(
            "%s; %d snmpd instances on 127.0.0.11-%d; read "
            "period 1 s; %.0f s measured after 2 s of warm-up\n\n",
            options.raw ? "Raw net-snmp client (thread \"raw\")"
                        : "Polling engine through OVRdr.so",
            options.instances, 10 + options.instances, options.seconds);
        std::printf("%7s %5s %8s %12s %11s %10s %10s %7s %7s %7s %9s %8s %8s %9s %9s %9s %6s\n",
                    "devices", "dead", "measures", "published/s", "answered/s", "requests/s",
                    "expected/s", "cycles", "gap med", "gap max", "CPU ms/c", "CPU us/v",
                    "state ms", "state max", "state B", "RSS KiB", "files");
        std::vector<int> device_counts{10, 100, 500, 1000};
        std::vector<int> measure_counts{10, 50};
        if (options.devices > 0)
            device_counts = {options.devices};
        if (options.measures > 0)
            measure_counts = {options.measures};
        for (int devices : device_counts) {
            for (int measures : measure_counts)
                sweep_point(host, options, folder, endpoints, devices, measures, trap_port);
        }
        if (!options.raw) {
            std::printf("\nTrap burst from %s to the trap port:\n", trap_source.c_str());
            trap_burst(host, options, folder, trap_port);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
