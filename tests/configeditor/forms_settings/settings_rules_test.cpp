// The settings forms' rules without widgets: which storage controls take input, how stored
// values select list entries, the active-user texts and the disconnect rule, and the move of
// the document to another server (asked first, back to the old server when the new one's
// configuration does not load).
#include <QtTest>

#include "configeditor/core/active_user_rules.h"
#include "configeditor/core/document_reconnect.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/settings_rules.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/qt_text.h"
#include "model/config_blob.h"

using namespace ov::editor;
using namespace ov::editor::testing;
using ov::gui::latin;
using ov::gui::toQString;

namespace {

// A fake service that serves `config` (a configuration with one access-free administrator).
std::unique_ptr<FakeServiceClient> serviceWith(const QString& name, const char* deviceTypeName) {
    // Builds a configuration that holds exactly one device type named `deviceTypeName` and stores
    // its serialized bytes as the fake client's configuration, so a test can tell whose
    // configuration a document holds by reading that name back ("old" or "new").
    auto client = std::make_unique<FakeServiceClient>();
    client->name = name;
    qlm_snmp_config config;
    auto type = std::make_unique<qlm_snmp_device_type>();
    type->set_name(deviceTypeName);
    config.add_device_type(std::move(type));
    config_blob blob;
    config.serialize(blob);
    client->config = blob.written();
    return client;
}

// Returns an empty string when the document has no configuration or no device types. A comparison
// against "old" or "new" then fails cleanly instead of dereferencing nothing; otherwise it gives
// the first device type's name.
QString firstTypeName(const EditorDocument& doc) {
    if (!doc.config() || doc.config()->device_type_count() == 0)
        return {};
    return toQString(doc.config()->device_type_at(0)->name());
}

}  // namespace

// Each private slot is run by QtTest in declaration order. A slot ending in `_data` fills the rows
// for the slot of the same name, which runs once per row and reads the columns with QFETCH.
class SettingsRulesTest : public QObject {
    Q_OBJECT

  private slots:
    void storageEnablingTable_data();
    void storageEnablingTable();
    void storedValuesSelectListEntries();
    void activeUserTexts();
    void timesAreLocalClockTimes_data();
    void timesAreLocalClockTimes();
    void disconnectRule();
    void reconnectMovesTheDocumentOrLeavesItWhereItWas_data();
    void reconnectMovesTheDocumentOrLeavesItWhereItWas();
    void aFailedConnectToTheSameServerGivesOneMessage_data();
    void aFailedConnectToTheSameServerGivesOneMessage();
    void testConnectionTouchesNothingOfTheDocument();
};

// Each row gives the two inputs (`sql`, `peer`) and the three groups expected to be enabled. For
// example, "database by peer login" turns on the database group but leaves role and password off.
// The peer box changes nothing while storage is files: both file rows expect the same groups.
void SettingsRulesTest::storageEnablingTable_data() {
    QTest::addColumn<bool>("sql");
    QTest::addColumn<bool>("peer");
    QTest::addColumn<bool>("files");        // period, action, folder
    QTest::addColumn<bool>("database");     // host, name, peer box, create, test, record period
    QTest::addColumn<bool>("credentials");  // role and password
    QTest::newRow("files") << false << false << true << false << false;
    QTest::newRow("files, peer box ticked") << false << true << true << false << false;
    QTest::newRow("database with a role") << true << false << false << true << true;
    QTest::newRow("database by peer login") << true << true << false << true << false;
}

void SettingsRulesTest::storageEnablingTable() {
    QFETCH(bool, sql);
    QFETCH(bool, peer);
    QFETCH(bool, files);
    QFETCH(bool, database);
    QFETCH(bool, credentials);
    StorageEnabling expected;
    // The expected value is assembled group by group, so every control in a group must be enabled
    // together. The `==` check fails if `storageEnabling` enables any single control differently
    // from its group.
    expected.filePeriod = expected.fileAction = expected.folder = files;
    expected.dbHost = expected.dbName = expected.dbPeerLogin = expected.dbCreate = expected.dbTest =
        expected.recordPeriod = database;
    expected.dbUser = expected.dbPassword = credentials;
    QVERIFY(storageEnabling(sql, peer) == expected);
}

