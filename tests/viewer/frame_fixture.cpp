/*
 * Provides a scripted fake service and a fixture that builds the viewer's main frame on top of it.
 * ServiceScript keeps tables, values, alarms and failure settings under one mutex and records each
 * call. client() makes a fake whose handlers read that state when called, so a test can change
 * answers after connecting. FrameFixture connects the frame either straight to such clients or
 * through an RPC server on a local socket that wraps one, with settings in its own folder, a
 * settable clock and the recording prompter. Held data calls wait on a condition variable, and the
 * destructor releases them before the frame is destroyed.
 */
#include "viewer/frame_fixture.h"

#include <QFile>
#include <QPrinter>
#include <algorithm>
#include <cstring>
#include <exception>

#include "desktop/common/qt_text.h"
#include "desktop/common/rpc_service_client.h"
#include "desktop/common/service_messages.h"
#include "model/alarm_record.h"
#include "model/measure_types.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer::testing {

using ov::gui::S_OK;
using ov::gui::testing::FakeServiceClient;

ServiceScript::ServiceScript(const qlm_snmp_config& config) {
    // The config is serialized into a 4096-byte blob. If serializing fails, m_config stays empty
    // and each client gets an empty config.
    config_blob blob(4096);
    if (config.serialize(blob) == config_ok)
        m_config = blob.written();
}

// Only calls that pass pairs add to m_requests, so its entries line up with the getDataTable calls
// and not with m_calls.
void ServiceScript::record(const char* method, const Bytes* pairs) {
    const std::lock_guard lock(m_mutex);
    m_calls.emplace_back(method);
    if (pairs)
        m_requests.push_back(*pairs);
}

void ServiceScript::setTable(Bytes table) {
    const std::lock_guard lock(m_mutex);
    m_table = std::move(table);
}

// Keyed by column count. The data handler looks a table up by pairs.size()/8, so a one-measure
// request (8 bytes) gets the table stored for 1.
void ServiceScript::setTableFor(size_t columns, Bytes table) {
    const std::lock_guard lock(m_mutex);
    m_tables[columns] = std::move(table);
}

void ServiceScript::setValues(Bytes values) {
    const std::lock_guard lock(m_mutex);
    m_values = std::move(values);
}

// The flag picks whether the records answer getActiveAlarmList or getAlarmList.
void ServiceScript::setAlarms(bool active, const std::vector<uint8_t>& records) {
    const std::lock_guard lock(m_mutex);
    (active ? m_activeAlarms : m_allAlarms) = records;
}

int ServiceScript::count(const std::string& method) const {
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), method));
}

