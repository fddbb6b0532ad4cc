#include "configeditor/frame/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "configeditor/core/document_reconnect.h"
#include "configeditor/core/editing_operations.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/settings_rules.h"
#include "configeditor/dialogs/config_log_viewer.h"
#include "configeditor/dialogs/control_values_list_dialog.h"
#include "configeditor/forms/active_user_list_form.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/control_value_list_form.h"
#include "configeditor/forms/form_catalog.h"
#include "configeditor/forms/frm_measure_and_trap_list.h"
#include "configeditor/forms/frm_user_list.h"
#include "configeditor/frame/toolbar_art.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "desktop/common/about_dialog.h"
#include "desktop/common/certificate_question.h"
#include "desktop/common/config_device_tree.h"
#include "desktop/common/error_dlg.h"
#include "desktop/common/gradient_frm.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/responsive_call.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

namespace {

constexpr int kNavigationWidth = 300;
// How long a note stays in the status line.
constexpr int kStatusNoteTime = 15000;

// The edit commands of the forms' fields (the Edit menu).
std::optional<gui::EditCommand> editCommandOf(CommandId id) {
    switch (id) {
        case CommandId::Undo:
            return gui::EditCommand::Undo;
        case CommandId::Cut:
            return gui::EditCommand::Cut;
        case CommandId::Copy:
            return gui::EditCommand::Copy;
        case CommandId::Paste:
            return gui::EditCommand::Paste;
        default:
            return std::nullopt;
    }
}

ObjectKind kindOf(const qlm_snmp_named_object* object) {
    return object ? ObjectKind{object->kind()} : ObjectKind{};
}

QString commandText(const CommandSpec& spec) {
    return toQString(spec.text);
}

}  // namespace

