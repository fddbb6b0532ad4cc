// The alarm bar's pictures for viewer_shots: the frame with the open alarms, the full list
// with released alarms and long names, the full list the service cut to its newest records,
// both grids empty, and the pop-up.
#include "viewer/alarm_shots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>
#include <functional>

#include "desktop/common/widget_shot.h"
#include "viewer/alarm_bar.h"
#include "viewer/alarm_popup.h"
#include "viewer/frame_fixture.h"
#include "viewer/shot_folder.h"
#include "viewercore/alarm_fixtures.h"

namespace ov::viewer::testing {

namespace {

// Builds the fake service's open and full alarm lists, drives a shown main frame through connect,
// tab change and a refresh with a stored count set, and saves a picture at each stage. Each step
// waits with waitFor, which pumps events until the grid holds the expected rows or 20000 ms pass.
// A missing grid list ends the run early, since the later pictures depend on it. A missing pop-up
// or cut list only adds to the failure count, and the count is returned.
std::vector<uint8_t> bytesOf(const std::vector<AlarmSpec>& specs) {
    std::vector<qlm_snmp_alarm_list_record> records;
    for (const AlarmSpec& s : specs)
        records.push_back(alarmRecord(s));
    return alarmBytes(records);
}

// Checks the condition before pumping, so a condition that already holds returns at once;
// otherwise it processes events in slices of up to 50 ms and returns false once more than 20000 ms
// have elapsed.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

const char* kLongDevice = "Коммутатор ядра сети, стойка 14, машинный зал на третьем этаже";
const char* kLongMeasure = "Температура входящего воздуха у блока питания номер два";

// The trap alarm of the starter's "Авария" trap.
AlarmSpec trapAlarm(int64_t raised, int64_t released = 0) {
    return {.raised = raised,
            .released = released,
            .type = alarm_type_trap,
            .measure = 110,
            .measureCaption = "Авария",
            .value = 0,
            .comparer = 0,
            .border = 0};
}

// A check alarm of a device and measure with names as long as real installations give them.
AlarmSpec longNamedAlarm(int64_t raised) {
    return {.raised = raised,
            .device = 200,
            .measure = 201,
            .deviceCaption = kLongDevice,
            .measureCaption = kLongMeasure,
            .value = 31.75,
            .border = 30};
}

}  // namespace

int saveAlarmShots(const QString& folder) {
    int failures = 0;
    const ShotFolder save(folder, failures);

    auto config = makeFrameConfig();
    config->add_alarm(std::make_unique<qlm_snmp_alarm>(10, "Дежурный", 0));
    FrameFixture f(config);
    // Three open records and five in the full list: the row counts waited for below are these
    // sizes.
    f.script->setAlarms(
        true, bytesOf({{.raised = kNow - 3600}, trapAlarm(kNow - 20), longNamedAlarm(kNow - 10)}));
    f.script->setAlarms(false, bytesOf({{.raised = kNow - 86400, .released = kNow - 80000},
                                        trapAlarm(kNow - 7200, kNow - 7170),
                                        {.raised = kNow - 3600},
                                        trapAlarm(kNow - 600),
                                        longNamedAlarm(kNow - 10)}));
    MainFrame& frame = *f.frame;
    ViewerSettings s = frame.settings();
    // With the sound setting on, alarms open the pop-up, which the pop-up picture further down
    // reuses.
    s.playAlarmSound = true;
    frame.setSettings(s);
    frame.resize(1200, 800);
    frame.show();
    frame.Reconnect();
    CAlarmViewBar* bar = frame.alarmBar();
    frame.resizeDocks({bar}, {260}, Qt::Vertical);
    // Returns with one failure added, since every later picture needs this list loaded.
    if (!waitFor([&] { return bar->grid(AlarmList::Active)->model()->rowCount() == 3; })) {
        std::fprintf(stderr, "the fake service's alarms did not arrive\n");
        return failures + 1;
    }
    // The pop-up the alarms opened is hidden so it does not cover the frame in the picture.
    if (frame.alarmPopup())
        frame.alarmPopup()->hide();
    QCoreApplication::processEvents();
    save(frame, "alarm_bar_active", QSize(1200, 800));

    bar->showList(AlarmList::All);
    if (!waitFor([&] { return bar->grid(AlarmList::All)->model()->rowCount() == 5; })) {
        std::fprintf(stderr, "the full alarm list did not arrive\n");
        return failures + 1;
    }
    if (frame.alarmPopup())
        frame.alarmPopup()->hide();
    QCoreApplication::processEvents();
    save(*bar, "alarm_bar_all", QSize(1400, 260));

    CAlarmFoundDialog* popup = frame.alarmPopup();
    if (popup) {
        // Fills the same pop-up with a long measure name and an empty second argument, rather than
        // waiting for another alarm.
        popup->ShowAlarm(
            {QStringLiteral("Шлюз"), QString::fromUtf8(kLongMeasure), QStringLiteral("Дежурный")},
            {});
        QCoreApplication::processEvents();
        save(*popup, "alarm_popup", {});
        popup->hide();
    } else {
        std::fprintf(stderr, "no alarm pop-up opened\n");
        ++failures;
    }

    // The service sent only the newest of a long history: the caption says how many.
    f.script->setStoredAlarmCount(61234);
    // The refresh reloads the shown full list, so the stored count of 61234, larger than the five
    // records sent, makes cutShown() report 5.
    frame.action(FrameCommand::RefreshAlarms)->trigger();
    if (!waitFor([&] { return bar->controller().cutShown() == 5; })) {
        std::fprintf(stderr, "the cut alarm list did not arrive\n");
        // Unlike the earlier waits, a missing cut list still lets the picture and the empty-list
        // stage run.
        ++failures;
    }
    if (frame.alarmPopup())
        frame.alarmPopup()->hide();
    QCoreApplication::processEvents();
    save(*bar, "alarm_bar_cut", QSize(1400, 260));

    // Both lists empty.
    FrameFixture empty(makeFrameConfig());
    empty.frame->resize(1200, 800);
    empty.frame->show();
    empty.frame->Reconnect();
    CAlarmViewBar* emptyBar = empty.frame->alarmBar();
    // An empty list gives no row count to wait for, so the wait is for the active load to finish
    // instead.
    if (!waitFor([&] { return !emptyBar->controller().isLoading(AlarmList::Active); })) {
        std::fprintf(stderr, "the empty alarm list did not arrive\n");
        return failures + 1;
    }
    QCoreApplication::processEvents();
    save(*emptyBar, "alarm_bar_empty", QSize(1000, 200));
    return failures;
}

}  // namespace ov::viewer::testing
