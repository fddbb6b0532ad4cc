// The storage, channel and service settings forms, the database creation dialog, the change
// log viewer and the active-user list (with clients and empty).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "configeditor/dialogs/config_log_viewer.h"
#include "configeditor/dialogs/database_create_dlg.h"
#include "configeditor/forms/active_user_list_form.h"
#include "configeditor/forms/data_file_form.h"
#include "configeditor/forms/service_control_form.h"
#include "configeditor/forms/setup_exec_form.h"
#include "configeditor/shots/shot_registry.h"
#include "desktop/common/qt_text.h"
#include "model/config_blob.h"

using namespace ov::editor;

namespace {

// Fills the storage, mail and modem settings shared by the storage, database and channel shots.
// The SQL storage flag is not set here, so each shot that needs it sets it itself.
void fillSettings(qlm_snmp_config& c) {
    c.set_sql_server_host("db-main.example.org:5432");
    c.set_sql_database_name("orvane_monitoring");
    c.set_sql_windows_authentication(0);
    c.set_sql_user_name("orvane_service");
    c.set_sql_password("secret");
    c.set_storage_period_code(10);
    c.set_delete_obsolete_files(0);
    // A folder path that has spaces and non-Latin characters.
    c.set_obsolete_files_folder("/var/lib/orvane/архив данных за прошлые годы");
    c.set_email_address("monitoring@example.org");
    c.set_email_server("smtp.example.org");
    c.set_email_server_port(587);
    c.set_email_server_authorization(1);
    c.set_email_server_user_name("monitoring");
    c.set_email_server_password("secret");
    c.set_email_ssl(true);
    c.set_modem_com_port(2);
    c.set_modem_speed(115200);
    c.set_modem_pin_usage(1);
    c.set_modem_pin_code("1234");
}

// Encodes three active users into one byte blob. Each row holds four strings, two integers, and
// then two 8-byte little-endian times.
ov::gui::Bytes sampleUsers() {
    struct Row {
        const char* principal;
        const char* domain;
        const char* computer;
        const char* account;
        int32_t id;
        int32_t type;
        int64_t time;
    };
    // The first times of the three rows are 3600 seconds apart, and each row's second time is 1234
    // seconds after its first.
    const Row rows[] = {
        {"root", "monitor-1", "monitor-1 (10.0.0.5)", "root", 7, 2, 1765700000},
        {"ivanov", "monitor-1", "ws-operatorskaya-12 (10.0.12.34,192.168.7.7)", "ivanov", 11, 1,
         1765703600},
        {"svc-report", "monitor-1", "report-host", "svc-report", 12, 0, 1765707200},
    };
    config_blob blob;
    for (const Row& r : rows) {
        write_string(blob, r.principal);
        write_string(blob, r.domain);
        write_string(blob, r.computer);
        write_string(blob, r.account);
        write_int(blob, r.id);
        write_int(blob, r.type);
        // The same 8-byte buffer is filled again for the second time of the row. For the first row
        // that gives 1765700000, then 1765701234.
        std::vector<uint8_t> time(8);
        blob_le::put_i64(time.data(), r.time);
        write_blob(blob, time);
        blob_le::put_i64(time.data(), r.time + 1234);
        write_blob(blob, time);
    }
    // The bytes written are what the fake service's activeUsers takes.
    return blob.written();
}

}  // namespace

OV_EDITOR_SHOTS("storage settings") {
    auto& f = ctx.fixture();
    // The settings are filled before the first form, which shows file storage. Then
    // set_sql_storage(1) is called and a new form is built for the second picture.
    fillSettings(*f.doc.config());
    {
        CfrmDataFile form(f.host);
        form.OnInitialUpdate();
        ctx.save(form, QStringLiteral("storage_form_files"), QSize(720, 460));
    }
    f.doc.config()->set_sql_storage(1);
    CfrmDataFile form(f.host);
    form.OnInitialUpdate();
    ctx.save(form, QStringLiteral("storage_form_postgresql"), QSize(720, 460));
}

