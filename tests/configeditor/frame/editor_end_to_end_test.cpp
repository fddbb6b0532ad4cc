// The editor's window and document against the real service behind the real transport, with
// the real plug-ins, over the local socket: load, rename a device through the navigation,
// save, and load again in a fresh window; the stored configuration and the change log hold
// the new name.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTreeWidget>

#include "configeditor/core/command_table.h"
#include "configeditor/frame/main_frame.h"
#include "configeditor/guicommon/qt_text.h"
#include "configeditor/guicommon/server_connection.h"
#include "configeditor/navigation/orvane_config_view.h"
#include "configeditor/support/editor_fixture.h"
#include "service/live_service.h"

namespace ov::editor {
namespace {

using gui::toQString;
using gui::toStdString;

// Widgets need an application object; the test program makes one on first use.
const qlm_snmp_device* deviceById(const qlm_snmp_config& config, int32_t id) {
    for (const qlm_snmp_device* device : config.devices())
        if (device->id() == id)
            return device;
    return nullptr;
}

void ensureApplication() {
    static int argc = 1;
    static char name[] = "editor_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

class EditorEndToEndTest : public service::test::LiveServiceTest {
  protected:
    void SetUp() override {
        ensureApplication();
        LiveServiceTest::SetUp();
        // No access entries: every caller administers, as on a fresh installation.
        qlm_snmp_config config;
        testing::buildSampleConfig(config);
        ASSERT_GT(config.device_count(), 0);
        store(config);
        start_service();
    }

    // A document connected as the editor connects: the caller's own account, local socket.
    std::unique_ptr<EditorDocument> openDocument(testing::RecordingPrompter& prompter) {
        gui::ConnectionEnvironment environment;
        environment.socketPath = m_rpc->socketPath();
        gui::ServerConnector connector(environment);
        gui::DocumentConnection connection;
        QString error;
        auto client = connector.ConnectDocument(error, connection, connection.server_name);
        EXPECT_TRUE(client) << toStdString(error);
        auto doc = std::make_unique<EditorDocument>(prompter);
        if (client)
            doc->setClient(std::move(client));
        doc->setComputerName(QStringLiteral("desk"));
        return doc;
    }
};

TEST_F(EditorEndToEndTest, ARenamedDeviceIsSavedAndLoadedAgainInAFreshWindow) {
    const QString renamed = QString::fromUtf8("ИБП серверной № 1 (переименован)");
    int32_t deviceId = 0;
    {
        testing::RecordingPrompter prompter;
        auto doc = openDocument(prompter);
        ASSERT_TRUE(doc->load()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
        CMainFrame frame(*doc, false);
        COrvaneConfigView* view = frame.navigation();
        qlm_snmp_device* device = doc->config()->devices().front();
        deviceId = device->id();
        view->OpenGroup(NavGroup::Devices);
        view->SelectInDeviceList(device);
        ASSERT_EQ(doc->selection().device, device);

        // What the device form does with a typed name: into the model, then the message.
        device->set_name(toStdString(renamed));
        doc->objectChangedBy(device);
        frame.action(CommandId::Save)->trigger();
        EXPECT_TRUE(prompter.errors.isEmpty())
            << toStdString(prompter.errors.join(QStringLiteral("; ")));
        EXPECT_FALSE(doc->isModified());
        QApplication::processEvents();
        EXPECT_EQ(view->FindListItem(device)->text(0), renamed);

        const std::optional<QString> log = doc->changeLog();
        ASSERT_TRUE(log);
        EXPECT_TRUE(log->contains(renamed)) << toStdString(*log);
    }

    // The stored configuration holds the new name.
    qlm_snmp_config stored;
    ASSERT_EQ(stored.read_file(stored_path()), 0);
    const qlm_snmp_device* kept = deviceById(stored, deviceId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(toQString(kept->name()), renamed);

    // A fresh window over a fresh connection shows it.
    testing::RecordingPrompter prompter;
    auto doc = openDocument(prompter);
    ASSERT_TRUE(doc->load()) << toStdString(prompter.errors.join(QStringLiteral("; ")));
    CMainFrame frame(*doc, false);
    const qlm_snmp_device* loaded = deviceById(*doc->config(), deviceId);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(toQString(loaded->name()), renamed);
    QTreeWidgetItem* item = frame.navigation()->FindListItem(loaded);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(0), renamed);
}

}  // namespace
}  // namespace ov::editor