CMainFrame::CMainFrame(EditorDocument& doc, bool expertMode, QWidget* parent)
    : QMainWindow(parent),
      m_doc(doc),
      m_expert(expertMode),
      m_view(nullptr),
      m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_rightHost(new QWidget),
      m_idle(new QLabel(toQString(text::kIdlePrompt), this)),
      m_savedNote(new QLabel(this)),
      m_formFactory(&makeForm),
      m_settings(std::make_unique<QSettings>()),
      m_trust(std::make_unique<gui::CertificateTrust>(*m_settings)),
      m_certificateQuestion(std::make_unique<gui::CertificateQuestion>(this)) {
    setObjectName(latin("CMainFrame"));
    qRegisterMetaType<qlm_snmp_named_object*>();
    qRegisterMetaType<ov::editor::RightLayout>();
    qRegisterMetaType<ov::editor::NavGroup>();

    createActions();
    createMenus();
    createToolBar();
    statusBar()->setObjectName(latin("statusBar"));
    statusBar()->addWidget(m_idle, 1);
    m_savedNote->setObjectName(latin("savedNote"));
    statusBar()->addPermanentWidget(m_savedNote);

    m_view = new COrvaneConfigView(m_doc, m_expert, m_splitter);
    m_splitter->setObjectName(latin("splitter"));
    m_splitter->insertWidget(0, m_view);
    // A form wider or taller than the window scrolls, so a small screen never squeezes the
    // navigation pane nor cuts the form's own buttons.
    auto* rightScroll = new QScrollArea(m_splitter);
    rightScroll->setObjectName(latin("rightScroll"));
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setWidgetResizable(true);
    rightScroll->setWidget(m_rightHost);
    m_splitter->addWidget(rightScroll);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kNavigationWidth, 700});
    m_rightHost->setObjectName(latin("rightPane"));
    auto* rightLayout = new QVBoxLayout(m_rightHost);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    setCentralWidget(m_splitter);

    connect(m_view, &COrvaneConfigView::layoutRequested, this, &CMainFrame::ShowRightForms);
    connect(m_view, &COrvaneConfigView::commandTargetChanged, this,
            &CMainFrame::followNavigationTarget);
    connect(m_view, &COrvaneConfigView::groupOpened, this,
            [this](NavGroup group) { applyStates(viewMenuChecks(group)); });
    connect(m_view, &COrvaneConfigView::contextMenuRequested, this,
            [this](NavGroup group, qlm_snmp_named_object* target, const QPoint& globalPos) {
                onContextMenu(group, target, globalPos);
            });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { watchFocusedField(now); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            &CMainFrame::followEditCommands);

    // The forms' messages arrive after the form's own handler has returned.
    connect(&m_doc, &EditorDocument::objectChanged, this,
            [this](qlm_snmp_named_object* object) { emit objectChangedMessage(object); });
    connect(this, &CMainFrame::objectChangedMessage, this, &CMainFrame::onObjectChanged,
            Qt::QueuedConnection);
    connect(this, &CMainFrame::deviceTypeChangedMessage, this, &CMainFrame::onDeviceTypeChanged,
            Qt::QueuedConnection);
    connect(&m_doc, &EditorDocument::serviceStateChanged, this, &CMainFrame::onServiceState);
    // While the window waits for the service it says for what; nothing else may be said then.
    connect(&m_doc, &EditorDocument::serviceWaitStarted, this,
            [this](const QString& what) { statusBar()->showMessage(what); });
    connect(&m_doc, &EditorDocument::serviceWaitEnded, this, [this] {
        statusBar()->clearMessage();
        // A rebuild that came while the call was under way waited for it.
        if (m_rebuildDeferred && !m_doc.inServiceCall()) {
            m_rebuildDeferred = false;
            QMetaObject::invokeMethod(this, &CMainFrame::rebuildRightPane, Qt::QueuedConnection);
        }
    });
    connect(&m_doc, &EditorDocument::modifiedChanged, this, &QWidget::setWindowModified);
    // The note says when the configuration on the server was last made the same as the
    // editor's: an edit since, or another configuration loaded, makes it untrue.
    connect(&m_doc, &EditorDocument::saved, this, &CMainFrame::noteSaved);
    // A refusal in a field is told without taking the keyboard from it.
    connect(&m_doc, &EditorDocument::noteShown, this,
            [this](const QString& note) { statusBar()->showMessage(note, kStatusNoteTime); });
    connect(&m_doc, &EditorDocument::modifiedChanged, this, [this](bool modified) {
        if (modified)
            m_savedNote->clear();
    });
    connect(&m_doc, &EditorDocument::reloaded, this, [this] {
        m_savedNote->clear();
        updateTitle();
        ShowRightForms(RightLayout::Empty);
        // A reconnect moved the document to another server or account.
        refreshWorkerClientFactory();
        followOwnIdentity();
    });
    m_environment.trust = m_trust.get();
    m_environment.prompter = m_certificateQuestion.get();
    refreshWorkerClientFactory();
    m_doc.setSessionFactory(
        [this](const QString& serverName, const gui::ServerAccount& account,
               gui::ServiceError& error) { return reconnectSession(serverName, account, error); });

    applyStates(viewMenuChecks(m_view->openGroup()));
    // Nothing is selected yet: the object commands start disabled.
    applyStates(editor::EnableObjectCommands(std::nullopt));
    followEditCommands();
    onServiceState(m_doc.serviceState());
    updateTitle();
    rebuildRightPane();
    fitFirstSize();
}

void CMainFrame::fitFirstSize() {
    // The window manager's title bar and borders come on top of the window's own size and
    // are not known before it is shown: room is left for them.
    constexpr QSize kPreferred{1024, 700};
    constexpr QSize kDecoration{16, 48};
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown) {
        resize(kPreferred);
        return;
    }
    const QRect available = shown->availableGeometry();
    const QSize room = available.size() - kDecoration;
    resize(kPreferred.boundedTo(room));
    // A window that fills a small screen is placed where the whole of it shows, the title
    // bar's buttons and the status bar too; elsewhere the window manager places it.
    if (kPreferred.width() > room.width() || kPreferred.height() > room.height())
        move(available.topLeft());
}

CMainFrame::~CMainFrame() {
    // A window destroyed while it is active hands the focus on from QWidget's destructor,
    // when this frame's actions are gone already.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    m_doc.setSessionFactory({});
    // The forms go first: they still hold the document and this host.
    clearRightPane();
}

// --- actions, menus, toolbar -------------------------------------------------------------