void SettingsRulesTest::storedValuesSelectListEntries() {
    // The modem speed: the first entry not below the stored one.
    QCOMPARE(modemSpeedPosition(10000), 4);
    // This pins the table entry behind the first check: 10000 lies between entries, and position 4
    // holds 14400, the first speed not below it. An exact 14400 selects the same position. 256000
    // is the last entry at position 10, and anything above every entry gives -1.
    QCOMPARE(kModemSpeeds[4], 14400);
    QCOMPARE(modemSpeedPosition(14400), 4);
    QCOMPARE(modemSpeedPosition(0), 0);
    QCOMPARE(modemSpeedPosition(256000), 10);
    QCOMPARE(modemSpeedPosition(256001), -1);
    // Port position k is COMk+1.
    QCOMPARE(modemPortTexts().size(), 16);
    QCOMPARE(modemPortTexts().at(0), latin("COM1"));
    QCOMPARE(modemPortTexts().at(15), latin("COM16"));
    QCOMPARE(modemPortPosition(15), 15);
    QCOMPARE(modemPortPosition(16), -1);
    QCOMPARE(modemPortPosition(-1), -1);
    // Storage periods by code; a code outside the list selects nothing.
    QCOMPARE(storagePeriodTexts().size(), 14);
    QCOMPARE(storagePeriodTexts().at(0), toQString("1 час"));
    QCOMPARE(storagePeriodTexts().at(13), toQString("год"));
    QCOMPARE(storagePeriodPosition(13), 13);
    QCOMPARE(storagePeriodPosition(14), -1);
    QCOMPARE(storagePeriodPosition(-1), -1);
    // "Удалять" is delete_obsolete_files 1; anything else moves; the folder only for a move.
    QCOMPARE(storageActionPosition(1), kActionDeletePosition);
    // Any stored value other than 1, such as 0 or 7, selects the move entry. Writing back from the
    // list gives only 1 or 0. The folder control is hidden for the delete entry and also when
    // nothing is selected (-1).
    QCOMPARE(storageActionPosition(0), kActionMovePosition);
    QCOMPARE(storageActionPosition(7), kActionMovePosition);
    QCOMPARE(deleteObsoleteFilesFor(kActionDeletePosition), 1);
    QCOMPARE(deleteObsoleteFilesFor(kActionMovePosition), 0);
    QVERIFY(storageFolderShown(kActionMovePosition));
    QVERIFY(!storageFolderShown(kActionDeletePosition));
    QVERIFY(!storageFolderShown(-1));
    // Each of the three service states has its own fixed display text.
    QCOMPARE(serviceStateText(ServiceState::Running), toQString("Работает"));
    QCOMPARE(serviceStateText(ServiceState::Stopped), toQString("Остановлено"));
    QCOMPARE(serviceStateText(ServiceState::Unknown), toQString("Неопределено"));
}

void SettingsRulesTest::activeUserTexts() {
    // Only connection types 1 and 2 have a text and a picture. Type 0 gets an empty text, and 0
    // and 3 both get no picture.
    QCOMPARE(connectionTypeText(1), toQString("Вьювер"));
    QCOMPARE(connectionTypeText(2), toQString("Конфигуратор"));
    QCOMPARE(connectionTypeText(0), QString());
    QCOMPARE(connectionTypePicture(1), ConnectionPicture::Viewer);
    QCOMPARE(connectionTypePicture(2), ConnectionPicture::Editor);
    QCOMPARE(connectionTypePicture(0), ConnectionPicture::None);
    QCOMPARE(connectionTypePicture(3), ConnectionPicture::None);
}

void SettingsRulesTest::timesAreLocalClockTimes_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("shown");
    // Expected texts use day.month.year hours:minutes:seconds. Moscow shows 03:00 at second 0
    // because the expected local offset is three hours ahead of UTC.
    QTest::newRow("0 in UTC") << QByteArray("UTC") << qint64(0) << latin("01.01.1970 00:00:00");
    QTest::newRow("0 in Moscow") << QByteArray("Europe/Moscow") << qint64(0)
                                 << latin("01.01.1970 03:00:00");
    // 2024-03-31 01:30 UTC: after the change to summer time in Berlin.
    QTest::newRow("summer time") << QByteArray("Europe/Berlin") << qint64(1711848600)
                                 << latin("31.03.2024 03:30:00");
}

