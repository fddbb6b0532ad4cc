// The viewer's document against the real service with its real plug-ins, polling a real
// snmpd on loopback: the main connection loads the configuration over the local socket as
// the program does, a window over two measures of the starter device loads its data table
// through a load queue whose worker opens its own connection, and its chart gets points of
// both measures within a bounded poll. The worker's connection is a session of its own, as
// the service answers a connection only under its own id.
#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "desktop/common/server_connection.h"
#include "fakes/snmp/snmpd_fixture.h"
#include "platform/settings.h"
#include "service/live_service.h"
#include "service/starter_agent.h"
#include "service/tools/starter_config.h"
#include "viewer/core/chart_series.h"
#include "viewer/core/load_queue.h"
#include "viewer/core/service_calls.h"
#include "viewer/core/viewer_document.h"
#include "viewer/core/worker_session.h"
#include "viewer/live_viewer_service.h"
#include "viewercore/qt_app.h"

namespace ov::viewer {
namespace {

using namespace std::chrono_literals;
namespace starter = ov::service::starter;
using service::test::LiveServiceTest;

constexpr auto kPollBound = 60s;

int32_t measureId(const qlm_snmp_config& config, const std::string& name) {
    const qlm_snmp_device* device = config.device_at(0);
    for (int i = 0; i < device->measure_count(); ++i)
        if (device->is_measure_at(i) && device->measure_at(i)->name() == name)
            return device->measure_at(i)->id();
    ADD_FAILURE() << "no measure " << name;
    return -1;
}

// What the window's reader holds, for a failure's message.
std::string describe(ViewerDocument& document) {
    CQLMSNMPDataClientReader& r = *document.dataReader();
    std::string out = "rows " + std::to_string(r.GetCount()) + ", period " +
                      std::to_string(r.GetStart()) + " to " + std::to_string(r.GetStop());
    for (int32_t c = 0; c < r.GetMeasureCount(); ++c) {
        out += "; column " + std::to_string(c) + ":";
        const double* values = r.GetValues(c);
        for (int32_t k = 0; values && k <= r.GetCount(); ++k)
            out += " " + std::to_string(values[k]);
    }
    return out;
}

class ViewerEndToEnd : public testing::LiveViewerService {
  protected:
    void SetUp() override {
        testing::qtApp();
        LiveServiceTest::SetUp();
        startPolledStarter();
    }
};

TEST_F(ViewerEndToEnd, AWindowOverTwoPolledMeasuresShowsPointsOfBoth) {
    ov::gui::ServiceError error;
    auto main = connectOwnAccount(error);
    ASSERT_TRUE(main) << error.detail.toStdString();
    const ConfigAnswer answer = LoadConfiguration(*main, "desk", -1);
    ASSERT_TRUE(answer.ok) << answer.error.toStdString();
    ASSERT_NE(answer.userId, 0);
    ASSERT_EQ(main->Start(), ov::gui::S_OK);

    LoadQueue queue(
        QStringLiteral("ViewerE2eLoad"),
        workerSessionFactory(
            [this](ov::gui::ServiceError& workerError) { return connectOwnAccount(workerError); },
            "desk", std::make_shared<ProgramSession>(answer.userId)));
    ViewerDocument document(answer.config, &queue, &queue, answer.userId);
    const int32_t services = measureId(*answer.config, "Службы");
    const int32_t temperature = measureId(*answer.config, "Температура");
    document.AddMeasureColumn(starter::device_id, services);
    document.AddMeasureColumn(starter::device_id, temperature);
    QSignalSpy loaded(&document, &ViewerDocument::dataLoaded);
    QSignalSpy failed(&document, &ViewerDocument::loadFailed);

    // As the chart's timer does: the period ending now on a one-minute grid (the current
    // minute's row holds what was polled in it), until the polled readings are in the table.
    ChartModel model;
    auto pointsOf = [](const ChartSeries& s) {
        size_t n = 0;
        for (const auto& run : s.segments)
            n += run.size();
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + kPollBound;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        document.SetPeriod(now - 300, now + 60, 1, 1);
        document.StartDataTableLoad();
        // Every load reports back; the loop's own bound keeps a lost report from hanging.
        QEventLoop wait;
        QObject::connect(&document, &ViewerDocument::dataLoaded, &wait, &QEventLoop::quit);
        QObject::connect(&document, &ViewerDocument::loadFailed, &wait, &QEventLoop::quit);
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now()),
                           &wait, &QEventLoop::quit);
        wait.exec();
        ASSERT_EQ(failed.count(), 0)
            << failed.constLast().at(0).value<ov::gui::ServiceError>().detail.toStdString();
        model = buildChartModel(*document.dataReader(), answer.config.get(), true);
        shown = model.drawn && model.series.size() == 2 && pointsOf(model.series[0]) > 0 &&
                pointsOf(model.series[1]) > 0;
        if (!shown)
            std::this_thread::sleep_for(300ms);  // the next poll's readings
    }
    ASSERT_TRUE(shown) << "no points of both measures within the bound: " << describe(document);
    // The values the agent serves, as the chart draws them.
    EXPECT_EQ(model.series[0].segments.back().back().value, 72.0);
    EXPECT_EQ(model.series[1].segments.back().back().value,
              static_cast<double>(starter::agent_temperature));
    // The temperature's check gives its mark.
    EXPECT_FALSE(model.series[1].marks.empty());

    // "Год" at ten seconds is more rows than one answer carries: the service sends the
    // newest that fit, so the readings just polled are there and the chart says the period
    // was shortened.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    document.SetPeriod(now - 365LL * 86400, now + 60, 10, 0);
    const int before = loaded.count();
    document.StartDataTableLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > before || !failed.isEmpty(); },
                                static_cast<int>(std::chrono::milliseconds(kPollBound).count())));
    ASSERT_EQ(failed.count(), 0) << failed.constLast().at(0).toString().toStdString();
    const ChartModel year = buildChartModel(*document.dataReader(), answer.config.get(), true);
    ASSERT_TRUE(year.drawn);
    EXPECT_TRUE(year.shortened);
    EXPECT_LT(year.shownSeconds, 365.0 * 86400);
    EXPECT_GE(year.axisStop, document.dataReader()->GetStop() - 10);
    ASSERT_FALSE(year.series[1].segments.empty());
    EXPECT_EQ(year.series[1].segments.back().back().value,
              static_cast<double>(starter::agent_temperature));
}

}  // namespace
}  // namespace ov::viewer
