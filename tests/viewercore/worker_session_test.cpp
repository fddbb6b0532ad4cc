#include "viewer/core/worker_session.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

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

// The service's sessions as the queues meet them, over scriptable connections: GetConfig
// opens a session for a connection that has none, a call naming a live session joins the
// connection to it, getUserID answers the connection's session (0: none), and an unknown
// caller's call answers success with nothing. A restart breaks every connection and forgets
// every session. The worker threads call in at once, so every look is under the mutex.
class ServiceModel {
  public:
    std::unique_ptr<ServiceClient> open() {
        const std::lock_guard opening(m_mutex);
        auto fake = std::make_unique<FakeServiceClient>();
        FakeServiceClient* client = fake.get();
        const int connection = ++m_connections;
        const int born = m_generation;
        m_sessionOf[connection] = 0;
        // False, with the connection broken, after a restart.
        auto alive = [this, client, born] {
            if (born == m_generation)
                return true;
            client->connected = false;
            return false;
        };
        fake->onGetConfig = [=, this](const std::string&, int16_t, Bytes&, Bytes&, Bytes&,
                                      int32_t& id) {
            const std::lock_guard lock(m_mutex);
            if (!alive())
                return ov::gui::kCallFailed;
            ++m_registrations;
            if (m_sessionOf[connection] == 0)
                m_sessionOf[connection] = m_nextSession++;
            id = m_sessionOf[connection];
            return S_OK;
        };
        fake->onGetUserID = [=, this](int32_t& id) {
            const std::lock_guard lock(m_mutex);
            if (!alive())
                return ov::gui::kCallFailed;
            id = m_sessionOf[connection];
            return S_OK;
        };
        fake->onGetCurrentMeasureValues = [=, this](int32_t id, int16_t count, const Bytes&,
                                                    Bytes& data) {
            const std::lock_guard lock(m_mutex);
            if (!alive())
                return ov::gui::kCallFailed;
            int32_t& own = m_sessionOf[connection];
            if (own == 0 && live(id))
                own = id;
            if (own == id && count > 0) {
                m_answeredUnder.push_back(id);
                data.assign(static_cast<size_t>(count) * sizeof(double), 0);
            }
            return S_OK;
        };
        return fake;
    }
    void restart() {
        const std::lock_guard lock(m_mutex);
        ++m_generation;
        m_sessionOf.clear();
    }
    // The sessions the service lists.
    std::set<int32_t> sessions() const {
        const std::lock_guard lock(m_mutex);
        std::set<int32_t> ids;
        for (const auto& [connection, id] : m_sessionOf)
            if (id != 0)
                ids.insert(id);
        return ids;
    }
    int registrations() const {
        const std::lock_guard lock(m_mutex);
        return m_registrations;
    }
    // The session each answered value load ran under.
    std::vector<int32_t> answeredUnder() const {
        const std::lock_guard lock(m_mutex);
        return m_answeredUnder;
    }

  private:
    bool live(int32_t id) const {
        return std::any_of(m_sessionOf.begin(), m_sessionOf.end(),
                           [id](const auto& entry) { return entry.second == id; });
    }

    mutable std::mutex m_mutex;
    int m_generation = 0;                  // guarded by m_mutex
    int m_connections = 0;                 // guarded by m_mutex
    int32_t m_nextSession = 42;            // guarded by m_mutex
    int m_registrations = 0;               // guarded by m_mutex
    std::map<int, int32_t> m_sessionOf;    // guarded by m_mutex: the current connections' sessions
    std::vector<int32_t> m_answeredUnder;  // guarded by m_mutex
};

// A value load as the value page runs it, under whatever id the request was built with.
LoadResult valueLoad(ServiceClient& client) {
    LoadResult result;
    Bytes data;
    result.ok = client.getCurrentMeasureValues(-1, 1, Bytes(8, 0), data) == S_OK &&
                data.size() == sizeof(double);
    return result;
}

