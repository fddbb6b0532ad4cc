#include "configeditor/core/editor_document.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <climits>
#include <cstring>

#include "configeditor/core/default_config.h"
#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/responsive_call.h"
#include "desktop/common/service_messages.h"
#include "model/config_blob.h"

namespace ov::editor {

using gui::kCallFailed;
using gui::latin;
using gui::toQString;
using gui::toStdString;

namespace {

// Capacities the serialiser starts with for a save and for a notification test.
constexpr size_t kSaveBlobCapacity = 1024;
constexpr size_t kTestBlobCapacity = 10240;

QString joined(const char* what, const QString& why) {
    if (why.isEmpty())
        return toQString(what);
    return toQString(what) + latin(": ") + why;
}

// Shows the wait cursor for as long as it lives.
class BusyScope {
  public:
    explicit BusyScope(DocumentPrompter& prompter) : m_prompter(prompter) {
        m_prompter.setBusy(true);
    }
    ~BusyScope() { m_prompter.setBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    DocumentPrompter& m_prompter;
};

// The configuration as the model writes it again, with the administrator flag, which the
// service sets for each caller, left at 1: what this editor sent and what the service gives
// back for it are then the same bytes, so a save needs no read-back to know what is stored.
// The blob as it is when it does not read.
Bytes comparableConfig(const Bytes& blob) {
    qlm_snmp_config config;
    config_blob in = config_blob::for_reading(blob);
    if (config.deserialize(in) != config_ok)
        return blob;
    config.set_administrator_flag(1);
    config_blob out(kSaveBlobCapacity);
    if (config.serialize(out) != config_ok)
        return blob;
    return out.written();
}

// SHA-256 over what GetConfig answers: the configuration (comparableConfig) and both icon
// lists, each with its length, so a save of another client is seen whichever of them it
// changed.
QByteArray storedDigest(const Bytes& blob, const Bytes& small, const Bytes& big) {
    const Bytes config = comparableConfig(blob);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Bytes* part : {&config, &small, &big}) {
        const quint64 size = part->size();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(part->data()),
                                    static_cast<qsizetype>(part->size())));
    }
    return hash.result();
}

// A 64-bit time stored as counted bytes whose first 8 bytes are the time.
bool readTime(config_blob& blob, int64_t& time) {
    std::vector<uint8_t> bytes;
    if (read_blob(blob, bytes) != config_ok || bytes.size() < 8)
        return false;
    time = blob_le::get_i64(bytes.data());
    return true;
}

}  // namespace

DocumentPrompter::~DocumentPrompter() = default;

DocumentPrompter::ConflictAnswer DocumentPrompter::askConflict(const QString&) {
    return ConflictAnswer::Cancel;
}

bool DocumentPrompter::confirm(const QString& question) {
    return askSave(question) == SaveAnswer::Yes;
}

std::optional<QVector<ActiveUser>> parseActiveUsers(int16_t count, const Bytes& list) {
    if (count < 0)
        return std::nullopt;
    config_blob blob = config_blob::for_reading(list);
    QVector<ActiveUser> users;
    for (int i = 0; i < count; ++i) {
        std::string principal, domain, computer, account;
        int32_t userId = 0;
        int32_t appType = 0;
        ActiveUser user;
        if (read_string(blob, principal) || read_string(blob, domain) ||
            read_string(blob, computer) || read_string(blob, account) || read_int(blob, userId) ||
            read_int(blob, appType) || !readTime(blob, user.connectTime) ||
            !readTime(blob, user.lastActivity)) {
            return std::nullopt;
        }
        user.principal = toQString(principal);
        user.domain = toQString(domain);
        user.computer = toQString(computer);
        user.account = toQString(account);
        user.userId = userId;
        user.applicationType = appType;
        users.prepend(user);
    }
    return users;
}

