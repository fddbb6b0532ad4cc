#include "viewer/core/load_queue.h"

#include <exception>

#include "viewer/viewer_strings.h"

namespace ov::viewer {

class LoadQueue::Worker : public QObject {
    Q_OBJECT
  public:
    Worker(ClientFactory factory, const std::atomic<quint64>& submitted)
        : m_factory(std::move(factory)), m_submitted(submitted) {}

    void run(quint64 id, const Job& job) {
        if (id <= m_failedThrough) {
            emit done(id, m_failure);
            return;
        }
        LoadResult result;
        try {
            OpenFailure failure;
            std::unique_ptr<ServiceClient> client = m_factory ? m_factory(failure) : nullptr;
            if (!client) {
                result.error =
                    failure.error.isEmpty() ? text::cannotOpenServiceConnection() : failure.error;
                result.unreachable = true;
                result.notAnswering = failure.notAnswering;
            } else if (!client->isConnected()) {
                result.error = text::noServiceConnectionBecause(client->lastError());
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
            result.error = text::loadFailedBecause(QString::fromUtf8(e.what()));
            result.unreachable = true;
        }
        if (result.notAnswering) {
            // Every job handed over until now waited behind this silence.
            m_failedThrough = m_submitted.load();
            m_failure = {};
            m_failure.error = result.error;
            m_failure.unreachable = true;
            m_failure.notAnswering = true;
        }
        emit done(id, result);
    }

  signals:
    void done(quint64 requestId, const ov::viewer::LoadResult& result);

  private:
    ClientFactory m_factory;
    const std::atomic<quint64>& m_submitted;
    // Jobs up to this id fail with m_failure without a call (worker thread only).
    quint64 m_failedThrough = 0;
    LoadResult m_failure;
};

LoadQueue::LoadQueue(const QString& threadName, ClientFactory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)) {
    qRegisterMetaType<ov::viewer::LoadResult>();
    m_thread.setObjectName(threadName);
    m_worker = new Worker(m_factory, m_submitted);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &Worker::done, this, &LoadQueue::finished, Qt::QueuedConnection);
    m_thread.start();
}

LoadQueue::~LoadQueue() {
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

quint64 LoadQueue::submit(Job job) {
    const quint64 id = ++m_nextId;
    m_submitted.store(id);
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, job = std::move(job)] { worker->run(id, job); }, Qt::QueuedConnection);
    return id;
}

}  // namespace ov::viewer

#include "load_queue.moc"
