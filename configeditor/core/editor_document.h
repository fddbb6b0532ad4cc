#pragma once
// The editor's one document: the connection to the monitoring service, the configuration
// being edited with its two icon lists, the editor's selection and the list of connected
// clients. It loads everything from the service at start-up, sends everything back on save
// and carries the service commands (start, stop, state, the two tests, detection, active
// users, change log).
//
// It owns no widgets: it tells the frame and the forms what changed through its signals and
// asks its questions through the injected prompter. It lives on the GUI thread; each of its
// service calls runs on a worker while the GUI thread waits for it with its windows repainting
// and its timers running (gui::runWhileResponsive), and says what it waits for.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "configeditor/core/icon_lists.h"
#include "configeditor/core/session_share.h"
#include "configeditor/core/unix_accounts.h"
#include "desktop/common/server_connection.h"
#include "desktop/common/service_client.h"
#include "model/config.h"

namespace ov::editor {

using gui::Bytes;
using gui::HResult;
using gui::S_FALSE;
using gui::S_OK;
using gui::ServiceClient;

// What the navigation selected and the forms edit. The navigation sets these; the editing
// operations clear what they remove.
struct Selection {
    qlm_snmp_device* device = nullptr;
    qlm_snmp_measure* measure = nullptr;
    qlm_snmp_measure_control_value* check = nullptr;
    qlm_snmp_alarm* profile = nullptr;
    qlm_snmp_measure_type* measureType = nullptr;
    qlm_snmp_control_value* controlValue = nullptr;
    qlm_snmp_device_type* deviceType = nullptr;
    qlm_snmp_measure_common* templateMeasure = nullptr;
    qlm_snmp_trap_common* trap = nullptr;
    qlm_snmp_trap_value_common* trapVariable = nullptr;
    // The group of the selected item, or the selected group.
    qlm_snmp_group_item* group = nullptr;
    // The object whose commands are enabled.
    qlm_snmp_named_object* selectedObject = nullptr;
};

// How the document talks to the person at the screen; the frame implements it with the
// shared dialogs, the tests with a script.
class DocumentPrompter {
  public:
    enum class SaveAnswer { Yes, No, Cancel };

    virtual ~DocumentPrompter();
    virtual void showError(const QString& text) = 0;
    virtual void showInfo(const QString& text) = 0;
    virtual SaveAnswer askSave(const QString& question) = 0;
    // A yes-or-no question; true for yes. Unless a prompter has a dialog of its own for it,
    // the question is asked as askSave asks, and only "yes" counts.
    virtual bool confirm(const QString& question);
    // The wait cursor around a blocking call.
    virtual void setBusy(bool busy) = 0;

    // Another client saved the configuration after this document loaded it: overwrite that
    // save, load the stored configuration again (dropping this document's changes), or keep
    // everything as it is. A prompter without a dialog for it keeps everything.
    enum class ConflictAnswer { Overwrite, Reload, Cancel };
    virtual ConflictAnswer askConflict(const QString& question);
};

// One client connected to the service.
struct ActiveUser {
    QString domain;
    QString computer;
    QString account;
    QString principal;
    int32_t userId = 0;
    int64_t connectTime = 0;      // seconds since 1970
    int64_t lastActivity = 0;     // seconds since 1970
    int32_t applicationType = 0;  // 1 viewer, 2 editor
};

// Reads a getActiveUsers list: `count` entries, returned in the reverse order of the list.
// std::nullopt when the list ends inside an entry.
std::optional<QVector<ActiveUser>> parseActiveUsers(int16_t count, const Bytes& list);

// The polling state as the service last answered it; NoConnection from the first call that
// found no connection to it, until it answers again.
enum class ServiceState { Unknown, Stopped, Running, NoConnection };

// The answer of the service's device-type detection.
struct DetectedType {
    bool answered = false;  // the call reached the service and it answered S_OK
    int16_t typeId = -1;
    // The UDP port the service asked the device on; 0 when it did not say.
    uint16_t agentPort = 0;
};

// The answer of the service's measure and trap discovery for one host.
struct DeviceDefinition {
    bool ok = false;  // S_OK and a non-negative result
    uint32_t lastSequence = 0;
    Bytes deviceData;
    // Why not: the service failure explained, or that nothing was found.
    QString error;
};

// The two detection calls on any client, so a worker can make them on its own connection.
DetectedType callDetectDeviceType(ServiceClient& client, int32_t userId, const QString& host,
                                  const QString& community);
DeviceDefinition callDefineDeviceItems(ServiceClient& client, int32_t userId, const QString& host,
                                       const QString& community, int16_t typeId,
                                       uint32_t lastSequence);

class EditorDocument : public QObject {
    Q_OBJECT

