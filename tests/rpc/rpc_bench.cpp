// Latency of calls through the transport, over the local socket and over TLS on loopback:
// a small call (20 current values) and calls carrying a ~2 MB blob each way. The service is
// the tests' stub, so the figures are the transport's own cost. Each figure is measured five
// times and shown as their median (with mean and spread): one run on a busy machine says
// little.
//
// Beside the small call over the socket stands its floor: the same request and reply frames
// over a local stream socket, read by a connection thread that hands each one to a worker
// thread and sends the worker's answer, with nothing else. Their ratio is the dispatch's
// own cost; run them interleaved so that both see the same load:
//
//     build/bin/rpc_bench [--benchmark_repetitions=N]
//     build/bin/rpc_bench --benchmark_filter='SmallCall/0|SocketFloor'
//                         --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"
#include "rpc/calls.h"

#include "platform/data_folder.h"
#include "platform/event_log.h"
#include "tests/rpc/hand_off_floor.h"
#include "tests/rpc/rpc_test_support.h"

namespace ov::rpc::test {
namespace {

constexpr size_t kBlobSize = 2u << 20;
constexpr int16_t kSmallCallMeasures = 20;

// One server for every benchmark, with TLS on a loopback port and PAM that lets in anyone.
class BenchServer {
  public:
    BenchServer() : m_sink(std::make_unique<platform::ScopedLogSink>(m_events)) {
        platform::set_data_folder(m_dir.path().string());
        m_service.keepCalls = false;
        m_service.configSize = kBlobSize;
        RpcServerOptions options;
        options.socketPath = m_dir.file("orvane3.sock");
        options.tcpPort = 0;
        options.tcpAddress = "127.0.0.1";
        options.pamConfigDir = writePamConfig(
            m_dir, "pam", {"auth required pam_permit.so", "account required pam_permit.so"});
        m_server = std::make_unique<RpcServer>(m_service, options);
        m_server->start();
    }

    std::unique_ptr<Orvane3Client> client(bool overTls) const {
        ClientOptions options;
        if (overTls) {
            options.serverName = "127.0.0.1:" + std::to_string(m_server->tcpPort());
            options.transport = Transport::tls;
            options.fingerprint = m_server->certificateFingerprint();
            options.userName = "nobody";
            options.password = "-";
        } else {
            options.socketPath = m_server->socketPath();
        }
        options.maxFrameSize = 16u << 20;
        return std::make_unique<Orvane3Client>(options);
    }

    static BenchServer& instance() {
        static BenchServer server;
        return server;
    }

