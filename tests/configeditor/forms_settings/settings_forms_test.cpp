// The storage, channel and service settings forms and the active-user list over the
// scriptable service: what they load, what each control writes and marks, what the test
// buttons send and how their answers are shown, and the connect's wiring through the frame.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QValidator>
#include <QtTest>

#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/active_user_list_form.h"
#include "configeditor/forms/data_file_form.h"
#include "configeditor/forms/service_control_form.h"
#include "configeditor/forms/setup_exec_form.h"
#include "configeditor/support/editor_fixture.h"
#include "configeditor/widgets/qlm_select_save_path.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "model/config_blob.h"

using namespace ov::editor;
using namespace ov::editor::testing;
using ov::gui::Bytes;
using ov::gui::kCallFailed;
using ov::gui::latin;
using ov::gui::toQString;

namespace {

// Converts through ov::gui::toStdString so a data row's QString error text can be handed to the
// fake's std::string out-parameter.
std::string utf8(const QString& text) {
    return ov::gui::toStdString(text);
}

// The sample configuration with the storage and channel settings a test starts from.
void storageSample(qlm_snmp_config& c) {
    // Starts from the shared sample, then fixes every storage and channel value the tests read
    // back, so no assertion depends on the sample's own defaults.
    buildSampleConfig(c);
    // Storage code 0 is the file system, so the form opens with the database controls closed and
    // the file controls open.
    c.set_sql_storage(0);
    // Period code 3 is what storageFormLoads… expects to see as "6 часов" in the file list and as
    // index 3 in the record list.
    c.set_storage_period_code(3);
    c.set_delete_obsolete_files(1);
    // A Cyrillic folder checks that non-Latin text reaches the folder field unchanged.
    c.set_obsolete_files_folder("/var/lib/orvane/старые");
    c.set_sql_server_host("127.0.0.1:5432");
    c.set_sql_database_name("orvane");
    // Peer login is on, so once the database storage is chosen the role and password fields stay
    // closed until the box is unticked.
    c.set_sql_windows_authentication(1);
    c.set_sql_user_name("ovservice");
    // The trailing space must survive into the password field, which shows text is not trimmed.
    c.set_sql_password("s3cret ");
    c.set_email_server_port(587);
    c.set_email_server_authorization(0);
    // 10000 lies between two entries of the speed list; channelFormLoadsAndWrites expects the next
    // entry up, 14400, to be shown.
    c.set_modem_speed(10000);
    // Stored port index 2 is shown as "COM3".
    c.set_modem_com_port(2);
    c.set_modem_pin_usage(0);
}

// A user's typing over the field's text.
void typeInto(QLineEdit* edit, const QString& text) {
    // Selecting all first makes the keys replace the whole text; key events reach the field as
    // user input, which setText would not give.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick, so it is
// emitted here by hand to mimic one.
void choose(QComboBox* list, int position) {
    list->setCurrentIndex(position);
    emit list->activated(position);
}

// One active user in the order userList serializes it; connected is in seconds, and with TZ=UTC
// the value 86400 is shown as "02.01.1970 00:00:00".
struct UserRow {
    const char* principal;
    const char* domain;
    const char* computer;
    const char* account;
    int32_t id;
    int32_t type;
    int64_t connected;
};

// Builds the reply the fake service returns for the active-user query: per row four strings, two
// ints, then two 8-byte little-endian times.
Bytes userList(const std::vector<UserRow>& rows) {
    config_blob blob;
    for (const UserRow& r : rows) {
        write_string(blob, r.principal);
        write_string(blob, r.domain);
        write_string(blob, r.computer);
        write_string(blob, r.account);
        write_int(blob, r.id);
        write_int(blob, r.type);
        std::vector<uint8_t> time(8);
        blob_le::put_i64(time.data(), r.connected);
        write_blob(blob, time);
        // The second time is the connect time plus 60 s and fills the last-operation column: 86400
        // gives "02.01.1970 00:01:00".
        blob_le::put_i64(time.data(), r.connected + 60);
        write_blob(blob, time);
    }
    return blob.written();
}

}  // namespace

// Each slot builds its own fixture and form, so no state carries over between cases.
class SettingsFormsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void storageFormLoadsAndEnablesByTheStorageChoice();
    void storageFormWritesEveryControl();
    void storageFormWithoutConfigurationChangesNothing();
    void storageTestSendsTheTypedSettings_data();
    void storageTestSendsTheTypedSettings();
    void channelFormLoadsAndWrites();
    void channelTests_data();
    void channelTests();
    void serviceFormShowsStateAndAccount();
    void serviceFormShowsTheWatchsFirstFailure_data();
    void serviceFormShowsTheWatchsFirstFailure();
    void serviceFormConnectsThroughTheFrame();
    void serviceFormTestUsesTheShownAccount();
    void activeUsersListedNewestFirstAndOwnKept();
};