  public:
    explicit EditorDocument(DocumentPrompter& prompter, IconCodec iconCodec = standardIconCodec(),
                            QObject* parent = nullptr);
    ~EditorDocument() override;

    // The connection the frame made (or replaced on reconnect); the document owns it.
    void setClient(std::unique_ptr<ServiceClient> client);
    // Puts `client` in place of the document's connection and hands the previous one back, so
    // a reconnect can return to it when the new server's configuration does not load.
    std::unique_ptr<ServiceClient> exchangeClient(std::unique_ptr<ServiceClient> client);
    ServiceClient* client() const { return m_client.get(); }
    // Opens a connection of its own for a worker thread (device detection), from copies of
    // the connection settings the frame holds; called on the worker thread. Null, with
    // `error` saying why, when it cannot connect. None set: a worker has no connection and
    // says so.
    using ClientFactory = std::function<std::unique_ptr<ServiceClient>(gui::ServiceError& error)>;
    void setWorkerClientFactory(ClientFactory factory);
    const ClientFactory& workerClientFactory() const { return m_workerClientFactory; }
    // What the service form's state watch reads the state through: this document's connection,
    // or while it has none open, one the watch made with the worker factory, which the document
    // takes over when it connects again.
    std::shared_ptr<SessionShare> sessionShare() const { return m_share; }
    // Opens a new connection to a server with an account (the frame's connector, which asks
    // for a password where a login needs one); called on the GUI thread. A save or a service
    // command that finds its connection broken uses it to reach the same server again as the
    // same account.
    using SessionFactory = std::function<std::unique_ptr<ServiceClient>(
        const QString& serverName, const gui::ServerAccount& account, gui::ServiceError& error)>;
    void setSessionFactory(SessionFactory factory) { m_sessionFactory = std::move(factory); }
    // The account the current connection was made with (the account of the form may have
    // changed since; it applies to the next "Подключиться").
    const gui::ServerAccount& sessionAccount() const { return m_sessionAccount; }
    void setSessionAccount(const gui::ServerAccount& account) { m_sessionAccount = account; }
    // Shows an error of an operation that runs outside the document (a worker's answer).
    void reportError(const QString& text) { m_prompter.showError(text); }
    // A short note that must not take the keyboard (a refused character): the frame shows it
    // in its status line.
    void showNote(const QString& text) { emit noteShown(text); }
    // The account the next connection is made with: the caller's own until the
    // service-control form changes it. Not part of the configuration: it marks nothing.
    const gui::ServerAccount& account() const { return m_account; }
    void setAccount(const gui::ServerAccount& account) { m_account = account; }
    // Where the document's questions and messages go; the forms' service commands and their
    // refusals of bad input use it too.
    DocumentPrompter& prompter() const { return m_prompter; }
    // The name this computer gives GetConfig (the frame builds it from the host name and
    // its addresses).
    void setComputerName(const QString& name) { m_computerName = name; }
    const QString& computerName() const { return m_computerName; }
    const QString& serverName() const { return m_serverName; }
    void setServerName(const QString& name) { m_serverName = name; }

    // Loads the configuration and the icon lists from the service. False, with the message
    // shown, when the service cannot be reached or refuses, or its configuration cannot be
    // used; such a document can never be saved.
    bool load();
    // Loads them as load() does, but a configuration that cannot be had leaves the document
    // as it was (its configuration, whether it may be saved) and is explained in `failure`
    // instead of shown: the caller says in one message what failed and where it stands.
    bool loadOrKeep(QString& failure);
    // True while a service call is under way: the GUI thread waits for it in an event loop of
    // its own, so nothing may take the document's objects away meanwhile.
    bool inServiceCall() const { return m_callDepth > 0; }
    // Sends the configuration and the icon lists to the service, stopping polling around
    // it when it runs. False, with the message shown, keeps the modified mark and the edits.
    // A connection that broke (a restarted service, a session ended by another
    // administrator) is made again to the same server as the same account first; when
    // another client saved since this document loaded, the user chooses what happens.
    bool save();
    // Who the editor calls the service as (by default this process's user and groups), so a
    // save that would take the administrator rights away from that account asks first.
    void setOwnIdentity(const UnixIdentity& identity);
    // Asked before the program closes: false keeps it open.
    bool saveModified();
    // True once a configuration was loaded whole from the service.
    bool canSave() const { return m_loaded; }