DetectedType callDetectDeviceType(ServiceClient& client, int32_t userId, const QString& host,
                                  const QString& community) {
    DetectedType answer;
    int16_t typeId = -1;
    int16_t result = 0;
    const HResult hr = client.GetDeviceTypeIDbyHost(userId, toStdString(host),
                                                    toStdString(community), typeId, result);
    answer.answered = hr == S_OK;
    answer.typeId = answer.answered ? typeId : int16_t{-1};
    // For a device that did not answer, the service gives the port it asked as the 16 bits
    // of the call's result.
    answer.agentPort = answer.answered ? static_cast<uint16_t>(result) : uint16_t{0};
    return answer;
}

DeviceDefinition callDefineDeviceItems(ServiceClient& client, int32_t userId, const QString& host,
                                       const QString& community, int16_t typeId,
                                       uint32_t lastSequence) {
    DeviceDefinition answer;
    uint32_t sequence = lastSequence;
    Bytes data;
    int16_t result = -1;
    const HResult hr = client.defineDeviceMeasureAndTrap(
        userId, toStdString(host), toStdString(community), typeId, sequence, data, result);
    if (hr != S_OK) {
        answer.error = gui::explainServiceError(client.lastServiceError());
        return answer;
    }
    if (result < 0 || data.empty()) {
        answer.error = toQString(text::kNoItemsFound) + latin(" ") + host;
        return answer;
    }
    answer.ok = true;
    answer.lastSequence = sequence;
    answer.deviceData = std::move(data);
    return answer;
}

// ---------------------------------------------------------------------------------------

EditorDocument::EditorDocument(DocumentPrompter& prompter, IconCodec iconCodec, QObject* parent)
    : QObject(parent),
      m_prompter(prompter),
      m_iconCodec(std::move(iconCodec)),
      m_smallIcons(&m_iconCodec, gui::kSmallIconSize),
      m_bigIcons(&m_iconCodec, gui::kBigIconSize) {}

EditorDocument::~EditorDocument() = default;

void EditorDocument::setClient(std::unique_ptr<ServiceClient> client) {
    m_client = std::move(client);
    m_sessionAccount = m_account;
    if (m_client)
        m_serverName = m_client->serverName();
    m_share->followDocument(m_client.get());
}

void EditorDocument::setWorkerClientFactory(ClientFactory factory) {
    m_workerClientFactory = std::move(factory);
    m_share->setFactory(m_workerClientFactory);
}

std::unique_ptr<ServiceClient> EditorDocument::exchangeClient(
    std::unique_ptr<ServiceClient> client) {
    std::unique_ptr<ServiceClient> previous = std::move(m_client);
    setClient(std::move(client));
    return previous;
}

QString EditorDocument::callError(const char* what) {
    return callError(what, m_client ? m_client->lastServiceError() : gui::ServiceError{});
}

QString EditorDocument::callError(const char* what, const gui::ServiceError& error) {
    // A call that did not reach the service says as much about its state as a failed query.
    if (!m_client || !m_client->isConnected())
        noteServiceState(ServiceState::NoConnection);
    return gui::serviceErrorMessage(toQString(what), error);
}

void EditorDocument::waitForService(const char* what, const std::function<void()>& call) {
    // A service that hangs holds a call for the client's whole time-out: the window repaints
    // and says what it waits for meanwhile, and takes no input that could start another.
    BusyScope busy(m_prompter);
    ++m_callDepth;
    emit serviceWaitStarted(toQString(text::kWaitingForService).arg(m_serverName, toQString(what)));
    const auto done = qScopeGuard([this] {
        --m_callDepth;
        emit serviceWaitEnded();
    });
    gui::runWhileResponsive("ov-call", call);
}

bool EditorDocument::fetchSession(ServiceClient& client, QByteArray& stored, int32_t& userId) {
    Bytes config;
    Bytes small;
    Bytes big;
    HResult hr = kCallFailed;
    waitForService(text::kWaitSession, [&] {
        hr = client.GetConfig(toStdString(m_computerName), gui::kAppTypeEditor, config, small, big,
                              userId);
    });
    if (hr != S_OK)
        return false;
    stored = storedDigest(config, small, big);
    return true;
}