void SettingsRulesTest::timesAreLocalClockTimes() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, seconds);
    QFETCH(QString, shown);
    // The old TZ is kept, TZ is set to the row's zone, and `tzset` makes the C library reread it
    // before formatting. TZ is restored before QCOMPARE because a failing QCOMPARE returns from
    // the slot, which would leave the zone changed for later tests.
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    const QString text = formatDateTime(seconds, QLocale(QLocale::Russian, QLocale::Russia));
    qputenv("TZ", old);
    tzset();
    QCOMPARE(text, shown);
}

void SettingsRulesTest::disconnectRule() {
    ActiveUser own;
    own.userId = 7;
    ActiveUser other;
    other.userId = 9;
    // The pure rule: no selection gives NothingSelected, the same user id as the caller's (7)
    // gives OwnConnection, and any other id gives Disconnect.
    QCOMPARE(decideDisconnect(nullptr, 7), DisconnectDecision::NothingSelected);
    QCOMPARE(decideDisconnect(&own, 7), DisconnectDecision::OwnConnection);
    QCOMPARE(decideDisconnect(&other, 7), DisconnectDecision::Disconnect);

    // Through the document: the own one is refused with a message and never sent; every
    // case ends with the list fetched again.
    EditorFixture f;
    // The fixture's loaded document has user id 7, which the `own` entry copies so it counts as
    // the caller's own connection.
    QVERIFY(f.loaded);
    QCOMPARE(f.doc.userId(), 7);
    own.userId = f.doc.userId();
    QCOMPARE(disconnectActiveUser(f.doc, &own), DisconnectDecision::OwnConnection);
    QCOMPARE(f.prompter.errors, QStringList{toQString(text::kOwnConnection)});
    QCOMPARE(f.fake->count("DisconnectUser"), 0);
    // Refusing the own connection still refetched the list once. After the other user (id 9 sent)
    // and the null selection, only one DisconnectUser was sent, but the list was fetched three
    // times: once per call, whatever the decision.
    QCOMPARE(f.fake->count("getActiveUsers"), 1);
    QCOMPARE(disconnectActiveUser(f.doc, &other), DisconnectDecision::Disconnect);
    QCOMPARE(f.fake->disconnectedUser, 9);
    QCOMPARE(disconnectActiveUser(f.doc, nullptr), DisconnectDecision::NothingSelected);
    QCOMPARE(f.fake->count("DisconnectUser"), 1);
    QCOMPARE(f.fake->count("getActiveUsers"), 3);
    // Only that one was asked about: a client that is no editor loses nothing.
    QVERIFY(f.prompter.questions.isEmpty());

    // Another administrator's editor: asked first, naming the account (not the kind of its
    // connection) and saying that its edits stay with it; "Нет" keeps the session.
    ActiveUser editor;
    // Marked as an editor connection, so disconnecting it asks first. The principal and domain are
    // set, but the expected question names only the account and the computer.
    editor.userId = 12;
    editor.applicationType = ov::gui::kAppTypeEditor;
    editor.account = QStringLiteral("petrov");
    editor.principal = QStringLiteral("unix");
    editor.domain = QStringLiteral("monitor-1");
    editor.computer = QStringLiteral("desk-b");
    // With "No" the question is recorded and the DisconnectUser count stays at 1. With "Yes" a
    // second question is asked, the request is sent, and the fake records id 12.
    f.prompter.answer = DocumentPrompter::SaveAnswer::No;
    disconnectActiveUser(f.doc, &editor);
    QCOMPARE(f.prompter.questions,
             QStringList{QString::fromUtf8(
                 "Деактивировать подключение конфигуратора «petrov» на компьютере «desk-b»? Его "
                 "несохранённые изменения останутся в том конфигураторе: при сохранении он "
                 "подключится заново.")});
    QCOMPARE(f.fake->count("DisconnectUser"), 1);
    f.prompter.answer = DocumentPrompter::SaveAnswer::Yes;
    disconnectActiveUser(f.doc, &editor);
    QCOMPARE(f.prompter.questions.size(), 2);
    QCOMPARE(f.fake->count("DisconnectUser"), 2);
    QCOMPARE(f.fake->disconnectedUser, 12);
}

