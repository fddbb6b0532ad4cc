/*
 * Polls the service's state on its own thread and reports each turn through a signal. readOnce
 * asks over the document's open connection, else the spare, else opens a session through the
 * share's factory and hands it to the share. run loops over readOnce, checking the stop flag
 * around each read, and ends on a stop or a lasting refusal.
 */
#include "configeditor/core/service_state_watch.h"

#include <QCoreApplication>
#include <exception>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/service_messages.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;
using gui::toStdString;

namespace {

// A connection whose session the service knows (GetConfig opens it: the service tells an
// unknown caller that nothing polls), or null with `error` saying why.
std::unique_ptr<ServiceClient> openSession(const SessionShare::ClientFactory& factory,
                                           const QString& computerName, gui::ServiceError& error) {
    std::unique_ptr<ServiceClient> client = factory(error);
    if (!client)
        return nullptr;
    Bytes config;
    Bytes icons;
    Bytes bigIcons;
    int32_t userId = 0;
    // A client that the factory returned but that is not connected also counts as a failure, with
    // the client's own last error.
    if (!client->isConnected() || client->GetConfig(toStdString(computerName), gui::kAppTypeEditor,
                                                    config, icons, bigIcons, userId) != S_OK) {
        error = client->lastServiceError();
        return nullptr;
    }
    return client;
}

// A refusal that asking again cannot mend; a login asked again and again would only count
// as failures against the account and the address.
bool lastingRefusal(gui::ServiceFailure failure) {
    // Every certificate failure is lasting, whatever kind it is.
    if (rpc::isCertificateFailure(failure))
        return true;
    switch (failure) {
        case gui::ServiceFailure::loginRefused:
        case gui::ServiceFailure::ownAccountRemote:
        case gui::ServiceFailure::badServerName:
        case gui::ServiceFailure::notPermitted:
            return true;
        default:
            return false;
    }
}

}  // namespace

ServiceStateWatch::ServiceStateWatch(std::shared_ptr<SessionShare> share, QString computerName,
                                     std::chrono::milliseconds interval)
    : m_share(std::move(share)), m_computerName(std::move(computerName)), m_interval(interval) {}

ServiceStateWatch* ServiceStateWatch::create(std::shared_ptr<SessionShare> share,
                                             QString computerName,
                                             std::chrono::milliseconds interval) {
    // The registration lets ServiceState travel through the queued connection the signal needs.
    qRegisterMetaType<ov::editor::ServiceState>();
    auto* watch = new ServiceStateWatch(std::move(share), std::move(computerName), interval);
    watch->setParent(QCoreApplication::instance());
    return watch;
}

void ServiceStateWatch::start() {
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(latin("ov-state"));
    // When run returns, finished deletes the watch through deleteLater, so the destructor waits on
    // an ended thread.
    connect(m_thread.get(), &QThread::finished, this, &QObject::deleteLater);
    m_thread->start();
}

void ServiceStateWatch::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
}

ServiceStateWatch::~ServiceStateWatch() {
    stop();
    if (m_thread)
        m_thread->wait();
}

bool ServiceStateWatch::waitUnlessStopped(std::chrono::milliseconds period) {
    std::unique_lock lock(m_mutex);
    // With a period of zero this only reads the flag; the predicate also covers a stop that came
    // before the wait began.
    m_wake.wait_for(lock, period, [this] { return m_stopped; });
    return !m_stopped;
}

namespace {

ServiceState stateOf(HResult hr, uint8_t running) {
    if (hr == S_OK)
        return running != 0 ? ServiceState::Running : ServiceState::Stopped;
    // Example: S_OK with running 0 gives Stopped; kCallFailed gives NoConnection; any other
    // failing result gives Unknown.
    return hr == gui::kCallFailed ? ServiceState::NoConnection : ServiceState::Unknown;
}

bool isOpen(const std::shared_ptr<gui::ServiceStateProbe>& probe) {
    return probe && probe->isConnected();
}

}  // namespace

bool ServiceStateWatch::readOnce(ServiceState& state, gui::ServiceError& error, bool& lasting) {
    // Starting at NoConnection makes every early return below report no connection.
    state = ServiceState::NoConnection;
    lasting = false;
    const SessionShare::View view = m_share->view();
    std::shared_ptr<gui::ServiceStateProbe> probe = isOpen(view.document) ? view.document
                                                    : isOpen(view.spare)  ? view.spare
                                                                          : nullptr;
    if (!probe) {
        if (!view.factory)
            return true;
        std::unique_ptr<ServiceClient> opened = openSession(view.factory, m_computerName, error);
        if (!opened) {
            // Only a failed open can be lasting; failures over an existing probe never end the
            // watch.
            lasting = lastingRefusal(error.kind);
            return true;
        }
        probe = opened->stateProbe();
        if (!probe) {
            // A client that offers no probe is asked the ordinary way: nobody else has it yet.
            uint8_t running = 0;
            const HResult hr = opened->GetServerState(running);
            state = stateOf(hr, running);
            if (hr == gui::kCallFailed)
                error = opened->lastServiceError();
        }
        // The opened session goes to the share in both branches instead of staying with the watch.
        m_share->offerSpare(std::move(opened), view.generation);
        if (!probe)
            return true;
    }
    const gui::ProbedState probed = probe->read(kServiceStateCallBound);
    switch (probed.outcome) {
        // A busy probe means a command's call holds the connection, so the turn reports nothing.
        case gui::ProbedState::Outcome::busy:
            return false;
        case gui::ProbedState::Outcome::answered:
            state = stateOf(probed.hr, probed.running);
            break;
        case gui::ProbedState::Outcome::notAnswered:
        case gui::ProbedState::Outcome::failed:
            // Unanswered and failed reads keep NoConnection and carry the probe's error into the
            // message.
            error = probed.error;
            break;
    }
    return true;
}

void ServiceStateWatch::run() {
    while (waitUnlessStopped(std::chrono::milliseconds(0))) {
        // Taken before the read, so the timestamp marks when the turn began, not when it was
        // answered.
        const auto askedAt = std::chrono::steady_clock::now();
        ServiceState state = ServiceState::NoConnection;
        gui::ServiceError error;
        bool lasting = false;
        bool asked = true;
        try {
            asked = readOnce(state, error, lasting);
        } catch (const std::exception& e) {
            state = ServiceState::NoConnection;
            error = gui::serviceErrorOf(e);
        }
        // A stop that arrives during the read suppresses this turn's report.
        if (!waitUnlessStopped(std::chrono::milliseconds(0)))
            break;
        if (asked) {
            // Only the no-connection state carries an explanation; Running, Stopped and Unknown
            // send an empty string.
            const QString why =
                state == ServiceState::NoConnection
                    ? gui::serviceErrorMessage(toQString(text::kServiceNoConnectionWhy), error)
                    : QString();
            emit stateRead(
                state, why,
                std::chrono::duration_cast<std::chrono::nanoseconds>(askedAt.time_since_epoch())
                    .count());
        }
        // A lasting refusal is reported once and then ends the thread, with no retry.
        if (lasting)
            break;
        if (!waitUnlessStopped(m_interval))
            break;
    }
}

}  // namespace ov::editor
