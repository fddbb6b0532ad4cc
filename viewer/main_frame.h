#pragma once
// The viewer's main window: the measure windows in an MDI area, the menus and toolbars, the
// three combos that set the active window's period, interval and refresh, the alarm timer,
// the connection to the service with its two load queues, the workspace file and the
// minimise-to-tray. Everything the frame needs from outside (settings, connections, the
// user's answers, the clock, whether a tray exists) comes in its environment, so the tests
// run it over the fake service without a person or a desktop.
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/common/service_client.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/connection_state.h"
#include "viewer/core/load_queue.h"
#include "viewer/core/viewer_document.h"
#include "viewer/core/viewer_settings.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSettings;
class qlm_snmp_config;

namespace ov::viewer {

class AlarmExportRun;
class AlarmSound;
class CAlarmFoundDialog;
class CAlarmViewBar;
class ChartWindow;
class DataExportRun;
class CViewerControlBar;
class FramePrompter;
struct AlarmPopupNames;
class ViewerTrayIcon;

struct FrameEnvironment {
    QSettings* settings = nullptr;      // the program's settings file (not owned)
    FramePrompter* prompter = nullptr;  // not owned
    // Opens the main connection; null with the cause in `error`. Called on a thread of its
    // own while the window keeps repainting, so a certificate question or the trust settings
    // it needs are reached through the GUI thread.
    std::function<std::unique_ptr<ov::gui::ServiceClient>(const ViewerSettings&,
                                                          ov::gui::ServiceError& error)>
        connect;
    // Opens one load's connection on a worker thread, from a copy of the settings; null with
    // the cause in `error`.
    std::function<std::unique_ptr<ov::gui::ServiceClient>(const ViewerSettings&,
                                                          ov::gui::ServiceError& error)>
        connectWorker;
    ViewerDocument::Clock clock;          // none: the system clock
    std::function<bool()> trayAvailable;  // none: whether the desktop has a tray
    std::string computerName;             // what GetConfig is told; "": this machine's
    // The alarm pop-up's sound; none: the notification library's.
    std::shared_ptr<AlarmSound> alarmSound;
};

// The commands of the menus and toolbars that other parts and the tests reach.
enum class FrameCommand {
    NewWindow,
    OpenWorkspace,
    SaveWorkspace,
    CloseWindow,
    ExportData,
    ExportAlarms,
    ExportActiveAlarms,
    Print,
    Refresh,
    RefreshAlarms,
    Exit,
    OpenAlarmWindow,
    SaveWorkspaceOnExit,
    LoadWorkspaceOnExit,
    ShowChart,
    ShowValues,
    ShowData,
    ShowScheme,
    Legend,
    ControlValues,
    Reconnect,
    Restore,
    About,
    Cut,
    Copy,
    Paste,
    Cascade,
    TileHorizontally,
    TileVertically,
};

class MainFrame : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainFrame(FrameEnvironment environment, QWidget* parent = nullptr);
    ~MainFrame() override;

    // Shows the frame where the last run left it, maximised when it was; at a first start
    // at its usual size, as far as the screen has room.
    void showAtStart();
    // The start: settings, connection and, when "load workspace" is on, the saved windows.
    void startUp();

    // --- settings --------------------------------------------------------------------------
    const ViewerSettings& settings() const { return m_settings; }
    // Takes new settings (the settings form): the alarm timer and the menu checks follow.
    void setSettings(const ViewerSettings& settings);
    int alarmTimerInterval() const { return m_alarmTimer.interval(); }

    // --- connection ------------------------------------------------------------------------
    // Closes every window, connects anew with the settings and loads the configuration. The
    // windows it closed open again over the new connection (their columns checked against
    // the new configuration); while no connection could be made they wait, and leaving
    // writes them, not an empty workspace. The loads of the old connection are left to end
    // by their own time-out. The connection and its first call are made on a thread of their
    // own: meanwhile the window repaints and says whom it connects to, but takes no input.
    void Reconnect();
    // A connect or a connection test is under way.
    bool isConnecting() const { return m_connecting > 0; }
    // Runs the blocking part of a connect or a connection test on a thread of its own while
    // this thread repaints and runs timers but takes no input; a close of the window
    // meanwhile waits until it is over.
    void runConnect(const std::function<void()>& work);
    bool isConnected() const { return m_config != nullptr; }
    // What the status bar says about the service.
    const ConnectionState& connectionState() const { return m_connection; }
    QLabel* connectionLabel() const { return m_serverLabel; }
    const std::shared_ptr<qlm_snmp_config>& configuration() const { return m_config; }
    int32_t userId() const { return m_userId; }

    // --- windows ---------------------------------------------------------------------------
    // A new measure window with the document's defaults (OnFileNew); null without a
    // configuration, since a window could show nothing.
    ChartWindow* newWindow();
    // In creation order.
    const std::vector<ChartWindow*>& windows() const { return m_windows; }
    ChartWindow* activeView() const;
    void closeAllWindows();
    // Runs the active view's refresh of its shown page and updates the menu checks.
    void RefreshActiveView();

    // --- workspace -------------------------------------------------------------------------
    // `windowsOnly`: the save command's file, holding the windows only. Otherwise leaving:
    // the settings are written, and the windows when "save workspace" is on. False when
    // the file could not be written (the prompter has said why).
    bool SaveWorkspaceFile(const QString& path, bool windowsOnly);
    // `windowsOnly`: the open command's file. Otherwise the start: settings, connection,
    // and the windows when "load workspace" is on.
    bool LoadWorkspaceFile(const QString& path, bool windowsOnly);
    // The start could not restore the saved windows (no connection then): until a connect
    // restores them, leaving keeps the file as it is instead of writing no windows over it.
    bool workspaceUnread() const { return m_workspaceUnread; }