// Each row sets whether the document has changes, the answer to the save question, whether the new
// server is reachable and whether its configuration loads. It then gives the expected outcome, the
// server and configuration the document ends with, and how many saves went to the old server.
void SettingsRulesTest::reconnectMovesTheDocumentOrLeavesItWhereItWas_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");  // DocumentPrompter::SaveAnswer
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("newLoads");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("server");    // where the document is afterwards
    QTest::addColumn<QString>("typeName");  // the configuration it holds
    QTest::addColumn<int>("saves");
    using A = DocumentPrompter::SaveAnswer;
    using R = ReconnectOutcome;
    // `oldName` matches the name the test gives the first service. `newName` is the address passed
    // with surrounding blanks, which the document is expected to hold after trimming.
    const QString oldName = latin("127.0.0.1");
    const QString newName = latin("monitor-2");
    QTest::newRow("unchanged, connected") << false << int(A::Yes) << true << true
                                          << int(R::Connected) << newName << latin("new") << 0;
    // Modified plus "Yes": the changes are written to the old server once (one SetConfig) before
    // the document moves to monitor-2.
    QTest::newRow("changes saved first")
        << true << int(A::Yes) << true << true << int(R::Connected) << newName << latin("new") << 1;
    QTest::newRow("changes dropped")
        << true << int(A::No) << true << true << int(R::Connected) << newName << latin("new") << 0;
    QTest::newRow("cancelled") << true << int(A::Cancel) << true << true << int(R::Cancelled)
                               << oldName << latin("old") << 0;
    QTest::newRow("unreachable") << false << int(A::Yes) << false << true << int(R::ConnectFailed)
                                 << oldName << latin("old") << 0;
    // A server that cannot be reached costs neither a question nor the changes.
    QTest::newRow("changes, unreachable") << true << int(A::Yes) << false << true
                                          << int(R::ConnectFailed) << oldName << latin("old") << 0;
    // The new server is reachable, but its GetConfig returns S_FALSE. The document must end on the
    // old server with its "old" configuration and nothing saved.
    QTest::newRow("refuses its configuration")
        << false << int(A::Yes) << true << false << int(R::ReturnedToOld) << oldName << latin("old")
        << 0;
}

