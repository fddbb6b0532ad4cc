/*
 * Drives EditorDocument through the fake service client to check loading, saving, icon lists,
 * service start and stop, notification and storage tests, device detection, active users, the
 * change log, reconnection after a broken connection and the check for another client's save.
 * Every fixture gives the document a FakeServiceClient that records each call in fake->calls and
 * whose answers the on-hooks, failAll and failureKind replace; ScriptedPrompter collects every
 * message and answers the save and conflict questions. load() clears the recorded calls, so the
 * call lists checked later start after loading. Tests that loop over cases call SetUp() again,
 * which hands the same document a fresh fake client.
 */
#include "configeditor/core/editor_document.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "configeditor/core/document_reconnect.h"
#include "configeditor/core/editing_operations.h"
#include "configeditor/core/editor_strings.h"
#include "desktop/common/icon_list_codec.h"
#include "document_fixture.h"

namespace ov::editor::testing {
namespace {

using Calls = std::vector<std::string>;

// True when any collected message contains the part as a substring, so checks do not depend on the
// full wording.
bool contains(const std::vector<std::string>& texts, const char* part) {
    for (const std::string& t : texts) {
        if (t.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// --- load --------------------------------------------------------------------------------

TEST_F(DocumentTest, LoadAsksForTheEditorsConfigurationAndResetsTheDocument) {
    // The computer name set here is what GetConfig must carry as the client's name.
    doc.setComputerName(gui::latin("host [10.0.0.5]"));
    std::string sentName;
    int16_t sentType = 0;
    // Replaces the fake's own answer to record what the document sends, while still returning the
    // fixture configuration and user id 7.
    fake->onGetConfig = [&](const std::string& name, int16_t type, Bytes& cfg, Bytes& icn,
                            Bytes& big, int32_t& id) {
        sentName = name;
        sentType = type;
        cfg = fake->config;
        icn.clear();
        big.clear();
        id = 7;
        return S_OK;
    };
    int reloads = 0;
    QObject::connect(&doc, &EditorDocument::reloaded, [&] { ++reloads; });
    // Server state 1 is expected to read as Running after the load.
    fake->serverState = 1;

    ASSERT_TRUE(doc.load());
    EXPECT_EQ(sentName, "host [10.0.0.5]");
    EXPECT_EQ(sentType, gui::kAppTypeEditor);
    EXPECT_EQ(doc.userId(), 7);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(doc.canSave());
    EXPECT_FALSE(doc.isModified());
    ASSERT_NE(doc.config(), nullptr);
    EXPECT_EQ(doc.config()->measure_type_count(), 24);
    EXPECT_EQ(doc.serviceState(), ServiceState::Running);
    // No server was set, so the title names the document's default server.
    EXPECT_EQ(gui::toStdString(doc.title()), "Текущая конфигурация: 127.0.0.1");
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_EQ(prompter.busyDepth, 0);
}

// script alters a fresh fake before the load; message is a part the single error must contain.
struct LoadFailure {
    const char* name;
    std::function<void(FakeServiceClient&)> script;
    const char* message;
};

// For each fault the load fails with exactly one error and the document refuses to save. Even
// after the fault is cleared, a marked document sends no SetConfig, so a configuration that was
// never loaded cannot replace the stored one.
TEST_F(DocumentTest, LoadRefusesWhatItCannotUseAndNeverSavesOverTheStoredConfiguration) {
    const Bytes good = fake->config;
    qlm_snmp_config noAdmin;
    ov::addStandardMeasureTypes(noAdmin);
    noAdmin.set_administrator_flag(0);
    const Bytes noAdminBlob = blobOf(noAdmin);
    Bytes damaged = good;
    // Half of a valid blob, so its reading stops early.
    damaged.resize(good.size() / 2);

    const LoadFailure cases[] = {
        {"refused", [](FakeServiceClient& f) { f.onGetConfig = [](auto&&...) { return S_FALSE; }; },
         text::kCannotConnect},
        {"lost connection", [](FakeServiceClient& f) { f.failAll = true; }, text::kCannotConnect},
        {"empty blob", [](FakeServiceClient& f) { f.config.clear(); }, text::kEmptyConfig},
        {"damaged blob", [&](FakeServiceClient& f) { f.config = damaged; }, text::kDamagedConfig},
        {"garbage", [](FakeServiceClient& f) { f.config = Bytes(300, 0x5A); },
         text::kDamagedConfig},
        {"no admin flag", [&](FakeServiceClient& f) { f.config = noAdminBlob; },
         text::kNoAdminRights},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate prompter and document per case keep the error count per case.
        ScriptedPrompter p;
        EditorDocument d(p);
        auto client = std::make_unique<FakeServiceClient>();
        FakeServiceClient* f = client.get();
        f->config = good;
        c.script(*f);
        d.setClient(std::move(client));

        EXPECT_FALSE(d.load());
        ASSERT_EQ(p.errors.size(), 1u);
        EXPECT_NE(p.errors[0].find(c.message), std::string::npos) << p.errors[0];
        EXPECT_FALSE(d.canSave());

        // Clearing the fault and hooks makes the later refusal come from the document's state
        // rather than the connection.
        f->failAll = false;
        f->onGetConfig = nullptr;
        d.setModified(true);
        EXPECT_FALSE(d.save());
        EXPECT_EQ(f->count("SetConfig"), 0);
        EXPECT_TRUE(contains(p.errors, text::kNothingToSave));
    }
}

// No client was ever set, so the load fails at once and the error names the default server.
TEST_F(DocumentTest, LoadWithoutAConnectionSaysSo) {
    ScriptedPrompter p;
    EditorDocument d(p);
    EXPECT_FALSE(d.load());
    ASSERT_EQ(p.errors.size(), 1u);
    // The server is named: a time-out or a refusal says nothing of which one.
    EXPECT_EQ(p.errors[0], std::string(text::kCannotConnect) + " 127.0.0.1");
}

// --- save --------------------------------------------------------------------------------

TEST_F(DocumentTest, SaveWhilePollingIsStoppedSendsTheConfigurationAlone) {
    // The fake's server state is left as the fixture set it, and the expected calls show the save
    // doing no Stop or Start.
    load();
    doc.config()->set_email_address("ops@example.org");
    doc.setModified(true);

    ASSERT_TRUE(doc.save());
    // GetConfig before SetConfig opens or refreshes the session and shows whether another
    // client saved meanwhile; what was sent is the reference for the next save, so the
    // configuration and its icon lists are not read back.
    EXPECT_EQ(fake->calls, (Calls{"GetConfig", "GetServerState", "SetConfig"}));
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(readBlob(fake->savedConfig)->email_address(), "ops@example.org");
    EXPECT_EQ(prompter.busyDepth, 0);
}

// addDevice gives a device with no type. Answering No to the save question aborts with nothing
// sent, the mark kept and the device still there; answering Yes sends the configuration.
TEST_F(DocumentTest, ADeviceWithoutTypeIsSavedOnlyWhenTheUserAcceptsLosingIt) {
    load();
    ASSERT_TRUE(addDevice(doc).changed);
    doc.config()->devices().at(0)->set_name("Коммутатор без типа");

    prompter.answer = DocumentPrompter::SaveAnswer::No;
    EXPECT_FALSE(doc.save());
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_NE(prompter.questions[0].find(std::string(text::kDevicesWithoutType) +
                                         ": Коммутатор без типа. "),
              std::string::npos);
    EXPECT_EQ(fake->count("SetConfig"), 0);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.config()->devices().count(), 1);

    prompter.answer = DocumentPrompter::SaveAnswer::Yes;
    EXPECT_TRUE(doc.save());
    EXPECT_EQ(fake->count("SetConfig"), 1);
}

// With the service running, the save brackets SetConfig with Stop and Start and reads the state
// after each, so serviceStateChanged reports Running, Stopped and Running in turn.
TEST_F(DocumentTest, SaveWhilePollingRunsStopsItAroundSetConfigAndShowsEachState) {
    load();
    fake->serverState = 1;
    std::vector<ServiceState> states;
    QObject::connect(&doc, &EditorDocument::serviceStateChanged,
                     [&](ServiceState s) { states.push_back(s); });
    // The service must not be polling while the configuration is replaced.
    uint8_t stateAtSetConfig = 99;
    // Records the server state at the moment of SetConfig; 0 shows Stop was already done.
    fake->onSetConfig = [&](const Bytes&, const Bytes&, const Bytes&) {
        stateAtSetConfig = fake->serverState;
        return S_OK;
    };
    doc.setModified(true);

    ASSERT_TRUE(doc.save());
    EXPECT_EQ(fake->calls, (Calls{"GetConfig", "GetServerState", "Stop", "GetServerState",
                                  "SetConfig", "Start", "GetServerState"}));
    EXPECT_EQ(stateAtSetConfig, 0);
    EXPECT_EQ(states, (std::vector<ServiceState>{ServiceState::Running, ServiceState::Stopped,
                                                 ServiceState::Running}));
    EXPECT_FALSE(doc.isModified());
}

TEST_F(DocumentTest, AFailedSaveKeepsTheMarkShowsWhyAndRestartsPolling) {
    struct Case {
        const char* name;
        std::function<void(FakeServiceClient&)> script;
        bool running;
        const char* message;
        Calls calls;
        // Whether polling runs afterwards: as before the save unless said otherwise.
        int runningAfter = -1;
    };
    const Case cases[] = {
        {"S_FALSE while stopped",
         [](FakeServiceClient& f) { f.onSetConfig = [](auto&&...) { return S_FALSE; }; },
         false,
         text::kCannotSave,
         {"GetConfig", "GetServerState", "SetConfig"}},
        {"S_FALSE while running",
         [](FakeServiceClient& f) { f.onSetConfig = [](auto&&...) { return S_FALSE; }; },
         true,
         text::kCannotSave,
         {"GetConfig", "GetServerState", "Stop", "GetServerState", "SetConfig", "Start",
          "GetServerState"}},
        {"call lost while running",
         [](FakeServiceClient& f) { f.onSetConfig = [](auto&&...) { return gui::kCallFailed; }; },
         true,
         "the connection to the service was lost",
         {"GetConfig", "GetServerState", "Stop", "GetServerState", "SetConfig", "Start",
          "GetServerState"}},
        // Without a way to connect again the edits stay, and the message says what to do.
        {"connection broken",
         [](FakeServiceClient& f) {
             f.failAll = true;
             f.failureText = gui::latin(
                 "RPC call GetConfig to the service failed: send failed: "
                 "Broken pipe");
         },
         true,
         "Изменения не сохранены: нет связи со службой на сервере 127.0.0.1: связь со службой "
         "потеряна",
         {}},
        // A service that stopped answering is not asked to start again (that would wait a
        // second time): the one message says polling stays stopped and the edits are kept.
        {"no answer while running",
         [](FakeServiceClient& f) {
             f.failureKind = gui::ServiceFailure::noAnswer;
             f.onSetConfig = [](auto&&...) { return gui::kCallFailed; };
         },
         true,
         "Невозможно сохранить конфигурацию на сервере 127.0.0.1: служба не ответила вовремя",
         {"GetConfig", "GetServerState", "Stop", "GetServerState", "SetConfig"},
         0},
        {"stop refused",
         [](FakeServiceClient& f) { f.onStop = [] { return S_FALSE; }; },
         true,
         text::kCannotStop,
         {"GetConfig", "GetServerState", "Stop", "GetServerState"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake per case with a new prompter, so call lists and message counts belong to
        // that case alone.
        SetUp();
        prompter = ScriptedPrompter{};
        load();
        fake->serverState = c.running ? 1 : 0;
        c.script(*fake);
        doc.setModified(true);

        EXPECT_FALSE(doc.save());
        EXPECT_TRUE(doc.isModified());
        EXPECT_EQ(fake->calls, c.calls);
        // With runningAfter unset, polling must be as it was before the save; otherwise the given
        // state.
        EXPECT_EQ(fake->serverState, c.runningAfter >= 0 ? c.runningAfter : c.running ? 1 : 0);
        EXPECT_TRUE(contains(prompter.errors, c.message));
        EXPECT_EQ(prompter.errors.size(), 1u);
    }
}

// The connected handler edits the configuration as a pending field edit would and marks it through
// objectChangedBy; the saved blob must already carry the edit, so the signal fires before the
// configuration is serialized.
TEST_F(DocumentTest, SaveCommitsThePendingEditFirst) {
    load();
    QObject::connect(&doc, &EditorDocument::commitRequested, [&] {
        doc.config()->set_email_server("smtp.example.org");
        doc.objectChangedBy(nullptr);
    });
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(readBlob(fake->savedConfig)->email_server(), "smtp.example.org");
    EXPECT_FALSE(doc.isModified());
}

// saveModified returns whether closing may go on. Unmodified, it agrees without asking; Cancel
// keeps the document open, No closes without saving, Yes saves and closes only if the save
// succeeded.
TEST_F(DocumentTest, CloseAsksOnlyWhenModifiedAndStaysOpenUnlessTheChangesAreSafe) {
    load();
    EXPECT_TRUE(doc.saveModified());
    EXPECT_TRUE(prompter.questions.empty());

    struct Case {
        DocumentPrompter::SaveAnswer answer;
        bool saveFails;
        bool closes;
        int setConfigs;
    };
    using A = DocumentPrompter::SaveAnswer;
    const Case cases[] = {
        {A::Cancel, false, false, 0},
        {A::No, false, true, 0},
        {A::Yes, false, true, 1},
        {A::Yes, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        fake->calls.clear();
        // An S_FALSE hook makes SetConfig fail; nullptr restores the fake's own answer.
        fake->onSetConfig = c.saveFails
                                ? std::function<HResult(const Bytes&, const Bytes&, const Bytes&)>(
                                      [](auto&&...) { return S_FALSE; })
                                : nullptr;
        prompter.answer = c.answer;
        doc.setModified(true);
        EXPECT_EQ(doc.saveModified(), c.closes);
        EXPECT_EQ(fake->count("SetConfig"), c.setConfigs);
        EXPECT_EQ(prompter.questions.back(), text::kAskSave);
    }
}

// Two changes emit objectChanged twice but modifiedChanged only once with true, since the mark was
// already set; the save then emits false.
TEST_F(DocumentTest, ModifiedSignalFollowsTheMark) {
    load();
    std::vector<bool> marks;
    QObject::connect(&doc, &EditorDocument::modifiedChanged, [&](bool m) { marks.push_back(m); });
    std::vector<qlm_snmp_named_object*> changed;
    QObject::connect(&doc, &EditorDocument::objectChanged,
                     [&](qlm_snmp_named_object* o, QObject*) { changed.push_back(o); });
    qlm_snmp_named_object* type = doc.config()->measure_type_at(0);
    doc.objectChangedBy(type);
    doc.objectChangedBy(type);
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(marks, (std::vector<bool>{true, false}));
    EXPECT_EQ(changed.size(), 2u);
}

// --- icon lists ----------------------------------------------------------------------------

QVector<QImage> pictures(QSize size, int count) {
    QVector<QImage> list;
    for (int i = 0; i < count; ++i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(40 * i, 200 - 30 * i, 90));
        list.push_back(image);
    }
    return list;
}

// The stored form is expected to be at least 4096 bytes, a whole number of 1024-byte blocks, and
// to decode back to count icons of the size.
void expectStoredForm(const Bytes& bytes, int count, QSize size) {
    EXPECT_GE(bytes.size(), 4096u);
    EXPECT_EQ(bytes.size() % 1024, 0u);
    const gui::IconListDecodeResult read = gui::decodeIconList(bytes, size);
    ASSERT_TRUE(read.icons.has_value()) << gui::toStdString(read.error);
    EXPECT_EQ(read.icons->size(), count);
}

// Empty arrays from the service give empty lists, and saving still sends each list encoded,
// holding no icons.
TEST_F(DocumentTest, EmptyIconArraysGiveEmptyListsThatSaveInTheStoredForm) {
    load();
    EXPECT_TRUE(doc.smallIcons().isEmpty());
    EXPECT_TRUE(doc.bigIcons().isEmpty());
    ASSERT_TRUE(doc.save());
    expectStoredForm(fake->savedIcn, 0, gui::kSmallIconSize);
    expectStoredForm(fake->savedIcnBig, 0, gui::kBigIconSize);
}

// Encoded lists of three decode on load; setIcons marks the document and the save encodes the new
// lists of four.
TEST_F(DocumentTest, IconListsComeAndGoThroughTheCodec) {
    fake->configIcn = gui::encodeIconList(pictures(gui::kSmallIconSize, 3), gui::kSmallIconSize);
    fake->configIcnBig = gui::encodeIconList(pictures(gui::kBigIconSize, 3), gui::kBigIconSize);
    load();
    ASSERT_EQ(doc.smallIcons().size(), 3);
    ASSERT_EQ(doc.bigIcons().size(), 3);
    EXPECT_EQ(doc.smallIcons()[2].size(), gui::kSmallIconSize);

    doc.setIcons(pictures(gui::kSmallIconSize, 4), pictures(gui::kBigIconSize, 4));
    EXPECT_TRUE(doc.isModified());
    ASSERT_TRUE(doc.save());
    expectStoredForm(fake->savedIcn, 4, gui::kSmallIconSize);
    expectStoredForm(fake->savedIcnBig, 4, gui::kBigIconSize);
}

// Bytes the codec cannot read leave the small list empty with an error text and one message.
// Saving sends those bytes back unchanged while the big list is encoded again; only after setIcons
// replaces the small list is it encoded anew.
TEST_F(DocumentTest, UnreadableIconBytesGoBackUnchangedUntilTheListIsReplaced) {
    Bytes unreadable(5000, 0x42);
    unreadable[0] = 'X';
    fake->configIcn = unreadable;
    fake->configIcnBig = gui::encodeIconList(pictures(gui::kBigIconSize, 2), gui::kBigIconSize);
    load();
    EXPECT_TRUE(doc.smallIcons().isEmpty());
    EXPECT_FALSE(doc.smallIconsError().isEmpty());
    EXPECT_TRUE(contains(prompter.errors, text::kUnreadableIcons));

    ASSERT_TRUE(doc.save());
    EXPECT_EQ(fake->savedIcn, unreadable);
    expectStoredForm(fake->savedIcnBig, 2, gui::kBigIconSize);

    doc.setIcons(pictures(gui::kSmallIconSize, 1), doc.bigIcons());
    ASSERT_TRUE(doc.save());
    expectStoredForm(fake->savedIcn, 1, gui::kSmallIconSize);
}

// --- service commands ----------------------------------------------------------------------

TEST_F(DocumentTest, StartAndStopReportTheStateAndTheirFailures) {
    // Each command is followed by a state read. A refused start keeps the state Stopped and
    // reports kCannotStart; with every call failing, updateServiceState returns NoConnection and
    // the busy count is back at zero.
    load();
    EXPECT_TRUE(doc.startService());
    EXPECT_EQ(doc.serviceState(), ServiceState::Running);
    EXPECT_TRUE(doc.stopService());
    EXPECT_EQ(doc.serviceState(), ServiceState::Stopped);
    EXPECT_EQ(fake->calls, (Calls{"Start", "GetServerState", "Stop", "GetServerState"}));

    fake->onStart = [] { return S_FALSE; };
    EXPECT_FALSE(doc.startService());
    EXPECT_EQ(doc.serviceState(), ServiceState::Stopped);
    EXPECT_TRUE(contains(prompter.errors, text::kCannotStart));

    // A state query that does not reach the service says so.
    fake->failAll = true;
    EXPECT_EQ(doc.updateServiceState(), ServiceState::NoConnection);
    EXPECT_EQ(prompter.busyDepth, 0);
}

TEST_F(DocumentTest, AStateReadBeforeTheDocumentsOwnIsDropped) {
    load();
    // The service form's watch asked, then "Старт" acted and read the state itself, then the
    // watch's answer arrived.
    const auto watchAsked = std::chrono::steady_clock::now();
    // State 0 gives the start something to change.
    fake->serverState = 0;
    ASSERT_TRUE(doc.startService());
    ASSERT_EQ(doc.serviceState(), ServiceState::Running);
    // A state with a time point earlier than the document's own read is ignored; a call without a
    // time point is applied.
    doc.noteServiceState(ServiceState::Stopped, watchAsked);
    EXPECT_EQ(doc.serviceState(), ServiceState::Running);
    // A later read counts.
    doc.noteServiceState(ServiceState::NoConnection);
    EXPECT_EQ(doc.serviceState(), ServiceState::NoConnection);
}

// The service's text is shown as information for codes 1 and -3 and as an error for 0; a failed
// call shows kCannotTest instead, and each case shows exactly one message.
TEST_F(DocumentTest, NotificationTestShowsTheServiceTextByItsCode) {
    load();
    // Both mail settings are set because a mail test without them is refused before the service is
    // called.
    doc.config()->set_email_address("monitor@example.org");
    doc.config()->set_email_server("smtp.example.org");
    struct Case {
        HResult hr;
        int16_t code;
        const char* text;
        bool info;
        const char* shown;
    };
    const Case cases[] = {
        {S_OK, 1, "OK", true, "OK"},
        {S_OK, 0, "Ошибка отправки письма", false, "Ошибка отправки письма"},
        {S_OK, -3, "Нет модема", true, "Нет модема"},
        {S_FALSE, 1, "OK", false, text::kCannotTest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompter = ScriptedPrompter{};
        uint8_t icq = 9;
        int16_t profile = 0;
        // Records the isIcq flag and the profile id the document passes on; the expected 0 and
        // 1234 follow from the testNotification call below.
        fake->onTestAlarm = [&](const Bytes&, uint8_t, uint8_t, uint8_t isIcq, uint8_t, uint8_t,
                                uint8_t, int16_t id, int16_t&, int16_t& code, std::string& text) {
            icq = isIcq;
            profile = id;
            code = c.code;
            text = c.text;
            return c.hr;
        };
        doc.testNotification(true, false, true, false, false, 1234);
        EXPECT_EQ(icq, 0);
        EXPECT_EQ(profile, 1234);
        const auto& shown = c.info ? prompter.infos : prompter.errors;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(c.shown), std::string::npos);
        EXPECT_EQ(prompter.infos.size() + prompter.errors.size(), 1u);
    }
}

// Codes 0 and 5 both report success with kStorageTestOk; -1 shows the service's text as an error.
TEST_F(DocumentTest, StorageTestShowsSuccessOrTheServiceText) {
    load();
    struct Case {
        int32_t code;
        bool info;
        const char* shown;
    };
    const Case cases[] = {
        {0, true, text::kStorageTestOk},
        {5, true, text::kStorageTestOk},
        {-1, false, "нет соединения с базой"},
    };
    for (const Case& c : cases) {
        prompter = ScriptedPrompter{};
        std::string seen;
        fake->onTestStorage = [&](const std::string& host, const std::string& db, int16_t win,
                                  const std::string& user, const std::string& password,
                                  int32_t& code, std::string& text) {
            // The joined fields show how testStorage's arguments reach the service: the third
            // argument as host, the fourth as database, false as 0, then the first and second.
            seen = host + "|" + db + "|" + std::to_string(win) + "|" + user + "|" + password;
            code = c.code;
            text = "нет соединения с базой";
            return S_OK;
        };
        doc.testStorage(gui::latin("ov"), gui::latin("secret"), gui::latin("db.local"),
                        gui::latin("orvane"), false);
        EXPECT_EQ(seen, "db.local|orvane|0|ov|secret");
        const auto& shown = c.info ? prompter.infos : prompter.errors;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.shown);
    }
}

// --- detection ---------------------------------------------------------------------------

class DetectionTest : public DocumentTest {
  protected:
    // One type (300) and one device (301) of it with a single old measure 302; next id 400 is the
    // sequence the document is expected to send.
    void extend(qlm_snmp_config& config) override {
        auto* type = config.add_device_type(std::make_unique<qlm_snmp_device_type>(300, "ИБП", 15));
        auto device =
            std::make_unique<qlm_snmp_device>(301, "Стойка", 11, 60, "10.0.0.9", "public");
        device->link_device_type(type);
        device->add_measure(
            std::make_unique<qlm_snmp_measure>(302, "старый", 0, nullptr, snmp_oid{}, 1.0,
                                               config.find_measure_type(10), 0.0),
            config);
        config.add_device(std::move(device));
        config.set_next_id(400);
    }

    // What the service answers for a host: a device with two measures of ids 500 and 501.
    Bytes discovered(qlm_snmp_config& config) {
        qlm_snmp_device device(301, "Стойка", 11, 60, "10.0.0.9", "public");
        device.link_device_type(config.device_type_at(0));
        device.add_measure(
            std::make_unique<qlm_snmp_measure>(500, "Вход", 0, nullptr, snmp_oid{1, 3, 6, 1}, 1.0,
                                               config.find_measure_type(13), 0.0),
            config);
        device.add_measure(
            std::make_unique<qlm_snmp_measure>(501, "Выход", 0, nullptr, snmp_oid{1, 3, 6, 2}, 1.0,
                                               config.find_measure_type(13), 0.0),
            config);
        config_blob blob;
        EXPECT_EQ(device.serialize(blob), config_ok);
        return blob.written();
    }
};

// detectDeviceType passes the session's user id and the given host and community, and returns a
// type only when the call succeeds and the id names a device type of this configuration; -1, an
// unknown id or S_FALSE give null, and nothing is marked.
TEST_F(DetectionTest, OnlyATypeOfThisConfigurationIsDetected) {
    load();
    const struct {
        HResult hr;
        int16_t id;
        bool found;
    } cases[] = {{S_OK, 300, true}, {S_OK, 77, false}, {S_OK, -1, false}, {S_FALSE, 300, false}};
    for (const auto& c : cases) {
        fake->onGetDeviceTypeIDbyHost = [&](int32_t user, const std::string& host,
                                            const std::string& community, int16_t& id, int16_t&) {
            EXPECT_EQ(user, 7);
            EXPECT_EQ(host, "10.0.0.9");
            EXPECT_EQ(community, "private");
            id = c.id;
            return c.hr;
        };
        qlm_snmp_device_type* type =
            doc.detectDeviceType(gui::latin("10.0.0.9"), gui::latin("private"));
        EXPECT_EQ(type != nullptr, c.found) << c.id;
        if (type) {
            EXPECT_EQ(type->id(), 300);
        }
    }
    EXPECT_FALSE(doc.isModified());
}

// defineDeviceItems sends next_id (400) as the sequence. Only a successful call with result 0 and
// a readable description replaces the device's measures and marks the document; the returned
// sequence becomes the next id only when it is ahead (600), while 350 leaves 400. Every failure
// keeps the old measure and shows an error.
TEST_F(DetectionTest, DiscoveredItemsReplaceTheDevicesOnlyOnSuccess) {
    load();
    qlm_snmp_config* config = doc.config();
    qlm_snmp_device* device = config->device_at(0);
    ASSERT_NE(device, nullptr);
    const Bytes answer = discovered(*config);
    Bytes damaged = answer;
    damaged.resize(answer.size() - 10);

    struct Case {
        const char* name;
        HResult hr;
        int16_t result;
        Bytes data;
        uint32_t lastSequence;
        bool applied;
        int32_t nextId;
    };
    const Case cases[] = {
        {"refused", S_FALSE, 0, answer, 600, false, 400},
        {"nothing found", S_OK, -1, {}, 600, false, 400},
        {"damaged description", S_OK, 0, damaged, 600, false, 400},
        {"counter behind", S_OK, 0, answer, 350, true, 400},
        {"found", S_OK, 0, answer, 600, true, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter = ScriptedPrompter{};
        doc.setModified(false);
        uint32_t sentSequence = 0;
        fake->onDefineDeviceMeasureAndTrap = [&](int32_t, const std::string&, const std::string&,
                                                 int16_t type, uint32_t& sequence, Bytes& data,
                                                 int16_t& result) {
            EXPECT_EQ(type, 300);
            sentSequence = sequence;
            sequence = c.lastSequence;
            data = c.data;
            result = c.result;
            return c.hr;
        };
        // A successful case advances next_id, so it is reset to make every case send 400.
        config->set_next_id(400);
        const bool applied =
            doc.defineDeviceItems(device, gui::latin("10.0.0.9"), gui::latin("public"), 300);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(sentSequence, 400u);
        EXPECT_EQ(config->next_id(), c.nextId);
        EXPECT_EQ(doc.isModified(), c.applied);
        EXPECT_EQ(prompter.errors.empty(), c.applied);
        if (c.applied) {
            ASSERT_EQ(device->measure_count(), 2);
            EXPECT_EQ(device->measure_at(0)->id(), 500);
            EXPECT_EQ(device->measure_at(1)->id(), 501);
            EXPECT_EQ(device->device_type(), config->device_type_at(0));
        } else {
            ASSERT_EQ(device->measure_count(), 1);
            EXPECT_EQ(device->measure_at(0)->id(), 302);
        }
        // Put the old measure back for the next case.
        if (c.applied) {
            device->remove_measure_at(1);
            device->remove_measure_at(0);
            device->add_measure(
                std::make_unique<qlm_snmp_measure>(302, "старый", 0, nullptr, snmp_oid{}, 1.0,
                                                   config->find_measure_type(10), 0.0),
                *config);
        }
    }
}

// --- active users and change log --------------------------------------------------------------

void putText(Bytes& out, const std::string& cp1251) {
    Bytes n(4);
    blob_le::put_i32(n.data(), static_cast<int32_t>(cp1251.size()));
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), cp1251.begin(), cp1251.end());
}

void putInt(Bytes& out, int32_t v) {
    Bytes n(4);
    blob_le::put_i32(n.data(), v);
    out.insert(out.end(), n.begin(), n.end());
}

// A time is written as its byte count 8 followed by the eight-byte value.
void putTime(Bytes& out, int64_t t) {
    putInt(out, 8);
    Bytes n(8);
    blob_le::put_i64(n.data(), t);
    out.insert(out.end(), n.begin(), n.end());
}

// The field order must match what the document reads: principal, domain, computer, account, id,
// application type, connect time and last activity, which is always t + 60 here.
void putUser(Bytes& out, const std::string& account, int32_t id, int32_t type, int64_t t) {
    putText(out, "unix");
    putText(out, "srv");
    putText(out, "pc-" + std::to_string(id));
    putText(out, account);
    putInt(out, id);
    putInt(out, type);
    putTime(out, t);
    putTime(out, t + 60);
}

// The document lists entries last first, so the third written (id 9) is users[0]; the account
// bytes are converted to text on reading. A list cut three bytes short is refused with
// kDamagedUsers and the list shown before stays.
TEST_F(DocumentTest, ActiveUsersArriveInReverseOrderWithTheirTexts) {
    load();
    Bytes list;
    putUser(list, "\xC8\xE2\xE0\xED", 3, 1, 1000);  // "Иван" in code page 1251
    putUser(list, "admin", 7, 2, 2000);
    putUser(list, "", 9, 0, 0);
    fake->activeUsers = list;
    fake->activeUserCount = 3;

    ASSERT_TRUE(doc.fetchActiveUsers());
    const QVector<ActiveUser>& users = doc.activeUsers();
    ASSERT_EQ(users.size(), 3);
    EXPECT_EQ(users[0].userId, 9);
    EXPECT_EQ(users[0].applicationType, 0);
    EXPECT_EQ(users[1].userId, 7);
    EXPECT_EQ(users[1].applicationType, 2);
    EXPECT_EQ(users[1].connectTime, 2000);
    EXPECT_EQ(users[1].lastActivity, 2060);
    EXPECT_EQ(gui::toStdString(users[2].account), "Иван");
    EXPECT_EQ(gui::toStdString(users[2].computer), "pc-3");
    EXPECT_EQ(gui::toStdString(users[2].principal), "unix");
    EXPECT_EQ(gui::toStdString(users[2].domain), "srv");

    // A list that ends inside an entry is refused and the shown list stays.
    fake->activeUsers.resize(list.size() - 3);
    EXPECT_FALSE(doc.fetchActiveUsers());
    EXPECT_EQ(doc.activeUsers().size(), 3);
    EXPECT_TRUE(contains(prompter.errors, text::kDamagedUsers));

    EXPECT_TRUE(doc.disconnectUser(3));
    EXPECT_EQ(fake->disconnectedUser, 3);
}

// Only the bytes before the first zero count, so the trailing 'x' is dropped; with every call
// failing the result is empty and kCannotReadChangeLog is shown.
TEST_F(DocumentTest, ChangeLogIsTheTextUpToItsEnd) {
    load();
    const std::string log = "\r\n14.12.2026 10:00:00> Устройство \"Стойка\" добавлено";
    fake->changeLog.assign(log.begin(), log.end());
    fake->changeLog.push_back(0);
    fake->changeLog.push_back('x');
    const std::optional<QString> text = doc.changeLog();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(gui::toStdString(*text), log);

    fake->failAll = true;
    EXPECT_FALSE(doc.changeLog().has_value());
    EXPECT_TRUE(contains(prompter.errors, text::kCannotReadChangeLog));
}

// The file written holds no devices and one device type whose id is kCleanConfigFirstCopyId, and
// the document stays unmarked; a path in a missing folder fails with kCannotWriteFile.
TEST_F(DetectionTest, TheCleanFileLeavesTheDocumentAsItIsAndReportsAFailedWrite) {
    load();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(gui::latin("Orvane.cfg"));
    ASSERT_TRUE(doc.writeCleanConfigFile(path));
    EXPECT_FALSE(doc.isModified());
    qlm_snmp_config written;
    ASSERT_EQ(written.read_file(gui::toStdString(path)), config_ok);
    EXPECT_EQ(written.device_count(), 0);
    ASSERT_EQ(written.device_type_count(), 1);
    EXPECT_EQ(written.device_type_at(0)->id(), kCleanConfigFirstCopyId);

    EXPECT_FALSE(doc.writeCleanConfigFile(dir.filePath(gui::latin("no/such/folder/x.cfg"))));
    EXPECT_TRUE(contains(prompter.errors, text::kCannotWriteFile));
}

}  // namespace
}  // namespace ov::editor::testing

// --- a broken connection and another client's save ------------------------------------------

namespace ov::editor::testing {
namespace {

// User id 12 differs from the fixture's 7, so the tests can tell which session the document holds.
class SessionTest : public DocumentTest {
  protected:
    // A second fake in the role of the service after a restart: the same stored
    // configuration, a new session id.
    std::unique_ptr<FakeServiceClient> restarted() {
        auto next = std::make_unique<FakeServiceClient>();
        next->config = fake->config;
        next->userId = 12;
        return next;
    }
};

// With every call of the old client failing as a broken connection, the save connects once through
// the session factory to the same server as the session's account rather than the form's current
// one. It then takes the new client and user id and saves there without a conflict question, since
// the stored configuration is unchanged.
TEST_F(SessionTest, ASaveOverABrokenConnectionConnectsAgainAsTheSameAccountAndSaves) {
    const gui::ServerAccount operatorAccount{false, gui::latin("ops"), {}, gui::latin("secret")};
    doc.setAccount(operatorAccount);
    doc.setSessionAccount(operatorAccount);
    load();
    // The form's account changed since; the save goes as the account of the session.
    doc.setAccount(gui::ServerAccount{true, {}, {}, {}});
    doc.config()->set_email_address("after-restart@example.org");
    doc.setModified(true);
    fake->failAll = true;
    fake->failureText = gui::latin(
        "RPC call GetConfig to the service failed: send failed: "
        "Broken pipe");

    // The factory moves next out, so only its first call gets a client.
    std::unique_ptr<FakeServiceClient> next = restarted();
    FakeServiceClient* nextFake = next.get();
    QString askedServer;
    gui::ServerAccount askedAccount;
    int connects = 0;
    doc.setSessionFactory(
        [&](const QString& server, const gui::ServerAccount& account, gui::ServiceError&) {
            ++connects;
            askedServer = server;
            askedAccount = account;
            return std::unique_ptr<ServiceClient>(std::move(next));
        });

    ASSERT_TRUE(doc.save()) << (prompter.errors.empty() ? "" : prompter.errors.back());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(askedServer, gui::latin("127.0.0.1"));
    EXPECT_EQ(askedAccount, operatorAccount);
    EXPECT_EQ(doc.client(), nextFake);
    EXPECT_EQ(doc.userId(), 12);
    EXPECT_EQ(readBlob(nextFake->savedConfig)->email_address(), "after-restart@example.org");
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(prompter.errors.empty());
    EXPECT_TRUE(prompter.conflicts.empty());
    EXPECT_EQ(prompter.busyDepth, 0);
}

// The old client's start, stop and state calls fail with the case's failure kind. A lost
// connection leads to one reconnect as the session's account, a GetConfig on the new client, then
// the command; a service that did not answer leads to no reconnect, one error and NoConnection.
TEST_F(SessionTest, StartAndStopOverABrokenConnectionConnectAgainAsTheSameAccountAndAct) {
    const gui::ServerAccount operatorAccount{false, gui::latin("ops"), {}, gui::latin("secret")};
    struct Case {
        const char* name;
        bool start;
        gui::ServiceFailure failure;  // how the old connection's call failed
        bool connectsAgain;
    };
    const Case cases[] = {
        {"start after a restart", true, gui::ServiceFailure::connectionLost, true},
        {"stop after a restart", false, gui::ServiceFailure::connectionLost, true},
        // A service that did not answer is not asked to keep the user waiting again.
        {"start unanswered", true, gui::ServiceFailure::noAnswer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        prompter = ScriptedPrompter{};
        doc.setAccount(operatorAccount);
        doc.setSessionAccount(operatorAccount);
        load();
        doc.setAccount(gui::ServerAccount{true, {}, {}, {}});
        fake->serverState = c.start ? 0 : 1;
        // The old connection still looks open until its call finds it broken.
        const auto broken = [&c](FakeServiceClient& f) {
            f.failureKind = c.failure;
            f.failureText = gui::latin("RPC call to the service failed: send failed: Обрыв канала");
            return gui::kCallFailed;
        };
        fake->onStart = [&] { return broken(*fake); };
        fake->onStop = [&] { return broken(*fake); };
        fake->onGetServerState = [&](uint8_t&) { return broken(*fake); };

        std::unique_ptr<FakeServiceClient> next = restarted();
        // The new client starts in the opposite state, so the command's effect shows in
        // serviceState().
        next->serverState = c.start ? 0 : 1;
        FakeServiceClient* nextFake = next.get();
        std::vector<std::pair<QString, gui::ServerAccount>> asked;
        doc.setSessionFactory(
            [&](const QString& server, const gui::ServerAccount& account, gui::ServiceError&) {
                asked.emplace_back(server, account);
                return std::unique_ptr<ServiceClient>(std::move(next));
            });

        EXPECT_EQ(c.start ? doc.startService() : doc.stopService(), c.connectsAgain);
        if (c.connectsAgain) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].first, gui::latin("127.0.0.1"));
            EXPECT_EQ(asked[0].second, operatorAccount);
            EXPECT_EQ(doc.client(), nextFake);
            EXPECT_EQ(doc.userId(), 12);
            // The session is opened, then the command acts, and the state is the service's.
            EXPECT_EQ(nextFake->calls.front(), "GetConfig");
            EXPECT_EQ(nextFake->count(c.start ? "Start" : "Stop"), 1);
            EXPECT_EQ(doc.serviceState(), c.start ? ServiceState::Running : ServiceState::Stopped);
            EXPECT_TRUE(prompter.errors.empty()) << prompter.errors.front();
        } else {
            EXPECT_TRUE(asked.empty());
            ASSERT_EQ(prompter.errors.size(), 1u);
            EXPECT_NE(prompter.errors[0].find("служба не ответила вовремя"), std::string::npos)
                << prompter.errors[0];
            EXPECT_EQ(doc.serviceState(), ServiceState::NoConnection);
        }
        EXPECT_EQ(prompter.busyDepth, 0);
    }
}

// The same client's GetConfig now reports user id 31; the document takes it and saves on that
// connection without calling the factory.
TEST_F(SessionTest, ASessionTheServiceForgotIsOpenedAgainOnTheSameConnection) {
    load();
    doc.setModified(true);
    // Another administrator ended the session; the connection itself still answers.
    fake->userId = 31;
    int connects = 0;
    doc.setSessionFactory([&](const QString&, const gui::ServerAccount&, gui::ServiceError&) {
        ++connects;
        return std::unique_ptr<ServiceClient>();
    });
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(doc.userId(), 31);
    EXPECT_EQ(fake->count("SetConfig"), 1);
}

// Reconnecting fails as notRunning, so the save fails with one message in a fixed order of parts
// and the edits and mark stay; once the old client answers again, a second save sends the same
// edits.
TEST_F(SessionTest, AServiceGoneForGoodKeepsTheEditsAndSaysWhatToDo) {
    load();
    doc.config()->set_email_address("kept@example.org");
    doc.setModified(true);
    fake->failAll = true;
    fake->failureText = gui::latin(
        "RPC call GetConfig to the service at '127.0.0.1' failed: the "
        "service closed the connection");
    // The detail text set here is what the message must quote after the Russian part.
    doc.setSessionFactory([](const QString&, const gui::ServerAccount&, gui::ServiceError& error) {
        error = {gui::ServiceFailure::notRunning,
                 gui::latin("connect failed: No such file or directory (is the service running?)")};
        return std::unique_ptr<ServiceClient>();
    });

    EXPECT_FALSE(doc.save());
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.config()->email_address(), "kept@example.org");
    ASSERT_EQ(prompter.errors.size(), 1u);
    const std::string& message = prompter.errors[0];
    for (const char* part :
         {"Изменения не сохранены: нет связи со службой на сервере 127.0.0.1",
          "служба мониторинга не запущена", "Изменения остаются в конфигураторе",
          "нажмите «Сохранить» ещё раз", "Подробности: connect failed: No such file"}) {
        EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    }
    // Russian first, the technical text last.
    EXPECT_LT(message.find("Изменения"), message.find("connect failed"));
    EXPECT_EQ(fake->count("SetConfig"), 0);
    // Once the service is back, the same edits are saved.
    fake->failAll = false;
    EXPECT_TRUE(doc.save());
    EXPECT_EQ(readBlob(fake->savedConfig)->email_address(), "kept@example.org");
}

// The stored configuration differs from what was loaded, so the save asks one conflict question
// quoting when the change log records the other save. Cancel keeps the edits and the mark,
// Overwrite sends them, and Reload replaces the document with the stored configuration and clears
// the mark.
TEST_F(SessionTest, AnotherClientsSaveIsNeverOverwrittenUnasked) {
    qlm_snmp_config theirs;
    ov::addStandardMeasureTypes(theirs);
    theirs.set_email_server("smtp.theirs.example.org");
    const Bytes theirBlob = blobOf(theirs);

    struct Case {
        const char* name;
        DocumentPrompter::ConflictAnswer answer;
        bool saved;
        std::string serverAfter;  // the email server of the document afterwards
        bool modifiedAfter;
    };
    // The programs show dates in the Russian form (the program sets it as the default).
    const QLocale before;
    // The default locale is process-wide, so the one read before is restored after the cases.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const Case cases[] = {
        {"cancel", DocumentPrompter::ConflictAnswer::Cancel, false, "smtp.mine.example.org", true},
        {"overwrite", DocumentPrompter::ConflictAnswer::Overwrite, true, "smtp.mine.example.org",
         false},
        {"reload", DocumentPrompter::ConflictAnswer::Reload, false, "smtp.theirs.example.org",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp gives the fake the fixture configuration again, so each case loads a configuration
        // that matches the service before theirs replaces it.
        SetUp();
        prompter = ScriptedPrompter{};
        load();
        doc.config()->set_email_server("smtp.mine.example.org");
        doc.setModified(true);
        // The other administrator's save, and the change log's record of it.
        fake->config = theirBlob;
        const std::string log =
            "\r\nMon Dec 14 23:48:59 2026> Config was saved"
            "\r\nMon Dec 14 23:48:59 2026> Config: E-Mail Server changed";
        fake->changeLog.assign(log.begin(), log.end());
        prompter.conflictAnswer = c.answer;

        EXPECT_EQ(doc.save(), c.saved);
        ASSERT_EQ(prompter.conflicts.size(), 1u);
        const std::string& question = prompter.conflicts[0];
        EXPECT_NE(question.find("сохранил другой клиент 14.12.2026 23:48"), std::string::npos)
            << question;
        EXPECT_EQ(fake->count("SetConfig"), c.saved ? 1 : 0);
        EXPECT_EQ(doc.config()->email_server(), c.serverAfter);
        EXPECT_EQ(doc.isModified(), c.modifiedAfter);
    }
    QLocale::setDefault(before);
}

// A changed small icon list on the service is enough for the conflict question, and the save then
// sends nothing.
TEST_F(SessionTest, AnotherClientsIconListsCountAsASaveToo) {
    load();
    doc.setModified(true);
    // Only the small icon list changed on the service.
    fake->configIcn.assign(4096, 0x5a);
    EXPECT_FALSE(doc.save());
    EXPECT_EQ(prompter.conflicts.size(), 1u);
    EXPECT_EQ(fake->count("SetConfig"), 0);
    EXPECT_TRUE(doc.isModified());
}

// The hook makes the fake return its configuration read and written anew, so what GetConfig
// returns may differ in bytes from what was sent; three saves must still raise no conflict and
// cost one GetConfig each.
TEST_F(SessionTest, OwnSavesInARowAskNothingAndMoveTheConfigurationTwiceEach) {
    load();
    // The service hands back what it stored, written anew from what it read.
    fake->onGetConfig = [this](const std::string&, int16_t, Bytes& config, Bytes& small, Bytes& big,
                               int32_t& userId) {
        // Round trip through the configuration type, so the answer is the service's own
        // serialization of what it holds.
        config = blobOf(*readBlob(fake->config));
        small = fake->configIcn;
        big = fake->configIcnBig;
        userId = fake->userId;
        return S_OK;
    };
    // GetConfig calls made so far, after the load, as the base for the count below.
    const int loads = fake->count("GetConfig");
    for (int round = 0; round < 3; ++round) {
        doc.config()->set_email_server("smtp" + std::to_string(round) + ".example.org");
        if (round == 1) {
            // A control value naming a profile deleted since: the document still sends the
            // profile's id, the service reads it as none, so what it stores is not byte for
            // byte what was sent, and that is no other client's save.
            auto* profile = static_cast<qlm_snmp_alarm*>(addNotificationProfile(doc).select);
            ASSERT_TRUE(profile);
            doc.selection().measureType = doc.config()->measure_type_at(0);
            auto* value = static_cast<qlm_snmp_control_value*>(createControlValue(doc).select);
            ASSERT_TRUE(value);
            value->set_alarm(profile);
            doc.selection().profile = profile;
            ASSERT_TRUE(deleteNotificationProfile(doc).changed);
        }
        doc.setModified(true);
        ASSERT_TRUE(doc.save());
    }
    EXPECT_TRUE(prompter.conflicts.empty());
    EXPECT_EQ(fake->count("SetConfig"), 3);
    // Down once for the session and the check, up once: never read back after the save.
    EXPECT_EQ(fake->count("GetConfig"), loads + 3);

    // Another client's save after the own ones is still seen.
    qlm_snmp_config theirs;
    ov::addStandardMeasureTypes(theirs);
    theirs.set_email_server("smtp.theirs.example.org");
    fake->config = blobOf(theirs);
    doc.setModified(true);
    EXPECT_FALSE(doc.save());
    EXPECT_EQ(prompter.conflicts.size(), 1u);
    EXPECT_EQ(fake->count("SetConfig"), 3);
}

// With the mail channel requested, a missing sender or server stops the test before testAlarm is
// called, with one error naming each missing setting; with both set the call goes out.
TEST_F(SessionTest, TheMailTestNamesTheSettingThatIsMissing) {
    load();
    struct Case {
        const char* sender;
        const char* server;
        std::vector<const char*> named;
        bool sent;
    };
    const Case cases[] = {
        {"", "", {text::kChannelsMailFrom, text::kChannelsSmtpServer}, false},
        {"monitor@example.org", "", {text::kChannelsSmtpServer}, false},
        {"", "smtp.example.org", {text::kChannelsMailFrom}, false},
        {"monitor@example.org", "smtp.example.org", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + "|" + c.server);
        prompter = ScriptedPrompter{};
        fake->calls.clear();
        doc.config()->set_email_address(c.sender);
        doc.config()->set_email_server(c.server);
        doc.testNotification(true, false, false, false, false, 1);
        EXPECT_EQ(fake->count("testAlarm"), c.sent ? 1 : 0);
        if (c.sent)
            continue;
        ASSERT_EQ(prompter.errors.size(), 1u);
        EXPECT_NE(prompter.errors[0].find("Тест e-mail невозможен"), std::string::npos);
        for (const char* setting : c.named)
            EXPECT_NE(prompter.errors[0].find(setting), std::string::npos) << setting;
    }
    // A test of another channel needs no mail settings.
    prompter = ScriptedPrompter{};
    doc.config()->set_email_address("");
    doc.testNotification(false, false, true, false, false, 1);
    EXPECT_EQ(fake->count("testAlarm"), 2);
}

}  // namespace
}  // namespace ov::editor::testing

