#pragma once
// What the status bar says about the service: connecting to a server, connected to it, never
// connected, or without an answer since a moment and why. The main connection and every load
// report here; a load that could not reach the service starts the outage, any answer of the
// service ends it. The outage is dated from the last answer the service gave, not from the
// failure that showed it: a service that stopped answering is noticed only a time-out later.
// The text names the failure's cause in a few words; the tooltip explains it whole.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "desktop/common/service_client.h"

namespace ov::viewer {

class ConnectionState : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<int64_t()>;  // seconds since 1970 (UTC); none: the system's

    explicit ConnectionState(Clock clock = {}, QObject* parent = nullptr);

    // The main connection is being made to this server.
    void connecting(const QString& server);
    // The main connection was opened (and read its configuration) to this server.
    void connectedTo(const QString& server);
    // The main connection could not be opened; `why` when the service could not be reached
    // or refused (not for a configuration that came back unusable).
    void notConnected(const QString& server, std::optional<ov::gui::ServiceError> why = {});
    // A call reached the service, or did not.
    void answered();
    void unreachable(const ov::gui::ServiceError& why);

    bool isConnecting() const { return m_connecting; }
    bool isLost() const { return m_lostSince != 0; }
    // When the outage began; 0 while the service answers.
    int64_t lostSince() const { return m_lostSince; }
    // The status bar's text and its tooltip ("" while nothing failed).
    QString text() const;
    QString toolTip() const;

  signals:
    // The text or the tooltip changed.
    void changed(const QString& text);

  private:
    // Applies a change and tells when the text or the tooltip became another.
    template <class Change>
    void update(Change&& change);

    Clock m_clock;
    QString m_server;
    bool m_connecting = false;
    bool m_connected = false;
    int64_t m_lostSince = 0;
    int64_t m_lastAnswer = 0;                        // the connect or the last answer of a load
    std::optional<ov::gui::ServiceError> m_failure;  // the last one while not answering
};

// "12:03:10": a moment (seconds since 1970) as the local time of day.
QString localTimeOfDay(int64_t utcSeconds);

}  // namespace ov::viewer
