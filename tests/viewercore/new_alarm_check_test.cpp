// The rule that opens the alarm pop-up: each open alarm once, newest raise time remembered,
// trap alarms only within their hold time, an empty list hiding the pop-up, and names taken
// from the configuration where it still holds the objects.
#include "viewer/core/new_alarm_check.h"

#include <gtest/gtest.h>

#include "viewer/core/client_readers.h"
#include "viewercore/alarm_fixtures.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using testing::alarmBytes;
using testing::alarmRecord;
using testing::AlarmSpec;

// A fixed clock for every check, so the trap hold-time cases are exact: an alarm raised at kNow -
// 30 is still within the hold time and one raised at kNow - 31 is not.
constexpr int64_t kNow = 1715770049;

// Builds one record per spec, keeping the specs' order, and hands their serialised bytes to the
// reader. The newest-first case relies on the check seeing the alarms in this order.
void load(CQLMSNMPAlarmClientReader& reader, const std::vector<AlarmSpec>& specs) {
    std::vector<qlm_snmp_alarm_list_record> records;
    for (const AlarmSpec& s : specs)
        records.push_back(alarmRecord(s));
    const auto bytes = alarmBytes(records);
    reader.SetRecords(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The viewer configuration plus alarm profile 10. Judging by the expected names, the default spec
// resolves to this profile, while the spec with alarm 99 finds none.
std::shared_ptr<qlm_snmp_config> configWithProfile() {
    auto config = testing::makeViewerConfig();
    config->add_alarm(std::make_unique<qlm_snmp_alarm>(10, "Дежурный", 0));
    return config;
}

// A null name becomes nullopt, the form the check gives for an object the configuration no longer
// holds. Any other name is converted from UTF-8 to compare with the pop-up's names.
AlarmPopupNames names(const char* device, const char* measure, const char* alarm) {
    auto opt = [](const char* s) {
        return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
    };
    return {opt(device), opt(measure), opt(alarm)};
}

// Each case starts with a fresh check and reader, so no remembered raise time leaks from one case
// into the next.
TEST(NewAlarmCheck, Rules) {
    const auto config = configWithProfile();
    const struct {
        const char* name;
        int64_t seenBefore;  // an earlier list raised at this time (0: none)
        std::vector<AlarmSpec> list;
        std::vector<AlarmPopupNames> shown;
        // The raise time the check remembers after the list. It stays 0 where nothing was taken
        // note of: the released alarm and the trap alarm that is too old.
        int64_t seenAfter;
    } cases[] = {
        {"three new alarms, oldest first: one pop-up each, the last stays",
         0,
         {{.raised = kNow - 30},
          {.raised = kNow - 20, .device = 200, .measure = 201},
          {.raised = kNow - 10, .measure = 103}},
         {names("Сервер", "Температура", "Дежурный"), names("Шлюз", "Температура", "Дежурный"),
          names("Сервер", "Влажность", "Дежурный")},
         kNow - 10},
        {"newest first: the later ones are no longer newer",
         0,
         {{.raised = kNow - 10}, {.raised = kNow - 20}},
         {names("Сервер", "Температура", "Дежурный")},
         kNow - 10},
        {"already seen", kNow - 10, {{.raised = kNow - 10}}, {}, kNow - 10},
        {"released alarms are no news", 0, {{.raised = kNow - 10, .released = kNow - 5}}, {}, 0},
        {"trap alarm 31 seconds old", 0, {{.raised = kNow - 31, .type = alarm_type_trap}}, {}, 0},
        {"trap alarm 30 seconds old",
         0,
         {{.raised = kNow - 30, .type = alarm_type_trap, .measure = 110}},
         {names("Сервер", nullptr, "Дежурный")},
         kNow - 30},
        {"objects missing from the configuration: seen, not shown",
         0,
         {{.raised = kNow - 5, .device = 900, .measure = 901, .alarm = 99}},
         {},
         kNow - 5},
        {"only the profile left: shown with it",
         0,
         {{.raised = kNow - 5, .device = 900, .measure = 901}},
         {names(nullptr, nullptr, "Дежурный")},
         kNow - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The injected clock pins "now" to kNow, so a trap alarm's age is computed against the
        // same moment in every case.
        NewAlarmCheck check([] { return kNow; });
        CQLMSNMPAlarmClientReader reader;
        // Priming with a list of one alarm raised at seenBefore sets the remembered time, so an
        // alarm raised at exactly that time no longer counts as newer.
        if (c.seenBefore != 0) {
            load(reader, {{.raised = c.seenBefore}});
            check.CheckNewAlarms(reader, config.get());
        }
        load(reader, c.list);
        const NewAlarmOutcome outcome = check.CheckNewAlarms(reader, config.get());
        // A non-empty list never asks to hide the pop-up, even when every alarm in it is old or
        // unnamed.
        EXPECT_FALSE(outcome.hidePopup);
        EXPECT_EQ(outcome.show, c.shown);
        // The remembered time moves only forward. In the newest-first case it stays at kNow - 10
        // after the older kNow - 20 alarm.
        EXPECT_EQ(check.last_seen_raise_time(), c.seenAfter);
    }
}

// Without a configuration the alarm is still taken note of, so a configuration that arrives later
// cannot bring the same alarm back as new.
TEST(NewAlarmCheck, EmptyListHidesAndNoConfigurationOnlyTakesNote) {
    NewAlarmCheck check([] { return kNow; });
    CQLMSNMPAlarmClientReader reader;
    // An empty reader is the one case that asks to hide the pop-up.
    EXPECT_TRUE(check.CheckNewAlarms(reader, nullptr).hidePopup);

    load(reader, {{.raised = kNow - 5}});
    const NewAlarmOutcome outcome = check.CheckNewAlarms(reader, nullptr);
    EXPECT_TRUE(outcome.show.empty());
    EXPECT_EQ(check.last_seen_raise_time(), kNow - 5);
    // The next refresh with the same list brings nothing, even with a configuration.
    const auto config = configWithProfile();
    EXPECT_TRUE(check.CheckNewAlarms(reader, config.get()).show.empty());
}

// With no names at all, every line falls back to "Тест". A present name replaces only its own
// line, and a null measure still falls back.
TEST(NewAlarmCheck, PopupLinesSayTestForMissingObjects) {
    const AlarmPopupLines test = alarmPopupLines({});
    EXPECT_EQ(test.device, QStringLiteral("Устройство: Тест"));
    EXPECT_EQ(test.measure, QStringLiteral("Показатель: Тест"));
    EXPECT_EQ(test.alarm, QStringLiteral("Оповещение: Тест"));
    const AlarmPopupLines named = alarmPopupLines(names("Сервер", nullptr, "Дежурный"));
    EXPECT_EQ(named.device, QStringLiteral("Устройство: Сервер"));
    EXPECT_EQ(named.measure, QStringLiteral("Показатель: Тест"));
    EXPECT_EQ(named.alarm, QStringLiteral("Оповещение: Дежурный"));
}

}  // namespace
}  // namespace ov::viewer
