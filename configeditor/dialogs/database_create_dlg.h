#pragma once
// The database creation dialog: asks for an administrator login of the PostgreSQL server,
// loads the SQL storage plug-in into the editor and lets it create the database, the
// service's role and the tables with the database settings of the configuration being
// edited. The plug-in's report lines are written into the dialog as they arrive.
//
// The plug-in's work (connections that may wait for a timeout, the schema script) runs on
// a worker thread of its own, so the window keeps painting; the dialog cannot be closed
// while it runs, as the plug-in's call cannot be interrupted.
#include <QString>
#include <QThread>
#include <cstdint>

#include "desktop/common/transparent_image_dialog.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class qlm_snmp_config;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class DocumentPrompter;

class dlgDatabaseCreate : public gui::CTransparentImageDialog {
    Q_OBJECT

  public:
    // The configuration's database settings are read when "Создать" is pressed.
    dlgDatabaseCreate(const qlm_snmp_config& config, DocumentPrompter& prompter,
                      QWidget* parent = nullptr);
    ~dlgDatabaseCreate() override;

    // The folder the plug-in is loaded from; the program's own folder unless a test says
    // otherwise. Ends with "/".
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }
    QString libraryPath() const;

    QCheckBox* ownAccountBox() const { return m_ownAccount; }
    QLineEdit* adminUserField() const { return m_adminUser; }
    QLineEdit* adminPasswordField() const { return m_adminPassword; }
    QCheckBox* dropCreateDatabaseBox() const { return m_dropCreateDatabase; }
    QCheckBox* dropCreateUserBox() const { return m_dropCreateUser; }
    QPlainTextEdit* log() const { return m_log; }
    gui::CHyperButtonEx* createButton() const { return m_create; }
    gui::CHyperButtonEx* closeButton() const { return m_close; }

    bool isRunning() const { return m_worker != nullptr; }
    // The plug-in's result of the last run; no run yet: 0.
    int32_t lastResult() const { return m_lastResult; }

  public slots:
    // "Создать": starts a run; false when none started (the plug-in could not be loaded or
    // lacks the export, with the message shown, or a run is already going on).
    bool create();
    void reject() override;

  signals:
    // A run ended; the log holds its closing line.
    void runFinished(int32_t result);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void appendLine(const QString& line);
    void runEnded(int32_t result);
    void setRunning(bool running);

    const qlm_snmp_config& m_config;
    DocumentPrompter& m_prompter;
    QString m_libraryFolder;
    QCheckBox* m_ownAccount;
    QLineEdit* m_adminUser;
    QLineEdit* m_adminPassword;
    QCheckBox* m_dropCreateDatabase;
    QCheckBox* m_dropCreateUser;
    QPlainTextEdit* m_log;
    gui::CHyperButtonEx* m_create;
    gui::CHyperButtonEx* m_close;
    QThread* m_worker = nullptr;
    int32_t m_lastResult = 0;

    friend void databaseReport(const char* text, int32_t result);
};

}  // namespace ov::editor
