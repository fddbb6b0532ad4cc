#pragma once
// The viewer's loads under the viewer's one session with the service. The service runs one
// connection's calls one after another, so each load queue keeps a connection of its own:
// a long data load never holds the current values. The service lists the viewer once all
// the same: a queue's connection opens no session, it joins the viewer's by naming its id
// (the service lets a connection of the same account do so), reuses it from job to job on
// its worker thread, and puts the session's id into every call in place of the id the
// request was built with.
//
// The session lasts while any connection of it lasts. When the service forgets it (it
// restarted), the first queue that finds out opens the next one with GetConfig, and the
// others join that: the service answers an unknown caller's call with nothing and
// success, so a queue checks its connection's session before each job instead of trusting
// an empty answer. Each of these calls ends at the client's time-out like the job's own: a
// service that stops answering fails the job as "not answering", and the next job
// connects afresh.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "viewer/core/load_queue.h"

namespace ov::viewer {

// The id of the viewer's session, shared by its load queues' worker threads.
class ProgramSession {
  public:
    // `id`: the session the main connection opened; -1 when there is none yet.
    explicit ProgramSession(int32_t id) : m_id(id) {}

    int32_t id() const;
    // Called when the session `lapsed` is gone. While it is still the current one, `open`
    // opens the next session and its id (0 when it failed) becomes current; one caller at
    // a time, so the others wait and join the session it opened. Returns the current id.
    int32_t renew(int32_t lapsed, const std::function<int32_t()>& open);

  private:
    std::mutex m_renewal;  // held while a session is opened
    mutable std::mutex m_mutex;
    int32_t m_id;  // guarded by m_mutex; -1 or 0 when there is none
};

// Opens a connection (on the worker thread); null with the cause in `error`.
using WorkerConnect = std::function<std::unique_ptr<ServiceClient>(ov::gui::ServiceError& error)>;

// `connect` opens the queue's connection; `computerName` is what GetConfig is told when the
// queue opens the program's next session. The factory returned belongs to one queue: its
// connection is used on that queue's worker thread only.
LoadQueue::ClientFactory workerSessionFactory(WorkerConnect connect, std::string computerName,
                                              std::shared_ptr<ProgramSession> program);

}  // namespace ov::viewer
