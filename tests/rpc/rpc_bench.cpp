// Latency of calls through the transport, over the local socket and over TLS on loopback:
// a small call (20 current values) and calls carrying a ~2 MB blob each way. The service is
// the tests' stub, so the figures are the transport's own cost. Each figure is measured five
// times and shown as their median (with mean and spread): one run on a busy machine says
// little.
//
//     build/bin/rpc_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/data_folder.h"
#include "platform/event_log.h"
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
