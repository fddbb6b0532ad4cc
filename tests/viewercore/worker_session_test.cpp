#include "viewer/core/worker_session.h"

#include <gtest/gtest.h>

#include "fakes/service_client/fake_service_client.h"

namespace ov::viewer {
namespace {

using ov::gui::S_OK;
using ov::gui::testing::FakeServiceClient;

// The id each call named, per method.
struct Seen {
    std::vector<int32_t> dataTable;
    std::vector<int32_t> values;
};

TEST(WorkerSessionTest, AQueueRegistersItsOwnConnectionAndCallsUnderItsOwnId) {
    std::vector<FakeServiceClient*> opened;  // owned by the session
    Seen seen;
    int32_t nextId = 42;
    bool refuse = false;
    auto factory = workerSessionFactory(
        [&]() -> std::unique_ptr<ServiceClient> {
            if (refuse)
                return nullptr;
            auto fake = std::make_unique<FakeServiceClient>();
            fake->userId = nextId;
            fake->onGetDataTable = [&](int32_t id, double, double, int16_t, int32_t, int16_t,
                                       const Bytes&, Bytes&) {
                seen.dataTable.push_back(id);
                return S_OK;
            };
            fake->onGetCurrentMeasureValues = [&](int32_t id, int16_t, const Bytes&, Bytes&) {
                seen.values.push_back(id);
                return S_OK;
            };
            opened.push_back(fake.get());
            return fake;
        },
        "desk");
    Bytes data;

    // The first job opens and registers the connection, as the viewer.
    auto job = factory();
    ASSERT_TRUE(job);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->calls, (std::vector<std::string>{"GetConfig"}));
    job->getDataTable(-1, 0, 1, 1, 1, 0, {}, data);  // the main connection's id is replaced
    job.reset();

    // The next job reuses it once the service still knows it.
    job = factory();
    ASSERT_TRUE(job);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->count("GetConfig"), 1);
    EXPECT_EQ(opened[0]->count("getUserID"), 1);
    job->getCurrentMeasureValues(7, 0, {}, data);
    job.reset();

    // A lapsed session (the service no longer knows the id) registers again.
    opened[0]->onGetUserID = [](int32_t&) { return S_OK; };  // an unknown caller's answer
    opened[0]->userId = 43;
    job = factory();
    ASSERT_TRUE(job);
    EXPECT_EQ(opened[0]->count("GetConfig"), 2);
    job->getDataTable(7, 0, 1, 1, 1, 0, {}, data);
    job.reset();

    // A lost connection is replaced by a new one with its own id.
    opened[0]->connected = false;
    nextId = 50;
    job = factory();
    ASSERT_TRUE(job);
    ASSERT_EQ(opened.size(), 2u);
    job->getCurrentMeasureValues(7, 0, {}, data);
    job.reset();

    EXPECT_EQ(seen.dataTable, (std::vector<int32_t>{42, 43}));
    EXPECT_EQ(seen.values, (std::vector<int32_t>{42, 50}));

    // No connection: no client, so the job fails and reports.
    opened[1]->connected = false;
    refuse = true;
    EXPECT_FALSE(factory());
}

TEST(WorkerSessionTest, ARegistrationTheServiceRefusesGivesNoClient) {
    auto factory = workerSessionFactory(
        [] {
            auto fake = std::make_unique<FakeServiceClient>();
            fake->onGetConfig = [](const std::string&, int16_t, Bytes&, Bytes&, Bytes&,
                                   int32_t& id) {
                id = 0;
                return S_OK;
            };
            return std::unique_ptr<ServiceClient>(std::move(fake));
        },
        "desk");
    EXPECT_FALSE(factory());
}

}  // namespace
}  // namespace ov::viewer
