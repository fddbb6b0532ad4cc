/*
 * Builds the viewer's main window: its command actions, menus, toolbars, the docked control and
 * alarm bars, a status label and a multi-document area of measure windows. Each command's QAction
 * is made once and looked up by action(), so menus, toolbars and updateMenuChecks share one
 * checked and enabled state. Reconnect drops the old connection, its load queues and windows,
 * connects on a worker while the frame repaints, then builds new queues and reopens the windows it
 * closed or those of the workspace file. m_connecting counts the connect in progress; closeEvent
 * defers to it, and endConnect carries out a close asked for meanwhile. Settings, toolbar layout,
 * frame geometry and window records are saved when the frame closes and are read back at start-up
 * through LoadWorkspaceFile.
 */
#include "viewer/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>

#include "desktop/common/icon_list_codec.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/responsive_call.h"
#include "desktop/common/server_connection.h"
#include "desktop/common/service_messages.h"
#include "model/config.h"
#include "resources/icons/icon_art.h"
#include "viewer/alarm_bar.h"
#include "viewer/alarm_export_run.h"
#include "viewer/alarm_popup.h"
#include "viewer/chart_print.h"
#include "viewer/chart_window.h"
#include "viewer/core/alarm_sound.h"
#include "viewer/core/service_calls.h"
#include "viewer/core/worker_session.h"
#include "viewer/core/workspace_codec.h"
#include "viewer/data_export_run.h"
#include "viewer/frame_prompter.h"
#include "viewer/scheme_page.h"
#include "viewer/toolbar_art.h"
#include "viewer/viewer_control_bar.h"
#include "viewer/viewer_strings.h"
#include "viewer/viewer_tray_icon.h"

namespace ov::viewer {

namespace {

// The combos start on the rows of a new window, so the toolbar and the window agree.
constexpr int kStartPeriodRow = 2;
constexpr int kStartIntervalRow = 3;
constexpr int kStartRefreshRow = 2;
// The least width of each toolbar combo; a combo whose longest row needs more grows to fit it.
constexpr int kComboWidth = 100;
// A new measure window's size while the window area has room for it.
constexpr int kNewWindowWidth = 640;
constexpr int kNewWindowHeight = 400;
// The steps a cascade of new windows takes at least before it starts again at the top.
constexpr int kCascadeSteps = 3;
// The picture of the program and its tray icon: a device of the icon art.
constexpr int kProgramIconIndex = 15;

// Settings key of saveState's toolbar and dock layout, written by SaveWorkspaceFile and read back
// by LoadWorkspaceFile.
const QString kBarState = QStringLiteral("MainBar/State");
// The frame's place, size and whether it was maximised, as the last run left it.
const QString kFrameGeometry = QStringLiteral("MainBar/Geometry");
// The frame's size at a first start, as far as the screen has room.
constexpr int kFirstWidth = 1024;
constexpr int kFirstHeight = 720;

// One picture rendered at 16, 32 and 64 pixels, so the platform can pick the size it shows for the
// title bar, task bar and tray.
QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addPixmap(QPixmap::fromImage(ov::icons::renderIcon(kProgramIconIndex, {size, size})));
    return icon;
}

// The object names of the commands' actions: what tests and saved toolbar state find them by.
const char* commandName(FrameCommand command) {
    switch (command) {
        case FrameCommand::NewWindow:
            return "newWindow";
        case FrameCommand::OpenWorkspace:
            return "openWorkspace";
        case FrameCommand::SaveWorkspace:
            return "saveWorkspace";
        case FrameCommand::CloseWindow:
            return "closeWindow";
        case FrameCommand::ExportData:
            return "exportData";
        case FrameCommand::ExportAlarms:
            return "exportAlarms";
        case FrameCommand::ExportActiveAlarms:
            return "exportActiveAlarms";
        case FrameCommand::Print:
            return "print";
        case FrameCommand::Refresh:
            return "refresh";
        case FrameCommand::RefreshAlarms:
            return "refreshAlarms";
        case FrameCommand::Exit:
            return "exit";
        case FrameCommand::OpenAlarmWindow:
            return "openAlarmWindow";
        case FrameCommand::SaveWorkspaceOnExit:
            return "saveWorkspaceOnExit";
        case FrameCommand::LoadWorkspaceOnExit:
            return "loadWorkspaceOnExit";
        case FrameCommand::ShowChart:
            return "showChart";
        case FrameCommand::ShowValues:
            return "showValues";
        case FrameCommand::ShowData:
            return "showData";
        case FrameCommand::ShowScheme:
            return "showScheme";
        case FrameCommand::Legend:
            return "legend";
        case FrameCommand::ControlValues:
            return "controlValues";
        case FrameCommand::Reconnect:
            return "reconnect";
        case FrameCommand::Restore:
            return "restore";
        case FrameCommand::About:
            return "about";
        case FrameCommand::Cut:
            return "cut";
        case FrameCommand::Copy:
            return "copy";
        case FrameCommand::Paste:
            return "paste";
        case FrameCommand::Cascade:
            return "cascade";
        case FrameCommand::TileHorizontally:
            return "tileHorizontally";
        case FrameCommand::TileVertically:
            return "tileVertically";
    }
    // Reached only by a value outside the listed commands; its action then gets an empty object
    // name.
    return "";
}

}  // namespace

// The build order matters: actions first, since menus and toolbars look them up by command; menus
// before the toolbars and the alarm bar, which add their toggles to the view menu they find by
// object name. The final OnActiveViewChanged(nullptr) runs with no view, so the view commands
// start disabled and unchecked.
MainFrame::MainFrame(FrameEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      m_env(std::move(environment)),
      m_mdi(new QMdiArea(this)),
      m_connection(m_env.clock) {
    // An environment without its own tray check gets the platform's; changeEvent asks it on each
    // minimise.
    if (!m_env.trayAvailable)
        m_env.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(programIcon());
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    createActions();
    createMenus();
    createToolbars();
    createAlarmBar();
    m_controlBar = new CViewerControlBar(*this, m_env.connect, *m_env.prompter, this);
    addDockWidget(Qt::LeftDockWidgetArea, m_controlBar);
    if (QMenu* view = findChild<QMenu*>(QStringLiteral("viewMenu")))
        view->addAction(m_controlBar->toggleViewAction());
    // The label starts on the state's present text and follows its changed signal; the tooltip is
    // read from the state at each change.
    m_serverLabel = new QLabel(m_connection.text(), this);
    m_serverLabel->setObjectName(QStringLiteral("connectionState"));
    statusBar()->addPermanentWidget(m_serverLabel);
    connect(&m_connection, &ConnectionState::changed, m_serverLabel, [this](const QString& text) {
        m_serverLabel->setText(text);
        m_serverLabel->setToolTip(m_connection.toolTip());
    });
    // A subwindow holding no ChartWindow, or no subwindow once the last one goes, counts as no
    // active view.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        OnActiveViewChanged(sub ? qobject_cast<ChartWindow*>(sub->widget()) : nullptr);
    });

    // The tray's exit goes through close(), so it takes the same save and deferral path as closing
    // the frame.
    m_tray = new ViewerTrayIcon(windowIcon(), this);
    connect(m_tray, &ViewerTrayIcon::restoreRequested, this, &MainFrame::OnRestore);
    connect(m_tray, &ViewerTrayIcon::aboutRequested, this,
            [this] { m_env.prompter->showAbout(this); });
    connect(m_tray, &ViewerTrayIcon::exitRequested, this, &QWidget::close);

    m_alarmTimer.setObjectName(QStringLiteral("alarmTimer"));
    connect(&m_alarmTimer, &QTimer::timeout, this, &MainFrame::onAlarmTimer);
    // The period comes from the settings held now; setSettings restarts the timer whenever they
    // change.
    m_alarmTimer.start(alarmTimerMs(m_settings.checkPeriod));
    OnActiveViewChanged(nullptr);
    updateTitle();
}