QString EditorDocument::title() const {
    return toQString(text::kDocumentTitle) + latin(": ") + m_serverName;
}

void EditorDocument::setModified(bool modified) {
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void EditorDocument::objectChangedBy(qlm_snmp_named_object* object, QObject* source) {
    setModified(true);
    emit objectChanged(object, source);
}

void EditorDocument::commitPending() {
    emit commitRequested();
}

void EditorDocument::setIcons(const QVector<QImage>& small, const QVector<QImage>& big) {
    m_smallIcons.replace(small);
    m_bigIcons.replace(big);
    setModified(true);
}

// --- load and save -------------------------------------------------------------------------

std::optional<EditorDocument::Loaded> EditorDocument::fetchConfiguration(QString& failure) {
    // The server is named: the user may have more than one, and a time-out says nothing of it.
    const QString cannotLoad = toQString(text::kCannotConnect) + latin(" ") + m_serverName;
    if (!m_client || !m_client->isConnected()) {
        failure = gui::serviceErrorMessage(
            cannotLoad, m_client ? m_client->lastServiceError() : gui::ServiceError{});
        return std::nullopt;
    }
    Loaded loaded;
    Bytes blobBytes;
    HResult hr = kCallFailed;
    waitForService(text::kWaitLoad, [&] {
        hr = m_client->GetConfig(toStdString(m_computerName), gui::kAppTypeEditor, blobBytes,
                                 loaded.smallIcons, loaded.bigIcons, loaded.userId);
    });
    if (hr != S_OK) {
        failure = gui::serviceErrorMessage(cannotLoad, m_client->lastServiceError());
        return std::nullopt;
    }
    if (blobBytes.empty()) {
        failure = toQString(text::kEmptyConfig);
        return std::nullopt;
    }
    loaded.config = std::make_unique<qlm_snmp_config>();
    loaded.digest = storedDigest(blobBytes, loaded.smallIcons, loaded.bigIcons);
    config_blob blob = config_blob::for_reading(std::move(blobBytes));
    if (const int rc = loaded.config->deserialize(blob); rc != config_ok) {
        failure = joined(text::kDamagedConfig, toQString(config_error_text(rc)));
        return std::nullopt;
    }
    if (loaded.config->administrator_flag() == 0) {
        failure = toQString(text::kNoAdminRights);
        return std::nullopt;
    }
    return loaded;
}

void EditorDocument::applyConfiguration(Loaded loaded) {
    m_userId = loaded.userId;
    m_storedDigest = loaded.digest;
    m_selection = Selection{};
    if (m_config)
        m_oldConfigs.push_back(std::move(m_config));
    m_config = std::move(loaded.config);
    m_ownAdminAtLoad = isAdministrator(*m_config, m_ownIdentity);
    m_smallIcons.receive(loaded.smallIcons);
    m_bigIcons.receive(loaded.bigIcons);
    m_loaded = true;
    setModified(false);
    emit reloaded();
    for (const IconList* list : {&m_smallIcons, &m_bigIcons}) {
        if (!list->error().isEmpty())
            m_prompter.showError(joined(text::kUnreadableIcons, list->error()));
    }
    updateServiceState();
}

bool EditorDocument::load() {
    // Whatever happens below, only a configuration read whole may be saved again.
    m_loaded = false;
    QString failure;
    std::optional<Loaded> loaded = fetchConfiguration(failure);
    if (!loaded) {
        if (!m_client || !m_client->isConnected())
            noteServiceState(ServiceState::NoConnection);
        m_prompter.showError(failure);
        return false;
    }
    applyConfiguration(std::move(*loaded));
    return true;
}

bool EditorDocument::loadOrKeep(QString& failure) {
    std::optional<Loaded> loaded = fetchConfiguration(failure);
    if (!loaded)
        return false;
    applyConfiguration(std::move(*loaded));
    return true;
}

std::optional<QByteArray> EditorDocument::openSession() {
    // GetConfig opens the session of a connection the service does not know (one whose
    // session another administrator ended) and refreshes a known one; its answer is the
    // stored configuration as this account sees it now.
    QByteArray stored;
    int32_t userId = -1;
    gui::ServiceError error;
    if (m_client && m_client->isConnected()) {
        if (fetchSession(*m_client, stored, userId)) {
            m_userId = userId;
            return stored;
        }
        // A service that did not answer in time is not asked again over a new connection:
        // it would only keep the user waiting a second time for the same silence.
        error = m_client->lastServiceError();
        if (error.kind == gui::ServiceFailure::noAnswer)
            noteServiceState(ServiceState::NoConnection);
    }
    // The connection broke (the service restarted, or ended the session and closed it): a
    // new one to the same server as the same account, and the edits go there.
    if (error.kind != gui::ServiceFailure::noAnswer && reconnectSession(stored, error))
        return stored;
    m_prompter.showError(toQString(text::kSaveConnectionLost).arg(m_serverName) + latin(": ") +
                         gui::explainServiceFailure(error) + latin(".\n\n") +
                         toQString(text::kEditsKept) + gui::technicalDetail(error.detail));
    return std::nullopt;
}

bool EditorDocument::reconnectSession(QByteArray& stored, gui::ServiceError& error) {
    // Why the old connection is of no use, unless the new attempt says more. One that is gone
    // without a word from its last call was lost all the same.
    error = m_client && !m_client->lastError().trimmed().isEmpty()
                ? m_client->lastServiceError()
                : gui::ServiceError{gui::ServiceFailure::connectionLost, {}};
    // The state watch may already have connected again while the service form was shown:
    // its connection, with the session it opened, is taken over instead of a second one.
    std::unique_ptr<ServiceClient> fresh = m_share->takeSpare();
    int32_t userId = -1;
    if (fresh && fresh->isConnected()) {
        if (fetchSession(*fresh, stored, userId)) {
            adoptSession(std::move(fresh), userId);
            return true;
        }
        // A service that did not answer in time is not asked again over yet another one.
        if (fresh->lastFailure() == gui::ServiceFailure::noAnswer) {
            error = fresh->lastServiceError();
            noteServiceState(ServiceState::NoConnection);
            return false;
        }
    }
    fresh.reset();
    if (!m_sessionFactory)
        return false;
    {
        // The factory makes its connection off this thread itself, and may ask for a password
        // here, so it runs in place; the frame still says what the editor waits for.
        BusyScope busy(m_prompter);
        ++m_callDepth;
        emit serviceWaitStarted(
            toQString(text::kWaitingForService).arg(m_serverName, toQString(text::kWaitConnect)));
        const auto done = qScopeGuard([this] {
            --m_callDepth;
            emit serviceWaitEnded();
        });
        gui::ServiceError why;
        fresh = m_sessionFactory(m_serverName, m_sessionAccount, why);
        if (!fresh) {
            if (why != gui::ServiceError{})
                error = why;
            noteServiceState(ServiceState::NoConnection);
            return false;
        }
    }
    if (!fetchSession(*fresh, stored, userId)) {
        error = fresh->lastServiceError();
        return false;
    }
    adoptSession(std::move(fresh), userId);
    return true;
}

void EditorDocument::adoptSession(std::unique_ptr<ServiceClient> client, int32_t userId) {
    m_client = std::move(client);
    m_share->followDocument(m_client.get());
    m_userId = userId;
    updateServiceState();
}

HResult EditorDocument::callReconnecting(const char* what,
                                         const std::function<HResult(ServiceClient&)>& call,
                                         gui::ServiceError& error) {
    if (m_client && m_client->isConnected()) {
        HResult hr = kCallFailed;
        waitForService(what, [&] { hr = call(*m_client); });
        error = m_client->lastServiceError();
        // Only a connection that broke is made again: a refusal stands, and a service that
        // did not answer in time would only be asked to keep the user waiting again.
        if (hr != kCallFailed || error.kind != gui::ServiceFailure::connectionLost)
            return hr;
    }
    QByteArray stored;
    if (!reconnectSession(stored, error))
        return kCallFailed;
    HResult hr = kCallFailed;
    waitForService(what, [&] { hr = call(*m_client); });
    error = m_client->lastServiceError();
    return hr;
}

QString EditorDocument::lastSaveTime() {
    Bytes bytes;
    HResult hr = kCallFailed;
    if (m_client)
        waitForService(text::kWaitChangeLog, [&] { hr = m_client->getConfigChangeLog(bytes); });
    if (hr != S_OK)
        return {};
    // Each record begins "<Www Mmm dd hh:mm:ss yyyy>> Config was saved".
    const QString log =
        toQString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const QString marker = latin("> Config was saved");
    const qsizetype at = log.lastIndexOf(marker);
    if (at < 0)
        return {};
    const qsizetype lineStart = log.lastIndexOf(QLatin1Char('\n'), at) + 1;
    const QString stamp = log.mid(lineStart, at - lineStart).trimmed();
    const QDateTime when =
        QLocale::c().toDateTime(stamp.simplified(), latin("ddd MMM d HH:mm:ss yyyy"));
    if (!when.isValid())
        return stamp;
    return QLocale().toString(when, QLocale::ShortFormat);
}

bool EditorDocument::resolveConcurrentSave(const QByteArray& stored) {
    if (m_storedDigest.isEmpty() || m_storedDigest == stored)
        return true;
    const QString when = lastSaveTime();
    const QString question = toQString(text::kConcurrentSave)
                                 .arg(m_serverName, when.isEmpty() ? QString() : latin(" ") + when);
    switch (m_prompter.askConflict(question)) {
        case DocumentPrompter::ConflictAnswer::Overwrite:
            return true;
        case DocumentPrompter::ConflictAnswer::Reload:
            load();
            return false;
        case DocumentPrompter::ConflictAnswer::Cancel:
            break;
    }
    return false;
}

bool EditorDocument::setPolling(bool run) {
    HResult hr = kCallFailed;
    gui::ServiceError error;
    hr = callReconnecting(
        run ? text::kWaitStart : text::kWaitStop,
        [run](ServiceClient& client) { return run ? client.Start() : client.Stop(); }, error);
    // Read back even after a failure, so the frame shows what really runs.
    updateServiceState();
    if (hr != S_OK) {
        m_prompter.showError(gui::serviceErrorMessage(
            toQString(run ? text::kCannotStart : text::kCannotStop), error));
        return false;
    }
    return true;
}

bool EditorDocument::save() {
    commitPending();
    if (!m_loaded || !m_config) {
        m_prompter.showError(toQString(text::kNothingToSave));
        return false;
    }
    // Only a change of this session warns: where the own account could not be matched to an
    // administrator entry at load, the service knows it by another identity.
    const bool ownAdmin = isAdministrator(*m_config, m_ownIdentity);
    if (m_ownAdminAtLoad && !ownAdmin && !m_prompter.confirm(toQString(text::kOwnAdminLost)))
        return false;
    // The stored configuration names a device's type by id only, and a load drops a device
    // without one: saving it would lose it unseen at the next load.
    QStringList typeless;
    for (const qlm_snmp_device* device : m_config->devices())
        if (!device->device_type())
            typeless << toQString(device->name());
    if (!typeless.isEmpty() &&
        !m_prompter.confirm(toQString(text::kDevicesWithoutType) + QStringLiteral(": ") +
                            typeless.join(QStringLiteral(", ")) + QStringLiteral(". ") +
                            toQString(text::kDevicesWithoutTypeLost)))
        return false;
    config_blob blob(kSaveBlobCapacity);
    if (const int rc = m_config->serialize(blob); rc != config_ok) {
        m_prompter.showError(joined(text::kCannotSerialize, toQString(config_error_text(rc))));
        return false;
    }
    const std::optional<QByteArray> stored = openSession();
    if (!stored || !resolveConcurrentSave(*stored))
        return false;
    const ServiceState state = updateServiceState();
    if (state == ServiceState::Unknown || state == ServiceState::NoConnection) {
        m_prompter.showError(callError(text::kCannotSave));
        return false;
    }
    const bool wasRunning = state == ServiceState::Running;
    if (wasRunning && !setPolling(false))
        return false;

    HResult hr = kCallFailed;
    waitForService(text::kWaitSave, [&] {
        hr = m_client->SetConfig(blob.written(), m_smallIcons.stored(), m_bigIcons.stored());
    });
    const bool saved = hr == S_OK;
    if (saved) {
        m_ownAdminAtLoad = ownAdmin;
        setModified(false);
        // What the service keeps now, the reference for the next save's check, is what was
        // sent: reading it back would move the configuration and its icons once more.
        m_storedDigest = storedDigest(blob.written(), m_smallIcons.stored(), m_bigIcons.stored());
    } else {
        // What failed, that the edits are still here, and, for a service that stopped
        // answering, that polling stays stopped: asking it to start would only wait again.
        const gui::ServiceError error = m_client->lastServiceError();
        const bool silent = error.kind == gui::ServiceFailure::noAnswer;
        callError(text::kCannotSave, error);
        m_prompter.showError(
            toQString(text::kCannotSaveOn).arg(m_serverName) + latin(": ") +
            gui::explainServiceFailure(error.kind) + latin(".\n\n") + toQString(text::kEditsKept) +
            (wasRunning && silent ? latin(" ") + toQString(text::kPollingLeftStopped) : QString()) +
            gui::technicalDetail(error.detail));
        if (silent)
            return false;
    }
    if (wasRunning)
        setPolling(true);
    if (saved)
        emit this->saved();
    return saved;
}

void EditorDocument::setOwnIdentity(const UnixIdentity& identity) {
    m_ownIdentity = identity;
    if (m_config && !m_modified)
        m_ownAdminAtLoad = isAdministrator(*m_config, m_ownIdentity);
}

bool EditorDocument::saveModified() {
    commitPending();
    if (!m_modified)
        return true;
    switch (m_prompter.askSave(toQString(text::kAskSave))) {
        case DocumentPrompter::SaveAnswer::Yes:
            // A save that failed keeps the program open, with the changes.
            return save();
        case DocumentPrompter::SaveAnswer::No:
            return true;
        case DocumentPrompter::SaveAnswer::Cancel:
            break;
    }
    return false;
}

// --- service state and commands ---------------------------------------------------------------

ServiceState EditorDocument::updateServiceState() {
    ServiceState state = ServiceState::NoConnection;
    m_stateAskedAt = std::chrono::steady_clock::now();
    if (m_client) {
        uint8_t running = 0;
        HResult hr = kCallFailed;
        waitForService(text::kWaitState, [&] { hr = m_client->GetServerState(running); });
        if (hr == S_OK)
            state = running != 0 ? ServiceState::Running : ServiceState::Stopped;
        else if (hr != kCallFailed)
            state = ServiceState::Unknown;
    }
    m_serviceState = state;
    emit serviceStateChanged(state);
    return state;
}

void EditorDocument::noteServiceState(ServiceState state,
                                      std::chrono::steady_clock::time_point askedAt) {
    if (askedAt < m_stateAskedAt || state == m_serviceState)
        return;
    m_serviceState = state;
    emit serviceStateChanged(state);
}

bool EditorDocument::startService() {
    return setPolling(true);
}

bool EditorDocument::stopService() {
    return setPolling(false);
}

void EditorDocument::testNotification(bool mail, bool exec, bool sms, bool sound, bool call,
                                      int16_t profileId) {
    commitPending();
    if (!m_client || !m_config) {
        m_prompter.showError(callError(text::kCannotConnect));
        return;
    }
    if (mail) {
        // The service would only say that an address is not valid; name what is missing.
        QStringList unset;
        if (toQString(m_config->email_address()).trimmed().isEmpty())
            unset << toQString(text::kChannelsMailFrom);
        if (toQString(m_config->email_server()).trimmed().isEmpty())
            unset << toQString(text::kChannelsSmtpServer);
        if (!unset.isEmpty()) {
            m_prompter.showError(
                toQString(text::kMailTestUnset).arg(unset.join(QStringLiteral(", "))));
            return;
        }
    }
    config_blob blob(kTestBlobCapacity);
    if (const int rc = m_config->serialize(blob); rc != config_ok) {
        m_prompter.showError(joined(text::kCannotSerialize, toQString(config_error_text(rc))));
        return;
    }
    int16_t source = 0;
    int16_t code = 0;
    std::string result;
    gui::ServiceError error;
    const HResult hr = callReconnecting(
        text::kWaitTest,
        [&](ServiceClient& client) {
            // The ICQ channel is never tested from here.
            return client.testAlarm(blob.written(), mail, exec, 0, sms, sound, call, profileId,
                                    source, code, result);
        },
        error);
    if (hr != S_OK)
        m_prompter.showError(callError(text::kCannotTest, error));
    else if (code != 0)
        m_prompter.showInfo(toQString(result));
    else
        m_prompter.showError(toQString(result));
}

void EditorDocument::testStorage(const QString& user, const QString& password, const QString& host,
                                 const QString& database, bool windowsAccount) {
    commitPending();
    if (!m_client) {
        m_prompter.showError(callError(text::kCannotConnect));
        return;
    }
    int32_t code = -1;
    std::string result;
    gui::ServiceError error;
    const HResult hr = callReconnecting(
        text::kWaitTest,
        [&](ServiceClient& client) {
            return client.testStorage(toStdString(host), toStdString(database),
                                      windowsAccount ? 1 : 0, toStdString(user),
                                      toStdString(password), code, result);
        },
        error);
    if (hr != S_OK)
        m_prompter.showError(callError(text::kCannotTest, error));
    else if (code >= 0)
        m_prompter.showInfo(toQString(text::kStorageTestOk));
    else
        m_prompter.showError(toQString(result));
}

// --- detection ---------------------------------------------------------------------------

qlm_snmp_device_type* EditorDocument::knownDeviceType(int16_t typeId) const {
    if (!m_config || typeId < 0)
        return nullptr;
    return m_config->device_type_at(m_config->device_type_index(typeId));
}

qlm_snmp_device_type* EditorDocument::detectDeviceType(const QString& host,
                                                       const QString& community) {
    if (!m_client) {
        m_prompter.showError(callError(text::kCannotConnect));
        return nullptr;
    }
    DetectedType answer;
    gui::ServiceError error;
    callReconnecting(
        text::kWaitDetect,
        [&](ServiceClient& client) {
            answer = callDetectDeviceType(client, m_userId, host, community);
            return answer.answered ? S_OK : kCallFailed;
        },
        error);
    if (!answer.answered) {
        m_prompter.showError(callError(text::kCannotDetect, error));
        return nullptr;
    }
    return knownDeviceType(answer.typeId);
}

bool EditorDocument::defineDeviceItems(qlm_snmp_device* device, const QString& host,
                                       const QString& community, int16_t typeId) {
    if (!m_client || !m_config || !device) {
        m_prompter.showError(callError(text::kCannotConnect));
        return false;
    }
    DeviceDefinition answer;
    gui::ServiceError error;
    callReconnecting(
        text::kWaitDetect,
        [&](ServiceClient& client) {
            answer = callDefineDeviceItems(client, m_userId, host, community, typeId,
                                           static_cast<uint32_t>(m_config->next_id()));
            return answer.ok ? S_OK : client.isConnected() ? S_FALSE : kCallFailed;
        },
        error);
    return applyDeviceDefinition(device, answer);
}

bool EditorDocument::applyDeviceDefinition(qlm_snmp_device* device,
                                           const DeviceDefinition& answer) {
    if (!m_config || !device)
        return false;
    if (!answer.ok) {
        m_prompter.showError(joined(text::kCannotDetect, answer.error));
        return false;
    }
    // Read into a scratch device first: a description that does not read leaves the
    // user's device exactly as it was.
    {
        qlm_snmp_device scratch;
        config_blob blob = config_blob::for_reading(answer.deviceData);
        if (const int rc = scratch.deserialize(blob, *m_config); rc != config_ok) {
            m_prompter.showError(joined(text::kDamagedDevice, toQString(config_error_text(rc))));
            return false;
        }
    }
    for (int i = device->measure_count() - 1; i >= 0; --i)
        device->remove_measure_at(i);
    for (int i = device->trap_count() - 1; i >= 0; --i)
        device->remove_trap_at(i);
    config_blob blob = config_blob::for_reading(answer.deviceData);
    device->deserialize(blob, *m_config);
    // The discovered items took ids from the service's counter; never hand one out again.
    const int64_t last = answer.lastSequence;
    if (last > m_config->next_id() && last <= INT32_MAX)
        m_config->set_next_id(static_cast<int32_t>(last));
    objectChangedBy(device);
    return true;
}

// --- active users and change log --------------------------------------------------------------

bool EditorDocument::fetchActiveUsers() {
    if (!m_client) {
        m_prompter.showError(callError(text::kCannotConnect));
        return false;
    }
    int16_t count = 0;
    Bytes list;
    gui::ServiceError error;
    if (callReconnecting(
            text::kWaitUsers,
            [&](ServiceClient& client) { return client.getActiveUsers(count, list); },
            error) != S_OK) {
        m_prompter.showError(callError(text::kCannotReadUsers, error));
        return false;
    }
    std::optional<QVector<ActiveUser>> users = parseActiveUsers(count, list);
    if (!users) {
        m_prompter.showError(toQString(text::kDamagedUsers));
        return false;
    }
    m_activeUsers = std::move(*users);
    return true;
}

bool EditorDocument::disconnectUser(int32_t userId) {
    if (!m_client) {
        m_prompter.showError(callError(text::kCannotDisconnect));
        return false;
    }
    gui::ServiceError error;
    if (callReconnecting(
            text::kWaitDisconnect,
            [userId](ServiceClient& client) { return client.DisconnectUser(userId); },
            error) != S_OK) {
        m_prompter.showError(callError(text::kCannotDisconnect, error));
        return false;
    }
    return true;
}

bool EditorDocument::writeCleanConfigFile(const QString& path) {
    if (!m_config)
        return false;
    const QString error = editor::writeCleanConfigFile(*m_config, path);
    if (!error.isEmpty()) {
        m_prompter.showError(error);
        return false;
    }
    return true;
}

std::optional<QString> EditorDocument::changeLog() {
    Bytes bytes;
    if (!m_client) {
        m_prompter.showError(callError(text::kCannotReadChangeLog));
        return std::nullopt;
    }
    gui::ServiceError error;
    if (callReconnecting(
            text::kWaitChangeLog,
            [&](ServiceClient& client) { return client.getConfigChangeLog(bytes); },
            error) != S_OK) {
        m_prompter.showError(callError(text::kCannotReadChangeLog, error));
        return std::nullopt;
    }
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return toQString(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<size_t>(end - bytes.begin())));
}

}  // namespace ov::editor