OV_EDITOR_SHOTS("database creation") {
    auto& f = ctx.fixture();
    fillSettings(*f.doc.config());
    // The dialog is given the configuration filled above and the fixture's prompter.
    dlgDatabaseCreate dialog(*f.doc.config(), f.prompter);
    // An admin name and password are typed into the dialog's fields before the first picture.
    dialog.adminUserField()->setText(QStringLiteral("dbadmin"));
    dialog.adminPasswordField()->setText(QStringLiteral("password"));
    ctx.save(dialog, QStringLiteral("database_create_dialog"), QSize(560, 460));
    const QString log = QStringLiteral(
        "Операция Подключение к БД postgres на сервере db-main.example.org:5432 успешно "
        "выполнена\n"
        "Операция DROP DATABASE IF EXISTS \"orvane_monitoring\" успешно выполнена\n"
        "Операция CREATE DATABASE \"orvane_monitoring\" ENCODING 'UTF8' успешно выполнена\n"
        "Операция CREATE ROLE \"orvane_service\" LOGIN PASSWORD успешно выполнена\n"
        "Операция Подключение к БД orvane_monitoring на сервере db-main.example.org:5432 "
        "успешно выполнена\n"
        "Операция Создание таблиц успешно выполнена\n"
        "База данных успешно создана.");
    // The finished log is written straight into the dialog's text box instead of running the
    // creation. The second picture shows how a completed run reads.
    dialog.log()->setPlainText(log);
    ctx.save(dialog, QStringLiteral("database_create_dialog_done"), QSize(560, 460));
}

OV_EDITOR_SHOTS("channel settings") {
    auto& f = ctx.fixture();
    fillSettings(*f.doc.config());
    CfrmSetupExec form(f.host);
    form.OnInitialUpdate();
    ctx.save(form, QStringLiteral("channels_form"), QSize(720, 560));
}

OV_EDITOR_SHOTS("service control") {
    auto& f = ctx.fixture();
    // The first form sees serverState 1 with the fixture's default account. The second sees
    // serverState 0 with a named account and another server name.
    f.fake->serverState = 1;
    CfrmServiceControl own(f.host);
    own.OnInitialUpdate();
    ctx.save(own, QStringLiteral("service_form_own_account"), QSize(720, 360));
    f.doc.setAccount(
        {false, QStringLiteral("operator"), QStringLiteral("WORKGROUP"), QStringLiteral("secret")});
    f.doc.setServerName(QStringLiteral("monitor-central.example.org"));
    f.fake->serverState = 0;
    CfrmServiceControl remote(f.host);
    remote.OnInitialUpdate();
    ctx.save(remote, QStringLiteral("service_form_account"), QSize(720, 360));
}

OV_EDITOR_SHOTS("active users") {
    auto& f = ctx.fixture();
    // The count matches the three rows that sampleUsers writes. Both are cleared together for the
    // empty shot.
    f.fake->activeUsers = sampleUsers();
    f.fake->activeUserCount = 3;
    {
        CfrmActiveUserList form(f.host);
        form.OnInitialUpdate();
        // topLevelItem(1) makes the second row current before the save.
        form.grid()->setCurrentItem(form.grid()->topLevelItem(1));
        ctx.save(form, QStringLiteral("active_users"), QSize(900, 260));
    }
    f.fake->activeUsers.clear();
    f.fake->activeUserCount = 0;
    CfrmActiveUserList empty(f.host);
    empty.OnInitialUpdate();
    ctx.save(empty, QStringLiteral("active_users_empty"), QSize(900, 260));
}

OV_EDITOR_SHOTS("change log") {
    // As the service keeps it: English lines, secrets masked by the service.
    const QString log = QStringLiteral(
        "\r\nMon Dec 14 10:15:02 2026> Device «ИБП серверной №2» Was Added"
        "\r\nMon Dec 14 10:16:40 2026> Device «ИБП серверной №2»: Read community "
        "changed from *** to ***"
        "\r\nMon Dec 14 10:17:11 2026> Configuration: E-mail server password changed from *** "
        "to ***"
        "\r\nMon Dec 14 11:02:54 2026> Notification «Дежурная смена»: Subject changed "
        "from Авария to Авария на объекте");
    // Each line of the log begins with CRLF, which is how the text is passed to the viewer.
    CConfigLogViewer viewer(log);
    ctx.save(viewer, QStringLiteral("change_log_viewer"), QSize(760, 300));
    // A server whose configuration was never saved.
    CConfigLogViewer empty{QString()};
    // Built from an empty string and saved smaller, at 420 by 160.
    ctx.save(empty, QStringLiteral("change_log_viewer_empty"), QSize(420, 160));
}