void CMainFrame::createActions() {
    for (const CommandSpec& spec : commandTable()) {
        auto* action = new QAction(commandText(spec), this);
        action->setObjectName(QStringLiteral("cmd%1").arg(static_cast<int>(spec.id)));
        action->setData(static_cast<int>(spec.id));
        if (spec.shortcut)
            action->setShortcut(QKeySequence(latin(spec.shortcut)));
        action->setStatusTip(toQString(spec.statusTip ? spec.statusTip : spec.text));
        action->setCheckable(spec.checkable);
        const QIcon icon = toolbarIcon(spec.id);
        if (!icon.isNull())
            action->setIcon(icon);
        // Outside expert mode these are never offered.
        if (spec.expertOnly && !m_expert)
            action->setEnabled(false);
        const CommandId id = spec.id;
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        m_actions[spec.id] = action;
    }
}

void CMainFrame::createMenus() {
    for (const MenuSpec& spec : mainMenu()) {
        if (spec.expertOnly && !m_expert)
            continue;
        QMenu* menu = menuBar()->addMenu(toQString(spec.title));
        menu->setObjectName(QStringLiteral("menu%1").arg(static_cast<int>(spec.id)));
        for (CommandId id : spec.commands)
            menu->addAction(action(id));
        const MenuId menuId = spec.id;
        connect(menu, &QMenu::aboutToShow, this, [this, menuId] { onMenuAboutToShow(menuId); });
        m_menus[spec.id] = menu;
    }
}

void CMainFrame::createToolBar() {
    QToolBar* bar = addToolBar(toQString(text::kCmdToolBar));
    bar->setObjectName(latin("toolBar"));
    bar->setIconSize(QSize(20, 20));
    for (CommandId id : toolbarButtons()) {
        if (id == CommandId::None)
            bar->addSeparator();
        else
            bar->addAction(action(id));
    }
    QAction* toolBarShown = action(CommandId::ToolBar);
    toolBarShown->setChecked(true);
    connect(toolBarShown, &QAction::toggled, bar, &QToolBar::setVisible);
    connect(bar, &QToolBar::visibilityChanged, toolBarShown, &QAction::setChecked);
    QAction* statusShown = action(CommandId::StatusBar);
    statusShown->setChecked(true);
    connect(statusShown, &QAction::toggled, statusBar(), &QStatusBar::setVisible);
}

QAction* CMainFrame::action(CommandId id) const {
    const auto it = m_actions.find(id);
    return it != m_actions.end() ? it->second : nullptr;
}

QMenu* CMainFrame::menu(MenuId id) const {
    const auto it = m_menus.find(id);
    return it != m_menus.end() ? it->second : nullptr;
}

void CMainFrame::applyStates(const CommandStates& states) {
    for (const CommandState& state : states) {
        QAction* a = action(state.id);
        if (!a)
            continue;
        a->setEnabled(state.enabled && (m_expert || !isExpertCommand(state.id)));
        if (a->isCheckable())
            a->setChecked(state.checked);
    }
}

void CMainFrame::onMenuAboutToShow(MenuId id) {
    if (id == MenuId::Edit) {
        followEditCommands();
        return;
    }
    if (id == MenuId::View) {
        applyStates(viewMenuChecks(m_view->openGroup()));
        return;
    }
    applyStates(EnablePopupCommands(id, m_view->openGroup(),
                                    kindOf(m_doc.selection().selectedObject), m_expert));
}

QMenu* CMainFrame::buildContextMenu(NavGroup group, qlm_snmp_named_object* target, QWidget* parent,
                                    bool fromForm) {
    CommandStates states =
        contextMenuStates(group, kindOf(target), m_view->devicePane()->isFilterShown(), m_expert);
    if (states.empty())
        return nullptr;
    for (CommandState& state : states) {
        if (isSelectCommand(state.id) && !(fromForm && paneHandles(state.id)))
            state.enabled = false;
    }
    auto* menu = new QMenu(parent);
    menu->setObjectName(latin("contextMenu"));
    for (const CommandState& state : states) {
        const CommandSpec* spec = findCommand(state.id);
        if (!spec)
            continue;
        QAction* a = menu->addAction(commandText(*spec));
        a->setData(static_cast<int>(state.id));
        a->setEnabled(state.enabled);
        if (spec->checkable) {
            a->setCheckable(true);
            a->setChecked(state.checked);
        }
        const QIcon icon = toolbarIcon(state.id);
        if (!icon.isNull())
            a->setIcon(icon);
    }
    return menu;
}

