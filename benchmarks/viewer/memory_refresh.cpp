// The viewer's memory over a long run, as the frame runs it over the program's own clients and
// sockets against a scripted service in a process of its own:
//   refreshes:  two chart windows, one showing a month of five-second rows (518,400 rows of
//               two measures), the other a day of ten-second rows, refreshed one after the
//               other as their timers do; the resident memory after a warm-up, every 50
//               refreshes, and at the end;
//   reconnects: "Подключить" pressed again and again with a window open; the heap in use
//               after a warm-up and at the end, and what each press kept.
// Each part runs twice, in a process of its own: with the C library's default allocator
// settings, and with the settings the viewer's main() makes.
//
//   viewer_memory_benchmark [--refreshes 300] [--rows 518400] [--reconnects 50]
//                           [--only refreshes|reconnects] [--allocator defaults|viewer]
//                           [--serve <socket>]
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/chart_time.h"
#include "viewer/chart_view.h"
#include "viewer/chart_window.h"
#include "viewer/core/memory_policy.h"
#include "viewer/frame_fixture.h"

using namespace ov::viewer;
using namespace ov::viewer::testing;

namespace {

// The program's own bound on a call.
constexpr std::chrono::milliseconds kCallTimeOut{30000};

struct Options {
    QString socket;  // where the service listens
    int refreshes = 300;
    size_t rows = 518400;
    int reconnects = 50;
    // "refreshes" or "reconnects": that part alone, in this process (for a heap profiler),
    // with the service that `--serve <socket>` runs at OV_BENCH_SERVICE_SOCKET.
    std::string only;
    QString serveAt;
    bool allocatorDefaults = false;  // --only with --allocator defaults
};

// VmRSS of this process, in kB.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The pages this thread touched fresh so far (minor faults): what taking memory from the
// system and giving it back costs the GUI thread.
long threadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// What the program holds of the heap: allocated chunks and mapped blocks, in kB.
long heapInUseKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Rows `step` seconds apart ending at the fixture's clock; a slow wave with noise and a gap
// of a minute a day, in `columns` value columns.
Bytes table(size_t rows, double step, int columns) {
    const double end = ov::platform::to_chart_time(kNow);
    std::vector<std::vector<double>> data(static_cast<size_t>(columns) + 1);
    for (auto& column : data)
        column.reserve(rows);
    for (size_t r = 0; r < rows; ++r) {
        data[0].push_back(end - step * static_cast<double>(rows - r));
        const double wave = 22.0 + 4.0 * std::sin(static_cast<double>(r) / 8640.0 * 6.283);
        const double noise = static_cast<double>((r * 7919) % 100) / 100.0;
        for (int c = 1; c <= columns; ++c)
            data[static_cast<size_t>(c)].push_back(r % 17280 < 12 ? kNoValue : wave + noise * c);
    }
    return tableOf(data);
}

// The frame on the screen, connected to the service.
void showConnected(MainFrame& frame) {
    frame.resize(1280, 900);
    frame.show();
    frame.Reconnect();
}

bool refreshed(ChartWindow* w) {
    w->refreshShownPage();
    return QTest::qWaitFor(
        [&] { return !w->document().isLoading() && !w->chartView()->isBuilding(); }, 60000);
}

int runRefreshes(const Options& o) {
    FrameFixture f(makeFrameConfig(), true, FrameFixture::Reach::Transport, o.socket, kCallTimeOut);
    showConnected(*f.frame);
    ChartWindow* month = f.frame->newWindow();
    month->document().AddMeasureColumn(100, 101);
    month->document().AddMeasureColumn(200, 201);
    month->activatePage(ChartPage::Chart);
    ChartWindow* day = f.frame->newWindow();
    day->document().AddMeasureColumn(100, 101);
    day->activatePage(ChartPage::Chart);
    // Over hours of refreshes the pool's threads end whenever they idle 30 s and new ones
    // take the next builds, each with the arena the allocator gives it: here each build's
    // thread ends at once, so a few hundred refreshes see what a day of them sees.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    constexpr int kWarmUp = 10;
    long before = 0;
    long largest = 0;
    long faults = 0;
    for (int i = 1; i <= kWarmUp + o.refreshes; ++i) {
        if (!refreshed(month) || !refreshed(day)) {
            std::printf("    a refresh did not end\n");
            return 1;
        }
        const long now = residentKb();
        if (i == kWarmUp) {
            faults = threadMinorFaults();
            before = now;
            std::printf("    after %d refreshes (warm-up): %7.1f MB\n", kWarmUp, now / 1024.0);
        } else if (i > kWarmUp) {
            largest = std::max(largest, now);
            if ((i - kWarmUp) % 50 == 0)
                std::printf("    after %4d more:            %7.1f MB\n", i - kWarmUp, now / 1024.0);
        }
    }
    const long after = residentKb();
    std::printf("    resident %.1f -> %.1f MB over %d refreshes (%+.1f MB), largest %.1f MB\n",
                before / 1024.0, after / 1024.0, o.refreshes, (after - before) / 1024.0,
                largest / 1024.0);
    std::printf("    fresh pages on the GUI thread: %.0f a refresh of both windows\n",
                static_cast<double>(threadMinorFaults() - faults) / o.refreshes);
    return 0;
}

int runReconnects(const Options& o) {
    FrameFixture f(makeFrameConfig(), true, FrameFixture::Reach::Transport, o.socket, kCallTimeOut);
    showConnected(*f.frame);
    ChartWindow* w = f.frame->newWindow();
    w->document().AddMeasureColumn(100, 101);
    w->activatePage(ChartPage::Chart);
    long heap = 0;
    long resident = 0;
    auto press = [&] {
        f.frame->Reconnect();
        return QTest::qWaitFor(
            [&] {
                ChartWindow* again = f.frame->windows().empty() ? nullptr : f.frame->windows()[0];
                return again && !again->document().isLoading() && again->isInitialised() &&
                       !again->chartView()->isBuilding();
            },
            60000);
    };
    constexpr int kWarmUp = 5;
    for (int i = 0; i < kWarmUp + o.reconnects; ++i) {
        if (i == kWarmUp) {
            malloc_trim(0);
            heap = heapInUseKb();
            resident = residentKb();
        }
        if (!press()) {
            std::printf("    a reconnect's window never loaded\n");
            return 1;
        }
    }
    malloc_trim(0);
    const long heapAfter = heapInUseKb();
    const long residentAfter = residentKb();
    std::printf("    heap in use %.1f -> %.1f MB over %d presses: %.1f kB kept per press\n",
                heap / 1024.0, heapAfter / 1024.0, o.reconnects,
                static_cast<double>(heapAfter - heap) / o.reconnects);
    std::printf("    resident    %.1f -> %.1f MB\n", resident / 1024.0, residentAfter / 1024.0);
    return 0;
}

// The scripted service in a process of its own, so the resident memory measured is the
// viewer's alone: the month and day tables for the refreshes' windows (two columns and
// one), until the benchmark ends it.
void serve(const Options& o) {
    ServiceScript script(*makeFrameConfig());
    script.setTableFor(2, table(o.rows, 5.0, 2));
    script.setTableFor(1, table(8640, 10.0, 1));
    ov::gui::testing::ServiceOverClient service(script.client());
    ov::rpc::RpcServerOptions options;
    options.socketPath = o.socket.toStdString();
    ov::rpc::RpcServer server(service, options, [](uint32_t) {});
    server.start();
    pause();  // until the benchmark ends it
}

pid_t startService(const Options& o) {
    const pid_t child = fork();
    if (child == 0) {
        serve(o);
        _exit(0);
    }
    return child;
}

// Runs the part in a child process of its own, so the allocator settings and the heap of
// one run never reach the other.
void inChild(const char* title, bool viewerSettings, int (*part)(const Options&), const Options& o,
             int argc, char** argv) {
    std::printf("  %s\n", title);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (viewerSettings)
            useViewerAllocatorSettings();
        QApplication app(argc, argv);
        const int rc = part(o);
        std::fflush(stdout);
        _exit(rc);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long v = std::strtol(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--refreshes") == 0)
            o.refreshes = static_cast<int>(std::max(1L, v));
        else if (std::strcmp(argv[i], "--rows") == 0)
            o.rows = static_cast<size_t>(std::max(2L, v));
        else if (std::strcmp(argv[i], "--reconnects") == 0)
            o.reconnects = static_cast<int>(std::max(1L, v));
        else if (std::strcmp(argv[i], "--only") == 0)
            o.only = argv[i + 1];
        else if (std::strcmp(argv[i], "--serve") == 0)
            o.serveAt = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--allocator") == 0)
            o.allocatorDefaults = std::strcmp(argv[i + 1], "defaults") == 0;
    }
    if (!o.serveAt.isEmpty()) {
        o.socket = o.serveAt;
        serve(o);
        return 0;
    }
    if (!o.only.empty()) {
        o.socket = QString::fromLocal8Bit(std::getenv("OV_BENCH_SERVICE_SOCKET"));
        if (o.socket.isEmpty()) {
            std::printf(
                "--only needs the socket of a running service in OV_BENCH_SERVICE_SOCKET\n");
            return 2;
        }
        if (!o.allocatorDefaults)
            useViewerAllocatorSettings();
        QApplication app(argc, argv);
        return o.only == "reconnects" ? runReconnects(o) : runRefreshes(o);
    }
    QTemporaryDir folder;
    o.socket = folder.filePath(QStringLiteral("service.sock"));
    const pid_t service = startService(o);
    // The service is up once its socket takes a connection.
    for (int i = 0; i < 1000 && ::access(o.socket.toLocal8Bit().constData(), F_OK) != 0; ++i)
        usleep(10000);
    std::printf("viewer memory: %d refreshes of a month of %zu rows x 2 and a day of 8640 rows\n",
                o.refreshes, o.rows);
    inChild("allocator defaults:", false, runRefreshes, o, argc, argv);
    inChild("the viewer's allocator settings:", true, runRefreshes, o, argc, argv);
    std::printf("viewer memory: %d presses of \"Подключить\" with a window open\n", o.reconnects);
    inChild("the viewer's allocator settings:", true, runReconnects, o, argc, argv);
    kill(service, SIGTERM);
    waitpid(service, nullptr, 0);
    return 0;
}
