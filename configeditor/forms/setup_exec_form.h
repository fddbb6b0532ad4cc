#pragma once
// The notification channel settings: the SMTP server that sends the e-mail notifications and
// the GSM modem that sends SMS, each with a test through the service.
#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CfrmSetupExec : public CBitmapFrm {
    Q_OBJECT

  public:
    CfrmSetupExec(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    QLineEdit* senderField() const { return m_sender; }
    QLineEdit* serverField() const { return m_server; }
    QLineEdit* portField() const { return m_port; }
    QCheckBox* authorizationBox() const { return m_authorization; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* sslBox() const { return m_ssl; }
    QComboBox* modemPortList() const { return m_modemPort; }
    QComboBox* modemSpeedList() const { return m_modemSpeed; }
    QCheckBox* pinBox() const { return m_usePin; }
    QLineEdit* pinField() const { return m_pin; }
    gui::CHyperButtonEx* testMailButton() const { return m_testMail; }
    gui::CHyperButtonEx* testSmsButton() const { return m_testSms; }

  public slots:
    // The service sends a test over this channel alone, with the settings shown.
    void testMail();
    void testSms();

  private:
    void applyEnabling();
    // A check box or list changed the configuration.
    void changed();
    qlm_snmp_config* config() const;

    QLineEdit* m_sender;
    QLineEdit* m_server;
    QLineEdit* m_port;
    QCheckBox* m_authorization;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_ssl;
    QComboBox* m_modemPort;
    QComboBox* m_modemSpeed;
    QCheckBox* m_usePin;
    QLineEdit* m_pin;
    gui::CHyperButtonEx* m_testMail;
    gui::CHyperButtonEx* m_testSms;
};

}  // namespace ov::editor