// The grid formats times in local time, so TZ=UTC makes epoch-based rows print the same on every
// machine; tzset makes the C library pick up the changed variable in this process.
void SettingsFormsTest::initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    qputenv("TZ", "UTC");
    tzset();
}

void SettingsFormsTest::storageFormLoadsAndEnablesByTheStorageChoice() {
    EditorFixture f(storageSample);
    QVERIFY(f.loaded);
    CfrmDataFile form(f.host);
    form.OnInitialUpdate();
    // Index 0 is the file system because the sample stores code 0.
    QCOMPARE(form.storageList()->currentText(), toQString("Файловая система"));
    QCOMPARE(form.storageList()->itemText(1), latin("PostgreSQL"));
    QCOMPARE(form.filePeriodList()->currentText(), toQString("6 часов"));
    QCOMPARE(form.recordPeriodList()->currentIndex(), 3);
    QCOMPARE(form.actionList()->currentText(), toQString("Удалять"));
    // The folder field stays hidden while the action is "Удалять"; it only appears for the other
    // action.
    QVERIFY(form.folderField()->isHidden());
    QCOMPARE(form.folderField()->text(), toQString("/var/lib/orvane/старые"));
    QCOMPARE(form.passwordField()->text(), latin("s3cret "));
    QCOMPARE(form.passwordField()->echoMode(), QLineEdit::Password);
    QVERIFY(form.peerLoginBox()->isChecked());
    // Files: the file controls take input, the database ones do not.
    QVERIFY(form.filePeriodList()->isEnabled() && form.actionList()->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{
             form.hostField(), form.databaseField(), form.peerLoginBox(), form.userField(),
             form.passwordField(), form.recordPeriodList(), form.createButton(), form.testButton()})
        QVERIFY2(!w->isEnabled(), w->metaObject()->className());
    // Loading the controls must not mark the document as changed.
    QVERIFY(!f.doc.isModified());

    // PostgreSQL with the peer login: the role and its password stay closed.
    choose(form.storageList(), 1);
    QVERIFY(!form.filePeriodList()->isEnabled() && !form.actionList()->isEnabled());
    QVERIFY(form.hostField()->isEnabled() && form.recordPeriodList()->isEnabled());
    QVERIFY(form.createButton()->isEnabled() && form.testButton()->isEnabled());
    QVERIFY(!form.userField()->isEnabled() && !form.passwordField()->isEnabled());
    // The switch is a change of the configuration like any other.
    QCOMPARE(f.doc.config()->sql_storage(), 1);
    QVERIFY(f.doc.isModified());
    // Unticking peer login opens the role fields and writes 0 to the configuration.
    form.peerLoginBox()->click();
    QVERIFY(form.userField()->isEnabled() && form.passwordField()->isEnabled());
    QCOMPARE(f.doc.config()->sql_windows_authentication(), 0);
}

