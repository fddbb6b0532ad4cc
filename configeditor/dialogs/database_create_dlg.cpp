/*
 * Runs a database-creation export of a shared library on a worker thread and streams its progress
 * into the dialog's log. On each press, create loads the library fresh, looks up the export and
 * claims the global report target. It then copies the form and configuration values into
 * RunArguments and starts a QThread that calls the export. The library's callback, databaseReport,
 * posts each line to the GUI thread as a queued call. When the export returns, the worker clears
 * the target and queues runEnded, which joins the thread, writes the closing line and emits
 * runFinished. Create, Close, reject and window closing are all held off while a run is going on.
 */
#include "configeditor/dialogs/database_create_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>
#include <mutex>
#include <string>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/gradient_colors.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "platform/data_folder.h"
#include "platform/shared_library.h"
#include "sqlstore/ovsql_api.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;
using gui::toStdString;

namespace {

// Appended to m_libraryFolder as it stands, so the folder must already end with a separator.
constexpr const char* kLibraryName = "OVSQL.so";

// The plug-in's report callback carries no context, so the dialog of the run in progress is
// found here. Set by the GUI thread when a run starts, cleared by the worker when the
// plug-in has returned.
std::mutex g_reportMutex;
// One target process-wide: while it is set, create in any dialog refuses to start a run.
dlgDatabaseCreate* g_reportTarget = nullptr;  // guarded by g_reportMutex

QString tr8(const char* text) {
    return toQString(text);
}

// What one run hands to the worker: copies, so the form may change meanwhile.
struct RunArguments {
    // Kept as bool here and turned into 1 or 0 only at the call into the library.
    bool dropAndCreateDatabase = false;
    bool createLogin = false;
    std::string host;
    std::string database;
    bool adminOwnAccount = false;
    std::string adminUser;
    std::string adminPassword;
    bool userOwnAccount = false;
    std::string user;
    std::string password;
};

}  // namespace

void databaseReport(const char* text, int32_t result);

// Called by the plug-in on the worker thread for every step.
void databaseReport(const char* text, int32_t /*result*/) {
    // The text is copied into a QString before returning, so the dialog never reads the library's
    // buffer after the callback ends. A null text gives an empty line, and the result argument is
    // ignored; only runEnded reports success.
    const QString line = text ? QString::fromUtf8(text) : QString();
    std::lock_guard lock(g_reportMutex);
    // The lock keeps the target from being cleared between this check and the post. The dialog is
    // the queued call's context object, so if the dialog is destroyed before delivery, Qt drops
    // the call.
    if (dlgDatabaseCreate* target = g_reportTarget) {
        QMetaObject::invokeMethod(
            target, [target, line] { target->appendLine(line); }, Qt::QueuedConnection);
    }
}