  private:
    TempDir m_dir;
    std::shared_ptr<platform::CapturingSink> m_events = std::make_shared<platform::CapturingSink>();
    std::unique_ptr<platform::ScopedLogSink> m_sink;
    RecordingService m_service;
    std::unique_ptr<RpcServer> m_server;
};

void SmallCall(benchmark::State& state) {
    auto client = BenchServer::instance().client(state.range(0) != 0);
    int32_t id = 0;
    client->getUserID(id);
    Bytes measures(static_cast<size_t>(kSmallCallMeasures) * kMeasurePairSize, 1);
    Bytes values;
    for (auto _ : state) {
        client->getCurrentMeasureValues(id, kSmallCallMeasures, measures, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetLabel(state.range(0) != 0 ? "tls" : "socket");
}

// The small call's reply frame, for its floor.
Bytes smallCallReply() {
    calls::getCurrentMeasureValues::Out out;
    out.dataArray.assign(static_cast<size_t>(kSmallCallMeasures) * sizeof(double), 0x40);
    return calls::encodeReply<calls::getCurrentMeasureValues>(S_OK, out);
}

void SocketFloor(benchmark::State& state) {
    HandOffFloor floor(smallCallReply());
    calls::getCurrentMeasureValues::In in;
    in.measureCount = kSmallCallMeasures;
    in.measureArray.assign(static_cast<size_t>(kSmallCallMeasures) * kMeasurePairSize, 1);
    const Bytes request = calls::encodeRequest<calls::getCurrentMeasureValues>(in);
    Bytes reply;
    for (auto _ : state) {
        floor.call(request, reply);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetLabel("floor: socket round trip with a hand-off to a worker");
}

// The small call over the socket and its floor in alternating blocks of calls, so that both
// see the same load. The counters are medians over the blocks, per call: the time (us), the
// CPU of the whole process, both ends and every thread (us), and the thread switches; and the
// ratios of the call to its floor.
void SmallCallAgainstFloor(benchmark::State& state) {
    constexpr int kBlock = 100;
    auto client = BenchServer::instance().client(false);
    int32_t id = 0;
    client->getUserID(id);
    Bytes measures(static_cast<size_t>(kSmallCallMeasures) * kMeasurePairSize, 1);
    HandOffFloor floor(smallCallReply());
    calls::getCurrentMeasureValues::In in;
    in.userID = id;
    in.measureCount = kSmallCallMeasures;
    in.measureArray = measures;
    const Bytes request = calls::encodeRequest<calls::getCurrentMeasureValues>(in);
    Bytes values, reply;
    struct Samples {
        std::vector<double> time, cpu, switches;
    } floorSamples, callSamples;
    const auto usage = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        const double cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
                           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
        return std::pair{cpu, static_cast<double>(u.ru_nvcsw + u.ru_nivcsw)};
    };
    const auto block = [&](Samples& samples, auto&& call) {
        const auto [cpu, switches] = usage();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i)
            call();
        const auto end = std::chrono::steady_clock::now();
        const auto [cpuAfter, switchesAfter] = usage();
        samples.time.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                               kBlock);
        samples.cpu.push_back((cpuAfter - cpu) / kBlock);
        samples.switches.push_back((switchesAfter - switches) / kBlock);
    };
    for (auto _ : state) {
        block(floorSamples, [&] { floor.call(request, reply); });
        block(callSamples,
              [&] { client->getCurrentMeasureValues(id, kSmallCallMeasures, measures, values); });
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double floorUs = median(floorSamples.time), callUs = median(callSamples.time);
    const double floorCpu = median(floorSamples.cpu), callCpu = median(callSamples.cpu);
    state.counters["floor_us"] = floorUs;
    state.counters["call_us"] = callUs;
    state.counters["ratio"] = ratio(callUs, floorUs);
    state.counters["floor_cpu_us"] = floorCpu;
    state.counters["call_cpu_us"] = callCpu;
    state.counters["cpu_ratio"] = ratio(callCpu, floorCpu);
    state.counters["floor_switches"] = median(floorSamples.switches);
    state.counters["call_switches"] = median(callSamples.switches);
    state.SetLabel("socket small call against its floor, blocks of 100");
}

void BlobDownload(benchmark::State& state) {
    auto client = BenchServer::instance().client(state.range(0) != 0);
    Bytes config, icn, big;
    int32_t id = 0;
    for (auto _ : state) {
        client->GetConfig("bench", 1, config, icn, big, id);
        benchmark::DoNotOptimize(config.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(config.size()));
    state.SetLabel(state.range(0) != 0 ? "tls, GetConfig of 2 MiB" : "socket, GetConfig of 2 MiB");
}

void BlobUpload(benchmark::State& state) {
    auto client = BenchServer::instance().client(state.range(0) != 0);
    const Bytes blob(kBlobSize, 0x5A);
    for (auto _ : state)
        client->SetConfig(blob, {}, {});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(blob.size()));
    state.SetLabel(state.range(0) != 0 ? "tls, SetConfig of 2 MiB" : "socket, SetConfig of 2 MiB");
}

constexpr int kRepetitions = 5;

BENCHMARK(SmallCall)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(SocketFloor)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(SmallCallAgainstFloor)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->Repetitions(3);
BENCHMARK(BlobDownload)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BlobUpload)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);

}  // namespace
}  // namespace ov::rpc::test

BENCHMARK_MAIN();