void SettingsFormsTest::storageFormWritesEveryControl() {
    EditorFixture f(storageSample);
    CfrmDataFile form(f.host);
    form.OnInitialUpdate();
    form.show();

    // One field behind both period lists.
    choose(form.recordPeriodList(), 9);
    QCOMPARE(f.doc.config()->storage_period_code(), 9);
    QCOMPARE(form.filePeriodList()->currentText(), toQString("две денели"));
    QVERIFY(f.doc.isModified());

    // The action list is inverted against the field: index 1 writes delete_obsolete_files 0, index
    // 0 writes 1.
    choose(form.actionList(), 1);
    QCOMPARE(f.doc.config()->delete_obsolete_files(), 0);
    QVERIFY(form.folderField()->isVisible() && form.folderLabel()->isVisible());
    // Unlike the host field, the folder field writes to the configuration as soon as its text is
    // set.
    form.folderField()->setText(latin("/srv/archive"));
    QCOMPARE(f.doc.config()->obsolete_files_folder(), "/srv/archive");
    // The drop button's folder is written as any other change.
    form.folderField()->setFolderPicker(
        [](QWidget*, const QString&, const QString&) { return latin("/srv/older"); });
    form.folderField()->chooseFolder();
    QCOMPARE(f.doc.config()->obsolete_files_folder(), "/srv/older");
    choose(form.actionList(), 0);
    QCOMPARE(f.doc.config()->delete_obsolete_files(), 1);
    QVERIFY(form.folderField()->isHidden());

    // Typing marks at once; the model gets the text when the field lets go of it.
    choose(form.storageList(), 1);
    // Unticks peer login so the user and password fields take input.
    form.peerLoginBox()->click();
    // Clears the mark so the next check sees only the mark made by typing.
    f.doc.setModified(false);
    typeInto(form.hostField(), latin("db.example"));
    QVERIFY(f.doc.isModified());
    // The host is marked but not yet written: the configuration still holds the sample's address.
    QCOMPARE(f.doc.config()->sql_server_host(), "127.0.0.1:5432");
    typeInto(form.passwordField(), latin("  pass word "));  // typing moved on: host written
    QCOMPARE(f.doc.config()->sql_server_host(), "db.example");
    // Flushes the field still being edited, here the password, which has not yet let go of its
    // text.
    f.doc.commitPending();
    QCOMPARE(f.doc.config()->sql_password(), "  pass word ");
    // A character the stored configuration cannot hold is refused at input.
    QString outside = toQString("роль✓");
    int position = 0;
    QCOMPARE(form.userField()->validator()->validate(outside, position), QValidator::Invalid);
}

// A document that was never loaded has no configuration, so the form shows nothing and every
// action must neither mark nor prompt.
void SettingsFormsTest::storageFormWithoutConfigurationChangesNothing() {
    RecordingPrompter prompter;
    EditorDocument doc(prompter);
    FakeFormHost host(doc);
    CfrmDataFile form(host);
    form.OnInitialUpdate();
    QCOMPARE(form.storageList()->currentIndex(), -1);
    QCOMPARE(form.hostField()->text(), QString());
    choose(form.storageList(), 1);
    choose(form.filePeriodList(), 2);
    form.testStorage();
    QVERIFY(!doc.isModified());
    QVERIFY(prompter.errors.isEmpty());
}

// Code 0 yields the form's success text as an info box; -1 yields the server's text as an error
// box.
void SettingsFormsTest::storageTestSendsTheTypedSettings_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("error");
    QTest::newRow("reached") << 0 << toQString("Подключение протестировано успешно.") << QString();
    QTest::newRow("refused") << -1 << QString() << latin("password authentication failed");
}

void SettingsFormsTest::storageTestSendsTheTypedSettings() {
    QFETCH(int, code);
    QFETCH(QString, info);
    QFETCH(QString, error);
    EditorFixture f(storageSample);
    CfrmDataFile form(f.host);
    form.OnInitialUpdate();
    choose(form.storageList(), 1);
    form.peerLoginBox()->click();
    // Values typed after unticking peer login; the database name is left as stored, so "orvane" is
    // expected.
    form.hostField()->setText(latin("10.1.1.1"));
    form.userField()->setText(latin("typed"));
    form.passwordField()->setText(latin(" pw "));
    std::vector<std::string> sent;
    // -1 is a sentinel so the check below proves the callback ran and received 0.
    int16_t peer = -1;
    // Records what the form sent and answers with the row's code and text.
    f.fake->onTestStorage = [&](const std::string& host, const std::string& db, int16_t win,
                                const std::string& user, const std::string& pw, int32_t& result,
                                std::string& text) {
        sent = {host, db, user, pw};
        peer = win;
        result = code;
        text = utf8(error);
        return S_OK;
    };
    form.testButton()->click();
    // As typed in the form, not as stored.
    QCOMPARE(sent, (std::vector<std::string>{"10.1.1.1", "orvane", "typed", " pw "}));
    // 0 because peer login was unticked before the test.
    QCOMPARE(peer, int16_t(0));
    QCOMPARE(f.prompter.infos, info.isEmpty() ? QStringList() : QStringList{info});
    QCOMPARE(f.prompter.errors, error.isEmpty() ? QStringList() : QStringList{error});
}

