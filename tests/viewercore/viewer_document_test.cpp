/*
 * Tests ViewerDocument. The synchronous part covers where a period starts in local time, how row
 * times go back to UTC, the defaults of a new window, the colours given to new columns, and
 * restoring from a DocumentRecord. The loading part runs through LoadQueue worker threads and the
 * Qt event loop. ScopedZone fixes the process time zone for a test, and one constructor overload
 * takes a clock so "now" is fixed. DocumentLoadTest gives each job a fresh fake whose data calls
 * can be held on a condition variable and released one permit at a time. This lets a test order
 * overlapping loads exactly.
 */
#include "viewer/core/viewer_document.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "fakes/service_client/fake_service_client.h"
#include "model/config.h"
#include "viewercore/qt_app.h"
#include "viewercore/scoped_zone.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using ov::gui::S_OK;
using ov::gui::testing::FakeServiceClient;
using testing::civil;
using testing::makeViewerConfig;
using testing::ScopedZone;
using testing::tableBytes;
using testing::wall;

// Start is 10:47:29 UTC, which is 13:47:29 on Moscow's wall clock. Units 1 to 7 round the start
// down to the minute, hour, day (3, 4), month (5, 6) or year (7). Units 0 and 9 leave it as it is.
TEST(ViewerDocumentTest, SetPeriodAlignsTheStartPerUnitInLocalTime) {
    ScopedZone zone("MSK-3");
    auto config = makeViewerConfig();
    ViewerDocument doc(config, nullptr, nullptr, 1);
    // 2024-05-15 13:47:29 in Moscow (UTC+3).
    const int64_t start = civil(2024, 5, 15, 10, 47, 29);
    const int64_t stop = start + 7200;
    struct Case {
        int32_t unit;
        double expected;
    };
    const Case cases[] = {
        {0, wall(2024, 5, 15, 13, 47, 29)},
        {1, wall(2024, 5, 15, 13, 47, 0)},
        {2, wall(2024, 5, 15, 13, 0, 0)},
        {3, wall(2024, 5, 15)},
        {4, wall(2024, 5, 15)},
        {5, wall(2024, 5, 1)},
        {6, wall(2024, 5, 1)},
        {7, wall(2024, 1, 1)},
        {9, wall(2024, 5, 15, 13, 47, 29)},
    };
    for (const Case& c : cases) {
        // The stop is never aligned: start plus 7200 s reads 15:47:29 local. The count 3 becomes
        // the interval, and the unit is stored unchanged.
        doc.SetPeriod(start, stop, 3, c.unit);
        EXPECT_EQ(doc.dataReader()->GetStart(), c.expected) << "unit " << c.unit;
        EXPECT_EQ(doc.dataReader()->GetStop(), wall(2024, 5, 15, 15, 47, 29));
        EXPECT_EQ(doc.dataReader()->GetIntervalType(), c.unit);
        EXPECT_EQ(doc.dataReader()->GetInterval(), 3.0);
    }
}

// With unit 3, 08:30 UTC (10:30 CEST) aligns to the local midnight of that day, and the stop is
// start plus 60 s, read on the wall clock.
TEST(ViewerDocumentTest, AlignmentAndRowTimesFollowTheZoneAcrossADaylightChange) {
    // Central Europe: on 2024-03-31 the clocks go from 02:00 to 03:00.
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    auto config = makeViewerConfig();
    ViewerDocument doc(config, nullptr, nullptr, 1);
    const int64_t start = civil(2024, 3, 31, 8, 30);  // 10:30 summer time
    doc.SetPeriod(start, start + 60, 1, 3);
    EXPECT_EQ(doc.dataReader()->GetStart(), wall(2024, 3, 31));
    EXPECT_EQ(doc.dataReader()->GetStop(), wall(2024, 3, 31, 10, 31));

    // The row times go back to UTC through the zone: midnight was still winter time,
    // noon is summer time.
    doc.dataReader()->AddMeasure(100, 101);
    const std::vector<int32_t> pairs = {100, 101};
    const std::vector<uint8_t> bytes =
        tableBytes({{wall(2024, 3, 31), wall(2024, 3, 31, 12)}, {1, 2}});
    // One column: the time column of two rows is followed by the values {1,2}.
    doc.dataReader()->SetTable(1, pairs.data(), reinterpret_cast<const double*>(bytes.data()),
                               static_cast<uint32_t>(bytes.size()));
    // Local midnight was still CET (UTC+1), which gives 23:00 UTC the day before. Local noon is
    // CEST (UTC+2), which gives 10:00 UTC.
    EXPECT_EQ(doc.RowTime(0), civil(2024, 3, 30, 23));
    EXPECT_EQ(doc.RowTime(1), civil(2024, 3, 31, 10));
    // Out-of-range rows are clamped to the nearest row: 7 reads the last row and -2 reads the
    // first.
    EXPECT_EQ(doc.RowTime(7), civil(2024, 3, 31, 10));  // clamped to the table
    EXPECT_EQ(doc.RowTime(-2), civil(2024, 3, 30, 23));
}

