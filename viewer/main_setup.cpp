/*
 * Builds the settings form of the control bar as a view over the frame's settings. Each control is
 * filled from MainFrame::settings() by RefreshFromSettings. Each user change goes through edit(),
 * which copies the frame's settings, applies one field and hands the copy back with setSettings
 * only when it differs. A counter set during the refresh keeps programmatic fills from being taken
 * as edits. The connection buttons first commit the typed address and account, then either open a
 * throwaway connection through the injected connector inside the frame's runConnect, or ask the
 * frame to reconnect.
 */
#include "viewer/main_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/service_messages.h"
#include "viewer/core/chart_periods.h"
#include "viewer/frame_prompter.h"
#include "viewer/main_frame.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// Tooltips wrap at this width, as long hints would otherwise cross the whole screen.
constexpr int kTooltipWidth = 120;

// Escapes the text so characters such as < or & show literally, then wraps it in a fixed-width
// table; the table tags make Qt treat the tip as rich text, which is what lets the width apply and
// the words wrap.
QString wrappedTip(const QString& text) {
    return QStringLiteral("<table width=\"%1\"><tr><td>").arg(kTooltipWidth) +
           text.toHtmlEscaped() + QStringLiteral("</td></tr></table>");
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // The form's gradient shows through.
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// A check box with its caption beside it as a label of its own, which wraps where a check
// box's caption would be cut off in a narrow bar.
QHBoxLayout* checkRow(QCheckBox* box, const QString& caption, QWidget* parent) {
    // The box is aligned to the top so it stays beside the first line when the caption wraps; the
    // stretch factor of 1 gives the caption all the remaining width.
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    QLabel* text = label(caption, parent);
    text->setBuddy(box);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

// The test-connection, connect and test-alarm buttons are all built here, so they share the same
// background colours; the given name becomes the object name.
ov::gui::CHyperButtonEx* linkButton(const QString& text, const QIcon& icon, const char* name,
                                    const QString& tip, QWidget* parent) {
    auto* b = new ov::gui::CHyperButtonEx(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setPictures(icon);
    b->setBackgroundColors(QColor(220, 230, 255), QColor(250, 250, 255));
    b->SetTooltipText(tip);
    return b;
}

}  // namespace

CMainSetup::CMainSetup(MainFrame& frame, Connector connector, FramePrompter& prompter,
                       QWidget* parent)
    : ov::gui::CGradientFrm(parent),
      m_frame(frame),
      m_connectFn(std::move(connector)),
      m_prompter(prompter),
      m_server(new QLineEdit(this)),
      m_testConnection(linkButton(text::buttonTest(),
                                  style()->standardIcon(QStyle::SP_BrowserReload), "testConnection",
                                  text::tipTestConnection(), this)),
      m_connect(linkButton(text::buttonConnect(),
                           style()->standardIcon(QStyle::SP_DialogApplyButton), "connect",
                           text::tipConnect(), this)),
      m_checkPeriod(new QComboBox(this)),
      m_playAlarm(new QCheckBox(this)),
      m_soundFile(new QLineEdit(this)),
      m_browseSound(new QToolButton(this)),
      m_testAlarm(linkButton(text::buttonTest(), style()->standardIcon(QStyle::SP_MediaVolume),
                             "testAlarm", text::tipTestAlarm(), this)),
      m_saveWorkspace(new QCheckBox(this)),
      m_loadWorkspace(new QCheckBox(this)),
      m_workspaceFile(new QLineEdit(this)),
      m_osAccount(new QCheckBox(this)),
      m_user(new QLineEdit(this)),
      m_domain(new QLineEdit(this)),
      m_password(new QLineEdit(this)) {
    // Each control gets a fixed object name, so it can be looked up with findChild whatever the
    // layout.
    setObjectName(QStringLiteral("CMainSetup"));
    m_server->setObjectName(QStringLiteral("serverAddress"));
    m_checkPeriod->setObjectName(QStringLiteral("checkPeriod"));
    m_playAlarm->setObjectName(QStringLiteral("playAlarmSound"));
    m_soundFile->setObjectName(QStringLiteral("soundFile"));
    m_browseSound->setObjectName(QStringLiteral("browseSoundFile"));
    m_saveWorkspace->setObjectName(QStringLiteral("saveWorkspace"));
    m_loadWorkspace->setObjectName(QStringLiteral("loadWorkspace"));
    m_workspaceFile->setObjectName(QStringLiteral("workspaceFile"));
    m_osAccount->setObjectName(QStringLiteral("osAccount"));
    m_user->setObjectName(QStringLiteral("userName"));
    m_domain->setObjectName(QStringLiteral("domain"));
    m_password->setObjectName(QStringLiteral("password"));
    // A password is never shown on the screen.
    m_password->setEchoMode(QLineEdit::Password);
    // The file is shown only: every run starts from the default path.
    m_workspaceFile->setReadOnly(true);
    m_browseSound->setText(QStringLiteral("..."));
    for (QCheckBox* box : {m_playAlarm, m_saveWorkspace, m_loadWorkspace, m_osAccount})
        box->setAttribute(Qt::WA_TranslucentBackground);

    // The browse button shares the sound file's tip. The three link buttons are not listed, since
    // linkButton already gave them theirs.
    const std::pair<QWidget*, QString> tips[] = {{m_server, text::tipServerAddress()},
                                                 {m_checkPeriod, text::tipCheckPeriod()},
                                                 {m_playAlarm, text::tipPlayAlarm()},
                                                 {m_soundFile, text::tipSoundFile()},
                                                 {m_browseSound, text::tipSoundFile()},
                                                 {m_saveWorkspace, text::tipSaveWorkspace()},
                                                 {m_loadWorkspace, text::tipLoadWorkspace()},
                                                 {m_workspaceFile, text::tipWorkspaceFile()},
                                                 {m_osAccount, text::tipOsAccount()},
                                                 {m_user, text::tipUser()},
                                                 {m_domain, text::tipDomain()},
                                                 {m_password, text::tipPassword()}};
    for (const auto& [widget, tip] : tips)
        widget->setToolTip(wrappedTip(tip));

    // Top to bottom: the server address and its buttons, the check period, the alarm sound, the
    // workspace, then the account grid. The final stretch keeps everything at the top of a tall
    // bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(label(text::labelServerAddress(), this));
    layout->addWidget(m_server);
    auto* serverButtons = new QHBoxLayout;
    serverButtons->addWidget(m_testConnection);
    serverButtons->addWidget(m_connect);
    serverButtons->addStretch();
    layout->addLayout(serverButtons);
    layout->addSpacing(6);
    layout->addWidget(label(text::labelCheckPeriod(), this));
    layout->addWidget(m_checkPeriod);
    layout->addLayout(checkRow(m_playAlarm, text::labelPlayAlarm(), this));
    auto* sound = new QHBoxLayout;
    sound->addWidget(m_soundFile, 1);
    sound->addWidget(m_browseSound);
    layout->addLayout(sound);
    auto* alarmButtons = new QHBoxLayout;
    alarmButtons->addWidget(m_testAlarm);
    alarmButtons->addStretch();
    layout->addLayout(alarmButtons);
    layout->addSpacing(6);
    layout->addLayout(checkRow(m_saveWorkspace, text::labelSaveWorkspace(), this));
    layout->addLayout(checkRow(m_loadWorkspace, text::labelLoadWorkspace(), this));
    layout->addWidget(label(text::labelWorkspaceFile(), this));
    layout->addWidget(m_workspaceFile);
    layout->addSpacing(6);
    layout->addLayout(checkRow(m_osAccount, text::labelOsAccount(), this));
    auto* account = new QGridLayout;
    account->addWidget(label(text::labelUser(), this), 0, 0);
    account->addWidget(m_user, 0, 1);
    account->addWidget(label(text::labelDomain(), this), 1, 0);
    account->addWidget(m_domain, 1, 1);
    account->addWidget(label(text::labelPassword(), this), 2, 0);
    account->addWidget(m_password, 2, 1);
    layout->addLayout(account);
    layout->addStretch();

    // The address is taken only when editing finishes (Enter or focus leaving), not per keystroke;
    // a button pressed before that relies on commitTypedFields.
    connect(m_server, &QLineEdit::editingFinished, this,
            [this] { edit([this](ViewerSettings& s) { s.serverAddress = m_server->text(); }); });
    connect(m_testConnection, &QPushButton::clicked, this, &CMainSetup::OnTestConnection);
    // The commit must come first: Reconnect works from the frame's settings, so without it an
    // address typed but not yet confirmed would be ignored.
    connect(m_connect, &QPushButton::clicked, this, [this] {
        commitTypedFields();
        m_frame.Reconnect();
    });
    // activated fires only for a user's choice, not for setCurrentIndex in RefreshFromSettings;
    // the row number itself is stored as the check period.
    connect(m_checkPeriod, &QComboBox::activated, this,
            [this](int row) { edit([row](ViewerSettings& s) { s.checkPeriod = row; }); });
    connect(m_playAlarm, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](ViewerSettings& s) { s.playAlarmSound = on; }); });
    // Unlike the other fields, the sound file follows every change of text, including those from
    // chooseSoundFile and RefreshFromSettings; edit's refresh guard drops the latter.
    connect(m_soundFile, &QLineEdit::textChanged, this, [this](const QString& file) {
        edit([&file](ViewerSettings& s) { s.soundFileName = file; });
    });
    connect(m_browseSound, &QToolButton::clicked, this, &CMainSetup::chooseSoundFile);
    connect(m_testAlarm, &QPushButton::clicked, this, &CMainSetup::OnTestAlarm);
    connect(m_saveWorkspace, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](ViewerSettings& s) { s.saveWorkspace = on; }); });
    connect(m_loadWorkspace, &QCheckBox::clicked, this,
            [this](bool on) { edit([on](ViewerSettings& s) { s.loadWorkspace = on; }); });
    // Turning the OS account on only disables the user, domain and password fields; their stored
    // values stay as they were.
    connect(m_osAccount, &QCheckBox::clicked, this, [this](bool on) {
        edit([on](ViewerSettings& s) { s.windowsAccount = on; });
        enableAccountFields();
    });
    // After storing, this field and the two below are set back to what the settings kept, so any
    // change the setter made to the text shows. setText does not raise editingFinished, so this
    // cannot loop.
    connect(m_user, &QLineEdit::editingFinished, this, [this] {
        edit([this](ViewerSettings& s) { s.setUserName(m_user->text()); });
        m_user->setText(m_frame.settings().userName);
    });
    connect(m_domain, &QLineEdit::editingFinished, this, [this] {
        edit([this](ViewerSettings& s) { s.setDomain(m_domain->text()); });
        m_domain->setText(m_frame.settings().domain);
    });
    connect(m_password, &QLineEdit::editingFinished, this, [this] {
        edit([this](ViewerSettings& s) { s.setPassword(m_password->text()); });
        m_password->setText(m_frame.settings().password);
    });
    RefreshFromSettings();
}

