#pragma once
// A load queue's own session with the service. The service answers a call only for the
// connection that names its own user id, and knows a connection only once it asked for the
// configuration; a worker's fresh connection carrying the main connection's id would get
// empty answers that look like success. So each queue keeps one connection of its own,
// registered with GetConfig as the viewer, reuses it from job to job on its worker thread,
// registers again when the service no longer knows it, opens a new one when it was lost, and
// puts its own id into every call in place of the id the request was built with. Each of
// these calls ends at the client's time-out like the job's own: a service that stops
// answering fails the job as "not answering", and the next job connects afresh.
#include <functional>
#include <memory>
#include <string>

#include "viewer/core/load_queue.h"

namespace ov::viewer {

// Opens a connection (on the worker thread); null with the cause in `error`.
using WorkerConnect = std::function<std::unique_ptr<ServiceClient>(ov::gui::ServiceError& error)>;

// `connect` opens the session's connection; `computerName` is what GetConfig is told. The
// factory returned belongs to one queue: its connection is used on that queue's worker
// thread only.
LoadQueue::ClientFactory workerSessionFactory(WorkerConnect connect, std::string computerName);

}  // namespace ov::viewer