MainFrame::~MainFrame() {
    // Stopped first, so no alarm check runs while the windows and queues are torn down.
    m_alarmTimer.stop();
    // The windows' documents use the queues: they go first.
    closeAllWindows();
}

// --- commands --------------------------------------------------------------------------------

QAction* MainFrame::addCommand(FrameCommand command, const QString& text,
                               const QKeySequence& keys) {
    auto* a = new QAction(text, this);
    a->setObjectName(QLatin1String(commandName(command)));
    // The art is used when toolbarIcon has any; the style icons createActions sets on some
    // commands afterwards replace it.
    if (QIcon art = toolbarIcon(command); !art.isNull())
        a->setIcon(art);
    if (!keys.isEmpty())
        a->setShortcut(keys);
    // Every action is parented to the frame and kept under its command; action() reads this map.
    m_actions[command] = a;
    return a;
}

QAction* MainFrame::action(FrameCommand command) const {
    const auto it = m_actions.find(command);
    // Null for a command that was never added.
    return it == m_actions.end() ? nullptr : it->second;
}

void MainFrame::createActions() {
    QStyle* st = style();
    addCommand(FrameCommand::NewWindow, text::newWindow(), QKeySequence::New)
        ->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    addCommand(FrameCommand::OpenWorkspace, text::openWorkspace(), QKeySequence::Open)
        ->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    addCommand(FrameCommand::SaveWorkspace, text::saveWorkspace(), QKeySequence::Save)
        ->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    addCommand(FrameCommand::CloseWindow, text::closeWindow())
        ->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    // The alarm exports wait for the alarm bar, which enables them.
    addCommand(FrameCommand::ExportData, text::exportData());
    // ExportData is not disabled here; updateMenuChecks enables it only while a window is active.
    addCommand(FrameCommand::ExportAlarms, text::exportAlarms())->setEnabled(false);
    addCommand(FrameCommand::ExportActiveAlarms, text::exportActiveAlarms())->setEnabled(false);
    addCommand(FrameCommand::Print, text::print(), QKeySequence::Print);
    addCommand(FrameCommand::Refresh, text::refresh(), QKeySequence::Refresh)
        ->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    addCommand(FrameCommand::RefreshAlarms, text::refreshAlarms());
    addCommand(FrameCommand::Exit, text::exitProgram());
    addCommand(FrameCommand::OpenAlarmWindow, text::openAlarmWindow())->setCheckable(true);
    addCommand(FrameCommand::SaveWorkspaceOnExit, text::saveWorkspaceOnExit())->setCheckable(true);
    addCommand(FrameCommand::LoadWorkspaceOnExit, text::loadWorkspaceOnExit())->setCheckable(true);
    // The page commands share an exclusive group, so checking one page unchecks the other three.
    auto* pages = new QActionGroup(this);
    for (auto [command, label] : {std::pair{FrameCommand::ShowChart, text::showChart()},
                                  std::pair{FrameCommand::ShowValues, text::showValues()},
                                  std::pair{FrameCommand::ShowData, text::showData()},
                                  std::pair{FrameCommand::ShowScheme, text::showScheme()}}) {
        QAction* a = addCommand(command, label);
        a->setCheckable(true);
        pages->addAction(a);
    }
    addCommand(FrameCommand::Legend, text::legend())->setCheckable(true);
    addCommand(FrameCommand::ControlValues, text::controlValues())->setCheckable(true);
    addCommand(FrameCommand::Reconnect, text::reconnect());
    addCommand(FrameCommand::Restore, text::restore());
    addCommand(FrameCommand::About, text::about());
    addCommand(FrameCommand::Cut, text::cut());
    addCommand(FrameCommand::Copy, text::copy());
    addCommand(FrameCommand::Paste, text::paste());
    addCommand(FrameCommand::Cascade, text::cascade());
    addCommand(FrameCommand::TileHorizontally, text::tileHorizontally());
    addCommand(FrameCommand::TileVertically, text::tileVertically());

    connect(action(FrameCommand::NewWindow), &QAction::triggered, this, [this] { newWindow(); });
    connect(action(FrameCommand::OpenWorkspace), &QAction::triggered, this,
            &MainFrame::openWorkspace);
    connect(action(FrameCommand::SaveWorkspace), &QAction::triggered, this,
            &MainFrame::saveWorkspace);
    connect(action(FrameCommand::CloseWindow), &QAction::triggered, m_mdi,
            &QMdiArea::closeActiveSubWindow);
    connect(action(FrameCommand::Refresh), &QAction::triggered, this, &MainFrame::onRefresh);
    connect(action(FrameCommand::ExportData), &QAction::triggered, this,
            [this] { exportData(m_activeView); });
    connect(action(FrameCommand::Print), &QAction::triggered, this,
            [this] { printChart(m_activeView); });
    connect(action(FrameCommand::RefreshAlarms), &QAction::triggered, this,
            &MainFrame::onAlarmTimer);
    connect(action(FrameCommand::Exit), &QAction::triggered, this, &QWidget::close);
    // The click writes the setting, then updateMenuChecks sets every check back from m_settings,
    // so the menu and the settings never disagree.
    connect(action(FrameCommand::OpenAlarmWindow), &QAction::triggered, this, [this](bool on) {
        m_settings.playAlarmSound = on;
        updateMenuChecks();
    });
    connect(action(FrameCommand::SaveWorkspaceOnExit), &QAction::triggered, this, [this](bool on) {
        m_settings.saveWorkspace = on;
        updateMenuChecks();
    });
    connect(action(FrameCommand::LoadWorkspaceOnExit), &QAction::triggered, this, [this](bool on) {
        m_settings.loadWorkspace = on;
        updateMenuChecks();
    });
    // Each page command is paired with the page it shows; the order matches the array
    // updateMenuChecks indexes.
    const std::pair<FrameCommand, ChartPage> pageCommands[] = {
        {FrameCommand::ShowChart, ChartPage::Chart},
        {FrameCommand::ShowValues, ChartPage::CurrentValues},
        {FrameCommand::ShowData, ChartPage::DataTable},
        {FrameCommand::ShowScheme, ChartPage::Scheme}};
    for (auto [command, page] : pageCommands) {
        // Without an active view the click changes nothing, and updateMenuChecks clears the check
        // the click just set.
        connect(action(command), &QAction::triggered, this, [this, page = page] {
            if (m_activeView)
                m_activeView->activatePage(page);
            updateMenuChecks();
        });
    }
    connect(action(FrameCommand::Legend), &QAction::triggered, this, [this] {
        if (m_activeView)
            m_activeView->toggleLegend();
        updateMenuChecks();
    });
    connect(action(FrameCommand::ControlValues), &QAction::triggered, this, [this] {
        if (m_activeView)
            m_activeView->toggleControlValues();
        updateMenuChecks();
    });
    connect(action(FrameCommand::Reconnect), &QAction::triggered, this, &MainFrame::Reconnect);
    connect(action(FrameCommand::Restore), &QAction::triggered, this, &MainFrame::OnRestore);
    connect(action(FrameCommand::About), &QAction::triggered, this,
            [this] { m_env.prompter->showAbout(this); });
    // The edit commands act on whichever text field has the focus (the settings form's, a
    // dialog's); without one they do nothing.
    for (auto [command, slot] :
         {std::pair{FrameCommand::Cut, "cut"}, std::pair{FrameCommand::Copy, "copy"},
          std::pair{FrameCommand::Paste, "paste"}}) {
        // Dispatched by slot name on the focus widget; one without such a slot is left unchanged.
        connect(action(command), &QAction::triggered, this, [slot = slot] {
            if (QWidget* w = QApplication::focusWidget())
                QMetaObject::invokeMethod(w, slot);
        });
    }
    connect(action(FrameCommand::Cascade), &QAction::triggered, m_mdi,
            &QMdiArea::cascadeSubWindows);
    // Tiling is done here, not by QMdiArea, so the windows form equal bands in one direction.
    connect(action(FrameCommand::TileHorizontally), &QAction::triggered, this,
            [this] { tileWindows(Qt::Horizontal); });
    connect(action(FrameCommand::TileVertically), &QAction::triggered, this,
            [this] { tileWindows(Qt::Vertical); });
}

