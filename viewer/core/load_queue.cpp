#include "viewer/core/load_queue.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <exception>

#include "desktop/common/service_messages.h"
#include "viewer/core/service_calls.h"

namespace ov::viewer {

class LoadQueue::Worker : public QObject {
    Q_OBJECT
  public:
    explicit Worker(ClientFactory factory) : m_factory(std::move(factory)) {}

    void run(quint64 id, const Job& job) {
        // A queue that ended has nobody to report to; its jobs that did not start are dropped.
        if (m_ended.load())
            return;
        if (id <= m_failedThrough) {
            emit done(id, m_failure);
            return;
        }
        LoadResult result;
        try {
            OpenFailure failure;
            std::unique_ptr<ServiceClient> client = m_factory ? m_factory(failure) : nullptr;
            if (!client) {
                result.failure = failure.error;
                result.unreachable = true;
                result.notAnswering = failure.notAnswering;
            } else if (!client->isConnected()) {
                result.failure = connectionFailure(*client);
                result.unreachable = true;
                result.notAnswering = client->lastFailure() == ov::gui::ServiceFailure::noAnswer;
            } else {
                result = job(*client);
                result.unreachable = !result.ok && !client->isConnected();
                result.notAnswering =
                    !result.ok && client->lastFailure() == ov::gui::ServiceFailure::noAnswer;
            }
        } catch (const std::exception& e) {
            result = {};
            result.failure = ov::gui::serviceErrorOf(e);
            result.unreachable = true;
        }
        if (result.notAnswering) {
            // Every job handed over until now waited behind this silence.
            m_failedThrough = submitted.load();
            m_failure = {};
            m_failure.failure = result.failure;
            m_failure.unreachable = true;
            m_failure.notAnswering = true;
        }
        emit done(id, result);
    }

    void end() { m_ended.store(true); }

    // The id of the last job handed to the worker (GUI thread); the worker reads it when a
    // job finds the service not answering, to know which of the waiting jobs fail with it.
    std::atomic<quint64> submitted{0};

  signals:
    void done(quint64 requestId, const ov::viewer::LoadResult& result);

  private:
    ClientFactory m_factory;
    std::atomic<bool> m_ended{false};
    // Jobs up to this id fail with m_failure without a call (worker thread only).
    quint64 m_failedThrough = 0;
    LoadResult m_failure;
};

class LoadQueue::WorkerThread : public QThread {
  public:
    WorkerThread(const QString& name, ClientFactory factory)
        : worker(new Worker(std::move(factory))) {
        setObjectName(name);
        worker->moveToThread(this);
    }
    // Waits for the running job; the jobs behind it are dropped.
    ~WorkerThread() override {
        worker->end();
        quit();
        wait();
        delete worker;
    }

    Worker* worker;  // lives on this thread; deleted once it has ended
};

LoadQueue::LoadQueue(const QString& threadName, ClientFactory factory, QObject* parent)
    : QObject(parent), m_thread(new WorkerThread(threadName, std::move(factory))) {
    qRegisterMetaType<ov::viewer::LoadResult>();
    connect(m_thread->worker, &Worker::done, this, &LoadQueue::finished, Qt::QueuedConnection);
    m_thread->start();
}

LoadQueue::~LoadQueue() {
    delete m_thread;
}

void LoadQueue::abandon(std::unique_ptr<LoadQueue> queue) {
    if (!queue)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;  // the queue's destructor waits
    WorkerThread* thread = std::exchange(queue->m_thread, nullptr);
    thread->worker->end();
    thread->quit();
    thread->setParent(app);
    // Queued to the GUI thread, which owns the thread object: deleted once its run is over.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished())
        thread->deleteLater();
    queue.reset();
}

quint64 LoadQueue::submit(Job job) {
    const quint64 id = ++m_nextId;
    Worker* worker = m_thread->worker;
    worker->submitted.store(id);
    QMetaObject::invokeMethod(
        worker, [worker, id, job = std::move(job)] { worker->run(id, job); }, Qt::QueuedConnection);
    return id;
}

}  // namespace ov::viewer

#include "load_queue.moc"