void SettingsRulesTest::reconnectMovesTheDocumentOrLeavesItWhereItWas() {
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, reachable);
    QFETCH(bool, newLoads);
    QFETCH(int, outcome);
    QFETCH(QString, server);
    QFETCH(QString, typeName);
    QFETCH(int, saves);

    RecordingPrompter prompter;
    prompter.answer = static_cast<DocumentPrompter::SaveAnswer>(answer);
    EditorDocument doc(prompter);
    auto oldClient = serviceWith(latin("127.0.0.1"), "old");
    FakeServiceClient* oldService = oldClient.get();
    doc.setClient(std::move(oldClient));
    QVERIFY(doc.load());
    doc.setModified(modified);
    doc.setAccount({false, latin("operator"), QString(), latin(" pass ")});

    FakeServiceClient* newService = nullptr;
    std::vector<std::pair<QString, ov::gui::ServerAccount>> asked;
    // Records every name and account asked for. An unreachable row fills `error` and returns null.
    // Otherwise it builds a fresh fake holding "new", and a row whose configuration must not load
    // makes that fake's GetConfig fail. `newService` keeps a raw pointer so the test can check
    // which client the document ends up with.
    const ClientFactory connect =
        [&](const QString& name, const ov::gui::ServerAccount& account,
            ov::gui::ServiceError& error) -> std::unique_ptr<ov::gui::ServiceClient> {
        asked.emplace_back(name, account);
        if (!reachable) {
            error = {ov::gui::ServiceFailure::connectionRefused, latin("connection refused")};
            return nullptr;
        }
        auto client = serviceWith(name, "new");
        if (!newLoads)
            client->onGetConfig = [](auto&&...) { return S_FALSE; };
        newService = client.get();
        return client;
    };
    // The old service's GetConfig count before the move shows later whether the old server was
    // asked again.
    const int before = oldService->count("GetConfig");
    const auto result = reconnectDocument(doc, connect, latin(" monitor-2 "));
    QCOMPARE(int(result), outcome);
    QCOMPARE(doc.serverName(), server);
    QCOMPARE(firstTypeName(doc), typeName);
    QCOMPARE(oldService->count("SetConfig"), saves);
    // The save question comes only for a modified document whose new server answered: the
    // connection is made before asking. A balanced busy depth of 0 means every busy indication was
    // ended, on every path.
    QCOMPARE(prompter.questions.size(), modified && reachable ? 1 : 0);
    QCOMPARE(prompter.busyDepth, 0);
    // Even when cancelled, the factory was called exactly once. No message is shown and the
    // changes stay unsaved.
    if (result == ReconnectOutcome::Cancelled) {
        // The connection came first; "Отменить" lets it go and keeps everything.
        QCOMPARE(asked.size(), size_t(1));
        QVERIFY(prompter.errors.isEmpty() && prompter.infos.isEmpty());
        QVERIFY(doc.isModified());
        return;
    }
    // The document's account, the address without its blanks.
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].first, latin("monitor-2"));
    QCOMPARE(asked[0].second.user, latin("operator"));
    QCOMPARE(asked[0].second.password, latin(" pass "));
    switch (result) {
        // Success shows one info message, puts the new client into the document, allows saving and
        // clears the modified flag.
        case ReconnectOutcome::Connected:
            QCOMPARE(prompter.infos, QStringList{toQString("Сервер monitor-2 подключен!")});
            QVERIFY(prompter.errors.isEmpty());
            QCOMPARE(doc.client(), newService);
            QVERIFY(doc.canSave());
            QVERIFY(!doc.isModified());
            break;
        case ReconnectOutcome::ConnectFailed:
            // The failure message starts with the refusal reason and ends with the details from
            // the ServiceError text. The document keeps the old client, is not reloaded and keeps
            // its modified flag.
            QCOMPARE(prompter.errors.size(), 1);
            QVERIFY(prompter.errors[0].startsWith(
                toQString("Невозможно подключиться к серверу monitor-2: сервер отклонил "
                          "подключение")));
            QVERIFY(prompter.errors[0].endsWith(toQString("Подробности: connection refused")));
            QCOMPARE(doc.client(), oldService);
            QCOMPARE(oldService->count("GetConfig"), before);
            QCOMPARE(doc.isModified(), modified);
            break;
        case ReconnectOutcome::ReturnedToOld:
            // One message: where the editor is now, then what failed. The old server is not
            // asked again: the document kept its configuration.
            QCOMPARE(prompter.errors.size(), 1);
            QVERIFY2(prompter.errors[0].startsWith(toQString(
                         "Конфигурация сервера monitor-2 не загружена. Конфигуратор работает с "
                         "прежней конфигурацией сервера 127.0.0.1\n\nНевозможно подключиться к "
                         "серверу monitor-2: ")),
                     qPrintable(prompter.errors[0]));
            QCOMPARE(doc.client(), oldService);
            QCOMPARE(oldService->count("GetConfig"), before);
            QVERIFY(doc.canSave());
            break;
        // Fails on any outcome the table does not expect, such as one not covered by these cases.
        default:
            QFAIL("unexpected outcome");
    }
}

void SettingsRulesTest::aFailedConnectToTheSameServerGivesOneMessage_data() {
    // The `failure` key selects how the factory's client fails. `cause` is the text expected right
    // after the blank line of the single message.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("cause");  // what the one message says after where it stands
    QTest::newRow("the service does not answer")
        << latin("noAnswer")
        << toQString("Невозможно подключиться к серверу 127.0.0.1: служба не ответила вовремя");
    QTest::newRow("not an administrator there")
        << latin("notAdmin") << toQString("У Вас недостаточно прав для запуска конфигуратора");
}