// Places each visible, non-minimised window in one band of the window area, top to bottom for
// Horizontal, left to right for Vertical, in subwindow-list order.
void MainFrame::tileWindows(Qt::Orientation orientation) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (!sub->isMinimized() && !sub->isHidden())
            windows.append(sub);
    // With no window to place there is nothing to do, and n below would be zero.
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = windows[i];
        // A maximised window is brought back to normal first, so the geometry set next takes
        // effect.
        if (sub->isMaximized())
            sub->showNormal();
        if (orientation == Qt::Horizontal) {
            // Edges are area*i/n so rounding leaves no gap: height 601 and three windows give tops
            // 0, 200, 400 and heights 200, 200, 201.
            const int top = area.height() * i / n;
            sub->setGeometry(0, top, area.width(), area.height() * (i + 1) / n - top);
        } else {
            const int left = area.width() * i / n;
            sub->setGeometry(left, 0, area.width() * (i + 1) / n - left, area.height());
        }
    }
}

void MainFrame::createMenus() {
    QMenu* file = menuBar()->addMenu(text::menuFile());
    for (FrameCommand c : {FrameCommand::NewWindow, FrameCommand::OpenWorkspace,
                           FrameCommand::SaveWorkspace, FrameCommand::CloseWindow})
        file->addAction(action(c));
    file->addSeparator();
    for (FrameCommand c : {FrameCommand::ExportData, FrameCommand::ExportAlarms,
                           FrameCommand::ExportActiveAlarms, FrameCommand::Print})
        file->addAction(action(c));
    file->addSeparator();
    file->addAction(action(FrameCommand::Reconnect));
    file->addSeparator();
    file->addAction(action(FrameCommand::Exit));

    QMenu* edit = menuBar()->addMenu(text::menuEdit());
    for (FrameCommand c : {FrameCommand::Cut, FrameCommand::Copy, FrameCommand::Paste})
        edit->addAction(action(c));

    QMenu* view = menuBar()->addMenu(text::menuView());
    view->setObjectName(QStringLiteral("viewMenu"));
    for (FrameCommand c : {FrameCommand::ShowChart, FrameCommand::ShowValues,
                           FrameCommand::ShowData, FrameCommand::ShowScheme})
        view->addAction(action(c));
    view->addSeparator();
    view->addAction(action(FrameCommand::Legend));
    view->addAction(action(FrameCommand::ControlValues));
    view->addSeparator();
    view->addAction(action(FrameCommand::Refresh));
    view->addAction(action(FrameCommand::RefreshAlarms));
    view->addSeparator();

    QMenu* options = menuBar()->addMenu(text::menuSettings());
    for (FrameCommand c : {FrameCommand::OpenAlarmWindow, FrameCommand::SaveWorkspaceOnExit,
                           FrameCommand::LoadWorkspaceOnExit})
        options->addAction(action(c));
    QMenu* language = options->addMenu(text::menuLanguage());
    // The language choices are listed but disabled; nothing here switches the language.
    language->addAction(text::russian())->setEnabled(false);
    language->addAction(text::english())->setEnabled(false);

    QMenu* window = menuBar()->addMenu(text::menuWindow());
    window->setObjectName(QStringLiteral("windowMenu"));
    // Refilled each time the menu opens, so it lists the windows open then; the fill below gives
    // it the cascade and tile entries before it is first opened.
    connect(window, &QMenu::aboutToShow, this, [this, window] { fillWindowMenu(window); });
    fillWindowMenu(window);

    QMenu* help = menuBar()->addMenu(text::menuHelp());
    help->addAction(action(FrameCommand::About));
}