dlgDatabaseCreate::dlgDatabaseCreate(const qlm_snmp_config& config, DocumentPrompter& prompter,
                                     QWidget* parent)
    : CTransparentImageDialog(parent),
      m_config(config),
      m_prompter(prompter),
      m_libraryFolder(toQString(platform::executable_folder())),
      m_ownAccount(new QCheckBox(tr8(text::kDbAdminOwnAccount), this)),
      m_adminUser(new QLineEdit(this)),
      m_adminPassword(new QLineEdit(this)),
      m_dropCreateDatabase(new QCheckBox(tr8(text::kDbDropCreateDatabase), this)),
      m_dropCreateUser(new QCheckBox(tr8(text::kDbDropCreateUser), this)),
      m_log(new QPlainTextEdit(this)),
      m_create(new gui::CHyperButtonEx(tr8(text::kDbCreate), this)),
      m_close(new gui::CHyperButtonEx(tr8(text::kDbClose), this)) {
    setObjectName(latin("dlgDatabaseCreate"));
    setWindowTitle(tr8(text::kDbCreateTitle));
    setGradient(Qt::white, gui::inactiveCaptionGradient());
    setDialogIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));

    m_ownAccount->setToolTip(tr8(text::kDbTipOwnAccount));
    m_adminUser->setToolTip(tr8(text::kDbTipAdminUser));
    m_adminPassword->setToolTip(tr8(text::kDbTipAdminPassword));
    m_adminPassword->setEchoMode(QLineEdit::Password);
    m_dropCreateDatabase->setToolTip(tr8(text::kDbTipDropCreateDatabase));
    m_dropCreateUser->setToolTip(tr8(text::kDbTipDropCreateUser));
    // Both drop-and-create options start checked; the own-account box starts unchecked, so the
    // admin fields start enabled.
    m_dropCreateDatabase->setChecked(true);
    m_dropCreateUser->setChecked(true);
    m_log->setReadOnly(true);
    m_log->setObjectName(latin("log"));
    m_log->setMinimumHeight(160);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    for (gui::CHyperButtonEx* button : {m_create, m_close})
        button->setFlat(true);
    m_create->setPictures(style()->standardIcon(QStyle::SP_DialogApplyButton));
    m_create->SetTooltipText(tr8(text::kDbTipCreate));
    m_close->setPictures(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_close->SetTooltipText(tr8(text::kDbTipClose));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(icon_margin + icon_size + 10, 12, 12, 8);
    auto* adminHeading = new QLabel(tr8(text::kDbAdminHeading), this);
    QFont bold = adminHeading->font();
    bold.setBold(true);
    adminHeading->setFont(bold);
    layout->addWidget(adminHeading);
    auto* admin = new QGridLayout;
    admin->addWidget(m_ownAccount, 0, 0, 1, 2);
    admin->addWidget(new QLabel(tr8(text::kDbAdminUser), this), 1, 0);
    admin->addWidget(m_adminUser, 1, 1);
    admin->addWidget(new QLabel(tr8(text::kDbAdminPassword), this), 2, 0);
    admin->addWidget(m_adminPassword, 2, 1);
    admin->setColumnStretch(1, 1);
    layout->addLayout(admin);
    auto* objectsHeading = new QLabel(tr8(text::kDbObjectsHeading), this);
    objectsHeading->setFont(bold);
    layout->addWidget(objectsHeading);
    layout->addWidget(m_dropCreateDatabase);
    layout->addWidget(m_dropCreateUser);
    auto* resultHeading = new QLabel(tr8(text::kDbResultHeading), this);
    resultHeading->setFont(bold);
    layout->addWidget(resultHeading);
    layout->addWidget(m_log, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    resize(560, 460);

    // Checking own account greys out the admin name and password; their text is still copied into
    // the run arguments.
    connect(m_ownAccount, &QCheckBox::toggled, this, [this](bool own) {
        m_adminUser->setEnabled(!own);
        m_adminPassword->setEnabled(!own);
    });
    connect(m_create, &QPushButton::clicked, this, &dlgDatabaseCreate::create);
    connect(m_close, &QPushButton::clicked, this, &dlgDatabaseCreate::reject);
}

dlgDatabaseCreate::~dlgDatabaseCreate() {
    // Only reached mid-run when the owner goes away: the plug-in's call cannot be stopped.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        QApplication::restoreOverrideCursor();
    }
    std::lock_guard lock(g_reportMutex);
    // Clears the target only when it is this dialog, leaving another dialog's registration alone.
    if (g_reportTarget == this)
        g_reportTarget = nullptr;
}

QString dlgDatabaseCreate::libraryPath() const {
    return m_libraryFolder + latin(kLibraryName);
}

