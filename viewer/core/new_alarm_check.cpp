/*
 * Turns the alarm list into pop-up decisions. CheckNewAlarms walks the records in list order and
 * skips released ones, ones not raised later than the stored raise time, and trap alarms past
 * their hold time. For each record it accepts, it moves that stored time forward. Names for an
 * accepted record come from the configuration, and alarmPopupLines turns them into the pop-up's
 * labelled lines.
 */
#include "viewer/core/new_alarm_check.h"

#include <ctime>

#include "desktop/common/qt_text.h"
#include "model/alarm_record.h"
#include "model/config.h"
#include "viewer/core/client_readers.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// A missing name shows the test text, so the test pop-up, built with no names, gets the same three
// labels.
QString line(const QString& label, const std::optional<QString>& name) {
    return label + QStringLiteral(": ") + name.value_or(text::alarmPopupTest());
}

// Linear search by id: the first match wins, and nullptr comes back when no alarm has the id.
const qlm_snmp_alarm* findAlarm(const qlm_snmp_config& config, int32_t id) {
    for (int i = 0; i < config.alarm_count(); ++i)
        if (config.alarm_at(i)->id() == id)
            return config.alarm_at(i);
    return nullptr;
}

}  // namespace

AlarmPopupLines alarmPopupLines(const AlarmPopupNames& names) {
    return {line(text::alarmPopupDevice(), names.device),
            line(text::alarmPopupMeasure(), names.measure),
            line(text::alarmPopupAlarm(), names.alarm)};
}

NewAlarmCheck::NewAlarmCheck(Clock clock) : m_clock(std::move(clock)) {}

NewAlarmOutcome NewAlarmCheck::CheckNewAlarms(CQLMSNMPAlarmClientReader& reader,
                                              const qlm_snmp_config* config) {
    NewAlarmOutcome outcome;
    const int32_t count = reader.GetCount();
    // An empty list only hides the pop-up. The stored raise time stays, so alarms already
    // announced are not announced again when they reappear.
    if (count <= 0) {
        outcome.hidePopup = true;
        return outcome;
    }
    const int64_t now = m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
    for (int32_t i = 0; i < count; ++i) {
        const qlm_snmp_alarm_list_record* r = reader.GetRecord(i);
        // A record is accepted only when raised later than the stored time, so that time only ever
        // rises.
        if (!r || r->raise_time() <= m_lastSeenRaiseTime || r->release_time() != 0)
            continue;
        // A trap raised at t is ignored once now passes t + trap_alarm_hold_seconds, and then it
        // does not move the stored time.
        if (r->alarm_type() == alarm_type_trap && r->raise_time() + trap_alarm_hold_seconds < now)
            continue;
        // Noted before the configuration check, so an alarm seen without a configuration counts as
        // seen and is never announced later.
        m_lastSeenRaiseTime = r->raise_time();
        if (!config)
            continue;
        AlarmPopupNames names;
        if (const qlm_snmp_device* d = findDevice(config, r->device_id()))
            names.device = ov::gui::toQString(d->name());
        if (const qlm_snmp_measure* m = config->find_measure(r->measure_id()))
            names.measure = ov::gui::toQString(m->name());
        if (const qlm_snmp_alarm* a = findAlarm(*config, r->alarm_id()))
            names.alarm = ov::gui::toQString(a->name());
        // A record whose objects are all missing gives no pop-up, though it was already marked as
        // seen.
        if (names.device || names.measure || names.alarm)
            outcome.show.push_back(std::move(names));
    }
    return outcome;
}

}  // namespace ov::viewer