void CMainFrame::execContextMenu(QMenu* menu, const QPoint& globalPos) {
    std::unique_ptr<QMenu> owned(menu);
    if (!owned)
        return;
    if (QAction* chosen = owned->exec(globalPos))
        runCommand(static_cast<CommandId>(chosen->data().toInt()));
}

void CMainFrame::onContextMenu(NavGroup group, qlm_snmp_named_object* target,
                               const QPoint& globalPos, bool fromForm) {
    execContextMenu(buildContextMenu(group, target, this, fromForm), globalPos);
}

void CMainFrame::popupContextMenu(MenuId menuId, qlm_snmp_named_object* target,
                                  const QPoint& globalPos) {
    const std::optional<NavGroup> group = groupOfMenu(menuId);
    if (group) {
        onContextMenu(*group, target, globalPos, true);
        return;
    }
    // A menu without a navigation group offers its commands as the main menu has them.
    QMenu* main = menu(menuId);
    if (!main)
        return;
    QMenu popup(this);
    for (QAction* a : main->actions())
        popup.addAction(a);
    popup.exec(globalPos);
}

void CMainFrame::popupCommandMenu(const std::vector<CommandId>& commands,
                                  qlm_snmp_named_object* target, const QPoint& globalPos) {
    const CommandStates rules = editor::EnableObjectCommands(kindOf(target));
    auto* menu = new QMenu(this);
    menu->setObjectName(latin("contextMenu"));
    for (CommandId id : commands) {
        const CommandSpec* spec = findCommand(id);
        if (!spec)
            continue;
        QAction* a = menu->addAction(commandText(*spec));
        a->setData(static_cast<int>(id));
        const std::optional<CommandState> state = stateOf(rules, id);
        a->setEnabled(!state || state->enabled);
        const QIcon icon = toolbarIcon(id);
        if (!icon.isNull())
            a->setIcon(icon);
    }
    execContextMenu(menu, globalPos);
}

// --- the frame's messages --------------------------------------------------------------

void CMainFrame::deviceTypeChanged(qlm_snmp_device* device) {
    emit deviceTypeChangedMessage(device);
}

void CMainFrame::onObjectChanged(qlm_snmp_named_object* object) {
    m_view->RefreshObject(object);
}

void CMainFrame::onDeviceTypeChanged(qlm_snmp_named_object* device) {
    // The device is read only when the list still has its item.
    if (!m_view->FindListItem(device))
        return;
    auto* d = static_cast<qlm_snmp_device*>(device);
    m_view->RefillDeviceItems(d);
    m_view->SelectInDeviceList(d);
}

void CMainFrame::onServiceState(ServiceState state) {
    action(CommandId::StartService)->setEnabled(canStartService(state));
    action(CommandId::StopService)->setEnabled(canStopService(state));
}

void CMainFrame::updateTitle() {
    const QString frame = toQString(text::kFrameTitle);
    setWindowTitle(m_doc.config() ? m_doc.title() + latin("[*] - ") + frame : frame);
    setWindowModified(m_doc.isModified());
}

// --- the right pane --------------------------------------------------------------------

void CMainFrame::ShowRightForms(RightLayout layout) {
    if (layout == RightLayout::Unchanged)
        return;
    m_doc.commitPending();
    m_pendingLayout = layout;
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &CMainFrame::rebuildRightPane, Qt::QueuedConnection);
}

void CMainFrame::clearRightPane() {
    const QList<QWidget*> children =
        m_rightHost->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        child->hide();
        // Run from a queued call, never from inside a handler of the pane's own widgets.
        delete child;
    }
}