bool dlgDatabaseCreate::create() {
    if (m_worker)
        return false;
    // The steps run in order: load, find the export, claim the target. A failure in the first two
    // shows a message through the prompter and leaves the target untouched.
    m_log->clear();
    const std::string path = toStdString(libraryPath());
    std::string loadError;
    auto library =
        std::make_shared<platform::SharedLibrary>(platform::SharedLibrary::open(path, &loadError));
    if (!*library) {
        m_prompter.showError(tr8(text::kDbCannotLoadLibrary) + latin(kLibraryName) + latin(": ") +
                             toQString(loadError));
        return false;
    }
    const auto createObjects =
        library->get<dllfCreateDatabaseObjects_ptr>("dllfCreateDatabaseObjects");
    if (!createObjects) {
        m_prompter.showError(tr8(text::kDbMissingExport) + toQString(path));
        return false;
    }
    {
        std::lock_guard lock(g_reportMutex);
        // Another dialog's run holds the target, so this press starts nothing. The library just
        // loaded is released when the local shared_ptr goes out of scope.
        if (g_reportTarget)
            return false;
        g_reportTarget = this;
    }

    // Copied now, so edits to the form during the run do not reach the worker; the configuration's
    // settings are read at press time, not at construction.
    RunArguments args;
    args.dropAndCreateDatabase = m_dropCreateDatabase->isChecked();
    args.createLogin = m_dropCreateUser->isChecked();
    args.host = m_config.sql_server_host();
    args.database = m_config.sql_database_name();
    args.adminOwnAccount = m_ownAccount->isChecked();
    args.adminUser = toStdString(m_adminUser->text());
    args.adminPassword = toStdString(m_adminPassword->text());
    args.userOwnAccount = m_config.sql_windows_authentication() != 0;
    args.user = m_config.sql_user_name();
    args.password = m_config.sql_password();

    // The c_str pointers stay valid throughout the call because args lives inside the lambda.
    m_worker = QThread::create([this, library, createObjects, args] {
        const int32_t result = createObjects(
            1, &databaseReport, args.dropAndCreateDatabase ? 1 : 0, args.createLogin ? 1 : 0, 1,
            args.host.c_str(), args.database.c_str(), args.adminOwnAccount ? 1 : 0,
            args.adminUser.c_str(), args.adminPassword.c_str(), args.userOwnAccount ? 1 : 0,
            args.user.c_str(), args.password.c_str());
        {
            // Cleared as soon as the export returns, before runEnded is queued. Report lines
            // already posted are still delivered, and another dialog may start a run from this
            // point on.
            std::lock_guard lock(g_reportMutex);
            g_reportTarget = nullptr;
        }
        // Queued behind the report lines of the run, so the closing line comes last.
        QMetaObject::invokeMethod(
            this, [this, result] { runEnded(result); }, Qt::QueuedConnection);
    });
    m_worker->setObjectName(latin("ov-dbcreate"));
    // Buttons are disabled and the cursor is busy before the thread starts, so no second press can
    // slip in.
    setRunning(true);
    m_worker->start();
    return true;
}

void dlgDatabaseCreate::appendLine(const QString& line) {
    m_log->appendPlainText(line);
    // The newest lines stay in view.
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

// Reached through the queued call, after every report line posted earlier. wait returns once the
// lambda's last statement has finished. A result of 0 or more writes the created line; a negative
// result writes the failed line.
void dlgDatabaseCreate::runEnded(int32_t result) {
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_lastResult = result;
    appendLine(tr8(result >= 0 ? text::kDbCreated : text::kDbFailed));
    setRunning(false);
    emit runFinished(result);
}

// QApplication stacks override cursors, so each setRunning(true) must be matched by exactly one
// restore: here, or in the destructor.
void dlgDatabaseCreate::setRunning(bool running) {
    m_create->setEnabled(!running);
    m_close->setEnabled(!running);
    if (running)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Escape and Close do nothing while a worker exists.
void dlgDatabaseCreate::reject() {
    if (!m_worker)
        CTransparentImageDialog::reject();
}

void dlgDatabaseCreate::closeEvent(QCloseEvent* event) {
    // The window's own close button is refused in the same way during a run.
    if (m_worker)
        event->ignore();
    else
        CTransparentImageDialog::closeEvent(event);
}

}  // namespace ov::editor