void SettingsRulesTest::aFailedConnectToTheSameServerGivesOneMessage() {
    // "Подключиться" to the address already connected, whose new connection does not give a
    // configuration: the editor keeps what it has, and says so once, without blaming a
    // restart and without asking the old connection again.
    QFETCH(QString, failure);
    QFETCH(QString, cause);
    RecordingPrompter prompter;
    EditorDocument doc(prompter);
    auto oldClient = serviceWith(latin("127.0.0.1"), "old");
    FakeServiceClient* oldService = oldClient.get();
    doc.setClient(std::move(oldClient));
    QVERIFY(doc.load());
    doc.setModified(true);
    prompter.answer = DocumentPrompter::SaveAnswer::No;
    // The factory ignores account and error. For "noAnswer" the client reports a noAnswer failure
    // and its GetConfig returns kCallFailed. Otherwise it serves a configuration whose
    // administrator flag is 0, which leads to the rights message.
    const ClientFactory connect =
        [&](const QString& name, const ov::gui::ServerAccount&,
            ov::gui::ServiceError&) -> std::unique_ptr<ov::gui::ServiceClient> {
        auto client = serviceWith(name, "new");
        if (failure == latin("noAnswer")) {
            client->failureKind = ov::gui::ServiceFailure::noAnswer;
            client->failureText = latin("the service did not answer within 1 s");
            client->onGetConfig = [](auto&&...) { return ov::gui::kCallFailed; };
        } else {
            qlm_snmp_config config;
            config.set_administrator_flag(0);
            config_blob blob;
            config.serialize(blob);
            client->config = blob.written();
        }
        return client;
    };
    const int before = oldService->count("GetConfig");
    // The address is the one already connected, and the outcome still counts as returning to the
    // old configuration.
    QCOMPARE(int(reconnectDocument(doc, connect, latin("127.0.0.1"))),
             int(ReconnectOutcome::ReturnedToOld));
    QCOMPARE(prompter.errors.size(), 1);
    const QString& message = prompter.errors[0];
    QVERIFY2(message.startsWith(toQString("Конфигурация сервера 127.0.0.1 не загружена. "
                                          "Конфигуратор работает с прежней конфигурацией "
                                          "сервера 127.0.0.1\n\n") +
                                cause),
             qPrintable(message));
    // The rights text must appear exactly once for "notAdmin" and never for "noAnswer", so the
    // cause is not repeated in the message.
    QCOMPARE(message.count(toQString("недостаточно прав")), failure == latin("notAdmin") ? 1 : 0);
    QVERIFY2(!message.contains(toQString("перезапущена")), qPrintable(message));
    // The old server was not asked again. The document keeps its client, its "old" configuration,
    // its ability to save and its unsaved changes.
    QCOMPARE(oldService->count("GetConfig"), before);
    QCOMPARE(doc.client(), oldService);
    QCOMPARE(firstTypeName(doc), latin("old"));
    QVERIFY(doc.canSave());
    QVERIFY(doc.isModified());
}

void SettingsRulesTest::testConnectionTouchesNothingOfTheDocument() {
    RecordingPrompter prompter;
    // Counts factory calls, so the test can prove the blank address never reached it.
    int attempts = 0;
    const ClientFactory connect =
        [&](const QString& name, const ov::gui::ServerAccount&,
            ov::gui::ServiceError& error) -> std::unique_ptr<ov::gui::ServiceClient> {
        ++attempts;
        // "down" fails with an unreachable error. Any other name gets an empty fake client, which
        // is enough for the test to succeed.
        if (name == latin("down")) {
            error = {ov::gui::ServiceFailure::unreachable, latin("no route to host")};
            return nullptr;
        }
        return std::make_unique<FakeServiceClient>();
    };
    const ov::gui::ServerAccount own{true, {}, {}, {}};
    // Success shows one info naming the server and returns true. The document is not involved:
    // only the prompter and factory are passed in.
    QVERIFY(testServerConnection(prompter, connect, latin("up"), own));
    QCOMPARE(prompter.infos, QStringList{toQString("Сервер up протестирован успешно!")});
    QVERIFY(!testServerConnection(prompter, connect, latin("down"), own));
    QCOMPARE(prompter.errors.size(), 1);
    // The unreachable failure gives a message that begins with the network reason and ends with
    // the factory's detail text.
    QVERIFY(prompter.errors[0].startsWith(
        toQString("Невозможно подключиться к серверу down: сервер недоступен по сети.")));
    QVERIFY(prompter.errors[0].endsWith(toQString("Подробности: no route to host")));
    // An empty address tries nothing and says what is missing.
    QVERIFY(!testServerConnection(prompter, connect, latin("  "), own));
    // Two attempts means the address of only blanks was rejected before calling the factory, with
    // its own error as the last message.
    QCOMPARE(attempts, 2);
    QCOMPARE(prompter.errors.last(),
             toQString("Невозможно подключиться к серверу: не указан адрес сервера"));
    QCOMPARE(prompter.busyDepth, 0);
}

// QTEST_APPLESS_MAIN runs the tests without a QApplication, so nothing here may need one.
QTEST_APPLESS_MAIN(SettingsRulesTest)
#include "settings_rules_test.moc"