void MainFrame::fillWindowMenu(QMenu* menu) {
    // The entries of the last fill are the menu's own, and go with their group.
    menu->clear();
    // clear() deletes only the actions the menu owns, the window entries; the frame's cascade and
    // tile actions are only removed and added back below.
    qDeleteAll(menu->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    for (FrameCommand c :
         {FrameCommand::Cascade, FrameCommand::TileHorizontally, FrameCommand::TileVertically})
        menu->addAction(action(c));
    if (m_windows.empty())
        return;
    // The open windows in the order they were opened, the active one checked: a click brings
    // one forward, also from behind a maximised one or out of its minimised state.
    menu->addSeparator();
    auto* group = new QActionGroup(menu);
    // The current one even while the program is not the active application.
    const QMdiSubWindow* current = m_mdi->currentSubWindow();
    // The first nine windows get a digit mnemonic; the tenth and later get none.
    int number = 0;
    for (ChartWindow* w : m_windows) {
        ++number;
        QString label = w->document().title();
        // A literal ampersand in a title is doubled so it shows and makes no mnemonic: "A&B" as
        // the first window becomes "&1 A&&B".
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (number <= 9)
            label = QStringLiteral("&%1 ").arg(number) + label;
        QAction* a = menu->addAction(label);
        a->setCheckable(true);
        // At most one entry is checked: the one whose subwindow is current.
        a->setChecked(current && current->widget() == w);
        group->addAction(a);
        // The QPointer tells whether the window was closed since the fill; then the click does
        // nothing.
        connect(a, &QAction::triggered, this, [this, window = QPointer<ChartWindow>(w)] {
            QMdiSubWindow* sub = window ? subWindowOf(window) : nullptr;
            if (!sub)
                return;
            // A minimised window is restored before it is activated, or it would stay an icon.
            if (sub->isMinimized())
                sub->showNormal();
            m_mdi->setActiveSubWindow(sub);
        });
    }
}

namespace {

// Puts the period and interval bar on a row of its own while the window is too narrow for
// it beside the standard bar, so its labels and combos never go behind the bar's overflow
// button; a wide window has both on one row again.
class ToolbarRows : public QObject {
  public:
    // Owned by the frame as its QObject parent and watching the frame's own events.
    ToolbarRows(QMainWindow* frame, QToolBar* standard, QToolBar* combos)
        : QObject(frame), m_frame(frame), m_standard(standard), m_combos(combos) {
        frame->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_frame &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
             event->type() == QEvent::LayoutRequest))
            fit();
        // Always lets the frame handle the event as well.
        return false;
    }

  private:
    void fit() {
        // Only while both bars are docked side by side at the top and shown; otherwise their rows
        // are left as the user placed them.
        if (m_frame->toolBarArea(m_standard) != Qt::TopToolBarArea ||
            m_frame->toolBarArea(m_combos) != Qt::TopToolBarArea || m_combos->isFloating() ||
            m_standard->isHidden() || m_combos->isHidden()) {
            return;
        }
        // What both take on one row, with room for the bars' handles and the frame's edges.
        const int needed = m_standard->sizeHint().width() + m_combos->sizeHint().width() + 24;
        const bool split = m_frame->width() < needed;
        // Nothing changes when the break already matches, so the layout request a break change
        // itself causes does not act again.
        if (split == m_frame->toolBarBreak(m_combos))
            return;
        if (split)
            m_frame->insertToolBarBreak(m_combos);
        else
            m_frame->removeToolBarBreak(m_combos);
    }

    QMainWindow* m_frame;
    QToolBar* m_standard;
    QToolBar* m_combos;
};

}  // namespace

// Builds the command toolbar and the combo toolbar, then keeps the second on its own row when
// needed.
void MainFrame::createToolbars() {
    QToolBar* standard = addToolBar(text::toolbar());
    standard->setObjectName(QStringLiteral("standardToolbar"));
    standard->setIconSize(QSize(16, 16));
    using C = FrameCommand;
    const std::initializer_list<C> groups[] = {
        {C::NewWindow, C::OpenWorkspace, C::SaveWorkspace, C::Print, C::Refresh},
        {C::Cut, C::Copy, C::Paste},
        {C::ExportData, C::ExportAlarms, C::ExportActiveAlarms},
        {C::ShowChart, C::ShowValues, C::ShowData, C::ShowScheme},
        {C::Legend, C::ControlValues},
        {C::Cascade, C::TileHorizontally, C::TileVertically},
        {C::CloseWindow}};
    for (const auto& group : groups) {
        // A separator goes before each group but the first, so the bar neither starts nor ends on
        // one.
        if (!standard->actions().isEmpty())
            standard->addSeparator();
        for (C c : group)
            standard->addAction(action(c));
    }

    QToolBar* combos = addToolBar(text::periodLabel());
    combos->setObjectName(QStringLiteral("comboToolbar"));
    // Each combo is a label, the combo and a separator, added to the combo bar in that order.
    auto addCombo = [&](const QString& label, const QStringList& rows, int start,
                        const char* name) {
        combos->addWidget(new QLabel(label + QLatin1Char(' '), combos));
        auto* combo = new QComboBox(combos);
        combo->setObjectName(QLatin1String(name));
        combo->addItems(rows);
        combo->setCurrentIndex(start);
        // At least as wide as its longest row, so no row is cut.
        combo->setFixedWidth(std::max(kComboWidth, combo->sizeHint().width()));
        combos->addWidget(combo);
        combos->addSeparator();
        return combo;
    };
    m_periodCombo = addCombo(text::periodLabel(), periodLabels(), kStartPeriodRow, "periodCombo");
    m_intervalCombo =
        addCombo(text::intervalLabel(), intervalLabels(), kStartIntervalRow, "intervalCombo");
    // The refresh combo offers the same rows as the interval combo.
    m_refreshCombo =
        addCombo(text::refreshLabel(), intervalLabels(), kStartRefreshRow, "refreshCombo");
    // activated fires only on the user's choice, so OnActiveViewChanged setting the rows from a
    // document does not write them back.
    connect(m_periodCombo, &QComboBox::activated, this, &MainFrame::onPeriodChanged);
    connect(m_intervalCombo, &QComboBox::activated, this, &MainFrame::onIntervalChanged);
    connect(m_refreshCombo, &QComboBox::activated, this, &MainFrame::onRefreshChanged);
    // Owned by the frame; nothing else keeps a pointer to it.
    new ToolbarRows(this, standard, combos);

    if (QMenu* view = findChild<QMenu*>(QStringLiteral("viewMenu"))) {
        // The toolbar command shows and hides the period and interval bar.
        QAction* bar = combos->toggleViewAction();
        bar->setText(text::toolbar());
        view->addAction(bar);
        QAction* status = view->addAction(text::statusBar());
        status->setCheckable(true);
        status->setChecked(true);
        connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    }
}

// --- settings ------------------------------------------------------------------------------

void MainFrame::setSettings(const ViewerSettings& settings) {
    m_settings = settings;
    // start() on a running timer restarts it, so a new check period applies from now.
    m_alarmTimer.start(alarmTimerMs(m_settings.checkPeriod));
    updateMenuChecks();
}