void CMainFrame::rebuildRightPane() {
    // A service call's wait runs queued calls while a form's handler that made the call is
    // still on the stack: its form is replaced only once the call is over.
    if (m_doc.inServiceCall() || m_connecting > 0) {
        m_rebuildDeferred = true;
        return;
    }
    m_rebuildQueued = false;
    m_doc.commitPending();
    const RightLayout layout = m_pendingLayout;
    std::vector<FormSlot> formSlots = rightPaneForms(layout);
    if (formSlots.empty())
        formSlots = {{FormId::Empty}};

    m_rightHost->setUpdatesEnabled(false);
    clearRightPane();
    std::vector<QWidget*> forms;
    QWidget* top = nullptr;
    if (formSlots.size() == 1) {
        top = m_formFactory(formSlots.front(), *this, m_rightHost);
        forms.push_back(top);
    } else {
        auto* rows = new QSplitter(Qt::Vertical, m_rightHost);
        rows->setObjectName(latin("rows"));
        rows->setChildrenCollapsible(false);
        for (const FormSlot& slot : formSlots) {
            QWidget* form = m_formFactory(slot, *this, rows);
            rows->addWidget(form);
            forms.push_back(form);
        }
        top = rows;
    }
    for (size_t i = 0; i < forms.size(); ++i) {
        QWidget* form = forms[i];
        if (form->objectName().isEmpty())
            form->setObjectName(latin(formClassName(formSlots[i].form)));
        if (auto* bitmap = qobject_cast<CBitmapFrm*>(form))
            bitmap->OnInitialUpdate();
    }
    if (auto* rows = qobject_cast<QSplitter*>(top)) {
        // Every row but the last asks for its design height; the last takes the rest.
        QList<int> sizes;
        int used = 0;
        for (size_t i = 0; i + 1 < forms.size(); ++i) {
            auto* bitmap = qobject_cast<CBitmapFrm*>(forms[i]);
            const int height = bitmap ? bitmap->designHeight() : forms[i]->sizeHint().height();
            sizes << height;
            used += height;
            rows->setStretchFactor(static_cast<int>(i), 0);
        }
        sizes << std::max(100, m_rightHost->height() - used);
        rows->setStretchFactor(static_cast<int>(forms.size() - 1), 1);
        rows->setSizes(sizes);
    }
    m_rightHost->layout()->addWidget(top);
    m_layout = layout;
    followUserCommands();
    dropSelectCommands();
    // The keyboard stays where the person is: a selection in the navigation keeps it there
    // (a "*" typed to open a tree must not land in the new form's name field).
    m_rightHost->setUpdatesEnabled(true);
}

// --- commands ---------------------------------------------------------------------------

void CMainFrame::showEditError(const QString& error) {
    if (error.isEmpty())
        return;
    gui::CErrorDlg dialog(error, this);
    dialog.exec();
}

bool CMainFrame::offerToForms(CommandId id) {
    // The forms that carry a command of the frame (the user lists, the choosers) answer it
    // through an invokable onFrameCommand(int) that returns whether they took it.
    for (QWidget* form : m_rightHost->findChildren<QWidget*>()) {
        bool taken = false;
        if (form->metaObject()->indexOfMethod("onFrameCommand(int)") >= 0 &&
            QMetaObject::invokeMethod(form, "onFrameCommand", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, taken),
                                      Q_ARG(int, static_cast<int>(id))) &&
            taken)
            return true;
    }
    return false;
}

void CMainFrame::removeListRows(const EditResult& result) {
    // The list shows the checks and control values by row; a deleted one loses its row at
    // once, before the pane is rebuilt from the selection.
    auto* list = m_rightHost->findChild<CfrmControlValueList*>();
    if (!list || !result.changed)
        return;
    for (const NavItem& item : result.removed)
        list->RemoveObjectRow(item.object);
}

void CMainFrame::followUserCommands() {
    auto* users = m_rightHost->findChild<CfrmUserList*>();
    auto* active = m_rightHost->findChild<CfrmActiveUserList*>();
    auto userStates = [this, users] {
        for (CommandId id : {CommandId::AddUser, CommandId::DeleteUser})
            action(id)->setEnabled(users && users->isCommandEnabled(id));
    };
    userStates();
    if (users)
        connect(users, &CfrmUserList::commandStateChanged, this, userStates);
    action(CommandId::RefreshActiveUsers)->setEnabled(active != nullptr);
    action(CommandId::DisconnectUser)->setEnabled(active && active->hasSelection());
    if (active)
        connect(active, &CfrmActiveUserList::selectionChanged, action(CommandId::DisconnectUser),
                &QAction::setEnabled);
}

void CMainFrame::SelectChildInDeviceList(qlm_snmp_named_object* object,
                                         qlm_snmp_named_object* parent) {
    m_view->SelectChildInDeviceList(object, parent);
}

void CMainFrame::SelectInDeviceTypeTree(qlm_snmp_named_object* object) {
    m_view->SelectInDeviceTypeTree(object);
}

void CMainFrame::SelectInControlValueTree(qlm_snmp_named_object* object) {
    m_view->SelectInControlValueTree(object);
}