std::vector<std::string> ServiceScript::calls() const {
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<double> ServiceScript::dataTableStops() const {
    const std::lock_guard lock(m_mutex);
    return m_stops;
}

std::vector<Bytes> ServiceScript::dataTableRequests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void ServiceScript::setLoadFailure(std::optional<ov::gui::ServiceError> failure) {
    const std::lock_guard lock(m_mutex);
    m_loadFailure = std::move(failure);
}

// The notify happens after the lock is released. Waiting handlers recheck m_holdData in their
// predicate, so a release while nothing waits does no harm.
void ServiceScript::holdDataCalls(bool hold) {
    {
        const std::lock_guard lock(m_mutex);
        m_holdData = hold;
    }
    m_released.notify_all();
}

// The number of data calls waiting right now. endedHeldDataCalls counts those that have finished
// waiting, and clearCalls resets neither count.
int ServiceScript::heldDataCalls() const {
    const std::lock_guard lock(m_mutex);
    return m_heldData;
}

int ServiceScript::endedHeldDataCalls() const {
    const std::lock_guard lock(m_mutex);
    return m_endedHeldData;
}

void ServiceScript::clearCalls() {
    const std::lock_guard lock(m_mutex);
    m_calls.clear();
    m_requests.clear();
    m_stops.clear();
}

namespace {

// A fake whose connection breaks while the script's service is away.
class ScriptedClient final : public FakeServiceClient {
  public:
    // The script is held by reference and must outlive the client.
    explicit ScriptedClient(const ServiceScript& script) : m_script(script) {}
    bool isConnected() const override {
        return FakeServiceClient::isConnected() && !m_script.away();
    }

  private:
    const ServiceScript& m_script;
};

}  // namespace

// Each call makes a new fake that takes the script's current connectable flag and config; handlers
// then read the script's state at call time.
std::unique_ptr<ov::gui::ServiceClient> ServiceScript::client() {
    auto fake = std::make_unique<ScriptedClient>(*this);
    fake->connected = m_connectable;
    fake->config = m_config;
    fake->userId = 7;
    FakeServiceClient* own = fake.get();
    // The scripted failure of a load, as the fake's client reports it.
    auto loadFailure = [this, own]() -> std::optional<ov::gui::HResult> {
        const std::lock_guard lock(m_mutex);
        if (!m_loadFailure)
            return std::nullopt;
        if (m_loadFailure->kind == ov::gui::ServiceFailure::serviceRefused)
            return ov::gui::S_FALSE;
        own->failureKind = m_loadFailure->kind;
        own->failureText = m_loadFailure->detail;
        own->connected = false;
        return ov::gui::kCallFailed;
    };
    // The call and its stop time are recorded before any hold, so a held call is already counted.
    // The scripted failure, the fail or away flags and the table are consulted only after the hold
    // ends.
    fake->onGetDataTable = [this, loadFailure](int32_t, double, double stop, int16_t, int32_t,
                                               int16_t, const Bytes& pairs, Bytes& data) {
        record("getDataTable", &pairs);
        {
            std::unique_lock lock(m_mutex);
            m_stops.push_back(stop);
            if (m_holdData) {
                ++m_heldData;
                // The wait is capped at 20 seconds, so a test that never releases the hold still
                // ends. The predicate also covers spurious wakeups.
                m_released.wait_for(lock, std::chrono::seconds(20), [this] { return !m_holdData; });
                --m_heldData;
                ++m_endedHeldData;
            }
        }
        if (const auto failed = loadFailure())
            return *failed;
        if (m_failData || m_away)
            return ov::gui::S_FALSE;
        const std::lock_guard lock(m_mutex);
        // Each pair is 8 bytes; a column count with no table of its own gets m_table.
        const auto sized = m_tables.find(pairs.size() / 8);
        data = sized != m_tables.end() ? sized->second : m_table;
        return S_OK;
    };
    fake->onGetCurrentMeasureValues = [this, loadFailure](int32_t, int16_t count, const Bytes&,
                                                          Bytes& data) {
        // A load's connection joins the viewer's session with a call that asks for nothing:
        // it is no load of values.
        if (count > 0)
            record("getCurrentMeasureValues");
        if (const auto failed = loadFailure())
            return *failed;
        if (m_away)
            return ov::gui::S_FALSE;
        const std::lock_guard lock(m_mutex);
        data = count > 0 ? m_values : Bytes{};
        return S_OK;
    };
    fake->onGetAlarmList = [this, own, loadFailure](int32_t, int32_t& count, Bytes& records) {
        record("getAlarmList");
        if (const auto failed = loadFailure())
            return *failed;
        if (m_failAlarms && m_alarmsBreak)
            own->connected = false;
        if (m_failAlarms || m_away)
            return ov::gui::S_FALSE;
        const std::lock_guard lock(m_mutex);
        records = m_allAlarms;
        // The count is derived from the bytes, for example 3 records' worth of bytes gives 3.
        // m_storedAlarms can only raise it above that.
        count = static_cast<int32_t>(records.size() / qlm_snmp_alarm_list_record::size);
        if (m_storedAlarms > count)
            count = m_storedAlarms;
        return S_OK;
    };
    fake->onGetActiveAlarmList = [this, loadFailure](int32_t, int32_t& count, Bytes& records) {
        record("getActiveAlarmList");
        if (const auto failed = loadFailure())
            return *failed;
        if (m_failAlarms || m_away)
            return ov::gui::S_FALSE;
        const std::lock_guard lock(m_mutex);
        records = m_activeAlarms;
        count = static_cast<int32_t>(records.size() / qlm_snmp_alarm_list_record::size);
        return S_OK;
    };
    return fake;
}

bool RecordingPrompter::choosePrinter(QWidget*, QPrinter& printer) {
    // An empty path stands for a cancelled dialog. Otherwise the output goes to a PDF at that
    // path.
    if (printPdfToGive.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printPdfToGive);
    return true;
}

FrameFixture::FrameFixture(std::shared_ptr<qlm_snmp_config> cfg, bool trayAvailable, Reach reach,
                           const QString& serviceSocket, std::chrono::milliseconds timeOut)
    : config(std::move(cfg)),
      script(std::make_shared<ServiceScript>(*config)),
      clockNow(std::make_shared<std::atomic<int64_t>>(kNow)),
      settings(std::make_unique<QSettings>(dir.filePath(QStringLiteral("OVViewer.conf")),
                                           QSettings::IniFormat)),
      tray(trayAvailable) {
    FrameEnvironment env;
    env.settings = settings.get();
    env.prompter = &prompter;
    auto s = script;
    if (reach == Reach::Direct) {
        // Only this connection honours connectable(); the worker's connection below always gets a
        // client.
        env.connect = [s](const ViewerSettings&,
                          ov::gui::ServiceError& error) -> std::unique_ptr<ov::gui::ServiceClient> {
            if (!s->connectable()) {
                error = {ov::gui::ServiceFailure::connectionRefused,
                         QStringLiteral("connection refused")};
                return nullptr;
            }
            return s->client();
        };
        env.connectWorker = [s](const ViewerSettings&, ov::gui::ServiceError&) {
            return s->client();
        };
    } else {
        ov::rpc::ClientOptions options;
        // Without a given socket, an in-process RPC server is started over a script client on
        // s.sock in the fixture's folder, and the client connects to it.
        if (serviceSocket.isEmpty()) {
            service = std::make_unique<ov::gui::testing::ServiceOverClient>(script->client());
            ov::rpc::RpcServerOptions serverOptions;
            serverOptions.socketPath = ov::gui::toStdString(dir.filePath(QStringLiteral("s.sock")));
            server = std::make_unique<ov::rpc::RpcServer>(*service, serverOptions, [](uint32_t) {});
            server->start();
            options.socketPath = server->socketPath();
        } else {
            options.socketPath = ov::gui::toStdString(serviceSocket);
        }
        options.callTimeout = timeOut;
        options.connectTimeout = timeOut;
        auto open =
            [options](ov::gui::ServiceError& error) -> std::unique_ptr<ov::gui::ServiceClient> {
            // A client that cannot be built turns its exception into the ServiceError the frame
            // expects, along with a null client.
            try {
                return std::make_unique<ov::gui::RpcServiceClient>(
                    QStringLiteral("127.0.0.1"), std::make_unique<ov::rpc::Orvane3Client>(options));
            } catch (const std::exception& e) {
                error = ov::gui::serviceErrorOf(e);
                return nullptr;
            }
        };
        env.connect = [open](const ViewerSettings&, ov::gui::ServiceError& error) {
            return open(error);
        };
        env.connectWorker = [open](const ViewerSettings&, ov::gui::ServiceError& error) {
            return open(error);
        };
    }
    // The clock reads the shared atomic each time, so a test can move time after the frame exists.
    env.clock = [now = clockNow] { return now->load(); };
    // The frame asks the fixture for the tray flag, so changing tray later changes the answer.
    env.trayAvailable = [this] { return tray; };
    env.computerName = "desk";
    env.alarmSound = sound;
    // A copy is kept before env is moved, so startAgainFrom can build a second frame with the same
    // connections.
    environment = env;
    frame = std::make_unique<MainFrame>(std::move(env));
    ViewerSettings values = frame->settings();
    // The workspace file lives in the fixture's folder.
    values.workspaceFile = dir.filePath(QStringLiteral("OrvaneViewer.dat"));
    frame->setSettings(values);
}

void FrameFixture::startAgainFrom(const FrameFixture& earlier) {
    // The earlier settings are flushed to disk before they are copied. The frame is destroyed
    // before the settings object whose pointer its environment holds.
    earlier.settings->sync();
    frame.reset();
    settings.reset();
    const QString file = path(QStringLiteral("OVViewer.conf"));
    QFile::remove(file);
    QFile::copy(earlier.path(QStringLiteral("OVViewer.conf")), file);
    settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    FrameEnvironment env = environment;
    env.settings = settings.get();
    frame = std::make_unique<MainFrame>(std::move(env));
    ViewerSettings values = frame->settings();
    // The earlier frame's workspace path is used if it still exists, and its default file
    // otherwise.
    values.workspaceFile = earlier.frame ? earlier.frame->settings().workspaceFile
                                         : earlier.path(QStringLiteral("OrvaneViewer.dat"));
    frame->setSettings(values);
}

FrameFixture::~FrameFixture() {
    // Held data calls are released first so their handlers can return. The frame is then
    // destroyed, and the server is stopped last.
    script->holdDataCalls(false);
    if (service)
        service->resume();
    frame.reset();
    if (server)
        server->stop();
}

std::shared_ptr<qlm_snmp_config> makeFrameConfig() {
    auto config = makeViewerConfig();
    qlm_snmp_measure* measure = config->find_measure(101);
    // Control 500 alarms when a value is greater than its threshold.
    auto* control = config->add_control_value(std::make_unique<qlm_snmp_control_value>(
        500, "Перегрев", 0, config->find_measure_type(10)));
    control->set_comparer(comparer_greater);
    const double threshold = 25.0;
    // The threshold is stored as the eight raw bytes of a double in host byte order.
    control->alarm_value().resize(8);
    std::memcpy(control->alarm_value().data(), &threshold, 8);
    // Check 501 ties measure 101 to that control, which is what gives the tests' readings above 25
    // their alarm colour.
    measure->append_check(
        std::make_unique<qlm_snmp_measure_control_value>(501, "Проверка", 0, measure, control));
    return config;
}

Bytes tableOf(const std::vector<std::vector<double>>& columns) {
    return tableBytes(columns);
}

}  // namespace ov::viewer::testing
