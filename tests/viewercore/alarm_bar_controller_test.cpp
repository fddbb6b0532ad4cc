// The alarm bar's loads over the fake service: the bytes of a worker reach the rows on the
// GUI thread, a request while a load of the same list runs is dropped, a failed load keeps
// the rows and says so in the caption, an empty list hides the pop-up, and new alarms reach
// the pop-up once.
#include "viewer/core/alarm_bar_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "fakes/service_client/fake_service_client.h"
#include "viewercore/alarm_fixtures.h"
#include "viewercore/qt_app.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using ov::gui::testing::FakeServiceClient;
using testing::alarmBytes;
using testing::alarmRecord;
using testing::AlarmSpec;

constexpr int64_t kNow = 1715770049;
constexpr int kWaitMs = 10000;

// What the fake services of one test answer; a gate holds the active list's answer back
// until the test opens it.
struct Script {
    std::mutex mutex;
    std::condition_variable opened;
    bool gateClosed = false;      // guarded by mutex
    std::vector<uint8_t> active;  // guarded by mutex
    int32_t activeCount = 0;      // guarded by mutex
    bool failActive = false;      // guarded by mutex
    std::atomic<int> activeCalls{0};
    std::atomic<int> activeAnswers{0};  // calls that got past the gate with their answer
    std::atomic<int32_t> lastUserId{0};

    void setActive(const std::vector<AlarmSpec>& specs) {
        std::vector<qlm_snmp_alarm_list_record> records;
        for (const AlarmSpec& s : specs)
            records.push_back(alarmRecord(s));
        const std::lock_guard lock(mutex);
        active = alarmBytes(records);
        activeCount = static_cast<int32_t>(records.size());
    }
    void setGate(bool closed) {
        {
            const std::lock_guard lock(mutex);
            gateClosed = closed;
        }
        opened.notify_all();
    }
    LoadQueue::ClientFactory factory() {
        return [this](OpenFailure&) -> std::unique_ptr<ServiceClient> {
            auto fake = std::make_unique<FakeServiceClient>();
            fake->onGetActiveAlarmList = [this](int32_t user, int32_t& count, Bytes& records) {
                ++activeCalls;
                lastUserId = user;
                std::unique_lock lock(mutex);
                opened.wait(lock, [this] { return !gateClosed; });
                ++activeAnswers;
                if (failActive)
                    return ov::gui::S_FALSE;
                count = activeCount;
                records = active;
                return ov::gui::S_OK;
            };
            return fake;
        };
    }
};

class AlarmBarControllerTest : public ::testing::Test {
  protected:
    AlarmBarControllerTest() : controller([] { return kNow; }) {
        testing::qtApp();
        config = testing::makeViewerConfig();
        config->add_alarm(std::make_unique<qlm_snmp_alarm>(10, "Дежурный", 0));
    }
    ~AlarmBarControllerTest() override { script.setGate(false); }

    void connectService() {
        controller.setConnection(config, 7, script.factory(), script.factory());
    }

    Script script;
    std::shared_ptr<qlm_snmp_config> config;
    AlarmBarController controller;
};

TEST_F(AlarmBarControllerTest, OneLoadInFlightPerListAndNewAlarmsOnce) {
    EXPECT_FALSE(controller.requestLoad(AlarmList::Active));  // no connection yet
    connectService();
    QSignalSpy loaded(&controller, &AlarmBarController::loaded);
    QSignalSpy found(&controller, &AlarmBarController::alarmFound);
    script.setActive({{.raised = kNow - 20},
                      {.raised = kNow - 10, .measure = 103, .measureCaption = "Влажность"}});
    script.setGate(true);

    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    EXPECT_TRUE(controller.isLoading(AlarmList::Active));
    // Timer ticks while the load runs are dropped, not queued behind it.
    EXPECT_FALSE(controller.requestLoad(AlarmList::Active));
    EXPECT_FALSE(controller.requestLoad(AlarmList::Active));
    script.setGate(false);
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_EQ(loaded.constLast().at(0).toInt(), static_cast<int>(AlarmList::Active));
    EXPECT_EQ(script.activeCalls.load(), 1);
    EXPECT_EQ(script.lastUserId.load(), 7);
    EXPECT_FALSE(controller.isLoading(AlarmList::Active));

    AlarmGridModel& rows = controller.model(AlarmList::Active);
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.cellText(0, 2), QStringLiteral("Влажность"));  // the newest on top
    ASSERT_EQ(found.count(), 2);
    EXPECT_EQ(found.at(1).at(0).value<AlarmPopupNames>().measure, QStringLiteral("Влажность"));
    EXPECT_EQ(controller.model(AlarmList::All).rowCount(), 0);  // the other list untouched

    // The same list again: nothing new for the pop-up.
    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_EQ(found.count(), 2);
    EXPECT_EQ(script.activeCalls.load(), 2);
}

TEST_F(AlarmBarControllerTest, FailedLoadKeepsTheRowsAndSaysSo) {
    connectService();
    QSignalSpy loaded(&controller, &AlarmBarController::loaded);
    QSignalSpy failed(&controller, &AlarmBarController::loadFailed);
    QSignalSpy caption(&controller, &AlarmBarController::captionChanged);
    script.setActive({{.raised = kNow - 20}});
    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_EQ(controller.caption(), QStringLiteral("Оповещения"));

    {
        const std::lock_guard lock(script.mutex);
        script.failActive = true;
    }
    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(controller.model(AlarmList::Active).rowCount(), 1);
    EXPECT_TRUE(controller.caption().startsWith(QStringLiteral("Оповещения - ")))
        << controller.caption().toStdString();
    ASSERT_EQ(caption.count(), 1);

    // The next good load puts the caption back.
    {
        const std::lock_guard lock(script.mutex);
        script.failActive = false;
    }
    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_EQ(controller.caption(), QStringLiteral("Оповещения"));
}

TEST_F(AlarmBarControllerTest, EmptyListHidesThePopupAndAReconnectDropsOldAnswers) {
    connectService();
    QSignalSpy loaded(&controller, &AlarmBarController::loaded);
    QSignalSpy hide(&controller, &AlarmBarController::popupHideRequested);
    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_EQ(hide.count(), 1);

    // A load still running when the connection is replaced never reaches the rows.
    script.setActive({{.raised = kNow - 20}});
    script.setGate(true);
    const int answersBefore = script.activeAnswers;
    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    // The old load is inside its call (not merely queued, which a reconnect drops unstarted).
    for (int i = 0; i < kWaitMs / 10 && script.activeCalls < 2; ++i)
        QTest::qWait(10);
    ASSERT_EQ(script.activeCalls, 2);
    // The reconnect does not wait for the old call, which still waits at the gate ...
    connectService();
    EXPECT_EQ(script.activeAnswers, answersBefore);
    // ... and once it has answered, its answer goes nowhere.
    script.setGate(false);
    for (int i = 0; i < kWaitMs / 10 && script.activeAnswers < answersBefore + 1; ++i)
        QTest::qWait(10);
    ASSERT_EQ(script.activeAnswers, answersBefore + 1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(controller.model(AlarmList::Active).rowCount(), 0);
    EXPECT_FALSE(controller.isLoading(AlarmList::Active));
    ASSERT_TRUE(controller.requestLoad(AlarmList::Active));
    ASSERT_TRUE(loaded.wait(kWaitMs));
    EXPECT_EQ(controller.model(AlarmList::Active).rowCount(), 1);
}

}  // namespace
}  // namespace ov::viewer