void SettingsFormsTest::channelFormLoadsAndWrites() {
    EditorFixture f(storageSample);
    CfrmSetupExec form(f.host);
    form.OnInitialUpdate();
    form.show();
    // A stored speed between two entries shows the next one up.
    QCOMPARE(form.modemSpeedList()->currentText(), latin("14400"));
    QCOMPARE(form.modemPortList()->currentText(), latin("COM3"));
    QCOMPARE(form.portField()->text(), latin("587"));
    // Closed because the sample stores authorization 0 and PIN usage 0.
    QVERIFY(!form.userField()->isEnabled() && !form.pinField()->isEnabled());
    QCOMPARE(form.passwordField()->echoMode(), QLineEdit::Password);
    QCOMPARE(form.pinField()->echoMode(), QLineEdit::Password);

    // Index 4 is 14400: the stored 10000 is replaced by the speed shown, and the change marks the
    // document.
    choose(form.modemSpeedList(), 4);
    QCOMPARE(f.doc.config()->modem_speed(), 14400);
    QVERIFY(f.doc.isModified());
    choose(form.modemPortList(), 0);
    QCOMPARE(f.doc.config()->modem_com_port(), 0);

    // Authorization on writes 1 and opens the user and password fields.
    form.authorizationBox()->click();
    QCOMPARE(f.doc.config()->email_server_authorization(), 1);
    QVERIFY(form.userField()->isEnabled() && form.passwordField()->isEnabled());
    form.sslBox()->click();
    QVERIFY(f.doc.config()->email_ssl());
    form.pinBox()->click();
    QCOMPARE(f.doc.config()->modem_pin_usage(), 1);
    QVERIFY(form.pinField()->isEnabled());

    typeInto(form.passwordField(), latin(" mail pass "));
    typeInto(form.pinField(), latin("0000 "));
    typeInto(form.portField(), latin("2525"));
    f.doc.commitPending();
    QCOMPARE(f.doc.config()->email_server_password(), " mail pass ");
    QCOMPARE(f.doc.config()->modem_pin_code(), "0000 ");
    QCOMPARE(f.doc.config()->email_server_port(), 2525);
    // An emptied port keeps the stored one and shows it again.
    form.portField()->selectAll();
    QTest::keyClick(form.portField(), Qt::Key_Backspace);
    f.doc.commitPending();
    QCOMPARE(f.doc.config()->email_server_port(), 2525);
    QCOMPARE(form.portField()->text(), latin("2525"));
    QVERIFY(f.prompter.errors.isEmpty());
    // A port out of range or not a number snaps back too, and the form says why.
    for (const char* typed : {"99999", "2x5", "0"}) {
        f.prompter.errors.clear();
        typeInto(form.portField(), latin(typed));
        f.doc.commitPending();
        QCOMPARE(f.doc.config()->email_server_port(), 2525);
        QCOMPARE(form.portField()->text(), latin("2525"));
        QCOMPARE(f.prompter.errors,
                 QStringList{QString::fromUtf8("Порт SMTP «%1» не принят: введите целое число от "
                                               "1 до 65535. Оставлен порт 2525.")
                                 .arg(latin(typed))});
    }
}

// sms picks the button, hr is what the call returns, code the service's result, and info whether a
// success box is expected.
void SettingsFormsTest::channelTests_data() {
    QTest::addColumn<bool>("sms");
    QTest::addColumn<int>("hr");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("info");
    QTest::newRow("mail delivered") << false << int(S_OK) << 1 << true;
    QTest::newRow("mail refused") << false << int(S_OK) << 0 << false;
    QTest::newRow("sms delivered") << true << int(S_OK) << 1 << true;
    QTest::newRow("sms refused") << true << int(S_OK) << 0 << false;
    // The call itself fails, so an error box appears even though the result code says delivered.
    QTest::newRow("service away") << true << int(kCallFailed) << 1 << false;
}

