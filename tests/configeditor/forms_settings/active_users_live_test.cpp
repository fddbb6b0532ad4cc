// The active-user list against the real service behind the real transport: an editor and a
// viewer (with a load connection in its session) connected over the socket, the list read
// from the service's own answer, the viewer disconnected with every connection of it, the
// editor's own connection kept.
#include <gtest/gtest.h>

#include <QDateTime>

#include "configeditor/core/active_user_rules.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/support/editor_fixture.h"
#include "desktop/common/qt_text.h"
#include "desktop/common/server_connection.h"
#include "service/live_service.h"

namespace ov::editor {
namespace {

using gui::latin;
using gui::toQString;
using gui::toStdString;
using testing::RecordingPrompter;

const gui::ServerAccount kOwnAccount{true, {}, {}, {}};

class ActiveUsersLiveTest : public service::test::LiveServiceTest {
  protected:
    gui::ServerConnector connector() const {
        gui::ConnectionEnvironment environment;
        environment.socketPath = m_rpc->socketPath();
        return gui::ServerConnector(environment);
    }
};

TEST_F(ActiveUsersLiveTest, ListsBothClientsDisconnectsTheOtherAndKeepsItsOwn) {
    start_service();
    gui::ServiceError error;
    RecordingPrompter prompter;
    EditorDocument doc(prompter);
    doc.setClient(connector().ConnectToServer(error, kOwnAccount, latin("127.0.0.1")));
    ASSERT_TRUE(doc.client()) << toStdString(error.detail);
    doc.setComputerName(latin("desk-editor (10.0.0.5)"));
    ASSERT_TRUE(doc.load()) << toStdString(prompter.errors.join(latin("; ")));

    // A viewer of the same account from another desk.
    auto viewer = connector().ConnectToServer(error, kOwnAccount, latin("localhost"));
    ASSERT_TRUE(viewer) << toStdString(error.detail);
    gui::Bytes config, icn, bcn;
    int32_t viewerId = 0;
    ASSERT_EQ(viewer->GetConfig("desk-viewer", gui::kAppTypeViewer, config, icn, bcn, viewerId),
              gui::S_OK);
    // Its load connection, which joins its session as the viewer's load queues do: the
    // viewer is still one row.
    auto viewerLoad = connector().ConnectToServer(error, kOwnAccount, latin("localhost"));
    ASSERT_TRUE(viewerLoad) << toStdString(error.detail);
    gui::Bytes nothing;
    ASSERT_EQ(viewerLoad->getCurrentMeasureValues(viewerId, 0, {}, nothing), gui::S_OK);
    int32_t loadId = 0;
    ASSERT_EQ(viewerLoad->getUserID(loadId), gui::S_OK);
    ASSERT_EQ(loadId, viewerId);

    ASSERT_TRUE(doc.fetchActiveUsers()) << toStdString(prompter.errors.join(latin("; ")));
    const QVector<ActiveUser> users = doc.activeUsers();
    ASSERT_EQ(users.size(), 2);
    const ActiveUser* own = nullptr;
    const ActiveUser* other = nullptr;
    for (const ActiveUser& user : users)
        (user.userId == doc.userId() ? own : other) = &user;
    ASSERT_TRUE(own && other);
    EXPECT_EQ(other->userId, viewerId);
    EXPECT_EQ(own->applicationType, gui::kAppTypeEditor);
    EXPECT_EQ(other->applicationType, gui::kAppTypeViewer);
    EXPECT_EQ(own->computer, latin("desk-editor (10.0.0.5)"));
    EXPECT_EQ(other->computer, latin("desk-viewer"));
    EXPECT_FALSE(own->account.isEmpty());
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    EXPECT_LE(own->connectTime, now);
    EXPECT_GT(own->connectTime, now - 600);
    EXPECT_GE(own->lastActivity, own->connectTime);
    // The service lists its clients in the order they came; the list shows the newest first.
    EXPECT_EQ(users.first().userId, viewerId);

    // The own connection is refused before anything is sent.
    const ActiveUser ownCopy = *own;
    const ActiveUser otherCopy = *other;
    EXPECT_EQ(disconnectActiveUser(doc, &ownCopy), DisconnectDecision::OwnConnection);
    EXPECT_EQ(prompter.errors, QStringList{toQString(text::kOwnConnection)});
    EXPECT_TRUE(doc.client()->isConnected());
    EXPECT_EQ(doc.activeUsers().size(), 2);

    // The viewer's goes with every connection of it; the service forgets it when they are
    // closed.
    EXPECT_EQ(disconnectActiveUser(doc, &otherCopy), DisconnectDecision::Disconnect);
    for (gui::ServiceClient* cut : {viewer.get(), viewerLoad.get()}) {
        EXPECT_TRUE(service::test::within(std::chrono::seconds(10), [&] {
            uint8_t state = 0;
            return cut->GetServerState(state) == gui::kCallFailed;
        }));
    }
    EXPECT_TRUE(service::test::within(std::chrono::seconds(10), [&] {
        return doc.fetchActiveUsers() && doc.activeUsers().size() == 1;
    }));
    ASSERT_EQ(doc.activeUsers().size(), 1);
    EXPECT_EQ(doc.activeUsers().first().userId, doc.userId());
    int32_t id = 0;
    EXPECT_EQ(doc.client()->getUserID(id), gui::S_OK);
    EXPECT_EQ(id, doc.userId());
    EXPECT_EQ(prompter.errors.size(), 1);
}

}  // namespace
}  // namespace ov::editor