void CMainFrame::EnableObjectCommands(qlm_snmp_named_object* object) {
    CommandStates states = editor::EnableObjectCommands(kindOf(object));
    for (CommandState& state : states) {
        if (isSelectCommand(state.id) && !paneHandles(state.id))
            state.enabled = false;
    }
    applyStates(states);
}

void CMainFrame::setConnectionEndpoint(const std::string& socketPath, uint16_t tcpPort) {
    m_environment.socketPath = socketPath;
    m_environment.tcpPort = tcpPort;
    refreshWorkerClientFactory();
}

void CMainFrame::setServiceTimeouts(std::chrono::milliseconds connect,
                                    std::chrono::milliseconds call) {
    m_environment.connectTimeout = connect;
    m_environment.callTimeout = call;
    refreshWorkerClientFactory();
}

std::unique_ptr<gui::ServiceClient> CMainFrame::connectToServer(const QString& serverName,
                                                                const gui::ServerAccount& account,
                                                                gui::ServiceError& error) {
    // A refused login is answered only after seconds: the connection is made on a worker
    // while the window keeps repainting. The certificate question and the trust settings,
    // which belong to this thread, are reached through it.
    gui::GuiThreadCertificatePrompter question(m_environment.prompter);
    std::optional<gui::GuiThreadCertificateTrust> trust;
    gui::ConnectionEnvironment environment = m_environment;
    environment.prompter = &question;
    if (m_environment.trust) {
        trust.emplace(*m_environment.trust, *m_settings);
        environment.trust = &*trust;
    }
    std::unique_ptr<gui::ServiceClient> client;
    gui::ServiceError why;
    ++m_connecting;
    statusBar()->showMessage(
        toQString(text::kWaitingForService).arg(serverName, toQString(text::kWaitConnect)));
    const auto done = qScopeGuard([this] {
        --m_connecting;
        statusBar()->clearMessage();
        if (m_rebuildDeferred && m_connecting == 0 && !m_doc.inServiceCall()) {
            m_rebuildDeferred = false;
            QMetaObject::invokeMethod(this, &CMainFrame::rebuildRightPane, Qt::QueuedConnection);
        }
    });
    gui::runWhileResponsive("ov-connect", [&] {
        gui::ServerConnector connector(environment);
        client = connector.ConnectToServer(why, account, serverName);
    });
    error = why;
    return client;
}

std::unique_ptr<gui::ServiceClient> CMainFrame::reconnectSession(const QString& serverName,
                                                                 const gui::ServerAccount& account,
                                                                 gui::ServiceError& error) {
    return connectAsBefore(
        [this](const QString& server, const gui::ServerAccount& login, gui::ServiceError& why) {
            return connectToServer(server, login, why);
        },
        [this](const QString& server, const QString& user) { return askPassword(server, user); },
        serverName, account, error);
}

std::optional<QString> CMainFrame::askPassword(const QString& serverName, const QString& user) {
    if (m_passwordSource)
        return m_passwordSource(serverName, user);
    // The question must not sit under the wait cursor of the save that asks it.
    int paused = 0;
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
        ++paused;
    }
    bool ok = false;
    const QString password =
        QInputDialog::getText(this, toQString(text::kPasswordTitle),
                              toQString(text::kPasswordPrompt).arg(user, serverName),
                              QLineEdit::Password, QString(), &ok);
    for (int i = 0; i < paused; ++i)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!ok)
        return std::nullopt;
    return password;
}

void CMainFrame::followOwnIdentity() {
    // A login by name is that user to the service, so the check that a save keeps the own
    // administrator rights asks about that user; a name this computer does not know leaves
    // the check with what it had.
    const gui::ServerAccount& account = m_doc.account();
    if (account.windowsAccount) {
        m_doc.setOwnIdentity(processIdentity());
        return;
    }
    if (const auto identity = identityOfUser(systemNameService(), account.user.toStdString()))
        m_doc.setOwnIdentity(*identity);
}