void SettingsFormsTest::channelTests() {
    QFETCH(bool, sms);
    QFETCH(int, hr);
    QFETCH(int, code);
    QFETCH(bool, info);
    EditorFixture f(storageSample);
    CfrmSetupExec form(f.host);
    form.OnInitialUpdate();
    form.show();
    // The mail test needs a sender; a text still being typed goes with the test.
    f.doc.config()->set_email_address("monitor@example.org");
    // Typed but not committed: the check on server below shows pending text is sent with the test.
    typeInto(form.serverField(), latin("smtp.example"));
    std::vector<int> flags;
    int16_t profile = 0;
    std::string server;
    // Decodes the sent configuration to read back the mail server it carried.
    f.fake->onTestAlarm = [&](const Bytes& cfg, uint8_t mail, uint8_t exec, uint8_t icq,
                              uint8_t smsFlag, uint8_t sound, uint8_t call, int16_t id,
                              int16_t& source, int16_t& result, std::string& text) {
        flags = {mail, exec, icq, smsFlag, sound, call};
        profile = id;
        qlm_snmp_config sent;
        config_blob blob = config_blob::for_reading(cfg);
        // server stays empty if the blob fails to decode, which makes the comparison below fail.
        if (sent.deserialize(blob) == config_ok)
            server = sent.email_server();
        source = 0;
        result = static_cast<int16_t>(code);
        text = code ? "OK" : "Ошибка отправки";
        return static_cast<ov::gui::HResult>(hr);
    };
    (sms ? form.testSmsButton() : form.testMailButton())->click();
    // Exactly one channel flag is set: mail is the first, SMS the fourth.
    QCOMPARE(flags,
             sms ? (std::vector<int>{0, 0, 0, 1, 0, 0}) : (std::vector<int>{1, 0, 0, 0, 0, 0}));
    QCOMPARE(profile, int16_t(-1));
    QCOMPARE(server, "smtp.example");
    QCOMPARE(f.prompter.infos.size(), info ? 1 : 0);
    QCOMPARE(f.prompter.errors.size(), info ? 0 : 1);
    // The message text is compared only when the call succeeded; for a failed call the box holds
    // the form's own text.
    if (hr == int(S_OK))
        QCOMPARE((info ? f.prompter.infos : f.prompter.errors).first(),
                 info ? latin("OK") : toQString("Ошибка отправки"));
}

void SettingsFormsTest::serviceFormShowsStateAndAccount() {
    EditorFixture f;
    // State 1 is shown as "Работает", with Start closed and Stop open.
    f.fake->serverState = 1;
    // Not the own account, so the box is unticked and the user and password are shown.
    f.doc.setAccount({false, latin("operator"), latin("WORKGROUP"), latin("pw")});
    CfrmServiceControl form(f.host);
    form.OnInitialUpdate();
    QCOMPARE(form.addressField()->text(), latin("127.0.0.1"));
    QCOMPARE(form.stateText()->text(), toQString("Работает"));
    QVERIFY(!form.startButton()->isEnabled() && form.stopButton()->isEnabled());
    QVERIFY(!form.ownAccountBox()->isChecked());
    QCOMPARE(form.userField()->text(), latin("operator"));
    QVERIFY(form.passwordField()->isEnabled());
    QCOMPARE(form.passwordField()->echoMode(), QLineEdit::Password);

    // One Stop call is made, and the form shows the new state and swaps the buttons at once.
    form.stopButton()->click();
    QCOMPARE(f.fake->count("Stop"), 1);
    QCOMPARE(form.stateText()->text(), toQString("Остановлено"));
    QVERIFY(form.startButton()->isEnabled() && !form.stopButton()->isEnabled());

    // The own account closes the three fields; none of it marks the configuration.
    form.ownAccountBox()->click();
    QVERIFY(!form.userField()->isEnabled() && !form.passwordField()->isEnabled());
    QVERIFY(f.doc.account().windowsAccount);
    QVERIFY(!f.doc.isModified());
}

void SettingsFormsTest::serviceFormShowsTheWatchsFirstFailure_data() {
    QTest::addColumn<bool>("knownUnreachable");  // the document's state before the form opens
    QTest::newRow("the service was answering") << false;
    QTest::newRow("a command had found it unreachable") << true;
}