    bool isModified() const { return m_modified; }
    void setModified(bool modified);
    // Every change to the model goes through here (or through setModified(true)).
    void objectChangedBy(qlm_snmp_named_object* object, QObject* source = nullptr);
    // Asks the forms to commit a text edit they still hold.
    void commitPending();

    qlm_snmp_config* config() const { return m_config.get(); }
    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }
    int32_t userId() const { return m_userId; }
    // "Текущая конфигурация: <server>" once loaded.
    QString title() const;

    const QVector<QImage>& smallIcons() const { return m_smallIcons.icons(); }
    const QVector<QImage>& bigIcons() const { return m_bigIcons.icons(); }
    // Why a received icon list could not be read (it is then sent back unchanged).
    QString smallIconsError() const { return m_smallIcons.error(); }
    QString bigIconsError() const { return m_bigIcons.error(); }
    // Replaces both lists (the icon-list form); marks the document modified.
    void setIcons(const QVector<QImage>& small, const QVector<QImage>& big);

    // Asks the service whether polling runs and tells the frame; NoConnection when the call
    // does not reach it.
    ServiceState updateServiceState();
    ServiceState serviceState() const { return m_serviceState; }
    // A state read elsewhere (the service form's watch over a connection of its own) by a
    // query sent at `askedAt`; the frame is told when it differs. A read older than the
    // document's own last one (a command's) is stale and dropped.
    void noteServiceState(ServiceState state, std::chrono::steady_clock::time_point askedAt =
                                                  std::chrono::steady_clock::now());
    // Start and stop polling. A connection that broke (a restarted service, a session another
    // administrator ended) is made again to the same server as the same account first, as a
    // save does; the state shown afterwards is the one the service answers.
    bool startService();
    bool stopService();

    // The notification test of a profile; the service's text is shown as information when
    // its code says success, otherwise as an error.
    void testNotification(bool mail, bool exec, bool sms, bool sound, bool call, int16_t profileId);
    void testStorage(const QString& user, const QString& password, const QString& host,
                     const QString& database, bool windowsAccount);

    // The device type the service detects at the host; nullptr when it detects none or one
    // this configuration does not have.
    qlm_snmp_device_type* detectDeviceType(const QString& host, const QString& community);
    // Lets the service discover the measures and traps of the host and puts them into the
    // device. False, with the message shown, leaves the device as it was.
    bool defineDeviceItems(qlm_snmp_device* device, const QString& host, const QString& community,
                           int16_t typeId);
    // Applies a discovery answer (from this thread or a worker's connection).
    bool applyDeviceDefinition(qlm_snmp_device* device, const DeviceDefinition& answer);
    // The device type with that id, nullptr for an id this configuration does not have.
    qlm_snmp_device_type* knownDeviceType(int16_t typeId) const;

    // Refreshes the list of connected clients; false, with the message shown, keeps the
    // previous list.
    bool fetchActiveUsers();
    const QVector<ActiveUser>& activeUsers() const { return m_activeUsers; }
    bool disconnectUser(int32_t userId);

    // Writes the clean configuration file made from this configuration; the document itself
    // stays as it is. False, with the message shown, when the file cannot be written.
    bool writeCleanConfigFile(const QString& path);

    // The service's configuration change log, std::nullopt (message shown) when it fails.
    std::optional<QString> changeLog();

  signals:
    // A service call began; the GUI thread waits for it but keeps repainting. `what` says in
    // Russian what the editor waits for, naming the server. serviceWaitEnded follows.
    void serviceWaitStarted(const QString& what);
    void serviceWaitEnded();
    void modifiedChanged(bool modified);
    // A new configuration was loaded: every view rebuilds from it.
    void reloaded();
    // An object of the configuration changed; `source` is the form that changed it.
    void objectChanged(qlm_snmp_named_object* object, QObject* source);
    void serviceStateChanged(ov::editor::ServiceState state);
    // The service took the configuration (whichever command saved it).
    void saved();
    void noteShown(const QString& text);
    // The forms commit the text edit they hold (connected directly).
    void commitRequested();