void CMainFrame::refreshWorkerClientFactory() {
    // The worker runs on its own thread: it gets copies of the settings the document's
    // connection was made with, and its own view of the settings file. It asks nobody about
    // a certificate: the document's connection already settled the trust in this server,
    // and a certificate that nothing vouches for is refused.
    gui::ConnectionEnvironment environment = m_environment;
    environment.trust = nullptr;
    environment.prompter = nullptr;
    const QString settingsFile = m_trust->settingsFile();
    const QString serverName = m_doc.serverName();
    const gui::ServerAccount account = m_doc.account();
    // The service form's state watch connects this way too while the document has no open
    // connection, and the document takes that connection over: its calls wait as long as
    // any call; only the state read has a short bound of its own.
    m_doc.setWorkerClientFactory(
        [environment, settingsFile, serverName, account](gui::ServiceError& error) mutable {
            QSettings settings(settingsFile, QSettings::IniFormat);
            gui::CertificateTrust trust(settings);
            environment.trust = &trust;
            gui::ServerConnector connector(environment);
            return connector.ConnectToServer(error, account, serverName);
        });
}

void CMainFrame::writeCleanConfigFile() {
    const QString path = QFileDialog::getSaveFileName(this, toQString(text::kCmdCleanConfigFile),
                                                      latin("Orvane.cfg"));
    if (!path.isEmpty())
        m_doc.writeCleanConfigFile(path);
}

void CMainFrame::runCommand(CommandId id) {
    // A disabled action never triggers; the context menus have their own actions, and every
    // operation checks its own precondition.
    if (isExpertCommand(id) && !m_expert)
        return;
    // The edit commands act on the focused field itself, whose text must stay pending.
    if (const auto edit = editCommandOf(id)) {
        gui::CGradientFrm::onEditCommand(*edit);
        return;
    }
    if (id == CommandId::Redo) {
        if (QLineEdit* edit = gui::focusedLineEdit())
            edit->redo();
        return;
    }
    m_doc.commitPending();
    if (!confirmDestructive(id))
        return;

    auto edit = [this](const EditResult& result) {
        m_view->applyEdit(result);
        showEditError(result.error);
    };
    using C = CommandId;
    switch (id) {
        case C::AddDeviceType:
            return edit(addDeviceType(m_doc));
        case C::DeleteDeviceType:
            return edit(deleteDeviceType(m_doc));
        case C::AddTypeMeasure:
            return edit(addTemplateMeasure(m_doc));
        case C::AddTypeMeasureGroup:
            return edit(addTemplateMeasureGroup(m_doc));
        case C::AddTypeTrap:
            return edit(addTemplateTrap(m_doc));
        case C::AddTypeTrapGroup:
            return edit(addTemplateTrapGroup(m_doc));
        case C::DeleteTypeMeasure:
            return edit(deleteTemplateMeasure(m_doc));
        case C::DeleteTypeTrap:
            return edit(deleteTemplateTrap(m_doc));
        case C::DeleteTypeMeasureGroup:
        case C::DeleteTypeTrapGroup:
            return edit(deleteTemplateGroup(m_doc));
        case C::AddDevice:
            return edit(addDevice(m_doc));
        case C::DeleteDevice:
            return edit(deleteDevice(m_doc));
        case C::AddCheckFromList:
            return edit(addCheckFromChooser(m_doc, this));
        case C::AddNewCheck:
            return edit(addNewControlValueForMeasure(m_doc));
        case C::DeleteCheck: {
            const EditResult result = deleteCheck(m_doc);
            removeListRows(result);
            return edit(result);
        }
        case C::CreateControlValue:
            return edit(createControlValue(m_doc));
        case C::DeleteControlValue: {
            const EditResult result = deleteControlValue(m_doc);
            removeListRows(result);
            return edit(result);
        }
        case C::SelectCheckValue:
        case C::SelectControlValue:
            if (auto* list = m_rightHost->findChild<CfrmControlValueList*>())
                list->OnSelectControlValue();
            return;
        case C::AddUser:
        case C::DeleteUser:
            if (auto* users = m_rightHost->findChild<CfrmUserList*>())
                users->runCommand(id);
            return;
        case C::ChangeLog:
            showConfigChangeLog(m_doc, this);
            return;
        case C::AddProfile:
            return edit(addNotificationProfile(m_doc));
        case C::DeleteProfile:
            return edit(deleteNotificationProfile(m_doc));
        case C::ViewSettings:
            m_view->OpenGroup(NavGroup::Settings);
            return applyStates(viewMenuChecks(m_view->openGroup()));
        case C::ViewDevices:
            m_view->OpenGroup(NavGroup::Devices);
            return applyStates(viewMenuChecks(m_view->openGroup()));
        case C::ViewControlValues:
            m_view->OpenGroup(NavGroup::ControlValues);
            return applyStates(viewMenuChecks(m_view->openGroup()));
        case C::ViewNotifications:
            m_view->OpenGroup(NavGroup::Notifications);
            return applyStates(viewMenuChecks(m_view->openGroup()));
        case C::Filter:
            m_view->devicePane()->ShowFilter(!m_view->devicePane()->isFilterShown());
            return;
        case C::Save:
            m_doc.save();
            return;
        case C::StartService:
            m_doc.startService();
            return;
        case C::StopService:
            m_doc.stopService();
            return;
        case C::CleanConfigFile:
            return writeCleanConfigFile();
        case C::About: {
            gui::CAboutDialog about(toQString(text::kIdlePrompt), this);
            about.exec();
            return;
        }
        case C::Exit:
            close();
            return;
        case C::ToolBar:
        case C::StatusBar:
            // The checkable actions toggle their bars themselves.
            return;
        default:
            // The user and chooser commands belong to the forms that show them.
            offerToForms(id);
            return;
    }
}

