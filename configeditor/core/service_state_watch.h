#pragma once
// The service's polling state kept current while the service form is shown: a thread of its
// own asks the service at a fixed interval, over a connection of its own, and tells the GUI
// thread each answer, or that the service could not be reached. A connection that broke is
// made again at the next turn, so the state comes back by itself when the service does; one
// the service refused (the login, the certificate) is not tried again.
//
// The document's connection is not used: a command's call would wait behind a state read, and
// a state read must give up within kServiceStateCallBound, far below an ordinary call's
// time-out, so the form says "нет связи" soon after a service stops answering.
#include <QObject>
#include <QString>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "configeditor/core/editor_document.h"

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
    using ClientFactory = EditorDocument::ClientFactory;

    // A watch not started yet: connect to `stateRead` first, then start it. `computerName` is
    // what its session tells the service about this computer.
    static ServiceStateWatch* create(ClientFactory factory, QString computerName,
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
    ServiceStateWatch(ClientFactory factory, QString computerName,
                      std::chrono::milliseconds interval);
    void run();
    // False once stopped; waits up to `period` for a stop.
    bool waitUnlessStopped(std::chrono::milliseconds period);

    ClientFactory m_factory;
    const QString m_computerName;
    const std::chrono::milliseconds m_interval;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;  // guarded by m_mutex
};

}  // namespace ov::editor
