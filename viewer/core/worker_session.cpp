#include "viewer/core/worker_session.h"

#include <optional>

#include "viewer/core/service_calls.h"

namespace ov::viewer {

int32_t ProgramSession::id() const {
    const std::lock_guard lock(m_mutex);
    return m_id;
}

int32_t ProgramSession::renew(int32_t lapsed, const std::function<int32_t()>& open) {
    const std::lock_guard renewal(m_renewal);
    if (id() != lapsed)
        return id();
    const int32_t opened = open();
    if (opened != 0) {
        const std::lock_guard lock(m_mutex);
        m_id = opened;
    }
    return opened != 0 ? opened : lapsed;
}

namespace {

using ov::gui::HResult;

struct Session {
    WorkerConnect connect;
    std::string computerName;
    std::shared_ptr<ProgramSession> program;
    std::unique_ptr<ServiceClient> client;  // the queue's worker thread only
    int32_t userId = -1;

    enum class Step { ready, again, failed };

    // A connection whose session is the program's, or false with `failure`.
    bool ready(OpenFailure& failure) {
        // Three turns: a connection under a session the program has left is replaced once,
        // and a session another queue opened meanwhile is joined once.
        for (int turn = 0; turn < 3; ++turn) {
            if (client && client->isConnected()) {
                int32_t got = 0;
                if (client->getUserID(got) != ov::gui::S_OK) {
                    if (client->isConnected() ||
                        client->lastFailure() == ov::gui::ServiceFailure::noAnswer) {
                        // A new connection would only wait out the same silence once more.
                        fail(failure, "getUserID");
                        return false;
                    }
                    // The connection broke (the service restarted): a new one.
                    client.reset();
                } else if (got != 0 && settled(got)) {
                    return true;
                }
            } else {
                client.reset();
            }
            if (!client && !open(failure))
                return false;
            switch (join(failure)) {
                case Step::ready:
                    return true;
                case Step::failed:
                    return false;
                case Step::again:
                    break;
            }
        }
        failure.error = {ov::gui::ServiceFailure::serviceRefused,
                         QStringLiteral("the service kept no session for the viewer's loads")};
        return false;
    }

    // The connection acts under the session `got`: true when that is the program's. A
    // connection under another session is closed, since it can change sessions only so.
    bool settled(int32_t got) {
        const int32_t named = program->id();
        // Before the program has a session (the main connection got none), the first one a
        // queue's connection has becomes the program's.
        if (got == named ||
            (!ov::gui::isSessionId(named) && program->renew(named, [got] { return got; }) == got)) {
            userId = got;
            return true;
        }
        client.reset();
        return false;
    }

    // Names the program's session on a connection that acts under none, so the service
    // joins it there; opens the program's next session when that one is gone.
    Step join(OpenFailure& failure) {
        const int32_t named = program->id();
        if (ov::gui::isSessionId(named)) {
            const std::optional<int32_t> got = ov::gui::joinSession(*client, named);
            if (!got) {
                fail(failure, "joining the viewer's session");
                return Step::failed;
            }
            if (*got != 0)
                return settled(*got) ? Step::ready : Step::again;
        }
        // The service knows no such session: it restarted, or the viewer had none yet.
        bool opened = false;
        int32_t mine = 0;
        program->renew(named, [&] {
            opened = true;
            mine = registerSession(failure);
            return mine;
        });
        if (!opened)
            return Step::again;  // another queue opened the next one: joined on the next turn
        if (mine == 0)
            return Step::failed;
        userId = mine;
        return Step::ready;
    }

    // GetConfig on this connection: the program's next session, or 0 with `failure`.
    int32_t registerSession(OpenFailure& failure) {
        Bytes config, icons, bigIcons;
        int32_t id = -1;
        if (client->GetConfig(computerName, ov::gui::kAppTypeViewer, config, icons, bigIcons, id) !=
            ov::gui::S_OK) {
            fail(failure, "GetConfig");
            // The service may have opened a session it then could not serve: the connection
            // goes with it, or the viewer would be listed twice.
            client.reset();
            return 0;
        }
        if (!ov::gui::isSessionId(id)) {
            // The service answered but gave the loads no session to call under.
            failure.error = {ov::gui::ServiceFailure::serviceRefused,
                             QStringLiteral("GetConfig gave the viewer's loads no user id")};
            client.reset();
            return 0;
        }
        return id;
    }

    // The call's failure; a connection that went with it is dropped.
    void fail(OpenFailure& failure, const char* call) {
        failure.notAnswering = client->lastFailure() == ov::gui::ServiceFailure::noAnswer;
        failure.error = callFailure(*client, call);
        if (!client->isConnected())
            client.reset();
    }