    // --- tray ------------------------------------------------------------------------------
    ViewerTrayIcon* trayIcon() const { return m_tray; }
    void OnRestore();

    // --- data export and print -------------------------------------------------------------
    // "Экспортировать данные" of the window: asks for the file, loads the window's period
    // ending now on the data worker and writes the CSV. Null when nothing was started (no
    // window, no connection, the user cancelled); the run ends and deletes itself.
    DataExportRun* exportData(ChartWindow* window);
    // "Печать" of the window's chart page; false when nothing was printed.
    bool printChart(ChartWindow* window);

    QAction* action(FrameCommand command) const;
    QComboBox* periodCombo() const { return m_periodCombo; }
    QComboBox* intervalCombo() const { return m_intervalCombo; }
    QComboBox* refreshCombo() const { return m_refreshCombo; }
    QMdiArea* mdiArea() const { return m_mdi; }
    QMdiSubWindow* subWindowOf(ChartWindow* window) const;
    // The docking control bar with the settings form, the measure form and the device list.
    CViewerControlBar* controlBar() const { return m_controlBar; }

    // --- alarm bar -------------------------------------------------------------------------
    CAlarmViewBar* alarmBar() const { return m_alarmBar; }
    // Null until the first pop-up.
    CAlarmFoundDialog* alarmPopup() const { return m_alarmPopup; }
    // "Экспортировать (активные) оповещения": asks for the file, loads the list on the alarm
    // bar's worker and writes what it loaded. Null when the user cancelled; the run ends and
    // deletes itself.
    AlarmExportRun* exportAlarmList(bool active);
    // A new alarm: the pop-up with its names and the sound, when alarms open their window.
    void ShowAlarmPopup(const AlarmPopupNames& names);

  signals:
    // The alarm timer ticked (or "Обновить" ran) over a connection: the alarm bar loads
    // the list of its shown tab.
    void alarmCheckDue();
    // The settings form's test: the pop-up without objects, with that sound.
    void alarmTestRequested(const QString& soundFile);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void createActions();
    void createMenus();
    // "Окно": the arrangements, then every open window with the active one checked.
    void fillWindowMenu(QMenu* menu);
    void createToolbars();
    // Lays the open windows out side by side in rows (horizontal) or columns (vertical).
    void tileWindows(Qt::Orientation orientation);
    void connectLoadQueues(const std::string& computerName);
    // A connect or a test is over: a close put off meanwhile comes now.
    void endConnect();
    void OnActiveViewChanged(ChartWindow* view);
    void updateMenuChecks();
    void updateTitle();
    void onAlarmTimer();
    void onRefresh();
    // A load's outcome tells the status bar whether the service answers.
    void watchLoads(LoadQueue* queue);
    // Reads the workspace file's windows and opens them; false when it could not be read.
    bool restoreWorkspaceWindows(const QString& path);
    void openWorkspace();
    void saveWorkspace();
    void onPeriodChanged(int index);
    void onIntervalChanged(int index);
    void onRefreshChanged(int index);
    // A window with a new document, its timers not started yet.
    ChartWindow* createWindow();
    // Where a new window goes: inside the window area, cascaded from the last one.
    QRect newWindowPlace(QMdiSubWindow* sub, QMdiSubWindow* last) const;
    ChartWindow* restoreWindow(const WindowRecord& record);
    std::vector<WindowRecord> windowRecords() const;
    QAction* addCommand(FrameCommand command, const QString& text, const QKeySequence& keys = {});
    void createAlarmBar();
    CAlarmFoundDialog* ensureAlarmPopup();

    FrameEnvironment m_env;
    ViewerSettings m_settings;
    QMdiArea* m_mdi;
    QComboBox* m_periodCombo = nullptr;
    QComboBox* m_intervalCombo = nullptr;
    QComboBox* m_refreshCombo = nullptr;
    QLabel* m_serverLabel = nullptr;
    ViewerTrayIcon* m_tray = nullptr;
    std::map<FrameCommand, QAction*> m_actions;

    std::unique_ptr<ov::gui::ServiceClient> m_client;
    std::shared_ptr<qlm_snmp_config> m_config;
    // The configuration's 64 x 64 icon list: the trap pictures of the current-value pages and
    // the standard icons of the scheme pages.
    QVector<QImage> m_bigIcons;
    int32_t m_userId = -1;
    bool m_everConnected = false;       // a connection record existed before this reconnect
    int m_connecting = 0;               // connects and tests under way
    bool m_closeWhenConnected = false;  // the window was closed meanwhile
    bool m_workspaceUnread = false;
    // The windows a reconnect closed, until a connection opens them again.
    std::optional<std::vector<WindowRecord>> m_closedWindows;
    ConnectionState m_connection;
    std::unique_ptr<LoadQueue> m_dataQueue;
    std::unique_ptr<LoadQueue> m_valueQueue;

    std::vector<ChartWindow*> m_windows;
    QPointer<ChartWindow> m_activeView;
    QTimer m_alarmTimer;
    bool m_timerBusy = false;
    CAlarmViewBar* m_alarmBar = nullptr;
    CAlarmFoundDialog* m_alarmPopup = nullptr;
    CViewerControlBar* m_controlBar = nullptr;
    QVector<QImage> m_smallIcons;  // the connection's small icon list
};

}  // namespace ov::viewer