  private:
    // Runs `call` (one blocking service call) off the GUI thread under the wait cursor,
    // saying what the editor waits for (`what`).
    void waitForService(const char* what, const std::function<void()>& call);
    // GetConfig as the editor calls it to open (or refresh) its session on a connection; the
    // digest of the stored configuration it answered goes to `stored`.
    bool fetchSession(ServiceClient& client, QByteArray& stored, int32_t& userId);
    // Reads the configuration and icon lists from the document's connection into a new
    // configuration; the message, when it cannot, in `failure`. The document is not touched.
    struct Loaded {
        std::unique_ptr<qlm_snmp_config> config;
        QByteArray digest;
        Bytes smallIcons;
        Bytes bigIcons;
        int32_t userId = -1;
    };
    std::optional<Loaded> fetchConfiguration(QString& failure);
    void applyConfiguration(Loaded loaded);
    // The message for a call that did not answer S_OK: the call's own text and the client's.
    // A call that did not reach the service shows its state as NoConnection.
    QString callError(const char* what);
    // The same for a call made through callReconnecting, with the error it gave.
    QString callError(const char* what, const gui::ServiceError& error);
    // A new connection to the document's server as the account of its session, with the
    // session opened (GetConfig), in place of one that broke; `stored` receives the digest of
    // the stored configuration as GetConfig gave it. False with `error` when it cannot be had.
    bool reconnectSession(QByteArray& stored, gui::ServiceError& error);
    // A connection with its session opened (`userId`) in place of the document's.
    void adoptSession(std::unique_ptr<ServiceClient> client, int32_t userId);
    // Makes a call on the document's connection; when the connection is gone or breaks under
    // the call, connects again as reconnectSession does and makes the call once more. `error`
    // says why a call that did not answer S_OK failed.
    HResult callReconnecting(const char* what, const std::function<HResult(ServiceClient&)>& call,
                             gui::ServiceError& error);
    // Opens (or refreshes) this document's session and returns the digest of the stored
    // configuration and icon lists as the service gives them to this account now;
    // std::nullopt with the message shown.
    std::optional<QByteArray> openSession();
    // False when the save must not go on (the user kept or reloaded the configuration).
    bool resolveConcurrentSave(const QByteArray& stored);
    // "when" of the last save in the service's change log, "" when it does not say.
    QString lastSaveTime();
    bool setPolling(bool run);

    DocumentPrompter& m_prompter;
    IconCodec m_iconCodec;
    std::unique_ptr<ServiceClient> m_client;
    ClientFactory m_workerClientFactory;
    const std::shared_ptr<SessionShare> m_share = std::make_shared<SessionShare>();
    SessionFactory m_sessionFactory;
    gui::ServerAccount m_sessionAccount{true, {}, {}, {}};
    // SHA-256 of the stored configuration and icon lists as loaded or last saved; empty:
    // unknown, and the next save does not check.
    QByteArray m_storedDigest;
    QString m_computerName;
    QString m_serverName = QStringLiteral("127.0.0.1");
    gui::ServerAccount m_account{true, {}, {}, {}};
    int32_t m_userId = -1;
    std::unique_ptr<qlm_snmp_config> m_config;
    // Configurations replaced by a later load: views may still hold their items.
    std::vector<std::unique_ptr<qlm_snmp_config>> m_oldConfigs;
    bool m_loaded = false;
    bool m_modified = false;
    IconList m_smallIcons;
    IconList m_bigIcons;
    Selection m_selection;
    ServiceState m_serviceState = ServiceState::Unknown;
    // When the document last asked for the state itself.
    std::chrono::steady_clock::time_point m_stateAskedAt;
    QVector<ActiveUser> m_activeUsers;
    UnixIdentity m_ownIdentity = processIdentity();
    // The access list as loaded (or last saved) makes the own account an administrator.
    bool m_ownAdminAtLoad = false;
    // Service calls under way (one, unless a call's wait ran a timer that made another).
    int m_callDepth = 0;
};

}  // namespace ov::editor

Q_DECLARE_METATYPE(qlm_snmp_named_object*)
Q_DECLARE_METATYPE(ov::editor::ServiceState)
