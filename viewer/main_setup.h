#pragma once
// The control bar's settings form: shows and edits the main frame's connection and alarm
// settings (it keeps none of its own), tests a connection without touching the main one,
// connects, and tests the alarm pop-up with the chosen sound.
#include <functional>
#include <memory>

#include "desktop/common/gradient_frm.h"
#include "desktop/common/service_client.h"
#include "viewer/core/viewer_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::viewer {

class MainFrame;
class FramePrompter;

class CMainSetup : public ov::gui::CGradientFrm {
    Q_OBJECT
  public:
    // Opens a connection from settings; null with the cause in `error`.
    using Connector = std::function<std::unique_ptr<ov::gui::ServiceClient>(
        const ViewerSettings&, ov::gui::ServiceError&)>;

    CMainSetup(MainFrame& frame, Connector connector, FramePrompter& prompter,
               QWidget* parent = nullptr);

    // Sets every control from the frame's settings.
    void RefreshFromSettings();
    // A temporary connection from the frame's address and account; the main one stays.
    void OnTestConnection();
    // With "play alarm sound" on, the pop-up with the sound file of the form.
    void OnTestAlarm();

    QLineEdit* serverEdit() const { return m_server; }
    QComboBox* checkPeriodCombo() const { return m_checkPeriod; }
    QCheckBox* playAlarmBox() const { return m_playAlarm; }
    QLineEdit* soundFileEdit() const { return m_soundFile; }
    QCheckBox* saveWorkspaceBox() const { return m_saveWorkspace; }
    QCheckBox* loadWorkspaceBox() const { return m_loadWorkspace; }
    QLineEdit* workspaceFileEdit() const { return m_workspaceFile; }
    QCheckBox* osAccountBox() const { return m_osAccount; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* domainEdit() const { return m_domain; }
    QLineEdit* passwordEdit() const { return m_password; }
    ov::gui::CHyperButtonEx* testConnectionButton() const { return m_testConnection; }
    ov::gui::CHyperButtonEx* connectButton() const { return m_connect; }
    ov::gui::CHyperButtonEx* testAlarmButton() const { return m_testAlarm; }

  private:
    // Applies one change to a copy of the frame's settings and hands it back.
    void edit(const std::function<void(ViewerSettings&)>& change);
    void enableAccountFields();
    // The typed address and account, should the button be pressed before their fields
    // report the end of the edit.
    void commitTypedFields();
    void chooseSoundFile();

    MainFrame& m_frame;
    Connector m_connectFn;
    FramePrompter& m_prompter;
    QLineEdit* m_server;
    ov::gui::CHyperButtonEx* m_testConnection;
    ov::gui::CHyperButtonEx* m_connect;
    QComboBox* m_checkPeriod;
    QCheckBox* m_playAlarm;
    QLineEdit* m_soundFile;
    QToolButton* m_browseSound;
    ov::gui::CHyperButtonEx* m_testAlarm;
    QCheckBox* m_saveWorkspace;
    QCheckBox* m_loadWorkspace;
    QLineEdit* m_workspaceFile;
    QCheckBox* m_osAccount;
    QLineEdit* m_user;
    QLineEdit* m_domain;
    QLineEdit* m_password;
    int m_refreshing = 0;  // set while RefreshFromSettings fills the controls
};

}  // namespace ov::viewer