TEST(ViewerDocumentTest, NewWindowTakesTheDefaultRowsAndEndsNow) {
    ScopedZone zone("UTC0");
    const int64_t now = civil(2024, 6, 1, 12, 30, 45);
    // The injected clock fixes "now" at 12:30:45 UTC.
    ViewerDocument doc(makeViewerConfig(), nullptr, nullptr, 1, [now] { return now; });
    doc.onNewDocument();
    EXPECT_EQ(doc.title(), QStringLiteral("Неопределено"));
    EXPECT_EQ(doc.periodIndex(), 2);    // "3 минуты"
    EXPECT_EQ(doc.intervalIndex(), 3);  // "2 минуты"
    EXPECT_EQ(doc.refreshIndex(), 2);   // "1 минута"
    EXPECT_FALSE(doc.legendShown());
    EXPECT_TRUE(doc.controlValuesShown());
    EXPECT_EQ(doc.meterWidthIndex(), 4);
    EXPECT_EQ(doc.meterHeightIndex(), 2);
    // Three minutes back from now is 12:27:45, and minute alignment (unit 1) brings it to
    // 12:27:00. The stop stays at now itself.
    EXPECT_EQ(doc.dataReader()->GetStart(), wall(2024, 6, 1, 12, 27));
    EXPECT_EQ(doc.dataReader()->GetStop(), wall(2024, 6, 1, 12, 30, 45));
    EXPECT_EQ(doc.dataReader()->GetIntervalType(), 1);
    EXPECT_EQ(doc.dataReader()->GetInterval(), 2.0);
}

// The nine colours taken are listed as ColorRef values in the order they are taken, and white is
// never among them.
TEST(ViewerDocumentTest, NewColumnsTakeThePaletteInTurnPassingWhite) {
    ViewerDocument doc(makeViewerConfig(), nullptr, nullptr, 1);
    std::vector<ColorRef> colours;
    for (int i = 0; i < 9; ++i) {
        doc.AddMeasureColumn(100, 101);
        colours.push_back(doc.dataReader()->GetColor(i));
    }
    EXPECT_EQ(colours, (std::vector<ColorRef>{0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                              0xFFFF00, 0x000000, 0x000080, 0x008000}));
    EXPECT_NE(doc.MeasureOfColumn(0), nullptr);
    EXPECT_EQ(doc.DeviceOfColumn(0)->name(), "Сервер");
    // Only nine columns exist, so index 9 has no measure.
    EXPECT_EQ(doc.MeasureOfColumn(9), nullptr);
}