bool CMainFrame::confirmDestructive(CommandId id) {
    const QString question = deleteQuestion(m_doc, id);
    return question.isEmpty() || m_doc.prompter().confirm(question);
}

void CMainFrame::followNavigationTarget(qlm_snmp_named_object* object) {
    CommandStates states = editor::EnableObjectCommands(kindOf(object));
    for (CommandState& state : states) {
        if (isSelectCommand(state.id))
            state.enabled = false;
    }
    applyStates(states);
}

bool CMainFrame::paneHandles(CommandId id) const {
    switch (id) {
        case CommandId::SelectMeasure:
        case CommandId::SelectTrap:
            return m_rightHost->findChild<CfrmMeasureAndTrapList*>() != nullptr;
        case CommandId::SelectCheckValue:
        case CommandId::SelectControlValue:
            return m_rightHost->findChild<CfrmControlValueList*>() != nullptr;
        default:
            return false;
    }
}

void CMainFrame::dropSelectCommands() {
    // The new pane's lists have no row selected yet: nothing is there to open.
    for (CommandId id : {CommandId::SelectMeasure, CommandId::SelectTrap,
                         CommandId::SelectCheckValue, CommandId::SelectControlValue})
        action(id)->setEnabled(false);
}

void CMainFrame::watchFocusedField(QWidget* now) {
    if (m_watchedField)
        disconnect(m_watchedField, nullptr, this, nullptr);
    m_watchedField = nullptr;
    auto follow = [this] { followEditCommands(); };
    if (auto* line = qobject_cast<QLineEdit*>(now)) {
        connect(line, &QLineEdit::selectionChanged, this, follow);
        connect(line, &QLineEdit::textChanged, this, follow);
        m_watchedField = line;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(now)) {
        connect(plain, &QPlainTextEdit::selectionChanged, this, follow);
        connect(plain, &QPlainTextEdit::undoAvailable, this, follow);
        m_watchedField = plain;
    } else if (auto* rich = qobject_cast<QTextEdit*>(now)) {
        connect(rich, &QTextEdit::selectionChanged, this, follow);
        connect(rich, &QTextEdit::undoAvailable, this, follow);
        m_watchedField = rich;
    }
    followEditCommands();
}

void CMainFrame::followEditCommands() {
    // Without a focused text field there is nothing to cut, copy or paste into.
    for (CommandId command : {CommandId::Undo, CommandId::Cut, CommandId::Copy, CommandId::Paste})
        action(command)->setEnabled(
            gui::CGradientFrm::editCommandState(*editCommandOf(command)).value_or(false));
}

void CMainFrame::noteSaved() {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    m_savedNote->setText(toQString(text::kConfigSavedAt)
                             .arg(russian.toString(QTime::currentTime(), latin("HH:mm:ss"))));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The window manager's close reaches the window while a connection is being made or a
    // service call is under way; closing waits until it is over.
    if (m_connecting > 0 || m_doc.inServiceCall()) {
        event->ignore();
        return;
    }
    if (m_doc.saveModified())
        event->accept();
    else
        event->ignore();
}

}  // namespace ov::editor
