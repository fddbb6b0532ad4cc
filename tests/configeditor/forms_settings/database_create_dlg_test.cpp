// The database creation dialog with the real SQL storage plug-in loaded into the test, against
// a throwaway PostgreSQL cluster: a database made from scratch, an administrator whose
// password is wrong, and a plug-in that is missing or lacks its export.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/database_create_dlg.h"
#include "configeditor/guicommon/hyper_button_ex.h"
#include "configeditor/guicommon/qt_text.h"
#include "configeditor/support/editor_fixture.h"
#include "fakes/pg/pg_cluster.h"
#include "model/config.h"
#include "platform/data_folder.h"

using namespace ov::editor;
using namespace ov::editor::testing;
using ov::gui::latin;
using ov::gui::toQString;
using ov::test::PgCluster;

namespace {

constexpr int kRunBound = 120000;  // ms; a loaded machine runs the schema script slowly

QStringList logLines(const dlgDatabaseCreate& dialog) {
    return dialog.log()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

class DatabaseDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void createsTheDatabaseTheRoleAndTheTables();
    void aWrongAdministratorPasswordEndsWithTheFailureText();
    void aMissingPluginIsNamedAndRunsNothing();
    void aPluginWithoutTheExportIsNamed();
    void theOwnAccountClosesTheAdministratorFields();

  private:
    std::unique_ptr<qlm_snmp_config> configFor(const std::string& database) const;
    QTemporaryDir m_settingsDir;
};

void DatabaseDialogTest::initTestCase() {
    QVERIFY(m_settingsDir.isValid());
    // The plug-in reads no setting for a creation, but never the machine's own file.
    qputenv("ORVANE3_SETTINGS", QFile::encodeName(m_settingsDir.filePath(latin("settings.conf"))));
    PgCluster::shared();
}

std::unique_ptr<qlm_snmp_config> DatabaseDialogTest::configFor(const std::string& database) const {
    auto config = std::make_unique<qlm_snmp_config>();
    config->set_sql_server_host(PgCluster::shared().tcp_host());
    config->set_sql_database_name(database);
    config->set_sql_windows_authentication(0);
    config->set_sql_user_name("ov_editor_role");
    config->set_sql_password("role pass 1");
    return config;
}

void DatabaseDialogTest::createsTheDatabaseTheRoleAndTheTables() {
    const auto config = configFor("ov_editor_made");
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    dialog.show();
    QVERIFY(dialog.dropCreateDatabaseBox()->isChecked());
    QVERIFY(dialog.dropCreateUserBox()->isChecked());
    QVERIFY(!dialog.ownAccountBox()->isChecked());
    dialog.adminUserField()->setText(latin(PgCluster::admin_user));
    dialog.adminPasswordField()->setText(latin(PgCluster::admin_password));
    QCOMPARE(dialog.adminPasswordField()->echoMode(), QLineEdit::Password);

    QVERIFY(dialog.create());
    // While the plug-in works the dialog stays open and starts nothing else.
    QVERIFY(dialog.isRunning());
    QVERIFY(!dialog.createButton()->isEnabled() && !dialog.closeButton()->isEnabled());
    QVERIFY(!dialog.create());
    dialog.reject();
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isRunning(), kRunBound);

    const QStringList lines = logLines(dialog);
    QVERIFY2(lines.size() > 3, qPrintable(lines.join(latin("\n"))));
    QCOMPARE(lines.last(), toQString(text::kDbCreated));
    QVERIFY(dialog.lastResult() >= 0);
    QVERIFY(prompter.errors.isEmpty());
    QVERIFY(dialog.createButton()->isEnabled() && dialog.closeButton()->isEnabled());

    const PgCluster& pg = PgCluster::shared();
    QCOMPARE(
        pg.admin_query("SELECT datname FROM pg_database WHERE datname = 'ov_editor_made'").size(),
        size_t(1));
    QCOMPARE(pg.admin_query("SELECT rolname FROM pg_roles WHERE rolname = 'ov_editor_role'").size(),
             size_t(1));
    const auto tables = pg.admin_query(
        "SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner = "
        "'ov_editor_role'",
        "ov_editor_made");
    QVERIFY(std::stoi(tables.at(0).at(0)) > 0);

    dialog.reject();
    QVERIFY(!dialog.isVisible());
}

void DatabaseDialogTest::aWrongAdministratorPasswordEndsWithTheFailureText() {
    const auto config = configFor("ov_editor_refused");
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    dialog.adminUserField()->setText(latin(PgCluster::admin_user));
    dialog.adminPasswordField()->setText(latin("not the password"));
    QVERIFY(dialog.create());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isRunning(), kRunBound);
    const QStringList lines = logLines(dialog);
    // The failing step's own report, then the closing text.
    QVERIFY2(lines.size() >= 2, qPrintable(lines.join(latin("\n"))));
    QCOMPARE(lines.last(),
             toQString("В процессе выполнения операции были обнаружены ошибки (см. выше)."));
    QVERIFY(dialog.lastResult() < 0);
    QVERIFY(prompter.errors.isEmpty());
    // The password is handed to the server only.
    QVERIFY(!dialog.log()->toPlainText().contains(latin("not the password")));
    QVERIFY(PgCluster::shared()
                .admin_query("SELECT 1 FROM pg_database WHERE datname = 'ov_editor_refused'")
                .empty());
}

void DatabaseDialogTest::aMissingPluginIsNamedAndRunsNothing() {
    QTemporaryDir empty;
    const auto config = configFor("ov_editor_never");
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    dialog.setLibraryFolder(empty.path() + QLatin1Char('/'));
    QVERIFY(!dialog.create());
    QVERIFY(!dialog.isRunning());
    QCOMPARE(prompter.errors.size(), 1);
    const QString message = prompter.errors.first();
    QVERIFY2(message.startsWith(toQString("Невозможно загрузить библиотеку OVSQL.so: ")),
             qPrintable(message));
    // The loader's own text names the file it looked for.
    QVERIFY2(message.contains(empty.path() + latin("/OVSQL.so")), qPrintable(message));
    QVERIFY(dialog.log()->toPlainText().isEmpty());
}

void DatabaseDialogTest::aPluginWithoutTheExportIsNamed() {
    // Another plug-in of the program folder, under the storage plug-in's name.
    QTemporaryDir folder;
    const QString other = toQString(ov::platform::executable_folder()) + latin("OVLogReader.so");
    const QString copy = folder.path() + latin("/OVSQL.so");
    QVERIFY2(QFile::copy(other, copy), qPrintable(other));
    const auto config = configFor("ov_editor_never");
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    dialog.setLibraryFolder(folder.path() + QLatin1Char('/'));
    QVERIFY(!dialog.create());
    QCOMPARE(prompter.errors,
             QStringList{toQString("Невозможно найти функцию dllfCreateDatabaseObjects в "
                                   "библоитеке ") +
                         copy});
    QVERIFY(dialog.log()->toPlainText().isEmpty());
}

void DatabaseDialogTest::theOwnAccountClosesTheAdministratorFields() {
    const auto config = configFor("ov_editor_never");
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    QVERIFY(dialog.adminUserField()->isEnabled());
    dialog.ownAccountBox()->click();
    QVERIFY(!dialog.adminUserField()->isEnabled() && !dialog.adminPasswordField()->isEnabled());
    dialog.ownAccountBox()->click();
    QVERIFY(dialog.adminUserField()->isEnabled() && dialog.adminPasswordField()->isEnabled());
}

QTEST_MAIN(DatabaseDialogTest)
#include "database_create_dlg_test.moc"
