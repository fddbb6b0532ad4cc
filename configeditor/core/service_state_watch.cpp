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
std::unique_ptr<ServiceClient> openSession(const ServiceStateWatch::ClientFactory& factory,
                                           const QString& computerName, gui::ServiceError& error) {
    std::unique_ptr<ServiceClient> client = factory(error);
    if (!client)
        return nullptr;
    Bytes config;
    Bytes icons;
    Bytes bigIcons;
    int32_t userId = 0;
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

ServiceStateWatch::ServiceStateWatch(ClientFactory factory, QString computerName,
                                     std::chrono::milliseconds interval)
    : m_factory(std::move(factory)),
      m_computerName(std::move(computerName)),
      m_interval(interval) {}

ServiceStateWatch* ServiceStateWatch::create(ClientFactory factory, QString computerName,
                                             std::chrono::milliseconds interval) {
    qRegisterMetaType<ov::editor::ServiceState>();
    auto* watch = new ServiceStateWatch(std::move(factory), std::move(computerName), interval);
    watch->setParent(QCoreApplication::instance());
    return watch;
}

void ServiceStateWatch::start() {
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(latin("ov-state"));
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
    m_wake.wait_for(lock, period, [this] { return m_stopped; });
    return !m_stopped;
}

void ServiceStateWatch::run() {
    std::unique_ptr<ServiceClient> client;  // this thread's only
    while (waitUnlessStopped(std::chrono::milliseconds(0))) {
        const auto askedAt = std::chrono::steady_clock::now();
        ServiceState state = ServiceState::NoConnection;
        gui::ServiceError error;
        try {
            if (!client || !client->isConnected())
                client = m_factory ? openSession(m_factory, m_computerName, error) : nullptr;
            if (client) {
                uint8_t running = 0;
                const HResult hr = client->GetServerState(running);
                if (hr == S_OK)
                    state = running != 0 ? ServiceState::Running : ServiceState::Stopped;
                else if (hr != gui::kCallFailed)
                    state = ServiceState::Unknown;
                else
                    error = client->lastServiceError();
            }
        } catch (const std::exception& e) {
            client.reset();
            error = gui::serviceErrorOf(e);
        }
        const QString why =
            state == ServiceState::NoConnection
                ? gui::serviceErrorMessage(toQString(text::kServiceNoConnectionWhy), error)
                : QString();
        if (!waitUnlessStopped(std::chrono::milliseconds(0)))
            break;
        emit stateRead(
            state, why,
            std::chrono::duration_cast<std::chrono::nanoseconds>(askedAt.time_since_epoch())
                .count());
        if (!client && lastingRefusal(error.kind))
            break;
        if (!waitUnlessStopped(m_interval))
            break;
    }
}

}  // namespace ov::editor
