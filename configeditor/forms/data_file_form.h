#pragma once
// The storage settings form: where the service stores its data (log files or PostgreSQL),
// how long it keeps them, what happens to obsolete log files, the database settings, and
// the database's creation and test.
#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CQLMSelectSavePath;

class CfrmDataFile : public CBitmapFrm {
    Q_OBJECT

  public:
    CfrmDataFile(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    QComboBox* storageList() const { return m_storage; }
    QComboBox* filePeriodList() const { return m_filePeriod; }
    QComboBox* actionList() const { return m_action; }
    CQLMSelectSavePath* folderField() const { return m_folder; }
    QLabel* folderLabel() const { return m_folderLabel; }
    QLineEdit* hostField() const { return m_host; }
    QLineEdit* databaseField() const { return m_database; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* peerLoginBox() const { return m_peerLogin; }
    QComboBox* recordPeriodList() const { return m_recordPeriod; }
    gui::CHyperButtonEx* createButton() const { return m_create; }
    gui::CHyperButtonEx* testButton() const { return m_test; }

  public slots:
    // "Создать": the database dialog over this configuration.
    void openDatabaseDialog();
    // "Протестировать": the service tries the settings as typed in the form.
    void testStorage();

  private:
    void applyEnabling();
    void storageChosen(int position);
    void periodChosen(int position);
    void actionChosen(int position);
    void folderEdited(const QString& text);
    void peerLoginClicked(bool checked);
    // The document's configuration, or null when it holds none (the form then changes nothing).
    qlm_snmp_config* config() const;

    QComboBox* m_storage;
    QComboBox* m_filePeriod;
    QComboBox* m_action;
    QLabel* m_folderLabel;
    CQLMSelectSavePath* m_folder;
    QLineEdit* m_host;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_peerLogin;
    QComboBox* m_recordPeriod;
    gui::CHyperButtonEx* m_create;
    gui::CHyperButtonEx* m_test;
    // Set once the controls show the configuration: choices made before are the form's own.
    bool m_loaded = false;
};

}  // namespace ov::editor