void SettingsFormsTest::serviceFormShowsTheWatchsFirstFailure() {
    // The watch's very first read finds no connection: the form says "нет связи" with the
    // reason, never its initial "Неопределено", whatever the document knew before.
    QFETCH(bool, knownUnreachable);
    EditorFixture f;
    f.fake->serverState = 1;
    // For the second row the document first records NoConnection; failAll is then cleared so only
    // the worker factory fails.
    f.fake->failAll = knownUnreachable;
    f.doc.updateServiceState();
    f.fake->failAll = false;
    QCOMPARE(f.doc.serviceState(),
             knownUnreachable ? ServiceState::NoConnection : ServiceState::Running);
    // The watch connects through this factory, which always fails with notRunning and the detail
    // "nothing listens".
    f.doc.setWorkerClientFactory(
        [](ov::gui::ServiceError& error) -> std::unique_ptr<ov::gui::ServiceClient> {
            error = {ov::gui::ServiceFailure::notRunning, latin("nothing listens")};
            return nullptr;
        });
    CfrmServiceControl form(f.host);
    // One read only: the first.
    form.setStateInterval(std::chrono::hours(1));
    form.OnInitialUpdate();
    // The read runs asynchronously; a non-empty tooltip shows it has finished.
    QVERIFY(QTest::qWaitFor([&] { return !form.stateText()->toolTip().isEmpty(); }, 10000));
    QCOMPARE(form.stateText()->text(), toQString("нет связи"));
    QVERIFY2(form.stateText()->toolTip().endsWith(toQString("Подробности: nothing listens")),
             qPrintable(form.stateText()->toolTip()));
    // Both commands stay offered: each connects again before it acts.
    QVERIFY(form.startButton()->isEnabled() && form.stopButton()->isEnabled());
    QVERIFY(f.prompter.errors.isEmpty());
}

void SettingsFormsTest::serviceFormConnectsThroughTheFrame() {
    EditorFixture f;
    auto form = std::make_unique<CfrmServiceControl>(f.host);
    form->OnInitialUpdate();
    form->show();
    // The fixture starts with the own account, so the click unticks it to use the typed login.
    QVERIFY(form->ownAccountBox()->isChecked());
    form->ownAccountBox()->click();
    // Trailing spaces are typed; the connection gets "operator" trimmed while the password keeps
    // its spaces.
    typeInto(form->userField(), latin("operator  "));
    typeInto(form->passwordField(), latin(" pw "));
    form->addressField()->setText(latin("monitor-2"));
    FakeServiceClient* next = nullptr;
    // Records nothing itself; it copies the current configuration so the reload after connecting
    // succeeds, and keeps a raw pointer to check it becomes the document's client.
    f.host.connector = [&](const QString& name, const ov::gui::ServerAccount&,
                           ov::gui::ServiceError&) {
        auto client = std::make_unique<FakeServiceClient>();
        client->name = name;
        client->config = f.fake->config;
        next = client.get();
        return std::unique_ptr<ov::gui::ServiceClient>(std::move(client));
    };
    // Counts reloads: one successful connect must reload the document exactly once.
    QSignalSpy reloads(&f.doc, &EditorDocument::reloaded);
    form->connectButton()->click();
    QCOMPARE(f.host.connections.size(), size_t(1));
    QCOMPARE(f.host.connections[0].server, latin("monitor-2"));
    QCOMPARE(f.host.connections[0].account.user, latin("operator"));
    QCOMPARE(f.host.connections[0].account.password, latin(" pw "));
    QVERIFY(!f.host.connections[0].account.windowsAccount);
    QCOMPARE(f.doc.client(), next);
    QCOMPARE(f.doc.serverName(), latin("monitor-2"));
    QCOMPARE(reloads.size(), 1);
    QCOMPARE(form->addressField()->text(), latin("monitor-2"));
    QCOMPARE(f.prompter.infos, QStringList{toQString("Сервер monitor-2 подключен!")});

    // A server that cannot be reached leaves the pane and the document alone.
    f.host.connector = nullptr;
    form->addressField()->setText(latin("monitor-3"));
    form->connectButton()->click();
    // The failed connect leaves the reload count, the client and the server name as they were.
    QCOMPARE(reloads.size(), 1);
    QCOMPARE(f.doc.client(), next);
    QCOMPARE(f.prompter.errors.size(), 1);
    QVERIFY(f.prompter.errors[0].startsWith(
        toQString("Невозможно подключиться к серверу monitor-3: ")));
    QVERIFY(f.prompter.errors[0].endsWith(toQString("Подробности: no server in this test")));
}

