#pragma once
// The rule that decides when a list of alarms brings news for the pop-up: an open alarm
// raised later than the newest one already announced. A trap alarm only counts within its
// hold time, as the service releases it after that anyway. The rule keeps the raise time of
// the newest announced alarm, so each alarm is announced once; it answers what the pop-up
// has to show or hide and leaves the showing to the widget.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class qlm_snmp_config;

namespace ov::viewer {

class CQLMSNMPAlarmClientReader;

// The names the pop-up shows; none where the object is missing (or for the test pop-up).
struct AlarmPopupNames {
    std::optional<QString> device;
    std::optional<QString> measure;
    std::optional<QString> alarm;
    bool operator==(const AlarmPopupNames&) const = default;
};

// The pop-up's three lines: "Устройство: <name>", "Показатель: <name>",
// "Оповещение: <name>", "Тест" in place of a missing name.
struct AlarmPopupLines {
    QString device;
    QString measure;
    QString alarm;
};
AlarmPopupLines alarmPopupLines(const AlarmPopupNames& names);

struct NewAlarmOutcome {
    // The list is empty: an open pop-up goes away.
    bool hidePopup = false;
    // One pop-up call per new alarm, in list order (the last one stays on screen).
    std::vector<AlarmPopupNames> show;
};

class NewAlarmCheck {
  public:
    using Clock = std::function<int64_t()>;  // wall time, seconds since the epoch

    // No clock: the system's.
    explicit NewAlarmCheck(Clock clock = {});

    // `config`: the main connection's configuration, where the names come from; without
    // one, new alarms are taken note of but not announced.
    NewAlarmOutcome CheckNewAlarms(CQLMSNMPAlarmClientReader& reader,
                                   const qlm_snmp_config* config);

    int64_t last_seen_raise_time() const { return m_lastSeenRaiseTime; }

  private:
    Clock m_clock;
    int64_t m_lastSeenRaiseTime = 0;
};

}  // namespace ov::viewer
