/*
 * Connects the alarm bar's two lists to a load queue each and carries every answer back into that
 * list's reader, grid rows, new-alarm check and caption. setConnection has to run before
 * requestLoad can do anything: it builds the queues and routes each queue's finished signal to
 * onFinished with the list bound in. A slot's requestId marks the load in flight and is also the
 * key onFinished matches, so an answer that is not the current request is dropped. The caption
 * signal fires only when the text actually changes.
 */
#include "viewer/core/alarm_bar_controller.h"

#include "model/config.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

AlarmBarController::AlarmBarController(Clock clock, QLocale locale, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_locale(locale),
      m_newAlarms(clock),
      m_caption(text::alarmsCaption()) {
    // Registering the type lets AlarmPopupNames be carried through queued signal connections.
    qRegisterMetaType<ov::viewer::AlarmPopupNames>();
    // Slot 0 is the open-alarm list and slot 1 the full list, the same split slot() uses.
    m_lists[0].model = std::make_unique<AlarmGridModel>(AlarmGridKind::Active, clock, locale);
    m_lists[1].model = std::make_unique<AlarmGridModel>(AlarmGridKind::All, clock, locale);
}

AlarmBarController::~AlarmBarController() = default;

void AlarmBarController::setConnection(std::shared_ptr<qlm_snmp_config> config, int32_t userId,
                                       LoadQueue::ClientFactory activeSessions,
                                       LoadQueue::ClientFactory allSessions) {
    // The old queues go first, so nothing from the previous connection is left in flight under the
    // new one.
    clearConnection();
    m_config = std::move(config);
    m_userId = userId;
    // A new connection starts without the old one's failure.
    setCaption(answeredCaption());
    // The factories are reached through pointers so that each one is moved into its queue rather
    // than copied.
    const std::pair<AlarmList, LoadQueue::ClientFactory*> lists[] = {
        {AlarmList::Active, &activeSessions}, {AlarmList::All, &allSessions}};
    for (auto [list, factory] : lists) {
        ListSlot& s = slot(list);
        s.queue = std::make_unique<LoadQueue>(list == AlarmList::Active
                                                  ? QStringLiteral("ViewerActiveAlarms")
                                                  : QStringLiteral("ViewerAllAlarms"),
                                              std::move(*factory));
        // The lambda binds the list so that onFinished knows which slot the answer belongs to.
        connect(
            s.queue.get(), &LoadQueue::finished, this,
            [this, list](quint64 id, const LoadResult& result) { onFinished(list, id, result); });
    }
}

void AlarmBarController::clearConnection() {
    for (ListSlot& s : m_lists) {
        LoadQueue::abandon(std::move(s.queue));
        // Back at 0, the slot no longer counts as loading, so the next connection's first
        // requestLoad is not refused.
        s.requestId = 0;
    }
    m_config.reset();
    m_userId = -1;
}

bool AlarmBarController::requestLoad(AlarmList list) {
    ListSlot& s = slot(list);
    if (!s.queue || s.requestId != 0)
        return false;
    // The id is copied into the job, so the worker never reads the controller's member.
    const int32_t userId = m_userId;
    s.requestId = s.queue->submit([list, userId](ServiceClient& client) {
        LoadResult result;
        result.ok = fetchAlarms(client, list, userId, result.alarms, &result.failure);
        result.alarmsLoaded = result.ok;
        return result;
    });
    return true;
}

void AlarmBarController::onFinished(AlarmList list, quint64 requestId, const LoadResult& result) {
    ListSlot& s = slot(list);
    // An answer whose id is not the slot's current request is ignored.
    if (requestId != s.requestId)
        return;  // a load of a connection that has been replaced
    // The id is cleared before the outcome is checked, so a failed load also frees the list for
    // the next request.
    s.requestId = 0;
    if (!result.ok) {
        setCaption(text::alarmsLoadFailed(result.failure));
        emit loadFailed(static_cast<int>(list), result.failure);
        return;
    }
    // Only full-list answers update the cut count. A cut answer showing 500 records gives the cut
    // caption with "500", and a whole answer resets the count to 0; it is set before
    // answeredCaption reads it.
    if (list == AlarmList::All)
        m_cutShown = result.alarms.cut() ? result.alarms.shown() : 0;
    setCaption(answeredCaption());
    applyAlarms(s.reader, result.alarms);
    // The new-alarm check runs on the freshly filled reader before the rows are replaced from it.
    const NewAlarmOutcome outcome = m_newAlarms.CheckNewAlarms(s.reader, m_config.get());
    s.model->setRecords(s.reader);
    emit loaded(static_cast<int>(list));
    if (outcome.hidePopup)
        emit popupHideRequested();
    for (const AlarmPopupNames& names : outcome.show)
        emit alarmFound(names);
}

void AlarmBarController::setCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(m_caption);
}

QString AlarmBarController::answeredCaption() const {
    return m_cutShown > 0 ? text::alarmsCaptionCut(m_locale.toString(m_cutShown))
                          : text::alarmsCaption();
}

bool AlarmBarController::exportAnswer(AlarmList list, const AlarmAnswer& answer,
                                      const QString& path, QString& error) {
    // A local reader and model are used, so the bar's own reader and grid rows are left untouched.
    CQLMSNMPAlarmClientReader reader;
    applyAlarms(reader, answer);
    AlarmGridModel rows(list == AlarmList::Active ? AlarmGridKind::Active : AlarmGridKind::All,
                        m_clock, m_locale);
    rows.setRecords(reader);
    return ExportGridToCsv(rows, path, m_locale, error);
}

bool AlarmBarController::exportCsv(AlarmList list, const QString& path, QString& error) {
    // Writes the rows exactly as the grid currently holds them.
    return ExportGridToCsv(model(list), path, m_locale, error);
}

}  // namespace ov::viewer