// While a refresh is under way every change is ignored, so filling a control never writes back.
// Otherwise the change runs on a copy, and setSettings is called only when the copy differs:
// re-confirming an unchanged address makes no call at all.
void CMainSetup::edit(const std::function<void(ViewerSettings&)>& change) {
    if (m_refreshing != 0)
        return;
    ViewerSettings settings = m_frame.settings();
    change(settings);
    if (settings != m_frame.settings())
        m_frame.setSettings(settings);
}

void CMainSetup::RefreshFromSettings() {
    // A counter rather than a flag, so a nested refresh would not clear the guard early.
    ++m_refreshing;
    const ViewerSettings& s = m_frame.settings();
    // Filled once: a refresh after every connect must not add the rows again.
    if (m_checkPeriod->count() == 0)
        m_checkPeriod->addItems(intervalLabels());
    m_checkPeriod->setCurrentIndex(s.checkPeriod);
    m_server->setText(s.serverAddress);
    m_playAlarm->setChecked(s.playAlarmSound);
    m_soundFile->setText(s.soundFileName);
    m_saveWorkspace->setChecked(s.saveWorkspace);
    m_loadWorkspace->setChecked(s.loadWorkspace);
    m_workspaceFile->setText(s.workspaceFile);
    m_osAccount->setChecked(s.windowsAccount);
    m_user->setText(s.userName);
    m_domain->setText(s.domain);
    m_password->setText(s.password);
    // Must follow setting the OS-account box, so the account fields' enabled state matches the box
    // just set.
    enableAccountFields();
    --m_refreshing;
}

