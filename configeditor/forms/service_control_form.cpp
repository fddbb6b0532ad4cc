/*
 * Edits the server address and login account the editor connects with, shows the service's state
 * with start and stop, and offers a connect and a connection test. The constructor builds the
 * widgets with the formparts helpers and wires each button to a document call. OnInitialUpdate
 * loads the fields from the document, then either starts a ServiceStateWatch, when the document
 * has a worker client factory, or asks the document once. Reads from the watch arrive queued in
 * onStateRead and go to the document, whose serviceStateChanged signal then drives
 * ShowServiceState. Each account edit goes straight into the document through storeAccount.
 */
#include "configeditor/forms/service_control_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "configeditor/core/document_reconnect.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/settings_rules.h"
#include "configeditor/forms/form_host.h"
#include "configeditor/forms/settings_form_parts.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::toQString;
using namespace formparts;

namespace {

// Turns a text constant into a QString through gui::toQString; every caption and hint of the form
// passes through it.
QString tr8(const char* text) {
    return toQString(text);
}

// The lambda holds a reference to the host, so it must not be called once the host is gone.
ClientFactory factoryOf(FormHost& host) {
    return
        [&host](const QString& server, const gui::ServerAccount& account,
                gui::ServiceError& error) { return host.connectToServer(server, account, error); };
}

}  // namespace

CfrmServiceControl::CfrmServiceControl(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, tr8(text::kServiceCaption), parent) {
    QWidget* b = body();
    // The address is a host name, an address or a bracketed IPv6 address, with a port.
    m_address = new QLineEdit(b);
    m_address->setToolTip(tr8(text::kHintServiceAddress));
    m_state = new QLabel(tr8(text::kServiceStateUnknown), b);
    QFont bold = m_state->font();
    bold.setBold(true);
    m_state->setFont(bold);
    m_start =
        linkButton(b, tr8(text::kServiceStart), QStyle::SP_MediaPlay, tr8(text::kHintServiceStart));
    m_stop =
        linkButton(b, tr8(text::kServiceStop), QStyle::SP_MediaStop, tr8(text::kHintServiceStop));
    m_connect = linkButton(b, tr8(text::kServiceConnect), QStyle::SP_DriveNetIcon,
                           tr8(text::kHintServiceConnect));
    m_test = linkButton(b, tr8(text::kServiceTest), QStyle::SP_DialogApplyButton,
                        tr8(text::kHintServiceTest));
    m_ownAccount = checkBox(b, tr8(text::kHintOwnAccount));
    // The account goes to the server's login, not into the configuration: any text.
    m_user = new QLineEdit(b);
    m_user->setToolTip(tr8(text::kHintServiceUser));
    m_domain = new QLineEdit(b);
    m_domain->setToolTip(tr8(text::kHintServiceDomain));
    m_password = new QLineEdit(b);
    m_password->setToolTip(tr8(text::kHintServicePassword));
    m_password->setEchoMode(QLineEdit::Password);

    auto* grid = new QGridLayout(b);
    // Columns 0 and 1 hold the captions and controls; the extra width goes to the empty column 2,
    // so the rows keep their natural widths.
    grid->setColumnStretch(2, 1);
    int row = 0;
    auto* addressRow = new QWidget(b);
    auto* addressLine = new QHBoxLayout(addressRow);
    addressLine->setContentsMargins(0, 0, 0, 0);
    addressLine->addWidget(m_address, 1);
    addressLine->addWidget(m_connect);
    addressLine->addWidget(m_test);
    addRow(grid, row++, tr8(text::kServiceAddress), addressRow);
    auto* stateRow = new QWidget(b);
    auto* stateLine = new QHBoxLayout(stateRow);
    stateLine->setContentsMargins(0, 0, 0, 0);
    stateLine->addWidget(m_state);
    stateLine->addSpacing(16);
    stateLine->addWidget(m_start);
    stateLine->addWidget(m_stop);
    stateLine->addStretch(1);
    addRow(grid, row++, tr8(text::kServiceStateLabel), stateRow);
    // An empty 12-pixel row sets the account block apart from the address and state rows.
    grid->setRowMinimumHeight(row++, 12);
    addRow(grid, row++, tr8(text::kServiceOwnAccount), m_ownAccount);
    addRow(grid, row++, tr8(text::kServiceUser), m_user);
    addRow(grid, row++, tr8(text::kServiceDomain), m_domain);
    addRow(grid, row++, tr8(text::kServicePassword), m_password);
    // The stretch below the last row keeps all rows at the top of the pane.
    grid->setRowStretch(row, 1);
    // Wide enough for a host name, narrow enough for the right pane of a small screen.
    m_address->setMinimumWidth(120);
    for (QLineEdit* edit : {m_user, m_domain, m_password})
        edit->setMinimumWidth(120);

    connect(m_start, &QPushButton::clicked, this, &CfrmServiceControl::startService);
    connect(m_stop, &QPushButton::clicked, this, &CfrmServiceControl::stopService);
    connect(m_connect, &QPushButton::clicked, this, &CfrmServiceControl::connectToServer);
    connect(m_test, &QPushButton::clicked, this, &CfrmServiceControl::testConnection);
    // Enabling comes first, then the account is stored, so the stored windowsAccount flag matches
    // the box just clicked.
    connect(m_ownAccount, &QCheckBox::clicked, this, [this] {
        applyEnabling();
        storeAccount();
    });
    // The account is the connection's, not the configuration's: it marks nothing and takes
    // effect with the next connect.
    for (QLineEdit* edit : {m_user, m_domain, m_password})
        connect(edit, &QLineEdit::textEdited, this, &CfrmServiceControl::storeAccount);
    // Any state the document learns, whether from the watch, a command or its own update, reaches
    // the label and the buttons through this signal.
    connect(&GetDocument(), &EditorDocument::serviceStateChanged, this,
            &CfrmServiceControl::ShowServiceState);
}

