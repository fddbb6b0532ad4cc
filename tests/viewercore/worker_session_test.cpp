#include "viewer/core/worker_session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "desktop/common/rpc_service_client.h"
#include "desktop/common/service_messages.h"
#include "fakes/service_client/fake_service_client.h"
#include "tests/rpc/rpc_test_support.h"
#include "viewer/core/load_queue.h"
#include "viewercore/qt_app.h"

namespace ov::viewer {
namespace {

using namespace std::chrono_literals;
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
        [&](ov::gui::ServiceError&) -> std::unique_ptr<ServiceClient> {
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
    OpenFailure why;
    auto job = factory(why);
    ASSERT_TRUE(job);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->calls, (std::vector<std::string>{"GetConfig"}));
    job->getDataTable(-1, 0, 1, 1, 1, 0, {}, data);  // the main connection's id is replaced
    job.reset();

    // The next job reuses it once the service still knows it.
    job = factory(why);
    ASSERT_TRUE(job);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->count("GetConfig"), 1);
    EXPECT_EQ(opened[0]->count("getUserID"), 1);
    job->getCurrentMeasureValues(7, 0, {}, data);
    job.reset();

    // A lapsed session (the service no longer knows the id) registers again.
    opened[0]->onGetUserID = [](int32_t&) { return S_OK; };  // an unknown caller's answer
    opened[0]->userId = 43;
    job = factory(why);
    ASSERT_TRUE(job);
    EXPECT_EQ(opened[0]->count("GetConfig"), 2);
    job->getDataTable(7, 0, 1, 1, 1, 0, {}, data);
    job.reset();

    // A lost connection is replaced by a new one with its own id.
    opened[0]->connected = false;
    nextId = 50;
    job = factory(why);
    ASSERT_TRUE(job);
    ASSERT_EQ(opened.size(), 2u);
    job->getCurrentMeasureValues(7, 0, {}, data);
    job.reset();

    EXPECT_EQ(seen.dataTable, (std::vector<int32_t>{42, 43}));
    EXPECT_EQ(seen.values, (std::vector<int32_t>{42, 50}));

    // No connection: no client, so the job fails and reports.
    opened[1]->connected = false;
    refuse = true;
    EXPECT_FALSE(factory(why));
}

TEST(WorkerSessionTest, ARegistrationTheServiceRefusesGivesNoClient) {
    auto factory = workerSessionFactory(
        [](ov::gui::ServiceError&) {
            auto fake = std::make_unique<FakeServiceClient>();
            fake->onGetConfig = [](const std::string&, int16_t, Bytes&, Bytes&, Bytes&,
                                   int32_t& id) {
                id = 0;
                return S_OK;
            };
            return std::unique_ptr<ServiceClient>(std::move(fake));
        },
        "desk");
    OpenFailure why;
    EXPECT_FALSE(factory(why));
    EXPECT_EQ(why.error.kind, ov::gui::ServiceFailure::serviceRefused);
    EXPECT_FALSE(why.notAnswering);
}

// A service that falls silent, over the scriptable client: each call made meanwhile (the
// session's check, its registration, a job's own) is one time-out, which passes when the
// test says so; after it the connection is closed, as the transport closes it. The counts
// are what the loads cost the user in time-outs.
struct Silence {
    std::mutex mutex;
    std::condition_variable passed;
    bool silent = false;   // guarded by mutex
    bool elapsed = false;  // guarded by mutex: the time-out of the calls has passed
    int timeOuts = 0;      // guarded by mutex

    // True when the call is one that times out; it returns once the time-out has passed.
    bool timesOut(FakeServiceClient& client) {
        std::unique_lock lock(mutex);
        if (!silent)
            return false;
        ++timeOuts;
        passed.wait_for(lock, 10s, [this] { return elapsed; });
        client.connected = false;
        client.failureKind = ov::gui::ServiceFailure::noAnswer;
        client.failureText = QStringLiteral("the service did not answer in time");
        return true;
    }
    void set(bool nowSilent, bool nowElapsed) {
        {
            const std::lock_guard lock(mutex);
            silent = nowSilent;
            elapsed = nowElapsed;
        }
        passed.notify_all();
    }
    int count() {
        const std::lock_guard lock(mutex);
        return timeOuts;
    }
};

TEST(WorkerSessionTest, ASilentServiceCostsTheQueueOneTimeOutAtATime) {
    testing::qtApp();
    auto silence = std::make_shared<Silence>();
    auto factory = workerSessionFactory(
        [silence](ov::gui::ServiceError&) -> std::unique_ptr<ServiceClient> {
            auto fake = std::make_unique<FakeServiceClient>();
            FakeServiceClient* client = fake.get();
            fake->onGetConfig = [silence, client](const std::string&, int16_t, Bytes&, Bytes&,
                                                  Bytes&, int32_t& id) {
                if (silence->timesOut(*client))
                    return ov::gui::kCallFailed;
                id = client->userId;
                return S_OK;
            };
            fake->onGetUserID = [silence, client](int32_t& id) {
                if (silence->timesOut(*client))
                    return ov::gui::kCallFailed;
                id = client->userId;
                return S_OK;
            };
            fake->onGetActiveAlarmList = [silence, client](int32_t, int32_t& count,
                                                           Bytes& records) {
                if (silence->timesOut(*client))
                    return ov::gui::kCallFailed;
                count = 0;
                records.clear();
                return S_OK;
            };
            return fake;
        },
        "desk");
    LoadQueue queue(QStringLiteral("ov-test-worker"), std::move(factory));
    std::map<quint64, LoadResult> results;
    QObject::connect(&queue, &LoadQueue::finished,
                     [&](quint64 id, const LoadResult& result) { results[id] = result; });
    auto waitFor = [&](quint64 id) {
        return QTest::qWaitFor([&] { return results.count(id) != 0; }, 20000);
    };
    const auto alarms = [](ServiceClient& client) {
        LoadResult result;
        result.ok = fetchAlarms(client, AlarmList::Active, -1, result.alarms, &result.failure);
        return result;
    };

    const quint64 first = queue.submit(alarms);
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(results[first].ok);

    // Silent while three loads wait: the first one's check of the session waits out one
    // time-out, and neither it (by connecting again) nor the two behind it (each on its own)
    // waits out another.
    silence->set(true, false);
    const quint64 second = queue.submit(alarms);
    const quint64 third = queue.submit(alarms);
    const quint64 fourth = queue.submit(alarms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silence->count() == 1; }, 10000));
    silence->set(true, true);
    ASSERT_TRUE(waitFor(fourth));
    for (quint64 id : {second, third, fourth}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(results[id].ok);
        EXPECT_TRUE(results[id].notAnswering);
    }
    EXPECT_EQ(silence->count(), 1);

    // A load after that connects anew: its registration waits out one time-out more.
    const quint64 fifth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(fifth));
    EXPECT_TRUE(results[fifth].notAnswering);
    EXPECT_EQ(silence->count(), 2);

    // The service answers again: the next load registers and loads, without a time-out.
    silence->set(false, false);
    const quint64 sixth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(sixth));
    EXPECT_TRUE(results[sixth].ok) << results[sixth].failure.detail.toStdString();
    EXPECT_EQ(silence->count(), 2);
}

