#include "viewer/core/connection_state.h"

#include <QDateTime>

#include "viewer/viewer_strings.h"

namespace ov::viewer {

ConnectionState::ConnectionState(Clock clock, QObject* parent)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); })) {
}

void ConnectionState::connectedTo(const QString& server) {
    m_server = server;
    m_lastAnswer = m_clock();
    update(true, 0);
}

void ConnectionState::notConnected(const QString& server) {
    m_server = server;
    update(false, m_lostSince != 0 ? m_lostSince : m_clock());
}

void ConnectionState::answered() {
    if (!m_connected)
        return;
    m_lastAnswer = m_clock();
    update(true, 0);
}

void ConnectionState::unreachable() {
    if (m_lostSince == 0)
        update(m_connected, m_connected && m_lastAnswer != 0 ? m_lastAnswer : m_clock());
}

void ConnectionState::update(bool connected, int64_t lostSince) {
    const QString before = text();
    m_connected = connected;
    m_lostSince = lostSince;
    const QString after = text();
    if (after != before)
        emit changed(after);
}

QString ConnectionState::text() const {
    if (m_lostSince != 0)
        return text::serviceLostSince(localTimeOfDay(m_lostSince));
    if (!m_connected)
        return text::notConnected();
    return text::connectedTo(m_server);
}

QString localTimeOfDay(int64_t utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace ov::viewer