// A window restored from its record (the workspace, a reconnect) starts the palette afresh
// while its columns already show its first colours: a column added then takes a colour no
// column of the window shows, not the red of the first one again.
TEST(ViewerDocumentTest, ANewColumnTakesAColourTheWindowDoesNotShowYet) {
    ViewerDocument doc(makeViewerConfig(), nullptr, nullptr, 1);
    DocumentRecord record;
    // Record columns are given as measure id, device id, then four settings of which the fifth
    // field is the colour.
    record.columns = {{101, 100, 0, 0, 0x0000FF, 2},   // red
                      {103, 100, 0, 0, 0x00FFFF, 2}};  // yellow
    doc.applyRecord(record);
    doc.AddMeasureColumn(100, 105);
    doc.AddMeasureColumn(200, 201);
    // Red and yellow are already shown, so the two new columns skip them and take green, then
    // blue.
    EXPECT_EQ(doc.dataReader()->GetColor(2), 0x00FF00u);  // green
    EXPECT_EQ(doc.dataReader()->GetColor(3), 0xFF0000u);  // blue

    // With every colour of the palette but white in use, the palette goes on in turn.
    ViewerDocument full(makeViewerConfig(), nullptr, nullptr, 1);
    // Nineteen columns take nineteen different colours, none of them white. The twentieth wraps
    // round to red.
    for (int i = 0; i < 19; ++i)
        full.AddMeasureColumn(100, 101);
    std::set<ColorRef> colours;
    for (int i = 0; i < 19; ++i)
        colours.insert(full.dataReader()->GetColor(i));
    EXPECT_EQ(colours.size(), 19u);
    EXPECT_EQ(colours.count(0xFFFFFF), 0u);
    full.AddMeasureColumn(100, 103);
    EXPECT_EQ(full.dataReader()->GetColor(19), 0x0000FFu);  // red again
}