void CMainSetup::enableAccountFields() {
    const bool own = !m_osAccount->isChecked();
    for (QLineEdit* field : {m_user, m_domain, m_password})
        field->setEnabled(own);
}

// The account fields are taken only when the OS account is off, which is when they are editable.
// All changes go through one edit, so at most one setSettings call results.
void CMainSetup::commitTypedFields() {
    edit([this](ViewerSettings& s) {
        s.serverAddress = m_server->text();
        if (!s.windowsAccount) {
            s.setUserName(m_user->text());
            s.setDomain(m_domain->text());
            s.setPassword(m_password->text());
        }
    });
}

void CMainSetup::OnTestConnection() {
    commitTypedFields();
    // A copy, because the connector runs on another thread while this one keeps handling events
    // that could change the frame's settings.
    const ViewerSettings settings = m_frame.settings();
    ov::gui::ServiceError error;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_frame.statusBar()->showMessage(text::testingConnectionTo(settings.serverAddress));
    std::unique_ptr<ov::gui::ServiceClient> client;
    // A server that does not answer holds the test for its time-out: the window repaints
    // meanwhile.
    m_frame.runConnect([&] {
        // Without a connector the client stays null and the error keeps its default value, which
        // leads to the generic cannot-connect message below.
        if (m_connectFn)
            client = m_connectFn(settings, error);
    });
    m_frame.statusBar()->clearMessage();
    QGuiApplication::restoreOverrideCursor();
    // The test connection is closed at once and only its success is reported; the frame's own
    // connection is never touched.
    if (client) {
        client.reset();
        m_prompter.showInfo(this, text::serverTested(settings.serverAddress));
        return;
    }
    // An error equal to its default value means the connector gave no cause, so a generic text
    // replaces the explanation.
    m_prompter.showError(this, text::cannotConnect(settings.serverAddress,
                                                   error == ov::gui::ServiceError{}
                                                       ? text::cannotOpenServiceConnection()
                                                       : ov::gui::explainServiceError(error)));
}

void CMainSetup::OnTestAlarm() {
    // Nothing happens with the sound setting off. The form's text is sent rather than the
    // settings' file; the two match because every change to that field is stored.
    if (m_frame.settings().playAlarmSound)
        emit m_frame.alarmTestRequested(m_soundFile->text());
}

// A cancelled dialog returns an empty name and the field keeps its file; a chosen file is stored
// through the field's textChanged. The dialog starts at the current file, with a filter for common
// audio types and a second one for all files.
void CMainSetup::chooseSoundFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, text::chooseSoundFile(), m_soundFile->text(),
                                     QStringLiteral("*.wav *.ogg *.mp3 *.flac;;*"));
    if (!file.isEmpty())
        m_soundFile->setText(file);
}

}  // namespace ov::viewer
