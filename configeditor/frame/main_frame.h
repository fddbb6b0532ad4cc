#pragma once
// The editor's main window: the menus and the toolbar built from the command table (one
// action per command, shared by menu and toolbar), the status line, the navigation on the
// left and the stacked forms of the selected object on the right.
//
// The right pane is rebuilt through a queued call: a selection or a form's own message may
// come from inside a widget of the pane that the rebuild destroys, so the rebuild waits until
// that handler has returned. Every command, selection, save and close first commits the text
// a form still holds.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>

#include "configeditor/core/command_rules.h"
#include "configeditor/core/editing_operations.h"
#include "configeditor/core/navigation_model.h"
#include "configeditor/core/right_pane.h"
#include "configeditor/forms/form_host.h"
#include "desktop/common/server_connection.h"

class QAction;
class QLabel;
class QMenu;
class QSettings;
class QSplitter;

namespace ov::editor {

class COrvaneConfigView;

class CMainFrame : public QMainWindow, public FormHost {
    Q_OBJECT

  public:
    // Makes a form of the right pane (the form catalogue unless a test gives its own).
    using FormFactory = std::function<QWidget*(const FormSlot&, FormHost&, QWidget*)>;
    CMainFrame(EditorDocument& doc, bool expertMode, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // FormHost
    EditorDocument& document() override { return m_doc; }
    bool expertMode() const override { return m_expert; }
    void popupContextMenu(MenuId menu, qlm_snmp_named_object* target,
                          const QPoint& globalPos) override;
    void popupCommandMenu(const std::vector<CommandId>& commands, qlm_snmp_named_object* target,
                          const QPoint& globalPos) override;
    void deviceTypeChanged(qlm_snmp_device* device) override;
    void runCommand(CommandId id) override;
    void SelectChildInDeviceList(qlm_snmp_named_object* object,
                                 qlm_snmp_named_object* parent) override;
    void SelectInControlValueTree(qlm_snmp_named_object* object) override;
    void SelectInDeviceTypeTree(qlm_snmp_named_object* object) override;
    void EnableObjectCommands(qlm_snmp_named_object* object) override;
    // With the program's certificate trust and the question to the user.
    std::unique_ptr<gui::ServiceClient> connectToServer(const QString& serverName,
                                                        const gui::ServerAccount& account,
                                                        gui::ServiceError& error) override;

    void setFormFactory(FormFactory factory) { m_formFactory = std::move(factory); }
    // Where the connections go (the tests point them at their own socket); the certificate
    // trust and question stay the frame's.
    void setConnectionEndpoint(const std::string& socketPath, uint16_t tcpPort);
    // How long a connection and an ordinary call wait for the service (the tests shorten
    // them); the state watch's reads wait no longer than kServiceStateCallBound.
    void setServiceTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds call);
    // Where a new connection's password comes from (the tests' script); none: a dialog.
    using PasswordSource =
        std::function<std::optional<QString>(const QString& serverName, const QString& user)>;
    void setPasswordSource(PasswordSource source) { m_passwordSource = std::move(source); }

    COrvaneConfigView* navigation() const { return m_view; }
    // The shared action of a command (object name "cmd<id>"); null for an id not in the table.
    QAction* action(CommandId id) const;
    // The top-level menu of an entry; null for the device-type menu outside expert mode.
    QMenu* menu(MenuId id) const;

    // Puts the forms of the layout into the right pane once the current event is handled.
    void ShowRightForms(RightLayout layout);
    RightLayout rightLayout() const { return m_layout; }
    // The widget that holds the right pane's forms.
    QWidget* rightPane() const { return m_rightHost; }

    // The context menu of a navigation group for the object, with its own actions whose
    // states come from the same rules as the main menu's; null for a group without one.
    // Each action's data is its command id. The "select" commands are offered only to a list
    // of the right pane (`fromForm`) that carries them out.
    QMenu* buildContextMenu(NavGroup group, qlm_snmp_named_object* target, QWidget* parent,
                            bool fromForm = false);

  signals:
    // The two messages of the forms, delivered queued so a form may be replaced by them.
    void objectChangedMessage(qlm_snmp_named_object* object);
    void deviceTypeChangedMessage(qlm_snmp_named_object* device);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void createActions();
    void createMenus();
    void createToolBar();
    void applyStates(const CommandStates& states);
    void onMenuAboutToShow(MenuId id);
    void onObjectChanged(qlm_snmp_named_object* object);
    void onDeviceTypeChanged(qlm_snmp_named_object* device);
    void onServiceState(ServiceState state);
    void onContextMenu(NavGroup group, qlm_snmp_named_object* target, const QPoint& globalPos,
                       bool fromForm = false);
    void execContextMenu(QMenu* menu, const QPoint& globalPos);
    void rebuildRightPane();
    void clearRightPane();
    void updateTitle();
    void refreshWorkerClientFactory();
    // The document's new connection after its old one broke: the same server as the same
    // account, with the password asked again where the login needs it.
    std::unique_ptr<gui::ServiceClient> reconnectSession(const QString& serverName,
                                                         const gui::ServerAccount& account,
                                                         gui::ServiceError& error);
    std::optional<QString> askPassword(const QString& serverName, const QString& user);
    void followOwnIdentity();
    void removeListRows(const EditResult& result);
    void followUserCommands();
    void writeCleanConfigFile();
    bool offerToForms(CommandId id);
    void showEditError(const QString& error);
    // Asks before a command that deletes more than the selected item; false: leave it.
    bool confirmDestructive(CommandId id);
    // A selection in the navigation: the object's commands, without the "select" commands,
    // which only a list of the right pane carries out.
    void followNavigationTarget(qlm_snmp_named_object* object);
    void dropSelectCommands();
    // Whether a list of the right pane carries out this "select" command.
    bool paneHandles(CommandId id) const;
    // Cut, copy, paste and undo follow the focused text field and its selection.
    void watchFocusedField(QWidget* now);
    void followEditCommands();
    void noteSaved();
    // The first size: the preferred one, or what the screen's available area leaves.
    void fitFirstSize();

    EditorDocument& m_doc;
    const bool m_expert;
    COrvaneConfigView* m_view;
    QSplitter* m_splitter;
    QWidget* m_rightHost;
    QLabel* m_idle;
    QLabel* m_savedNote;
    QPointer<QWidget> m_watchedField;
    std::map<CommandId, QAction*> m_actions;
    std::map<MenuId, QMenu*> m_menus;
    FormFactory m_formFactory;
    PasswordSource m_passwordSource;
    // Connections being made off the GUI thread (the window stays alive meanwhile).
    int m_connecting = 0;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<gui::CertificateTrust> m_trust;
    std::unique_ptr<gui::CertificatePrompter> m_certificateQuestion;
    gui::ConnectionEnvironment m_environment;
    RightLayout m_layout = RightLayout::Empty;
    RightLayout m_pendingLayout = RightLayout::Empty;
    bool m_rebuildQueued = false;
    // A rebuild that came during a service call or a connect, done when that is over.
    bool m_rebuildDeferred = false;
};

}  // namespace ov::editor