// With no configuration there are no readers, and each call below must leave the document empty
// instead of failing.
TEST(ViewerDocumentTest, DocumentWithoutConfigurationHasNoReaders) {
    ViewerDocument doc(nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(doc.dataReader(), nullptr);
    doc.AddMeasureColumn(100, 101);
    doc.applyRecord(DocumentRecord{});
    doc.StartDataTableLoad();
    EXPECT_EQ(doc.measureAndTrapCount(), 0);
    EXPECT_EQ(doc.toRecord().columns.size(), 0u);
}

TEST(ViewerDocumentTest, RestoringDropsColumnsAndTrapsThatNoLongerExist) {
    ViewerDocument doc(makeViewerConfig(), nullptr, nullptr, 1);
    DocumentRecord record;
    record.title = QStringLiteral("Стойка");
    record.legendShown = 1;
    record.periodIndex = 7;
    // Column and trap pairs are matched against the configuration. A column is dropped when its
    // measure 999 or device 300 is gone.
    record.columns = {{999, 100, 1, 2, 3, 4},  // deleted measure
                      {101, 100, 50.0, -5.0, 0x123456, 1},
                      {101, 300, 1, 2, 3, 4},  // deleted device
                      {201, 200, 10.0, 0.0, 0x00FF00, 0}};
    // Trap 110 belongs to device 100, so the pair (110, 200) is dropped along with trap 999.
    record.traps = {{110, 100}, {999, 100}, {210, 200}, {110, 200}};
    doc.applyRecord(record);
    EXPECT_EQ(doc.title(), QStringLiteral("Стойка"));
    EXPECT_TRUE(doc.legendShown());
    EXPECT_EQ(doc.periodIndex(), 7);
    const DocumentRecord back = doc.toRecord();
    EXPECT_EQ(back.columns, (std::vector<ColumnSettings>{{101, 100, 50.0, -5.0, 0x123456, 1},
                                                         {201, 200, 10.0, 0.0, 0x00FF00, 0}}));
    EXPECT_EQ(back.traps, (std::vector<TrapPair>{{110, 100}, {210, 200}}));
    // The count is the two kept columns plus the two kept traps.
    EXPECT_EQ(doc.measureAndTrapCount(), 4);
}

class DocumentLoadTest : public ::testing::Test {
  protected:
    // An application object has to exist before signals can be spied on and the event loop waited
    // on.
    void SetUp() override { testing::qtApp(); }

    // Every job gets a fresh fake that answers from these copies.
    LoadQueue::ClientFactory factory() {
        // Called on a job's thread for each job. failAll is read at that moment, so a change to
        // m_fail affects only the jobs created after it.
        return [this](OpenFailure&) -> std::unique_ptr<ServiceClient> {
            auto client = std::make_unique<FakeServiceClient>();
            client->failAll = m_fail.load();
            client->onGetDataTable = [this](int32_t, double, double, int16_t, int32_t,
                                            int16_t count, const Bytes& pairs, Bytes& data) {
                // Each pair is two int32 values, so the byte size divided by 8 is the number of
                // columns sent.
                m_sentPairs = static_cast<int>(pairs.size() / 8);
                m_sentCount = count;
                // The call number is taken before the gate. A test can therefore see that a call
                // has started while its answer is still held.
                const int call = ++m_dataCalls;
                if (m_gated) {
                    std::unique_lock lock(m_mutex);
                    // The predicate form returns at once if permits are already waiting, and it
                    // does not stop early on a spurious wakeup.
                    m_permitted.wait(lock, [this] { return m_permits > 0; });
                    --m_permits;
                }
                if (m_failData)
                    return ov::gui::S_FALSE;
                data =
                    tableBytes({{1, 2, 3}, {10, 11, 12}, {20, 21, m_gated ? double(call) : 22.0}});
                return S_OK;
            };
            client->onGetAlarmList = [this](int32_t, int32_t& count, Bytes& records) {
                // Counts alarm-list requests, which a window makes only when it has traps.
                ++m_alarmCalls;
                count = 0;
                records.clear();
                return S_OK;
            };
            return client;
        };
    }

    // Lets that many held data table calls answer.
    void permit(int calls) {
        {
            // m_permits is changed under the mutex the waiters use. Notifying after the unlock
            // wakes them without making them block on the lock again.
            const std::lock_guard lock(m_mutex);
            m_permits += calls;
        }
        m_permitted.notify_all();
    }

    // A new window of Сервер's Температура and Шлюз's, loading on `data`.
    static std::unique_ptr<ViewerDocument> twoColumns(LoadQueue& data) {
        // The same queue serves both data and current values, and the window's refresh argument is
        // 5.
        auto doc = std::make_unique<ViewerDocument>(makeViewerConfig(), &data, &data, 5);
        doc->onNewDocument();
        doc->AddMeasureColumn(100, 101);
        doc->AddMeasureColumn(200, 201);
        return doc;
    }

    // Atomics, because both the job threads and the test thread read and write these fields.
    std::atomic<bool> m_fail{false};
    // Data table calls wait for a permit, and answer S_FALSE while m_failData.
    std::atomic<bool> m_gated{false};
    std::atomic<bool> m_failData{false};
    std::atomic<int> m_dataCalls{0};
    std::mutex m_mutex;
    std::condition_variable m_permitted;
    int m_permits = 0;  // guarded by m_mutex
    std::atomic<int> m_sentPairs{-1};
    std::atomic<int> m_sentCount{-1};
    std::atomic<int> m_alarmCalls{0};
};

TEST_F(DocumentLoadTest, AWindowWithTwoColumnsGetsItsTableOnTheGuiThread) {
    LoadQueue data(QStringLiteral("ov-test-data"), factory());
    const auto document = twoColumns(data);
    ViewerDocument& doc = *document;
    QSignalSpy loaded(&doc, &ViewerDocument::dataLoaded);
    QSignalSpy failed(&doc, &ViewerDocument::loadFailed);
    // Loading runs asynchronously: the window counts as loading until dataLoaded is delivered on
    // the GUI thread.
    doc.StartDataTableLoad();
    EXPECT_TRUE(doc.isLoading());
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_FALSE(doc.isLoading());
    EXPECT_EQ(m_sentCount.load(), 2);
    EXPECT_EQ(m_sentPairs.load(), 2);
    EXPECT_EQ(m_alarmCalls.load(), 0);  // no traps: no alarm list
    EXPECT_EQ(doc.dataReader()->GetCount(), 2);
    // This is row 2 of the second value column, the 22.0 of the ungated answer.
    EXPECT_EQ(doc.dataReader()->GetValues(1)[2], 22.0);
}

// Covers two failures: a client whose calls all fail, and a factory that returns no client at all.
TEST_F(DocumentLoadTest, FailedLoadsAlwaysReportBack) {
    struct Case {
        const char* name;
        bool fail;
        bool noClient;
    };
    const Case cases[] = {{"lost connection", true, false}, {"no connection", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fail = c.fail;
        LoadQueue::ClientFactory make = factory();
        if (c.noClient)
            make = [](OpenFailure&) { return std::unique_ptr<ServiceClient>(); };
        LoadQueue data(QStringLiteral("ov-test-data"), make);
        LoadQueue values(QStringLiteral("ov-test-values"), make);
        ViewerDocument doc(makeViewerConfig(), &data, &values, 5);
        doc.AddMeasureColumn(100, 101);
        QSignalSpy failed(&doc, &ViewerDocument::loadFailed);
        doc.StartDataTableLoad();
        doc.StartCurrentValuesLoad();
        ASSERT_TRUE(failed.wait(10000));
        // The data load and the current-values load each report a failure, so the second signal
        // may still be on its way.
        if (failed.count() < 2) {
            ASSERT_TRUE(failed.wait(10000));
        }
        EXPECT_EQ(failed.count(), 2);
        // A client that lost its connection says so by its kind.
        const auto error = failed.at(0).at(0).value<ov::gui::ServiceError>();
        if (!c.noClient) {
            EXPECT_EQ(error.kind, ov::gui::ServiceFailure::connectionLost);
        }
        EXPECT_FALSE(doc.isLoading());
    }
}

// A service slower than the window's refresh: the ticks meanwhile make one load that follows
// the running one, and the running one's answer, a failure included, reaches the window.
TEST_F(DocumentLoadTest, ALoadAskedForWhileOneRunsFollowsItAndEveryAnswerReachesTheWindow) {
    m_gated = true;
    LoadQueue data(QStringLiteral("ov-test-data"), factory());
    // Whatever happens below, no call stays held for the queue to wait for.
    const std::shared_ptr<void> release(nullptr, [this](void*) {
        m_gated = false;
        permit(100);
    });
    const auto document = twoColumns(data);
    ViewerDocument& doc = *document;
    QSignalSpy loaded(&doc, &ViewerDocument::dataLoaded);
    QSignalSpy failed(&doc, &ViewerDocument::loadFailed);

    m_failData = true;
    // Four ticks: the first starts a call that then waits at the gate, and the other three arrive
    // while it runs.
    for (int tick = 0; tick < 4; ++tick)
        doc.StartDataTableLoad();
    // One permit lets only the first call answer, and it answers S_FALSE.
    permit(1);
    ASSERT_TRUE(failed.wait(10000)) << "the failure of the running load never reached the window";
    EXPECT_EQ(loaded.count(), 0);

    // One load follows for all the ticks, and nothing after it.
    m_failData = false;
    permit(1);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_FALSE(doc.isLoading());
    // The three waiting ticks made only one more call, call 2, and its number is in the table.
    EXPECT_EQ(m_dataCalls.load(), 2);
    EXPECT_EQ(doc.dataReader()->GetValues(1)[2], 2.0);
    EXPECT_EQ(doc.lastLoaded(), doc.now());

    // Rows asked for meanwhile (another period) are not drawn from an answer for the old
    // ones: the load that follows brings them.
    doc.StartDataTableLoad();
    doc.setPeriodIndex(doc.periodIndex() + 1);
    doc.reloadPeriod();
    doc.StartDataTableLoad();
    permit(1);
    // Once call 4 has started, call 3 has answered, yet loaded still counts 1. The answer for the
    // old rows was not shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dataCalls.load() == 4; }, 10000));
    EXPECT_EQ(loaded.count(), 1);
    permit(1);
    ASSERT_TRUE(loaded.wait(10000));
    // The table shows call 4's answer.
    EXPECT_EQ(doc.dataReader()->GetValues(1)[2], 4.0);
    EXPECT_FALSE(doc.isLoading());
}

TEST_F(DocumentLoadTest, TrapsBringTheAlarmListAlongAndAClosedWindowDropsItsAnswer) {
    LoadQueue data(QStringLiteral("ov-test-data"), factory());
    QSignalSpy finished(&data, &LoadQueue::finished);
    {
        ViewerDocument doc(makeViewerConfig(), &data, &data, 5);
        // A record with one trap, (110, 100), so a load also asks for the alarm list.
        doc.applyRecord(DocumentRecord{QStringLiteral("t"), 0, 1, 2, 3, 2, 4, 2, {}, {{110, 100}}});
        doc.StartDataTableLoad();
    }  // closed before the answer came
    // The queue still finishes the job after the window is gone, and the alarm list was asked for
    // once.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(m_alarmCalls.load(), 1);
}

}  // namespace
}  // namespace ov::viewer
