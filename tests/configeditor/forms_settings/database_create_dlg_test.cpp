// The database creation dialog with the real SQL storage plug-in loaded into the test, against
// a throwaway PostgreSQL cluster: a database made from scratch, an administrator whose
// password is wrong, a plug-in that is missing or lacks its export, and each of the three boxes
// ticked and unticked.
#include <pwd.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/database_create_dlg.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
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

// Runs "Создать" with the boxes as given and waits for the plug-in; false when no run ended.
bool runWith(dlgDatabaseCreate& dialog, bool dropDatabase, bool createLogin) {
    dialog.dropCreateDatabaseBox()->setChecked(dropDatabase);
    dialog.dropCreateUserBox()->setChecked(createLogin);
    if (!dialog.create())
        return false;
    return QTest::qWaitFor([&] { return !dialog.isRunning(); }, kRunBound);
}

bool logHas(const dlgDatabaseCreate& dialog, const char* statement) {
    return dialog.log()->toPlainText().contains(QString::fromLatin1(statement));
}

std::string databaseOid(const std::string& name) {
    const auto rows = PgCluster::shared().admin_query(
        "SELECT oid FROM pg_database WHERE datname = " + PgCluster::literal(name));
    return rows.empty() ? std::string() : rows.at(0).at(0);
}

bool roleExists(const std::string& name) {
    return !PgCluster::shared()
                .admin_query("SELECT 1 FROM pg_roles WHERE rolname = " + PgCluster::literal(name))
                .empty();
}

std::string processAccount() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::string();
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
    void anUntickedDropKeepsTheDatabaseAndItsRows();
    void theLoginBoxDecidesWhetherTheRoleIsMade();
    void theOwnAccountBoxLogsInAsThisAccount();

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

void DatabaseDialogTest::anUntickedDropKeepsTheDatabaseAndItsRows() {
    const std::string name = "ov_editor_kept";
    auto config = configFor(name);
    config->set_sql_user_name("ov_editor_keeper");
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    dialog.adminUserField()->setText(latin(PgCluster::admin_user));
    dialog.adminPasswordField()->setText(latin(PgCluster::admin_password));
    const PgCluster& pg = PgCluster::shared();

    // Ticked: the database is made, and gets rows of the administrator's.
    QVERIFY(runWith(dialog, true, true));
    QVERIFY2(dialog.lastResult() >= 0, qPrintable(dialog.log()->toPlainText()));
    const std::string made = databaseOid(name);
    QVERIFY(!made.empty());
    pg.admin_exec("CREATE TABLE kept_rows (x integer); INSERT INTO kept_rows VALUES (7), (8)",
                  name);

    // Unticked: nothing is dropped; the same database keeps its rows.
    QVERIFY(runWith(dialog, false, false));
    QVERIFY(!logHas(dialog, "DROP DATABASE"));
    QVERIFY(!logHas(dialog, "CREATE DATABASE"));
    QCOMPARE(databaseOid(name), made);
    QCOMPARE(pg.admin_query("SELECT count(*) FROM kept_rows", name),
             (std::vector<std::vector<std::string>>{{"2"}}));

    // Ticked again: the database is made anew, without them.
    QVERIFY(runWith(dialog, true, false));
    QVERIFY(logHas(dialog, "DROP DATABASE"));
    const std::string remade = databaseOid(name);
    QVERIFY(!remade.empty() && remade != made);
    QVERIFY(pg.admin_query("SELECT 1 FROM pg_tables WHERE tablename = 'kept_rows'", name).empty());
    QVERIFY(prompter.errors.isEmpty());
}

void DatabaseDialogTest::theLoginBoxDecidesWhetherTheRoleIsMade() {
    const std::string role = "ov_editor_login_box";
    PgCluster::shared().admin_exec("DROP ROLE IF EXISTS " + PgCluster::identifier(role));
    auto config = configFor("ov_editor_login_box");
    config->set_sql_user_name(role);
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    dialog.adminUserField()->setText(latin(PgCluster::admin_user));
    dialog.adminPasswordField()->setText(latin(PgCluster::admin_password));

    // Unticked: no role is made, so the service's account cannot open the new database.
    QVERIFY(runWith(dialog, true, false));
    QVERIFY(!logHas(dialog, "CREATE ROLE"));
    QVERIFY(!roleExists(role));
    QVERIFY(dialog.lastResult() < 0);
    QCOMPARE(logLines(dialog).last(),
             toQString("В процессе выполнения операции были обнаружены ошибки (см. выше)."));

    // Ticked: the role is made and owns the tables.
    QVERIFY(runWith(dialog, true, true));
    QVERIFY(logHas(dialog, "CREATE ROLE"));
    QVERIFY(roleExists(role));
    QVERIFY2(dialog.lastResult() >= 0, qPrintable(dialog.log()->toPlainText()));
    QCOMPARE(logLines(dialog).last(), toQString("База данных успешно создана."));
}

void DatabaseDialogTest::theOwnAccountBoxLogsInAsThisAccount() {
    // This account may make databases on the cluster, logging in by peer over its socket.
    const std::string account = processAccount();
    QVERIFY(!account.empty());
    const PgCluster& pg = PgCluster::shared();
    pg.admin_exec("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = " +
                  PgCluster::literal(account) + ") THEN CREATE ROLE " +
                  PgCluster::identifier(account) + " LOGIN SUPERUSER; END IF; END $$");
    const std::string name = "ov_editor_own";
    auto config = configFor(name);
    config->set_sql_server_host(pg.socket_host());
    // The service logs in as its own account too: no role of its own is made.
    config->set_sql_windows_authentication(1);
    RecordingPrompter prompter;
    dlgDatabaseCreate dialog(*config, prompter);
    // Fields a person left filled in with a login that would be refused.
    dialog.adminUserField()->setText(latin(PgCluster::admin_user));
    dialog.adminPasswordField()->setText(latin("not the password"));

    // Unticked: the typed login is used, and refused.
    QVERIFY(!dialog.ownAccountBox()->isChecked());
    QVERIFY(runWith(dialog, true, true));
    QVERIFY(dialog.lastResult() < 0);
    QVERIFY(databaseOid(name).empty());

    // Ticked: this account logs in, whatever the fields hold.
    dialog.ownAccountBox()->click();
    QVERIFY(dialog.ownAccountBox()->isChecked());
    QVERIFY(runWith(dialog, true, true));
    QVERIFY2(dialog.lastResult() >= 0, qPrintable(dialog.log()->toPlainText()));
    QVERIFY(!databaseOid(name).empty());
    QCOMPARE(pg.admin_query("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'",
                            name),
             (std::vector<std::vector<std::string>>{{account}}));
    QVERIFY(prompter.errors.isEmpty());
}

QTEST_MAIN(DatabaseDialogTest)
#include "database_create_dlg_test.moc"