// Sets every check and enabled state from m_settings and the active view; the action handlers call
// it after each change.
void MainFrame::updateMenuChecks() {
    action(FrameCommand::OpenAlarmWindow)->setChecked(m_settings.playAlarmSound);
    action(FrameCommand::SaveWorkspaceOnExit)->setChecked(m_settings.saveWorkspace);
    action(FrameCommand::LoadWorkspaceOnExit)->setChecked(m_settings.loadWorkspace);
    ChartWindow* view = m_activeView;
    const bool hasView = view != nullptr;
    action(FrameCommand::ExportData)->setEnabled(hasView);
    // Printing is offered only while the active view shows its chart page, as printChart requires.
    action(FrameCommand::Print)->setEnabled(hasView && view->shownPage() == ChartPage::Chart);
    for (FrameCommand c :
         {FrameCommand::ShowChart, FrameCommand::ShowValues, FrameCommand::ShowData,
          FrameCommand::ShowScheme, FrameCommand::Legend, FrameCommand::ControlValues}) {
        // Every page and flag command is disabled and unchecked first; with a view the matching
        // ones are checked again below.
        action(c)->setEnabled(hasView);
        action(c)->setChecked(false);
    }
    if (!hasView)
        return;
    const FrameCommand shown[] = {FrameCommand::ShowChart, FrameCommand::ShowValues,
                                  FrameCommand::ShowData, FrameCommand::ShowScheme};
    // Relies on the page values 0 to 3 following this array's order: Chart, CurrentValues,
    // DataTable, Scheme.
    action(shown[static_cast<int>(view->shownPage())])->setChecked(true);
    action(FrameCommand::Legend)->setChecked(view->document().legendShown());
    action(FrameCommand::ControlValues)->setChecked(view->document().controlValuesShown());
}

void MainFrame::updateTitle() {
    QString title = text::programTitle();
    // With a window active the title reads "<program> - [<window title>]"; otherwise the program
    // title alone.
    if (m_activeView)
        title += QStringLiteral(" - [") + m_activeView->document().title() + QLatin1Char(']');
    setWindowTitle(title);
}

// --- connection ----------------------------------------------------------------------------

void MainFrame::connectLoadQueues(const std::string& computerName) {
    // Copies the settings held now and the worker connector; with no connector each session gets
    // no client.
    auto open = [connectWorker = m_env.connectWorker, settings = m_settings](
                    ov::gui::ServiceError& error) -> std::unique_ptr<ov::gui::ServiceClient> {
        return connectWorker ? connectWorker(settings, error) : nullptr;
    };
    // The loads call under the main connection's session, so the service lists the viewer
    // once however many connections it keeps.
    auto program = std::make_shared<ProgramSession>(m_userId);
    // Called four times: two sessions for the data and value queues and two handed to the alarm
    // controller, all on one program session.
    const auto factory = [&] { return workerSessionFactory(open, computerName, program); };
    m_dataQueue = std::make_unique<LoadQueue>(QStringLiteral("ViewerDataLoad"), factory());
    m_valueQueue = std::make_unique<LoadQueue>(QStringLiteral("ViewerValueLoad"), factory());
    m_alarmBar->controller().setConnection(m_config, m_userId, factory(), factory());
    // Each queue's results feed the connection state; watchLoads skips a null queue.
    for (LoadQueue* queue :
         {m_dataQueue.get(), m_valueQueue.get(), m_alarmBar->controller().queue(AlarmList::Active),
          m_alarmBar->controller().queue(AlarmList::All)})
        watchLoads(queue);
}

void MainFrame::watchLoads(LoadQueue* queue) {
    if (!queue)
        return;
    connect(queue, &LoadQueue::finished, this, [this](quint64, const LoadResult& result) {
        // Results arriving while no configuration is held leave the state the failed connect set.
        if (!m_config)
            return;
        if (result.unreachable)
            m_connection.unreachable(result.failure);
        else
            m_connection.answered();
    });
}

// Closes every window and drops the old queues, client and configuration, connects and loads the
// configuration on a worker, then rebuilds the queues and the device list and reopens windows when
// it succeeded.
void MainFrame::Reconnect() {
    // Calls queued meanwhile run inside the connect's wait; none may start another.
    if (m_connecting > 0)
        return;
    // This count, with the one runConnect adds, keeps m_connecting above zero for the whole call,
    // so closeEvent defers and a nested Reconnect returns; endConnect below releases it.
    ++m_connecting;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The first call, the start, shows no success message; only later reconnects report one.
    const bool hadConnection = m_everConnected;
    // Records are taken only when windows are open, so records a failed reconnect kept survive a
    // second attempt with nothing open.
    if (!m_windows.empty())
        m_closedWindows = windowRecords();
    closeAllWindows();
    // The old connection's loads are not waited for: a call of theirs that hangs ends by its
    // own time-out on its worker, and its answer goes nowhere.
    LoadQueue::abandon(std::move(m_dataQueue));
    LoadQueue::abandon(std::move(m_valueQueue));
    // The alarm controller's queues are released along with the data and value queues.
    m_alarmBar->controller().clearConnection();
    m_client.reset();
    m_config.reset();
    m_bigIcons.clear();
    // -1 stands for no user until the configuration answer gives one.
    m_userId = -1;
    m_everConnected = true;
    // The device list of the old configuration goes before the wait, which repaints.
    m_controlBar->FillDeviceList(nullptr, m_smallIcons);
    m_smallIcons.clear();
    m_connection.connecting(m_settings.serverAddress);

    // The connection, its login and the first call wait for the service, up to their
    // time-outs when it hangs: on a worker, while this thread repaints.
    std::string computer = m_env.computerName;
    ov::gui::ServiceError refusal;
    std::unique_ptr<ov::gui::ServiceClient> client;
    ConfigAnswer answer;
    // The settings are copied into the work so it reads the values held at the start of the
    // connect.
    runConnect([&, settings = m_settings] {
        // An empty configured computer name is replaced by the host name looked up on the worker.
        if (computer.empty()) {
            QString name;
            if (ov::gui::GetHostNameWithAddresses(name))
                computer = ov::gui::toStdString(name);
        }
        try {
            if (m_env.connect)
                client = m_env.connect(settings, refusal);
            if (client)
                answer = LoadConfiguration(*client, computer, -1);
        } catch (const std::exception& e) {
            // Whatever failed below the connection is its failure, not the window's.
            client.reset();
            refusal = ov::gui::serviceErrorOf(e);
        }
    });
    // The client moves to the frame only after the worker is done.
    m_client = std::move(client);

    QString error;
    std::optional<ov::gui::ServiceError> failure;
    if (m_client) {
        if (answer.ok) {
            m_config = std::move(answer.config);
            m_userId = answer.userId;
            // A list that cannot be read leaves the traps with the no-picture icon and the
            // scheme's items with their other pictures.
            m_bigIcons = ov::gui::decodeIconList(answer.bigIcons, ov::gui::kBigIconSize)
                             .icons.value_or(QVector<QImage>{});
            // Pictures that cannot be read leave the list to the program's own art.
            m_smallIcons = ov::gui::decodeIconList(answer.icons, ov::gui::kSmallIconSize)
                               .icons.value_or(QVector<QImage>{});
        } else {
            error = answer.error;
            failure = answer.failure;
        }
    } else if (refusal == ov::gui::ServiceError{}) {
        error = text::cannotOpenServiceConnection();
    } else {
        error = ov::gui::explainServiceError(refusal);
        failure = refusal;
    }
    // The queues are rebuilt even after a failed connect; watchLoads ignores their results while
    // m_config is empty.
    connectLoadQueues(computer);
    updateTitle();
    m_controlBar->FillDeviceList(m_config, m_smallIcons);
    m_controlBar->mainSetup()->RefreshFromSettings();
    // The wait cursor ends before the status and any message box, so a dialog never shows under
    // it.
    QGuiApplication::restoreOverrideCursor();

    if (m_config)
        m_connection.connectedTo(m_settings.serverAddress);
    else
        m_connection.notConnected(m_settings.serverAddress, failure);
    // Releases the count taken at the top; a close asked for during the connect is carried out
    // now.
    endConnect();

    if (m_config) {
        if (hadConnection)
            m_env.prompter->showInfo(this, text::serverConnected(m_settings.serverAddress));
        // The windows the reconnect closed, or those the start could not open (from the file
        // left as it was), come back now.
        if (m_closedWindows) {
            const std::vector<WindowRecord> records = std::move(*m_closedWindows);
            m_closedWindows.reset();
            for (const WindowRecord& record : records)
                restoreWindow(record);
            updateMenuChecks();
        } else if (m_workspaceUnread) {
            m_workspaceUnread = false;
            restoreWorkspaceWindows(m_settings.workspaceFile);
        }
        // An immediate alarm check once connected, not waiting for the timer.
        onAlarmTimer();
    } else {
        m_env.prompter->showError(this, text::cannotConnect(m_settings.serverAddress, error));
    }
}