void SettingsFormsTest::serviceFormTestUsesTheShownAccount() {
    EditorFixture f;
    CfrmServiceControl form(f.host);
    form.OnInitialUpdate();
    form.ownAccountBox()->click();
    form.userField()->setText(latin("checker "));
    // An empty address is refused before any connection is tried, with a single error.
    form.addressField()->setText(QString());
    form.testButton()->click();
    QVERIFY(f.host.connections.empty());
    QCOMPARE(f.prompter.errors.size(), 1);

    form.addressField()->setText(latin("monitor-9"));
    f.host.connector = [](const QString&, const ov::gui::ServerAccount&, ov::gui::ServiceError&) {
        return std::unique_ptr<ov::gui::ServiceClient>(std::make_unique<FakeServiceClient>());
    };
    ov::gui::ServiceClient* before = f.doc.client();
    form.testButton()->click();
    QCOMPARE(f.host.connections.size(), size_t(1));
    // The shown user is trimmed to "checker".
    QCOMPARE(f.host.connections[0].account.user, latin("checker"));
    QVERIFY(!f.host.connections[0].account.windowsAccount);
    // A test connection never replaces the document's client or server name.
    QCOMPARE(f.doc.client(), before);
    QCOMPARE(f.doc.serverName(), latin("127.0.0.1"));
    QCOMPARE(f.prompter.infos, QStringList{toQString("Сервер monitor-9 протестирован успешно!")});
}

void SettingsFormsTest::activeUsersListedNewestFirstAndOwnKept() {
    EditorFixture f;
    // Service order is ids 7, 11, 12 with types 2, 1, 0.
    f.fake->activeUsers = userList({
        {"root", "host-a", "desk-a (10.0.0.5)", "root", 7, 2, 0},
        {"ivanov", "host-b", "desk-b", "ivanov", 11, 1, 86400},
        {"svc", "host-c", "desk-c", "svc", 12, 0, 3600},
    });
    f.fake->activeUserCount = 3;
    CfrmActiveUserList form(f.host);
    QSignalSpy selection(&form, &CfrmActiveUserList::selectionChanged);
    form.OnInitialUpdate();
    QTreeWidget* grid = form.grid();
    QCOMPARE(grid->columnCount(), 7);
    QCOMPARE(grid->headerItem()->text(6), toQString("Время последней операции"));
    QCOMPARE(grid->topLevelItemCount(), 3);
    // The reverse of the service's order.
    QCOMPARE(grid->topLevelItem(0)->text(0), QString());
    QCOMPARE(grid->topLevelItem(1)->text(0), toQString("Вьювер"));
    QCOMPARE(grid->topLevelItem(2)->text(0), toQString("Конфигуратор"));
    QCOMPARE(grid->topLevelItem(2)->text(3), latin("desk-a (10.0.0.5)"));
    QCOMPARE(grid->topLevelItem(1)->text(5), latin("02.01.1970 00:00:00"));
    QCOMPARE(grid->topLevelItem(1)->text(6), latin("02.01.1970 00:01:00"));
    QVERIFY(!form.hasSelection());
    // Emitted with false when the form first fills the grid.
    QCOMPARE(selection.last().at(0).toBool(), false);

    // Nothing selected: only a refresh. The frame's commands arrive as the frame offers them.
    bool taken = false;
    // Called by name as the frame does, which needs onFrameCommand to be reachable through the
    // meta-object; with nothing selected the command only refreshes.
    QVERIFY(QMetaObject::invokeMethod(&form, "onFrameCommand", Q_RETURN_ARG(bool, taken),
                                      Q_ARG(int, int(CommandId::DisconnectUser))));
    QVERIFY(taken);
    QVERIFY(!form.onFrameCommand(int(CommandId::AddUser)));
    QCOMPARE(f.fake->count("DisconnectUser"), 0);
    // Two reads: the first fill plus the refresh made by the command.
    QCOMPARE(f.fake->count("getActiveUsers"), 2);

    // Row 2 is id 7, which the form refuses as the editor's own connection with kOwnConnection and
    // no call.
    grid->setCurrentItem(grid->topLevelItem(2));
    QCOMPARE(selection.last().at(0).toBool(), true);
    form.disconnectSelected();
    QCOMPARE(f.fake->count("DisconnectUser"), 0);
    QCOMPARE(f.prompter.errors, QStringList{toQString(text::kOwnConnection)});

    grid->setCurrentItem(grid->topLevelItem(1));
    // Id 11 is disconnected; the refreshed list still has three rows because the fake's reply is
    // unchanged, and the selection is cleared.
    form.disconnectSelected();
    QCOMPARE(f.fake->disconnectedUser, 11);
    QCOMPARE(grid->topLevelItemCount(), 3);
    QVERIFY(!form.hasSelection());

    // An empty list.
    f.fake->activeUsers.clear();
    f.fake->activeUserCount = 0;
    // An empty reply with count 0 leaves no rows.
    form.refresh();
    QCOMPARE(grid->topLevelItemCount(), 0);
}

QTEST_MAIN(SettingsFormsTest)
#include "settings_forms_test.moc"
