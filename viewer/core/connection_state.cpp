/*
 * Keeps the status bar's view of the service and emits changed only when the shown text or tooltip
 * really differs. Each report method runs its state change through update, which compares text()
 * and toolTip() before and after. The text is worked out on demand from the connecting flag, the
 * outage start, the last failure and the connection, in that order. Times come from the clock
 * given to the constructor, so a test can fix them.
 */
#include "viewer/core/connection_state.h"

#include <QDateTime>

#include "viewer/viewer_strings.h"

namespace ov::viewer {

ConnectionState::ConnectionState(Clock clock, QObject* parent)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); })) {
}

template <class Change>
void ConnectionState::update(Change&& change) {
    // Snapshot before the change, so a report that leaves the wording as it was (a second
    // answered() while connected, say) emits nothing.
    const QString text = this->text();
    const QString tip = toolTip();
    change();
    if (this->text() != text || toolTip() != tip)
        emit changed(this->text());
}

void ConnectionState::connecting(const QString& server) {
    update([&] {
        m_server = server;
        m_connecting = true;
    });
}

void ConnectionState::connectedTo(const QString& server) {
    update([&] {
        m_server = server;
        m_connecting = false;
        m_connected = true;
        // A connect ends any outage and counts as the last answer, so an outage found later is
        // dated from here at the earliest.
        m_lostSince = 0;
        m_failure.reset();
        m_lastAnswer = m_clock();
    });
}

void ConnectionState::notConnected(const QString& server,
                                   std::optional<ov::gui::ServiceError> why) {
    update([&] {
        m_server = server;
        m_connecting = false;
        m_connected = false;
        // Only the first failure dates the outage; further failures keep the earlier moment.
        if (m_lostSince == 0)
            m_lostSince = m_clock();
        m_failure = std::move(why);
    });
}

void ConnectionState::answered() {
    // While not connected, an answer neither ends a not-connected outage nor moves the last
    // answer.
    if (!m_connected)
        return;
    update([&] {
        m_lastAnswer = m_clock();
        m_lostSince = 0;
        m_failure.reset();
    });
}

void ConnectionState::unreachable(const ov::gui::ServiceError& why) {
    update([&] {
        // Dated from the last answer when one is known: last answer at 12:00:00 and a time-out
        // noticed at 12:00:30 gives lost since 12:00:00. Without a connection the failure's own
        // moment is used.
        if (m_lostSince == 0)
            m_lostSince = m_connected && m_lastAnswer != 0 ? m_lastAnswer : m_clock();
        m_failure = why;
    });
}

QString ConnectionState::text() const {
    // Connecting outranks an outage, and an outage outranks the plain connected or not-connected
    // text.
    if (m_connecting)
        return text::connectingTo(m_server);
    if (m_lostSince != 0) {
        const QString since = localTimeOfDay(m_lostSince);
        return m_failure ? text::serviceLostSince(since, *m_failure)
                         : text::serviceLostSince(since);
    }
    if (!m_connected)
        return text::notConnected();
    return text::connectedTo(m_server);
}

QString ConnectionState::toolTip() const {
    // The tooltip is non-empty only while the text shows an outage with a known failure.
    if (m_connecting || m_lostSince == 0 || !m_failure)
        return {};
    return text::noServiceConnectionExplained(*m_failure);
}

QString localTimeOfDay(int64_t utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace ov::viewer