// The guard ends the connect even when work throws, so m_connecting cannot stay raised and block
// closing.
void MainFrame::runConnect(const std::function<void()>& work) {
    ++m_connecting;
    const auto over = qScopeGuard([this] { endConnect(); });
    ov::gui::runWhileResponsive("ov-connect", work);
}

void MainFrame::endConnect() {
    // The close runs on the next event-loop pass, once the connect has fully unwound; the flag is
    // cleared so it fires only once.
    if (--m_connecting == 0 && std::exchange(m_closeWhenConnected, false))
        QTimer::singleShot(0, this, &QWidget::close);
}

void MainFrame::onAlarmTimer() {
    // A call made while alarmCheckDue's handlers are still running returns at once.
    if (m_timerBusy)
        return;
    m_timerBusy = true;
    if (m_client)
        emit alarmCheckDue();
    m_timerBusy = false;
}

// Refreshes the alarms and the shown page of every open window, not just the active one.
void MainFrame::onRefresh() {
    onAlarmTimer();
    for (ChartWindow* w : m_windows)
        w->refreshShownPage();
}

// --- windows -------------------------------------------------------------------------------

ChartWindow* MainFrame::newWindow() {
    // A new window opens on the current-values page; null when not connected.
    ChartWindow* window = createWindow();
    if (window)
        window->initialUpdate(ChartPage::CurrentValues);
    return window;
}

ChartWindow* MainFrame::createWindow() {
    // Without a configuration no window can be made; callers get null.
    if (!m_config)
        return nullptr;
    auto document = std::make_unique<ViewerDocument>(m_config, m_dataQueue.get(),
                                                     m_valueQueue.get(), m_userId, m_env.clock);
    document->onNewDocument();
    auto* window = new ChartWindow(std::move(document));
    window->setBigIcons(m_bigIcons);
    // Taken before the new subwindow is added, so it is the window opened before this one.
    QMdiSubWindow* last = m_windows.empty() ? nullptr : subWindowOf(m_windows.back());
    QMdiSubWindow* sub = m_mdi->addSubWindow(window);
    // Closing the subwindow deletes it and its ChartWindow, which fires the destroyed handler
    // below.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    sub->setGeometry(newWindowPlace(sub, last));
    m_windows.push_back(window);
    // Removes the window from m_windows; closeAllWindows relies on this to end its loop.
    connect(window, &QObject::destroyed, this, [this, window] {
        std::erase(m_windows, window);
        if (m_activeView == nullptr || m_activeView == window)
            OnActiveViewChanged(nullptr);
    });
    connect(window, &ChartWindow::pageActivated, this, [this](ChartWindow* w) {
        if (w == m_activeView)
            OnActiveViewChanged(w);
    });
    connect(window, &ChartWindow::displayFlagsChanged, this, [this] { updateMenuChecks(); });
    connect(window, &ChartWindow::exportDataRequested, this,
            [this](ChartWindow* w) { exportData(w); });
    connect(&window->document(), &ViewerDocument::titleChanged, this, [this] { updateTitle(); });
    // The control bar follows this window's changes as well.
    m_controlBar->watchWindow(window);
    sub->show();
    m_mdi->setActiveSubWindow(sub);
    OnActiveViewChanged(window);
    return window;
}

// Sizes a new window to 640x400 while the area has room, placed one title-bar step down and right
// of the window opened last, or at the top-left after a maximised one.
QRect MainFrame::newWindowPlace(QMdiSubWindow* sub, QMdiSubWindow* last) const {
    QSize size(kNewWindowWidth, kNewWindowHeight);
    // A step down and right of the window opened last, so its title bar stays in sight.
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) + 4;
    QPoint place = last && !last->isMaximized() ? last->geometry().topLeft() + QPoint(step, step)
                                                : QPoint(0, 0);
    // Before the frame is shown its area has no size yet.
    if (!m_mdi->isVisible())
        return QRect(place, size);
    const QRect area = m_mdi->viewport()->rect();
    // A small area still leaves room for a few steps of the cascade, so a new window never
    // hides the one before it entirely.
    const QSize room = area.size() - QSize(kCascadeSteps * step, kCascadeSteps * step);
    // With a title bar of 20 the step is 24; an 800x500 area leaves 728x428 of room, so the window
    // keeps 640x400; room never falls below half the area.
    size = size.boundedTo(room.expandedTo(area.size() / 2));
    // Wholly inside the area: back at the top-left corner once a step would leave it.
    if (!area.contains(QRect(place, size)))
        place = QPoint(0, 0);
    return QRect(place, size);
}