TEST(WorkerSessionTest, TheQueuesCallUnderTheMainSessionAndOneOfThemOpensTheNextAfterARestart) {
    testing::qtApp();
    ServiceModel service;
    std::unique_ptr<ServiceClient> main = service.open();
    Bytes config, icons, bigIcons;
    int32_t mainId = 0;
    ASSERT_EQ(main->GetConfig("desk", 1, config, icons, bigIcons, mainId), S_OK);
    auto program = std::make_shared<ProgramSession>(mainId);

    std::vector<std::unique_ptr<LoadQueue>> queues;
    // Each queue numbers its own jobs.
    std::map<std::pair<size_t, quint64>, LoadResult> results;
    for (size_t i = 0; i < 3; ++i) {
        queues.push_back(std::make_unique<LoadQueue>(
            QStringLiteral("ov-test-load-%1").arg(i),
            workerSessionFactory([&service](ov::gui::ServiceError&) { return service.open(); },
                                 "desk", program)));
        QObject::connect(queues.back().get(), &LoadQueue::finished,
                         [&, i](quint64 id, const LoadResult& result) {
                             results[{i, id}] = result;
                         });
    }
    // One load on every queue at once, and all of them answered.
    const auto loadOnEach = [&] {
        std::vector<std::pair<size_t, quint64>> jobs;
        for (size_t i = 0; i < queues.size(); ++i)
            jobs.emplace_back(i, queues[i]->submit(valueLoad));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(jobs.begin(), jobs.end(),
                                   [&](const auto& job) { return results.count(job) != 0; });
            },
            20000));
        for (const auto& job : jobs)
            EXPECT_TRUE(results[job].ok) << results[job].failure.detail.toStdString();
    };

    loadOnEach();
    loadOnEach();
    EXPECT_EQ(service.registrations(), 1);
    EXPECT_EQ(service.sessions(), (std::set<int32_t>{mainId}));
    EXPECT_EQ(service.answeredUnder(), std::vector<int32_t>(6, mainId));

    // The service restarts: the queues find their connections broken and the session gone,
    // and exactly one of them opens the next session, which the other two join.
    service.restart();
    loadOnEach();
    loadOnEach();
    EXPECT_EQ(service.registrations(), 2);
    ASSERT_EQ(service.sessions().size(), 1u);
    const int32_t next = *service.sessions().begin();
    EXPECT_NE(next, mainId);
    EXPECT_EQ(program->id(), next);
    const std::vector<int32_t> under = service.answeredUnder();
    EXPECT_EQ(std::vector<int32_t>(under.begin() + 6, under.end()), std::vector<int32_t>(6, next));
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
        "desk", std::make_shared<ProgramSession>(-1));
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
            fake->onGetCurrentMeasureValues = [silence, client](int32_t, int16_t, const Bytes&,
                                                                Bytes&) {
                return silence->timesOut(*client) ? ov::gui::kCallFailed : S_OK;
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
        "desk", std::make_shared<ProgramSession>(-1));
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

    // A load after that connects anew: joining the session there waits out one time-out more.
    const quint64 fifth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(fifth));
    EXPECT_TRUE(results[fifth].notAnswering);
    EXPECT_EQ(silence->count(), 2);

    // The service answers again: the next load joins the session and loads, without a
    // time-out.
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
        // One session, whichever connection asks.
        m_service.userIdOf = [](const rpc::CallerContext&) { return 4242; };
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
            "desk", std::make_shared<ProgramSession>(-1));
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

    // A job after that connects anew: joining the session runs out its time-out the same way.
    const quint64 fifth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(fifth)) << "joining the session of a stopped service never ended";
    EXPECT_TRUE(results[fifth].notAnswering);
    EXPECT_EQ(results[fifth].failure.kind, ov::gui::ServiceFailure::noAnswer);
    EXPECT_TRUE(
        results[fifth].failure.detail.contains(QStringLiteral("RPC call getCurrentMeasureValues")))
        << results[fifth].failure.detail.toStdString();

    // The service answers again: the next job joins the session and loads.
    m_stopped->resume();
    const quint64 sixth = queue.submit(alarms);
    ASSERT_TRUE(waitFor(sixth));
    EXPECT_TRUE(results[sixth].ok) << results[sixth].failure.detail.toStdString();
}

}  // namespace
}  // namespace ov::viewer
