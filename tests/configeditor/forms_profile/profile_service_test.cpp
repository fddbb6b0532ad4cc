// End to end: the profile form in front of the real service over its socket. A command channel
// typed into the form is saved, and its test button makes the service run the command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include "configeditor/core/default_config.h"
#include "configeditor/forms/frm_alarm.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/server_connection.h"
#include "service/live_service.h"

namespace ov::editor {
namespace {

// A single QApplication serves every test in the process, and its argc and argv are static because
// QApplication keeps references to them for its whole life.
QApplication& application() {
    static int argc = 1;
    static char name[] = "configeditor_profile_service_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class ProfileServiceTest : public service::test::LiveServiceTest {
  protected:
    void SetUp() override {
        // The application must exist before any widget is made in the test.
        application();
        LiveServiceTest::SetUp();
        // The service runs commands as an unprivileged account, which writes its proof here.
        std::filesystem::create_directories(m_exchange);
        ::chmod(m_exchange.c_str(), 0777);
        qlm_snmp_config config;
        ov::addStandardMeasureTypes(config);
        // One profile with id 17 and this name. The test later expects %ALARM% in the command to
        // become this name.
        auto profile = std::make_unique<qlm_snmp_alarm>(17, "Дежурная смена", 0);
        config.add_alarm(std::move(profile));
        store(config);
        start_service();
    }
    void TearDown() override {
        LiveServiceTest::TearDown();
        std::filesystem::remove_all(m_exchange);
    }

    // The exchange folder lies inside the test's temporary folder and is removed again in
    // TearDown.
    std::string m_exchange = m_folder.path() + "exchange/";
};

TEST_F(ProfileServiceTest, ACommandTypedIntoTheFormIsSavedAndRunByItsTestButton) {
    gui::ConnectionEnvironment environment;
    environment.socketPath = m_rpc->socketPath();
    gui::ServiceError error;
    auto client = gui::ServerConnector(environment)
                      .ConnectToServer(error, gui::ServerAccount{true, {}, {}, {}},
                                       QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(client) << gui::toStdString(error.detail);

    testing::RecordingPrompter prompter;
    EditorDocument doc(prompter);
    doc.setClient(std::move(client));
    ASSERT_TRUE(doc.load()) << gui::toStdString(prompter.errors.join(QLatin1Char('\n')));
    ASSERT_EQ(doc.config()->alarm_count(), 1);
    // The only profile is selected before the form loads, so the form shows it.
    doc.selection().profile = doc.config()->alarm_at(0);
    testing::FakeFormHost host(doc);
    CfrmAlarm form(host);
    form.OnInitialUpdate();
    form.show();

    const std::string proof = m_exchange + "proof";
    form.flagBox(CfrmAlarm::Channel::Command)->click();
    QLineEdit* command = form.commandField();
    command->setFocus();
    // The command writes the expanded %ALARM% into the proof file; the single quotes keep the path
    // as one argument.
    command->setText(gui::toQString("printf '%s' \"%ALARM%\" > '" + proof + "'"));
    // setText does not emit textEdited, so it is emitted by hand, as a user's typing would, for
    // the form to take the change.
    emit command->textEdited(command->text());
    ASSERT_TRUE(doc.save()) << gui::toStdString(prompter.errors.join(QLatin1Char('\n')));

    // What the service stores is what the form showed.
    {
        qlm_snmp_config stored;
        // read_file returns 0 on success; the stored file is read straight from disk, independent
        // of the editor.
        ASSERT_EQ(stored.read_file(stored_path()), 0);
        ASSERT_EQ(stored.alarm_count(), 1);
        EXPECT_EQ(stored.alarm_at(0)->need_command(), 1);
        EXPECT_EQ(stored.alarm_at(0)->command_line(), gui::toStdString(command->text()));
    }

    form.testButton(CfrmAlarm::Channel::Command)->click();
    EXPECT_TRUE(prompter.errors.isEmpty())
        << gui::toStdString(prompter.errors.join(QLatin1Char('\n')));
    EXPECT_EQ(prompter.infos.size(), 1);
    // The proof file may appear only after the click returns, so it is polled for up to 30
    // seconds.
    EXPECT_TRUE(service::test::within(std::chrono::seconds(30), [&] {
        return ov::test::read_text(proof) == "Дежурная смена";
    })) << ov::test::read_text(proof);
}

}  // namespace
}  // namespace ov::editor