ChartWindow* MainFrame::activeView() const {
    return m_activeView;
}

// A linear search of the area's subwindows; null when the window is in none.
QMdiSubWindow* MainFrame::subWindowOf(ChartWindow* window) const {
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->widget() == window)
            return sub;
    return nullptr;
}

void MainFrame::closeAllWindows() {
    // Deleted at once, not later: a reconnect replaces the queues their documents use.
    while (!m_windows.empty()) {
        ChartWindow* w = m_windows.front();
        if (QMdiSubWindow* sub = subWindowOf(w))
            delete sub;
        else
            delete w;
    }
}

void MainFrame::OnActiveViewChanged(ChartWindow* view) {
    m_activeView = view;
    if (view) {
        // The combos' signals are blocked while their rows follow the newly active document.
        const QSignalBlocker a(m_periodCombo), b(m_intervalCombo), c(m_refreshCombo);
        m_periodCombo->setCurrentIndex(view->document().periodIndex());
        m_intervalCombo->setCurrentIndex(view->document().intervalIndex());
        m_refreshCombo->setCurrentIndex(view->document().refreshIndex());
    }
    updateMenuChecks();
    updateTitle();
    if (m_controlBar)
        m_controlBar->UpdateCheckMarks(view);
}

void MainFrame::RefreshActiveView() {
    if (m_activeView)
        m_activeView->refreshShownPage();
    updateMenuChecks();
}

// Applies only to the active view; the other windows keep their own period.
void MainFrame::onPeriodChanged(int index) {
    if (!m_activeView)
        return;
    m_activeView->document().setPeriodIndex(index);
    m_activeView->refreshShownPage();
}

void MainFrame::onIntervalChanged(int index) {
    if (m_activeView)
        m_activeView->SetChartInterval(index);
}

void MainFrame::onRefreshChanged(int index) {
    if (m_activeView)
        m_activeView->SetValueRefresh(index);
}

// --- workspace -----------------------------------------------------------------------------

std::vector<WindowRecord> MainFrame::windowRecords() const {
    // One record per open window, in opening order, with its subwindow geometry, shown page,
    // document and scheme.
    std::vector<WindowRecord> records;
    for (ChartWindow* w : m_windows) {
        WindowRecord r;
        // A window without a subwindow keeps the record's default rectangle.
        if (QMdiSubWindow* sub = subWindowOf(w))
            r.rect = WindowRect::fromQRect(sub->geometry());
        r.shownTab = static_cast<int32_t>(w->shownPage());
        r.document = w->document().toRecord();
        r.scheme = w->schemeRecord();
        records.push_back(std::move(r));
    }
    return records;
}

// Null when not connected; the record is then not applied.
ChartWindow* MainFrame::restoreWindow(const WindowRecord& record) {
    ChartWindow* w = createWindow();
    if (!w)
        return nullptr;
    if (QMdiSubWindow* sub = subWindowOf(w))
        sub->setGeometry(record.rect.toQRect());
    w->document().applyRecord(record.document);
    w->setSchemeRecord(record.scheme);
    const int tab = record.shownTab;
    // A stored page outside 0 to 3 falls back to the chart: 7 opens the chart page.
    w->initialUpdate(tab >= 0 && tab <= 3 ? static_cast<ChartPage>(tab) : ChartPage::Chart);
    OnActiveViewChanged(w);
    return w;
}

// With windowsOnly false it also stores the bar layout, frame geometry and viewer settings; a
// settings failure is shown but the file is still written, and either failure returns false.
bool MainFrame::SaveWorkspaceFile(const QString& path, bool windowsOnly) {
    bool ok = true;
    if (!windowsOnly) {
        QString error;
        if (m_env.settings) {
            m_env.settings->setValue(kBarState, saveState());
            m_env.settings->setValue(kFrameGeometry, saveGeometry());
            if (!saveViewerSettings(*m_env.settings, m_settings, &error)) {
                m_env.prompter->showError(this, error);
                ok = false;
            }
        }
    }
    // writesWorkspaceFile decides from the save flag and windowsOnly whether the file is written
    // at all.
    if (!writesWorkspaceFile(m_settings.saveWorkspace, windowsOnly))
        return ok;
    // Windows that were never restored are not known to be none: the file keeps them.
    if (!windowsOnly && m_workspaceUnread && !m_closedWindows)
        return ok;
    // Windows a reconnect closed and could not reopen yet are still the user's.
    const QString error =
        writeWorkspaceFile(path, m_closedWindows ? *m_closedWindows : windowRecords());
    if (!error.isEmpty()) {
        m_env.prompter->showError(this, text::cannotOpenFile() + QStringLiteral(": ") + error);
        return false;
    }
    return ok;
}

// Restores every record the file yielded even when it reports an error; the error is shown
// afterwards and makes the result false.
bool MainFrame::restoreWorkspaceWindows(const QString& path) {
    const WorkspaceContent content = readWorkspaceFile(path);
    for (const WindowRecord& record : content.windows)
        restoreWindow(record);
    updateMenuChecks();
    if (!content.error.isEmpty()) {
        m_env.prompter->showError(this, content.error);
        return false;
    }
    return true;
}

bool MainFrame::LoadWorkspaceFile(const QString& path, bool windowsOnly) {
    // A full load reads the settings and bar layout, then reconnects before any window is
    // restored.
    if (!windowsOnly) {
        m_workspaceUnread = false;
        if (m_env.settings) {
            // The workspace path in use survives the settings being reloaded.
            const QString workspace = m_settings.workspaceFile;
            m_settings = loadViewerSettings(*m_env.settings);
            m_settings.workspaceFile = workspace;
            restoreState(m_env.settings->value(kBarState).toByteArray());
        }
        setSettings(m_settings);
        Reconnect();
    }
    // readsWorkspaceWindows decides from the load flag, windowsOnly and the connection whether
    // windows are read now.
    if (!readsWorkspaceWindows(m_settings.loadWorkspace, windowsOnly, isConnected())) {
        // The saved windows wait for a connection; the file is not to be written over.
        if (!windowsOnly && m_settings.loadWorkspace && !isConnected() &&
            path == m_settings.workspaceFile)
            m_workspaceUnread = true;
        updateMenuChecks();
        // Skipping the windows is not a failure here.
        return true;
    }
    return restoreWorkspaceWindows(path);
}

