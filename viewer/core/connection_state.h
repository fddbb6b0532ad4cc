#pragma once
// What the status bar says about the service: connected to a server, never connected, or
// without an answer since a moment. The main connection and every load report here; a load
// that could not reach the service starts the outage, any answer of the service ends it.
// The outage is dated from the last answer the service gave, not from the failure that
// showed it: a service that stopped answering is noticed only a time-out later.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace ov::viewer {

class ConnectionState : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<int64_t()>;  // seconds since 1970 (UTC); none: the system's

    explicit ConnectionState(Clock clock = {}, QObject* parent = nullptr);

    // The main connection was opened (and read its configuration) to this server.
    void connectedTo(const QString& server);
    // The main connection could not be opened.
    void notConnected(const QString& server);
    // A call reached the service, or did not.
    void answered();
    void unreachable();

    bool isLost() const { return m_lostSince != 0; }
    // When the outage began; 0 while the service answers.
    int64_t lostSince() const { return m_lostSince; }
    // The status bar's text.
    QString text() const;

  signals:
    void changed(const QString& text);

  private:
    void update(bool connected, int64_t lostSince);

    Clock m_clock;
    QString m_server;
    bool m_connected = false;
    int64_t m_lostSince = 0;
    int64_t m_lastAnswer = 0;  // the connect or the last answer of a load
};

// "12:03:10": a moment (seconds since 1970) as the local time of day.
QString localTimeOfDay(int64_t utcSeconds);

}  // namespace ov::viewer
