#pragma once
// One worker thread that runs the service loads of one purpose (a window's data tables, its
// current values, the alarm bar's lists) one after another, so no two loads of a purpose
// reach the service at once. A job gets copies of what it needs and a service client of its
// own, opened from the factory on the worker thread for that job and closed after it; it
// returns bytes, which come back to the GUI thread through a queued signal with the request
// id. Only the GUI thread applies them. Every submitted job reports back, a failed
// connection included, unless the queue is destroyed before the job started.
//
// A service that does not answer costs each job the client's time-out. Jobs that were
// already waiting when a job found the service not answering fail with it at once, without
// a call: they were queued behind the same silence, and each waiting out its own time-out
// would keep an export or a window's answer back for minutes. Jobs submitted after that try
// again.
//
// A queue that is deleted waits for its running job; one that is abandoned (a reconnect)
// does not: its running call ends by its own time-out on the worker thread, whose remains
// the application deletes, and its answer has nobody to go to.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "viewer/core/service_calls.h"

namespace ov::viewer {

// What a load brought back; bytes as the service sent them.
struct LoadResult {
    bool ok = false;
    // Why, when not ok: the failure's kind, which the viewer's texts explain, and the
    // technical text as detail.
    ov::gui::ServiceError failure;
    // The service could not be reached (no connection, or it broke during the job): the
    // status bar says the service is away. A refusal of a service that answered is not.
    bool unreachable = false;
    // The service did not answer in time (it hangs, is stopped or is too busy): a call of
    // the job, or the session's connect or registration, ran out its time-out.
    bool notAnswering = false;
    Bytes data;  // the data table or the current values
    bool alarmsLoaded = false;
    AlarmAnswer alarms;
};

// Why a factory gave no client for a job.
struct OpenFailure {
    ov::gui::ServiceError error;
    bool notAnswering = false;  // the connect or the registration ran out its time-out
};

class LoadQueue : public QObject {
    Q_OBJECT
  public:
    // Opens a connection to the service for one job; called on the worker thread, so it
    // may only use copies of the connection settings. Null (with the reason in `failure`)
    // or an unconnected client fails the job with that error.
    using ClientFactory = std::function<std::unique_ptr<ServiceClient>(OpenFailure& failure)>;
    // Runs on the worker thread with the job's client.
    using Job = std::function<LoadResult(ServiceClient&)>;

    LoadQueue(const QString& threadName, ClientFactory factory, QObject* parent = nullptr);
    // Waits for the running job (a service call ends by its own time-out); jobs not started
    // yet are dropped without a report.
    ~LoadQueue() override;

    // Ends the queue at once, on the GUI thread, without waiting for its running job: the
    // queue object goes now (whoever watches it sees it destroyed), jobs not started are
    // dropped, and the worker thread ends by itself once its running call has answered or
    // timed out. The application deletes what is left of it, and waits for it when the
    // program ends. Without an application object it waits as the destructor does.
    static void abandon(std::unique_ptr<LoadQueue> queue);

    // Queues the job; returns its request id (never 0).
    quint64 submit(Job job);

  signals:
    // On the GUI thread (the queue's thread), once per job.
    void finished(quint64 requestId, const ov::viewer::LoadResult& result);

  private:
    class Worker;
    class WorkerThread;
    // The worker's thread with its worker; deleted with the queue, or by the application
    // once an abandoned queue's thread has ended.
    WorkerThread* m_thread;
    quint64 m_nextId = 0;  // GUI thread only
};

}  // namespace ov::viewer

Q_DECLARE_METATYPE(ov::viewer::LoadResult)