// A service that stops answering: every call that reaches it from now on waits until it
// answers again, as a stopped process's calls do.
class StoppedService {
  public:
    void pass(const std::string& method) {
        std::unique_lock lock(m_mutex);
        if (m_stopped)
            m_held.push_back(method);
        m_resumed.wait(lock, [this] { return !m_stopped; });
    }
    void stop() {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    void resume() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = false;
        }
        m_resumed.notify_all();
    }
    std::vector<std::string> held() const {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_stopped = false;           // guarded by m_mutex
    std::vector<std::string> m_held;  // guarded by m_mutex
};

// A load queue's worker with its real session and the real client over the transport, to a
// service that stops answering in the middle of the loads.
class WorkerOverTransport : public rpc::test::RpcFixture {
  protected:
    void SetUp() override {
        testing::qtApp();
        m_service.onCall = [this](const std::string& method, const rpc::CallerContext&) {
            m_stopped->pass(method);
        };
        startServer();
    }
    ~WorkerOverTransport() override { m_stopped->resume(); }

    LoadQueue::ClientFactory sessions() {
        rpc::ClientOptions options = socketClient();
        options.callTimeout = kTimeOut;
        options.connectTimeout = kTimeOut;
        return workerSessionFactory(
            [options](ov::gui::ServiceError& error) -> std::unique_ptr<ServiceClient> {
                try {
                    return std::make_unique<ov::gui::RpcServiceClient>(
                        QString(), std::make_unique<rpc::Orvane3Client>(options));
                } catch (const std::exception& e) {
                    error = ov::gui::serviceErrorOf(e);
                    return nullptr;
                }
            },
            "desk");
    }

    // The active alarm list, as the alarm bar loads it.
    static LoadResult alarms(ServiceClient& client) {
        LoadResult result;
        result.ok = fetchAlarms(client, AlarmList::Active, -1, result.alarms, &result.failure);
        return result;
    }

    static constexpr std::chrono::milliseconds kTimeOut{300};
    std::shared_ptr<StoppedService> m_stopped = std::make_shared<StoppedService>();
};

TEST_F(WorkerOverTransport, EveryCallOfAJobEndsAtTheTimeOutWhileTheServiceIsStopped) {
    LoadQueue queue(QStringLiteral("ov-test-worker"), sessions());
    std::map<quint64, LoadResult> results;
    QObject::connect(&queue, &LoadQueue::finished,
                     [&](quint64 id, const LoadResult& result) { results[id] = result; });
    auto waitFor = [&](quint64 id) {
        return QTest::qWaitFor([&] { return results.count(id) != 0; }, 20000);
    };

    const quint64 first = queue.submit(alarms);
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(results[first].ok) << results[first].failure.detail.toStdString();

    // Stopped while loads wait: the next job's first call (the check that the service still
    // knows the session) runs out its time-out, and the jobs queued behind it fail with it.
    m_stopped->stop();
    const quint64 second = queue.submit(alarms);
    const quint64 third = queue.submit(alarms);
    const quint64 fourth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(fourth)) << "a job of a stopped service never ended";
    for (quint64 id : {second, third, fourth}) {
        SCOPED_TRACE(id);
        const LoadResult& r = results[id];
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.notAnswering);
        EXPECT_TRUE(r.unreachable);
        EXPECT_EQ(r.failure.kind, ov::gui::ServiceFailure::noAnswer)
            << r.failure.detail.toStdString();
    }
    EXPECT_EQ(m_stopped->held(), (std::vector<std::string>{"getUserID"}));

    // A job after that connects anew: the registration runs out its time-out the same way.
    const quint64 fifth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(fifth)) << "a registration with a stopped service never ended";
    EXPECT_TRUE(results[fifth].notAnswering);
    EXPECT_EQ(results[fifth].failure.kind, ov::gui::ServiceFailure::noAnswer);
    EXPECT_TRUE(results[fifth].failure.detail.contains(QStringLiteral("RPC call GetConfig")))
        << results[fifth].failure.detail.toStdString();

    // The service answers again: the next job registers and loads.
    m_stopped->resume();
    const quint64 sixth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(sixth));
    EXPECT_TRUE(results[sixth].ok) << results[sixth].failure.detail.toStdString();
}

}  // namespace
}  // namespace ov::viewer
