#pragma once
// The service control form: the server the editor is connected to and the account it
// connects with, the state of polling with its start and stop, a connect that moves the
// editor to the server named here, and a test of a connection with the account shown.
#include <QPointer>
#include <chrono>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/service_state_watch.h"
#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CfrmServiceControl : public CBitmapFrm {
    Q_OBJECT

  public:
    CfrmServiceControl(FormHost& host, QWidget* parent = nullptr);
    ~CfrmServiceControl() override;

    // Shows the state the document knows and keeps it current while the form lives: the
    // service is asked every `kServiceStateInterval` over a connection of the form's own
    // (when the document has a worker connection factory).
    void OnInitialUpdate() override;
    // Another interval for the state watch (tests); a running watch starts anew with it.
    void setStateInterval(std::chrono::milliseconds interval);

    QLineEdit* addressField() const { return m_address; }
    QLabel* stateText() const { return m_state; }
    gui::CHyperButtonEx* startButton() const { return m_start; }
    gui::CHyperButtonEx* stopButton() const { return m_stop; }
    gui::CHyperButtonEx* connectButton() const { return m_connect; }
    gui::CHyperButtonEx* testButton() const { return m_test; }
    QCheckBox* ownAccountBox() const { return m_ownAccount; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* domainField() const { return m_domain; }
    QLineEdit* passwordField() const { return m_password; }

    // The account as the form shows it: user and domain without trailing blanks, the
    // password as typed.
    gui::ServerAccount shownAccount() const;

  public slots:
    void startService();
    void stopService();
    // "Подключиться": the editor moves to the server of the address field.
    void connectToServer();
    // "Тест": a connection with the address and account shown, let go at once.
    void testConnection();
    void ShowServiceState(ov::editor::ServiceState state);

  private:
    void storeAccount();
    void applyEnabling();
    void startStateWatch();
    void stopStateWatch();
    void onStateRead(ServiceState state, const QString& why, qint64 askedAt);

    QLineEdit* m_address;
    QLabel* m_state;
    gui::CHyperButtonEx* m_start;
    gui::CHyperButtonEx* m_stop;
    gui::CHyperButtonEx* m_connect;
    gui::CHyperButtonEx* m_test;
    QCheckBox* m_ownAccount;
    QLineEdit* m_user;
    QLineEdit* m_domain;
    QLineEdit* m_password;
    std::chrono::milliseconds m_stateInterval = kServiceStateInterval;
    // Deletes itself once stopped and done.
    QPointer<ServiceStateWatch> m_watch;
};

}  // namespace ov::editor