// Stops polling for a form that is going away.
CfrmServiceControl::~CfrmServiceControl() {
    stopStateWatch();
}

// The fields are filled before applyEnabling, so the enabled state follows the loaded own-account
// flag. The state the document already knows is shown at once, so the label is not blank while the
// first read is still running.
void CfrmServiceControl::OnInitialUpdate() {
    EditorDocument& doc = GetDocument();
    m_address->setText(doc.serverName());
    const gui::ServerAccount& account = doc.account();
    m_ownAccount->setChecked(account.windowsAccount);
    m_user->setText(account.user);
    m_domain->setText(account.domain);
    m_password->setText(account.password);
    applyEnabling();
    // The watch asks at once, off the GUI thread; without one the document asks.
    ShowServiceState(doc.serviceState());
    if (doc.workerClientFactory())
        startStateWatch();
    else
        doc.updateServiceState();
}

// The watch is created with its interval, so a running one has to be replaced for a new interval
// to take effect.
void CfrmServiceControl::setStateInterval(std::chrono::milliseconds interval) {
    m_stateInterval = interval;
    if (m_watch) {
        stopStateWatch();
        startStateWatch();
    }
}

// Returns early when a watch already runs, so a second call never starts two, and when there is no
// worker factory.
void CfrmServiceControl::startStateWatch() {
    const EditorDocument& doc = GetDocument();
    if (m_watch || !doc.workerClientFactory())
        return;
    m_watch = ServiceStateWatch::create(doc.sessionShare(), doc.computerName(), m_stateInterval);
    // Queued, so onStateRead runs on this form's thread through its event loop even though the
    // watch emits from elsewhere.
    connect(m_watch, &ServiceStateWatch::stateRead, this, &CfrmServiceControl::onStateRead,
            Qt::QueuedConnection);
    m_watch->start();
}

// Clearing the pointer lets startStateWatch create a new watch; the QPointer is also null if the
// watch has already deleted itself.
void CfrmServiceControl::stopStateWatch() {
    if (m_watch)
        m_watch->stop();
    m_watch = nullptr;
}

// askedAt counts steady_clock nanoseconds and is turned back into a time point for the document to
// compare. The tooltip follows the document's state after the note, not the read's own: the reason
// shows only while the document holds NoConnection and is cleared otherwise.
void CfrmServiceControl::onStateRead(ServiceState state, const QString& why, qint64 askedAt) {
    // The document tells the frame and this form (ShowServiceState) when the state changed;
    // a read from before a command's own is dropped there.
    EditorDocument& doc = GetDocument();
    doc.noteServiceState(state,
                         std::chrono::steady_clock::time_point(std::chrono::nanoseconds(askedAt)));
    m_state->setToolTip(doc.serviceState() == ServiceState::NoConnection ? why : QString());
}

gui::ServerAccount CfrmServiceControl::shownAccount() const {
    return gui::ServerAccount{m_ownAccount->isChecked(), withoutTrailingBlanks(m_user->text()),
                              withoutTrailingBlanks(m_domain->text()), m_password->text()};
}

void CfrmServiceControl::storeAccount() {
    GetDocument().setAccount(shownAccount());
}

// A checked own-account box disables all three explicit account fields.
void CfrmServiceControl::applyEnabling() {
    const bool explicitAccount = !m_ownAccount->isChecked();
    m_user->setEnabled(explicitAccount);
    m_domain->setEnabled(explicitAccount);
    m_password->setEnabled(explicitAccount);
}

// Start and stop are each enabled only in the states canStartService and canStopService allow.
void CfrmServiceControl::ShowServiceState(ServiceState state) {
    m_state->setText(serviceStateText(state));
    m_start->setEnabled(canStartService(state));
    m_stop->setEnabled(canStopService(state));
}

void CfrmServiceControl::startService() {
    GetDocument().startService();
}

void CfrmServiceControl::stopService() {
    GetDocument().stopService();
}

// The shown account is stored first, so the document holds what the form shows when the reconnect
// begins.
void CfrmServiceControl::connectToServer() {
    storeAccount();
    // A reload tells the frame (the document's reloaded()), which replaces the right pane
    // once this handler has returned; this form may be gone by then.
    EditorDocument& doc = GetDocument();
    QPointer<CfrmServiceControl> self(this);
    const ReconnectOutcome outcome = reconnectDocument(doc, factoryOf(host()), m_address->text());
    // On a cancelled or failed reconnect the typed address stays, so it can be corrected;
    // otherwise the field shows the server the document now has.
    if (self && outcome != ReconnectOutcome::Cancelled &&
        outcome != ReconnectOutcome::ConnectFailed)
        self->m_address->setText(doc.serverName());
}

// The test uses the shown account directly, so testing leaves the document's account as it is.
void CfrmServiceControl::testConnection() {
    testServerConnection(GetDocument().prompter(), factoryOf(host()), m_address->text(),
                         shownAccount());
}

}  // namespace ov::editor
