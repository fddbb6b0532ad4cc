#pragma once
// The alarm bar's logic: its two lists (the open alarms and the full list), their loads, the
// rows of both grids, the new-alarm rule and the bar's caption. Each list loads on a worker
// of its own with a connection of its own; its bytes come back to the GUI thread, which
// alone fills the reader and the rows. One load per list is in flight at a time: a request
// while one runs is dropped, so a slow service never piles up a backlog of timer ticks. A
// failed load leaves the rows as they were and says so in the caption; a full list the
// service had to cut to its newest records says that in the caption too.
#include <QObject>
#include <QString>
#include <array>
#include <memory>

#include "viewer/core/alarm_grid_model.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/load_queue.h"
#include "viewer/core/new_alarm_check.h"
#include "viewer/core/service_calls.h"

class qlm_snmp_config;

namespace ov::viewer {

class AlarmBarController : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<int64_t()>;  // wall time; none: the system's

    explicit AlarmBarController(Clock clock = {}, QLocale locale = QLocale(),
                                QObject* parent = nullptr);
    ~AlarmBarController() override;

    // After a connect: the configuration the names come from, the id the main connection
    // registered with, and how each list's worker opens its session.
    void setConnection(std::shared_ptr<qlm_snmp_config> config, int32_t userId,
                       LoadQueue::ClientFactory activeSessions,
                       LoadQueue::ClientFactory allSessions);
    // Before a reconnect: the workers go without waiting for a running load (its answer is
    // dropped with its worker); the rows stay.
    void clearConnection();
    bool hasConnection() const { return m_lists[0].queue != nullptr; }

    // Starts a load of the list; false when there is no connection or one is in flight.
    bool requestLoad(AlarmList list);
    bool isLoading(AlarmList list) const { return slot(list).requestId != 0; }

    AlarmGridModel& model(AlarmList list) { return *slot(list).model; }
    CQLMSNMPAlarmClientReader& reader(AlarmList list) { return slot(list).reader; }
    const NewAlarmCheck& newAlarms() const { return m_newAlarms; }

    // "Оповещения", or what failed in the last load, or how many of a cut list are shown.
    QString caption() const { return m_caption; }
    // How many records the last full list showed when the service cut it; 0 when whole.
    int32_t cutShown() const { return m_cutShown; }

    // The list's rows as a CSV file in the locale's list separator; false with the reason.
    bool exportCsv(AlarmList list, const QString& path, QString& error);
    // An answer loaded for an export, written as the grid would show it; the grid itself is
    // left as it is.
    bool exportAnswer(AlarmList list, const AlarmAnswer& answer, const QString& path,
                      QString& error);
    // The list's worker (null without a connection) and the id its loads are made under:
    // an export loads through them.
    LoadQueue* queue(AlarmList list) const { return slot(list).queue.get(); }
    int32_t userId() const { return m_userId; }

  signals:
    // After a load was applied (list: an AlarmList as int).
    void loaded(int list);
    void loadFailed(int list, const ov::gui::ServiceError& error);
    void captionChanged(const QString& caption);
    // The pop-up is to show the alarm (once per new alarm, in list order).
    void alarmFound(const ov::viewer::AlarmPopupNames& names);
    // The list is empty: an open pop-up goes away.
    void popupHideRequested();

  private:
    struct ListSlot {
        CQLMSNMPAlarmClientReader reader;
        std::unique_ptr<AlarmGridModel> model;
        std::unique_ptr<LoadQueue> queue;
        quint64 requestId = 0;  // the load in flight, 0 when none
    };

    ListSlot& slot(AlarmList list) { return m_lists[list == AlarmList::Active ? 0 : 1]; }
    const ListSlot& slot(AlarmList list) const {
        return m_lists[list == AlarmList::Active ? 0 : 1];
    }
    void onFinished(AlarmList list, quint64 requestId, const LoadResult& result);
    void setCaption(const QString& caption);
    // The caption after a load that went through.
    QString answeredCaption() const;

    Clock m_clock;
    QLocale m_locale;
    std::array<ListSlot, 2> m_lists;
    std::shared_ptr<qlm_snmp_config> m_config;
    int32_t m_userId = -1;
    NewAlarmCheck m_newAlarms;
    QString m_caption;
    int32_t m_cutShown = 0;
};

}  // namespace ov::viewer

Q_DECLARE_METATYPE(ov::viewer::AlarmPopupNames)