    // A new connection, or false with `failure`.
    bool open(OpenFailure& failure) {
        ov::gui::ServiceError refusal;
        client = connect ? connect(refusal) : nullptr;
        if (!client) {
            failure.error = refusal;
            failure.notAnswering = refusal.kind == ov::gui::ServiceFailure::noAnswer;
            return false;
        }
        if (!client->isConnected()) {
            failure.error = connectionFailure(*client);
            failure.notAnswering = client->lastFailure() == ov::gui::ServiceFailure::noAnswer;
            client.reset();
            return false;
        }
        return true;
    }
};

// The session's connection for one job, with the session's id in every call.
class SessionClient final : public ServiceClient {
  public:
    explicit SessionClient(std::shared_ptr<Session> session) : m_s(std::move(session)) {}

    QString serverName() const override { return c().serverName(); }
    bool isConnected() const override { return c().isConnected(); }
    QString lastError() const override { return c().lastError(); }
    ov::gui::ServiceFailure lastFailure() const override { return c().lastFailure(); }

    HResult GetConfig(const std::string& name, int16_t type, Bytes& config, Bytes& icn, Bytes& big,
                      int32_t& id) override {
        return c().GetConfig(name, type, config, icn, big, id);
    }
    HResult SetConfig(const Bytes& config, const Bytes& icn, const Bytes& big) override {
        return c().SetConfig(config, icn, big);
    }
    HResult GetServerState(uint8_t& state) override { return c().GetServerState(state); }
    HResult Start() override { return c().Start(); }
    HResult Stop() override { return c().Stop(); }
    HResult GetDeviceTypeIDbyHost(int32_t, const std::string& host, const std::string& community,
                                  int16_t& type, int16_t& result) override {
        return c().GetDeviceTypeIDbyHost(id(), host, community, type, result);
    }
    HResult defineDeviceMeasureAndTrap(int32_t, const std::string& host,
                                       const std::string& community, int16_t type,
                                       uint32_t& sequence, Bytes& data, int16_t& result) override {
        return c().defineDeviceMeasureAndTrap(id(), host, community, type, sequence, data, result);
    }
    HResult getDataTable(int32_t, double start, double stop, int16_t unit, int32_t interval,
                         int16_t count, const Bytes& pairs, Bytes& data) override {
        return c().getDataTable(id(), start, stop, unit, interval, count, pairs, data);
    }
    HResult getAlarmList(int32_t, int32_t& count, Bytes& records) override {
        return c().getAlarmList(id(), count, records);
    }
    HResult getDataTableNext(const Bytes& data, int32_t start, int32_t size) override {
        return c().getDataTableNext(data, start, size);
    }
    HResult getDataArray(double start, double stop, int16_t unit, int32_t interval, int16_t count,
                         const Bytes& pairs, int32_t& size) override {
        return c().getDataArray(start, stop, unit, interval, count, pairs, size);
    }
    HResult getCurrentMeasureData(int32_t, double& data, int16_t device, int16_t measure) override {
        return c().getCurrentMeasureData(id(), data, device, measure);
    }
    HResult getActiveAlarmList(int32_t, int32_t& count, Bytes& records) override {
        return c().getActiveAlarmList(id(), count, records);
    }
    HResult testAlarm(const Bytes& config, uint8_t mail, uint8_t exec, uint8_t icq, uint8_t sms,
                      uint8_t sound, uint8_t call, int16_t alarm, int16_t& source, int16_t& code,
                      std::string& text) override {
        return c().testAlarm(config, mail, exec, icq, sms, sound, call, alarm, source, code, text);
    }
    HResult testStorage(const std::string& host, const std::string& base, int16_t windows,
                        const std::string& user, const std::string& password, int32_t& code,
                        std::string& text) override {
        return c().testStorage(host, base, windows, user, password, code, text);
    }
    HResult getCurrentMeasureValues(int32_t, int16_t count, const Bytes& pairs,
                                    Bytes& data) override {
        return c().getCurrentMeasureValues(id(), count, pairs, data);
    }
    HResult setClientInfo(const std::string& name, const std::string& user,
                          const std::string& params) override {
        return c().setClientInfo(name, user, params);
    }
    HResult getActiveUsers(int16_t& count, Bytes& list) override {
        return c().getActiveUsers(count, list);
    }
    HResult DisconnectUser(int32_t user) override { return c().DisconnectUser(user); }
    HResult getUserID(int32_t& user) override { return c().getUserID(user); }
    HResult getConfigChangeLog(Bytes& data) override { return c().getConfigChangeLog(data); }

  private:
    ServiceClient& c() const { return *m_s->client; }
    int32_t id() const { return m_s->userId; }

    std::shared_ptr<Session> m_s;
};

}  // namespace

LoadQueue::ClientFactory workerSessionFactory(WorkerConnect connect, std::string computerName,
                                              std::shared_ptr<ProgramSession> program) {
    auto session = std::make_shared<Session>();
    session->connect = std::move(connect);
    session->computerName = std::move(computerName);
    session->program = std::move(program);
    return [session](OpenFailure& failure) -> std::unique_ptr<ServiceClient> {
        if (!session->ready(failure))
            return nullptr;
        return std::make_unique<SessionClient>(session);
    };
}

}  // namespace ov::viewer
