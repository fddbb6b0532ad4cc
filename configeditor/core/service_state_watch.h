#pragma once
// The service's polling state kept current while the service form is shown: a thread of its
// own asks the service at a fixed interval and tells the GUI thread each answer, or that the
// service could not be reached.
//
// It asks over the document's connection (through the session share), so the editor stays
// one session in the service's list of active users. A state read gives up within
// kServiceStateCallBound, far below an ordinary call's time-out, so the form says "нет связи"
// soon after a service stops answering; the connection stays open meanwhile. A turn that
// finds a command's call under way asks nothing: the command reports the state itself.
// While the document has no open connection, the watch makes one at each turn until it has
// one, so the state comes back by itself when the service does; a refusal (the login, the
// certificate) is not tried again.
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/session_share.h"

namespace ov::editor {

// How often the service form asks the service for its state.
inline constexpr std::chrono::milliseconds kServiceStateInterval{3000};
// The longest a state read waits for the answer before the form says "нет связи": the service
// answers it at once unless it hangs.
inline constexpr std::chrono::milliseconds kServiceStateCallBound{3000};

// One watch on a thread of its own ("ov-state"). Like a detection worker it belongs to the
// application object: once stopped it makes no further call, ends after the call under way
// and deletes itself; a program that ends meanwhile waits for that call, which ends by its own
// time-out. No thread is ever killed.
class ServiceStateWatch : public QObject {
    Q_OBJECT
  public:
    // A watch not started yet: connect to `stateRead` first, then start it. `computerName` is
    // what a session it opens tells the service about this computer.
    static ServiceStateWatch* create(std::shared_ptr<SessionShare> share, QString computerName,
                                     std::chrono::milliseconds interval);
    // Asks at once, then every interval.
    void start();
    // Nobody listens any more: no further call and no further report.
    void stop();
    ~ServiceStateWatch() override;

  signals:
    // Emitted on the watch's thread: connect it queued. `why` explains a state that is not
    // the service's answer (no connection), in Russian with the technical text; "" otherwise.
    // `askedAt` is when the turn began (steady clock, nanoseconds since its epoch), so a
    // reader can tell a state read before its own from one read after.
    void stateRead(ov::editor::ServiceState state, const QString& why, qint64 askedAt);

  private:
    ServiceStateWatch(std::shared_ptr<SessionShare> share, QString computerName,
                      std::chrono::milliseconds interval);
    void run();
    // One turn's read; false when a command's call was under way and nothing was asked.
    // `lasting`: a refusal that asking again cannot mend.
    bool readOnce(ServiceState& state, gui::ServiceError& error, bool& lasting);
    // False once stopped; waits up to `period` for a stop.
    bool waitUnlessStopped(std::chrono::milliseconds period);

    const std::shared_ptr<SessionShare> m_share;
    const QString m_computerName;
    const std::chrono::milliseconds m_interval;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;  // guarded by m_mutex
};

}  // namespace ov::editor
