#pragma once
// The main frame over the fake service: the main connection and every load worker's get a
// fake that answers from one shared script and records what it was asked, a recording
// prompter in place of the dialogs, a settings file in a private folder, a fixed clock, and
// a tray that exists or not as the test says.
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/service_client/fake_service_client.h"
#include "fakes/service_client/service_over_client.h"
#include "model/config.h"
#include "rpc/rpc_server.h"
#include "viewer/core/alarm_sound.h"
#include "viewer/frame_prompter.h"
#include "viewer/main_frame.h"

namespace ov::viewer::testing {

using ov::gui::Bytes;

// What every fake of one frame answers, and what they were asked. Worker fakes run on the
// queues' threads, so everything here is guarded.
class ServiceScript {
  public:
    explicit ServiceScript(const qlm_snmp_config& config);

    std::unique_ptr<ov::gui::ServiceClient> client();

    void setTable(Bytes table);
    // The answer to a request for that many columns, in place of the one of setTable.
    void setTableFor(size_t columns, Bytes table);
    void setValues(Bytes values);
    void setFailData(bool fail) { m_failData = fail; }
    void setConnectable(bool connectable) { m_connectable = connectable; }
    // The service stops answering (or answers again): open connections break and new ones
    // cannot be made.
    void setServiceAway(bool away) {
        m_away = away;
        m_connectable = !away;
    }
    bool away() const { return m_away; }
    // The records getActiveAlarmList (active) or getAlarmList answers with.
    void setAlarms(bool active, const std::vector<uint8_t>& records);
    void setFailAlarms(bool fail) { m_failAlarms = fail; }
    // A failed alarm list also breaks the connection it came over, as a reply past the
    // transport's frame bound does.
    void setAlarmsBreakConnection(bool breaks) { m_alarmsBreak = breaks; }
    // getAlarmList counts this many stored records whatever it sends (0: what it sends), as
    // the service does when it sends the newest of a long history only.
    void setStoredAlarmCount(int32_t count) { m_storedAlarms = count; }
    bool connectable() const { return m_connectable; }
    // Every load (the data table, the current values, both alarm lists) fails with this error
    // as the client reports it (a transport kind breaks the connection it came over); none:
    // they answer.
    void setLoadFailure(std::optional<ov::gui::ServiceError> failure);
    // getDataTable waits until let go (at most 20 s), as a service busy with a long call does.
    void holdDataCalls(bool hold);
    // How many getDataTable calls wait now, and how many that waited have ended.
    int heldDataCalls() const;
    int endedHeldDataCalls() const;

    int count(const std::string& method) const;
    std::vector<std::string> calls() const;
    // The measureArray of every getDataTable, in call order.
    std::vector<Bytes> dataTableRequests() const;
    // The stop time (a chart time) of every getDataTable, in call order.
    std::vector<double> dataTableStops() const;
    void clearCalls();

  private:
    void record(const char* method, const Bytes* pairs = nullptr);

    Bytes m_config;
    std::atomic<bool> m_failData{false};
    std::atomic<bool> m_connectable{true};
    std::atomic<bool> m_away{false};
    std::atomic<bool> m_alarmsBreak{false};
    std::atomic<bool> m_failAlarms{false};
    std::atomic<int32_t> m_storedAlarms{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holdData = false;                             // guarded by m_mutex
    int m_heldData = 0;                                  // guarded by m_mutex
    int m_endedHeldData = 0;                             // guarded by m_mutex
    std::optional<ov::gui::ServiceError> m_loadFailure;  // guarded by m_mutex
    Bytes m_table;                                       // guarded by m_mutex
    std::map<size_t, Bytes> m_tables;                    // guarded by m_mutex
    Bytes m_values;                                      // guarded by m_mutex
    std::vector<std::string> m_calls;                    // guarded by m_mutex
    std::vector<Bytes> m_requests;                       // guarded by m_mutex
    std::vector<double> m_stops;                         // guarded by m_mutex

    Bytes m_activeAlarms;  // guarded by m_mutex
    Bytes m_allAlarms;     // guarded by m_mutex
};

class RecordingPrompter final : public FramePrompter {
  public:
    std::vector<QString> errors;
    std::vector<QString> infos;
    QString pathToGive;
    int abouts = 0;
    void showError(QWidget*, const QString& message) override { errors.push_back(message); }
    void showInfo(QWidget*, const QString& message) override { infos.push_back(message); }
    QString openWorkspacePath(QWidget*, const QString&) override { return pathToGive; }
    QString saveWorkspacePath(QWidget*, const QString&) override { return pathToGive; }
    void showAbout(QWidget*) override { ++abouts; }
    // The CSV file an export goes to and the PDF a print goes to ("": cancelled).
    QString csvPathToGive;
    QString printPdfToGive;
    bool choosePrinter(QWidget*, QPrinter& printer) override;
    QString saveCsvPath(QWidget*) override { return csvPathToGive; }
};

// The alarm sound without the notification library: what was played and how often it stopped.
class RecordingSound final : public AlarmSound {
  public:
    std::vector<QString> played;
    int stops = 0;
    int32_t play(const QString& file) override {
        played.push_back(file);
        return 0;
    }
    void stop() override { ++stops; }
};

// A fixed clock: 2024-05-15 10:47:29 UTC.
inline constexpr int64_t kNow = 1715770049;

struct FrameFixture {
    // How the frame reaches the script: its fakes directly, or a service over the script
    // behind the real transport (the program's clients, sockets and sessions), whose calls
    // end after `timeOut` when it stops answering.
    enum class Reach { Direct, Transport };
    static constexpr std::chrono::milliseconds kTransportTimeOut{1000};

    // With Reach::Transport and `serviceSocket`, the frame reaches a service that another
    // process runs there; without, one that the fixture runs over its script.
    explicit FrameFixture(std::shared_ptr<qlm_snmp_config> config, bool trayAvailable = true,
                          Reach reach = Reach::Direct, const QString& serviceSocket = {},
                          std::chrono::milliseconds timeOut = kTransportTimeOut);
    ~FrameFixture();

    QString path(const QString& name) const { return dir.filePath(name); }
    // The frame's clock (seconds since 1970), kNow until set.
    void setNow(int64_t now) { *clockNow = now; }
    // The next start of the program after `earlier` ran: a new frame (not shown, not started)
    // over a copy of its settings file, with its workspace file.
    void startAgainFrom(const FrameFixture& earlier);

    QTemporaryDir dir;
    std::shared_ptr<qlm_snmp_config> config;
    std::shared_ptr<ServiceScript> script;
    std::shared_ptr<std::atomic<int64_t>> clockNow;
    // With Reach::Transport: the service the frame talks to, and its server.
    std::unique_ptr<ov::gui::testing::ServiceOverClient> service;
    std::unique_ptr<ov::rpc::RpcServer> server;
    std::unique_ptr<QSettings> settings;
    RecordingPrompter prompter;
    FrameEnvironment environment;  // what the frame was made with
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    bool tray;
    std::unique_ptr<MainFrame> frame;
};

// The viewer tests' configuration with an enabled "greater than 25" check on Сервер's
// Температура (101), so its chart has a mark and fills.
std::shared_ptr<qlm_snmp_config> makeFrameConfig();

// A getDataTable answer: the time column (chart times) then the value columns.
Bytes tableOf(const std::vector<std::vector<double>>& columns);

}  // namespace ov::viewer::testing
