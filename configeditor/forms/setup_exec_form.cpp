/*
 * Edits the configuration's e-mail and modem settings. The constructor lays out two titled groups
 * and binds the text fields through bindText commits. Check boxes and lists write straight to the
 * configuration when clicked, then call changed, which updates which fields are enabled and
 * reports the change. OnInitialUpdate fills the modem lists before loading the stored values,
 * since a list position can be set only once the entries exist. The test buttons ask the document
 * for a notification test, and only while a configuration is loaded.
 */
#include "configeditor/forms/setup_exec_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include "configeditor/core/editor_strings.h"
#include "configeditor/core/settings_rules.h"
#include "configeditor/forms/form_host.h"
#include "configeditor/forms/settings_form_parts.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::toQString;
using gui::toStdString;
using namespace formparts;

namespace {

// Minimum width of the wide text fields, so they stay usable in a narrow pane.
constexpr int kMinimumFieldWidth = 120;

QString tr8(const char* text) {
    return toQString(text);
}

// The highest TCP port number; the port commit takes 1 through this.
constexpr int kHighestPort = 65535;

}  // namespace

CfrmSetupExec::CfrmSetupExec(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, tr8(text::kChannelsCaption), parent) {
    QWidget* b = body();
    m_sender = configEdit(b, tr8(text::kHintMailFrom));
    m_server = configEdit(b, tr8(text::kHintSmtpServer));
    // No validator: what a person types or pastes reaches the commit, which says why it is
    // not taken instead of dropping it unseen.
    m_port = new QLineEdit(b);
    // Caps what can reach the port commit at 16 characters.
    m_port->setMaxLength(16);
    m_port->setToolTip(tr8(text::kHintSmtpPort));
    m_port->setMaximumWidth(80);
    m_authorization = checkBox(b, tr8(text::kHintSmtpAuth));
    m_user = configEdit(b, tr8(text::kHintSmtpUser));
    m_password = configEdit(b, tr8(text::kHintSmtpPassword), true);
    m_ssl = checkBox(b, QString());
    m_testMail = linkButton(b, tr8(text::kChannelsTestMail), QStyle::SP_MessageBoxInformation,
                            tr8(text::kHintTestMailSettings));
    m_modemPort = choiceList(b, tr8(text::kHintModemPort));
    m_modemSpeed = choiceList(b, tr8(text::kHintModemSpeed));
    m_usePin = checkBox(b, tr8(text::kHintUsePin));
    m_pin = configEdit(b, tr8(text::kHintPin), true);
    m_pin->setMaximumWidth(120);
    m_testSms = linkButton(b, tr8(text::kChannelsTestSms), QStyle::SP_MessageBoxInformation,
                           tr8(text::kHintTestSmsSettings));

    // The text fields take the pane's width and keep a narrow one usable.
    auto* grid = new QGridLayout(b);
    grid->setColumnStretch(1, 1);
    int row = 0;
    addSeparator(grid, row++, tr8(text::kChannelsMailGroup));
    addRow(grid, row++, tr8(text::kChannelsMailFrom), m_sender);
    addRow(grid, row++, tr8(text::kChannelsSmtpServer), m_server);
    addRow(grid, row++, tr8(text::kChannelsSmtpPort), m_port);
    addRow(grid, row++, tr8(text::kChannelsSmtpAuth), m_authorization);
    addRow(grid, row++, tr8(text::kChannelsUser), m_user);
    addRow(grid, row++, tr8(text::kChannelsPassword), m_password);
    addRow(grid, row++, tr8(text::kChannelsSsl), m_ssl);
    grid->addWidget(m_testMail, row++, 1, Qt::AlignLeft);
    addSeparator(grid, row++, tr8(text::kChannelsModemGroup));
    addRow(grid, row++, tr8(text::kChannelsPort), m_modemPort);
    addRow(grid, row++, tr8(text::kChannelsSpeed), m_modemSpeed);
    addRow(grid, row++, tr8(text::kChannelsUsePin), m_usePin);
    addRow(grid, row++, tr8(text::kChannelsPin), m_pin);
    grid->addWidget(m_testSms, row++, 1, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    for (QLineEdit* edit : {m_sender, m_server, m_user, m_password})
        edit->setMinimumWidth(kMinimumFieldWidth);

    // Each commit takes the document when it is made here and writes through the given setter of
    // the configuration.
    const auto textCommit = [this](void (qlm_snmp_config::*set)(std::string)) {
        return configTextCommit(GetDocument(), set);
    };
    bindText(m_sender, textCommit(&qlm_snmp_config::set_email_address));
    bindText(m_server, textCommit(&qlm_snmp_config::set_email_server));
    bindText(m_user, textCommit(&qlm_snmp_config::set_email_server_user_name));
    // Passwords and the PIN are kept as typed.
    bindText(m_password, textCommit(&qlm_snmp_config::set_email_server_password));
    bindText(m_pin, textCommit(&qlm_snmp_config::set_modem_pin_code));
    // The text is trimmed and read as an integer: " 587 " stores 587. "0", "70000" and "abc" are
    // refused: the field goes back to the stored port and an error names the typed text, the limit
    // and the stored port. A blank field is only reset, with no error.
    bindText(m_port, [this](const QString& typed) -> qlm_snmp_named_object* {
        qlm_snmp_config* c = config();
        if (!c)
            return nullptr;
        bool ok = false;
        const int port = typed.trimmed().toInt(&ok);
        if (ok && port >= 1 && port <= kHighestPort) {
            c->set_email_server_port(port);
            return nullptr;
        }
        // An emptied field keeps the stored port, and shows it again; anything else typed is
        // refused with the reason.
        m_port->setText(QString::number(c->email_server_port()));
        if (!typed.trimmed().isEmpty())
            GetDocument().prompter().showError(tr8(text::kSmtpPortRefused)
                                                   .arg(typed)
                                                   .arg(kHighestPort)
                                                   .arg(c->email_server_port()));
        return nullptr;
    });

    connect(m_authorization, &QCheckBox::clicked, this, [this](bool checked) {
        if (qlm_snmp_config* c = config()) {
            // Authorization and the PIN flag are stored as 1 or 0, SSL as a bool; changed then
            // re-enables the fields that depend on them.
            c->set_email_server_authorization(checked ? 1 : 0);
            changed();
        }
    });
    connect(m_ssl, &QCheckBox::clicked, this, [this](bool checked) {
        if (qlm_snmp_config* c = config()) {
            c->set_email_ssl(checked);
            changed();
        }
    });
    connect(m_usePin, &QCheckBox::clicked, this, [this](bool checked) {
        if (qlm_snmp_config* c = config()) {
            c->set_modem_pin_usage(checked ? 1 : 0);
            changed();
        }
    });
    connect(m_modemPort, &QComboBox::activated, this, [this](int position) {
        qlm_snmp_config* c = config();
        // The list position is stored as the COM port itself; -1, meaning no entry, is ignored.
        if (c && position >= 0) {
            c->set_modem_com_port(position);
            changed();
        }
    });
    connect(m_modemSpeed, &QComboBox::activated, this, [this](int position) {
        qlm_snmp_config* c = config();
        // The position is mapped through kModemSpeeds and bounds-checked against its size before
        // the speed is stored.
        if (c && position >= 0 && position < static_cast<int>(std::size(kModemSpeeds))) {
            c->set_modem_speed(kModemSpeeds[position]);
            changed();
        }
    });
    connect(m_testMail, &QPushButton::clicked, this, &CfrmSetupExec::testMail);
    connect(m_testSms, &QPushButton::clicked, this, &CfrmSetupExec::testSms);
}

qlm_snmp_config* CfrmSetupExec::config() const {
    return GetDocument().config();
}

void CfrmSetupExec::OnInitialUpdate() {
    // The lists are filled before the stored values pick their positions.
    m_modemPort->addItems(modemPortTexts());
    for (int32_t speed : kModemSpeeds)
        m_modemSpeed->addItem(QString::number(speed));
    const qlm_snmp_config* c = config();
    if (c) {
        m_sender->setText(toQString(c->email_address()));
        m_server->setText(toQString(c->email_server()));
        m_port->setText(QString::number(c->email_server_port()));
        m_authorization->setChecked(c->email_server_authorization() != 0);
        m_user->setText(toQString(c->email_server_user_name()));
        m_password->setText(toQString(c->email_server_password()));
        m_ssl->setChecked(c->email_ssl());
        // modemPortPosition and modemSpeedPosition turn the stored values into list positions.
        m_modemPort->setCurrentIndex(modemPortPosition(c->modem_com_port()));
        m_modemSpeed->setCurrentIndex(modemSpeedPosition(c->modem_speed()));
        m_usePin->setChecked(c->modem_pin_usage() != 0);
        m_pin->setText(toQString(c->modem_pin_code()));
    } else {
        // Without a configuration both lists show no entry and the fields stay empty.
        m_modemPort->setCurrentIndex(-1);
        m_modemSpeed->setCurrentIndex(-1);
    }
    applyEnabling();
}

void CfrmSetupExec::applyEnabling() {
    m_user->setEnabled(m_authorization->isChecked());
    m_password->setEnabled(m_authorization->isChecked());
    m_pin->setEnabled(m_usePin->isChecked());
}

void CfrmSetupExec::changed() {
    applyEnabling();
    // The configuration is not a named object, so the change is reported with no object.
    reportObjectChanged(nullptr);
}

void CfrmSetupExec::testMail() {
    // Without a loaded configuration the button does nothing.
    if (config())
        GetDocument().testNotification(true, false, false, false, false, -1);
}

void CfrmSetupExec::testSms() {
    if (config())
        GetDocument().testNotification(false, false, true, false, false, -1);
}

}  // namespace ov::editor
