#include "viewer/core/load_queue.h"

#include <exception>

#include "viewer/viewer_strings.h"

namespace ov::viewer {

class LoadQueue::Worker : public QObject {
    Q_OBJECT
  public:
    explicit Worker(ClientFactory factory) : m_factory(std::move(factory)) {}

    void run(quint64 id, const Job& job) {
        LoadResult result;
        try {
            std::unique_ptr<ServiceClient> client = m_factory ? m_factory() : nullptr;
            if (!client) {
                result.error = text::cannotOpenServiceConnection();
                result.unreachable = true;
            } else if (!client->isConnected()) {
                result.error = text::noServiceConnectionBecause(client->lastError());
                result.unreachable = true;
            } else {
                result = job(*client);
                result.unreachable = !result.ok && !client->isConnected();
            }
        } catch (const std::exception& e) {
            result = {};
            result.error = text::loadFailedBecause(QString::fromUtf8(e.what()));
            result.unreachable = true;
        }
        emit done(id, result);
    }

  signals:
    void done(quint64 requestId, const ov::viewer::LoadResult& result);

  private:
    ClientFactory m_factory;
};

LoadQueue::LoadQueue(const QString& threadName, ClientFactory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)) {
    qRegisterMetaType<ov::viewer::LoadResult>();
    m_thread.setObjectName(threadName);
    m_worker = new Worker(m_factory);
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
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, job = std::move(job)] { worker->run(id, job); }, Qt::QueuedConnection);
    return id;
}

}  // namespace ov::viewer

#include "load_queue.moc"