void MainFrame::showAtStart() {
    const QByteArray saved =
        m_env.settings ? m_env.settings->value(kFrameGeometry).toByteArray() : QByteArray();
    // Falls back to the first-start size when nothing is saved or the saved geometry cannot be
    // restored.
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        QSize size(kFirstWidth, kFirstHeight);
        // Bounded by the screen's free area: on a screen with 800x560 free the frame becomes
        // 800x560.
        if (const QScreen* screen = this->screen())
            size = size.boundedTo(screen->availableGeometry().size());
        resize(size);
    }
    show();
}

void MainFrame::startUp() {
    // A full load at start: settings, connect, then the workspace windows.
    LoadWorkspaceFile(m_settings.workspaceFile, false);
}

void MainFrame::openWorkspace() {
    const QString path = m_env.prompter->openWorkspacePath(this, m_settings.workspaceFile);
    if (path.isEmpty())
        return;
    // Opening a file replaces the open windows rather than adding to them; a cancelled choice
    // keeps them.
    closeAllWindows();
    LoadWorkspaceFile(path, true);
}

void MainFrame::saveWorkspace() {
    const QString path = m_env.prompter->saveWorkspacePath(this, m_settings.workspaceFile);
    // Saving from the command writes only the windows, not the settings.
    if (!path.isEmpty())
        SaveWorkspaceFile(path, true);
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // The window manager's close reaches the window while it connects (no input does): the
    // windows and settings are not settled then, so it closes once the connect is over.
    if (m_connecting > 0) {
        m_closeWhenConnected = true;
        event->ignore();
        return;
    }
    // The settings and workspace are saved before the windows close, so the records still see
    // them.
    SaveWorkspaceFile(m_settings.workspaceFile, false);
    m_tray->hideIcon();
    closeAllWindows();
    event->accept();
}

// --- data export and print -------------------------------------------------------------------

DataExportRun* MainFrame::exportData(ChartWindow* window) {
    // Needs a window, a configuration and a data queue; otherwise, or when no file is chosen, it
    // returns null.
    if (!window || !m_config || !m_dataQueue)
        return nullptr;
    const QString path = m_env.prompter->saveCsvPath(this);
    if (path.isEmpty())
        return nullptr;
    // The period of the window's rows, ending now.
    window->document().reloadPeriod();
    // The run is parented to the frame, which owns it.
    return new DataExportRun(window->document(), m_dataQueue.get(), m_userId, path, m_env.prompter,
                             this);
}

bool MainFrame::printChart(ChartWindow* window) {
    // Only the chart page prints; other pages give false without asking for a printer.
    if (!window || window->shownPage() != ChartPage::Chart)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!m_env.prompter->choosePrinter(this, printer))
        return false;
    // The environment's clock, when set, gives the print time; otherwise the current epoch
    // seconds.
    const int64_t now = m_env.clock ? m_env.clock() : QDateTime::currentSecsSinceEpoch();
    QString error;
    if (!printChartPage(printer, window->document(), now, error)) {
        m_env.prompter->showError(this, error);
        return false;
    }
    return true;
}

// --- tray ----------------------------------------------------------------------------------

void MainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Minimising sends the frame to the tray; any other state change takes the tray icon away.
    if (isMinimized()) {
        // Without a tray the window stays on the task bar, or it could not be found again.
        if (!m_env.trayAvailable())
            return;
        m_tray->showIcon();
        // Hidden once the state change is over: hiding inside it confuses some desktops.
        QTimer::singleShot(0, this, [this] {
            // The user may have restored the frame before this runs; then it stays shown.
            if (isMinimized())
                hide();
        });
    } else {
        m_tray->hideIcon();
    }
}

// Shown from the tray: icon hidden, frame restored to normal size, raised and focused.
void MainFrame::OnRestore() {
    m_tray->hideIcon();
    showNormal();
    raise();
    activateWindow();
}

// --- alarm bar -----------------------------------------------------------------------------

void MainFrame::createAlarmBar() {
    // An environment without its own alarm sound gets the default one.
    if (!m_env.alarmSound)
        m_env.alarmSound = std::make_shared<AlarmerSound>();
    QAction* exportAll = action(FrameCommand::ExportAlarms);
    QAction* exportActive = action(FrameCommand::ExportActiveAlarms);
    m_alarmBar = new CAlarmViewBar(m_env.clock, action(FrameCommand::RefreshAlarms), exportAll,
                                   exportActive, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_alarmBar);
    if (QMenu* view = findChild<QMenu*>(QStringLiteral("viewMenu"))) {
        QAction* toggle = m_alarmBar->toggleViewAction();
        toggle->setObjectName(QStringLiteral("alarmBarToggle"));
        toggle->setText(text::alarmsCaption());
        view->addAction(toggle);
    }
    connect(this, &MainFrame::alarmCheckDue, m_alarmBar, &CAlarmViewBar::loadShownList);
    // A change of the shown list reloads it only while connected.
    connect(m_alarmBar, &CAlarmViewBar::shownListChanged, this, [this] {
        if (m_client)
            m_alarmBar->loadShownList();
    });
    AlarmBarController* alarms = &m_alarmBar->controller();
    connect(alarms, &AlarmBarController::alarmFound, this, &MainFrame::ShowAlarmPopup);
    connect(alarms, &AlarmBarController::popupHideRequested, this, [this] {
        if (m_alarmPopup)
            m_alarmPopup->hide();
    });
    // A test shows the popup with no names and the given sound, even while alarm sounds are off.
    connect(this, &MainFrame::alarmTestRequested, this,
            [this](const QString& soundFile) { ensureAlarmPopup()->ShowAlarm({}, soundFile); });
    // Enabled here, once the bar they act on exists.
    exportAll->setEnabled(true);
    exportActive->setEnabled(true);
    connect(exportAll, &QAction::triggered, this, [this] { exportAlarmList(false); });
    connect(exportActive, &QAction::triggered, this, [this] { exportAlarmList(true); });
}

CAlarmFoundDialog* MainFrame::ensureAlarmPopup() {
    // Made on first use and kept, parented to the frame.
    if (!m_alarmPopup)
        m_alarmPopup = new CAlarmFoundDialog(*m_env.alarmSound, this);
    return m_alarmPopup;
}

void MainFrame::ShowAlarmPopup(const AlarmPopupNames& names) {
    // Found alarms show the popup only while alarm sounds are on.
    if (!m_settings.playAlarmSound)
        return;
    ensureAlarmPopup()->ShowAlarm(names, m_settings.soundFileName);
}

AlarmExportRun* MainFrame::exportAlarmList(bool active) {
    const QString path = m_env.prompter->saveCsvPath(this);
    if (path.isEmpty())
        return nullptr;
    // true exports the active alarms, false the full list.
    const AlarmList list = active ? AlarmList::Active : AlarmList::All;
    return new AlarmExportRun(m_alarmBar->controller(), list, path, m_env.prompter, this);
}

}  // namespace ov::viewer