namespace ov::editor::testing {
namespace {

// connectAsBefore tries the account's own login once with no password and without asking, or first
// the kept password. If none is kept or the kept one is refused it asks once and tries the typed
// one; a second refusal fails with the refusal text, no typed password fails with
// kPasswordNotGiven, and a service that is not running stops after the first try without asking.
TEST(ConnectAsBefore, AsksForThePasswordOnlyWhereTheLoginNeedsIt) {
    const gui::ServiceError refused{gui::ServiceFailure::loginRefused,
                                    gui::latin("the login of 'ops' was refused: login refused")};
    struct Case {
        const char* name;
        gui::ServerAccount account;
        std::vector<QString> accepted;  // passwords the service takes ("*" any; none: down)
        std::optional<QString> typed;   // what the user gives when asked
        int asks;
        std::vector<QString> tried;  // passwords sent, in order
        bool connected;
        const char* error;
    };
    const gui::ServerAccount own{true, {}, {}, {}};
    const gui::ServerAccount kept{false, gui::latin("ops"), {}, gui::latin("old")};
    const gui::ServerAccount notKept{false, gui::latin("ops"), {}, {}};
    const QString any = gui::latin("*");
    const Case cases[] = {
        {"own account", own, {any}, std::nullopt, 0, {QString()}, true, ""},
        {"kept password taken",
         kept,
         {gui::latin("old")},
         std::nullopt,
         0,
         {gui::latin("old")},
         true,
         ""},
        {"none kept",
         notKept,
         {gui::latin("new")},
         gui::latin("new"),
         1,
         {gui::latin("new")},
         true,
         ""},
        {"kept refused, asked again",
         kept,
         {gui::latin("new")},
         gui::latin("new"),
         1,
         {gui::latin("old"), gui::latin("new")},
         true,
         ""},
        {"refused twice",
         kept,
         {gui::latin("other")},
         gui::latin("new"),
         1,
         {gui::latin("old"), gui::latin("new")},
         false,
         "login refused"},
        {"no password given", notKept, {any}, std::nullopt, 1, {}, false, text::kPasswordNotGiven},
        {"service down",
         kept,
         {},
         gui::latin("new"),
         0,
         {gui::latin("old")},
         false,
         "is the service running?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> tried;
        int asks = 0;
        const ClientFactory connect =
            [&](const QString& server, const gui::ServerAccount& login,
                gui::ServiceError& error) -> std::unique_ptr<ServiceClient> {
            EXPECT_EQ(server, gui::latin("srv:7363"));
            EXPECT_EQ(login.user, c.account.user);
            EXPECT_EQ(login.windowsAccount, c.account.windowsAccount);
            tried.push_back(login.password);
            // No accepted passwords means the service is down: every attempt fails as notRunning.
            if (c.accepted.empty()) {
                error = {
                    gui::ServiceFailure::notRunning,
                    gui::latin("connect failed: Connection refused (is the service running?)")};
                return nullptr;
            }
            // "*" accepts any password; otherwise the password sent must match one listed.
            for (const QString& password : c.accepted)
                if (password == any || password == login.password)
                    return std::make_unique<FakeServiceClient>();
            error = refused;
            return nullptr;
        };
        const PasswordSource ask = [&](const QString& server, const QString& user) {
            ++asks;
            EXPECT_EQ(server, gui::latin("srv:7363"));
            EXPECT_EQ(user, gui::latin("ops"));
            return c.typed;
        };
        gui::ServiceError error;
        const auto client = connectAsBefore(connect, ask, gui::latin("srv:7363"), c.account, error);
        EXPECT_EQ(client != nullptr, c.connected);
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(tried, c.tried);
        if (!c.connected) {
            EXPECT_TRUE(error.detail.contains(QString::fromUtf8(c.error)))
                << gui::toStdString(error.detail);
        }
    }
}

}  // namespace
}  // namespace ov::editor::testing
