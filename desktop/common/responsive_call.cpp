/*
 * Keeps the application's thread serving events while a blocking call runs elsewhere, and routes
 * certificate trust and prompts back to that thread. runWhileResponsive starts a worker thread and
 * spins a local event loop that excludes user input until the worker queues its quit. The wrappers
 * use blocking queued invocations, so a worker thread waits while the application's thread makes
 * the inner call. The two parts depend on each other: a worker's blocking invocation is served
 * only because the loop in runWhileResponsive keeps processing queued calls.
 */
#include "desktop/common/responsive_call.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <exception>
#include <thread>

namespace ov::gui {

namespace {

bool onApplicationThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

void runWhileResponsive(const char* threadName, const std::function<void()>& work) {
    if (!onApplicationThread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        ::pthread_setname_np(::pthread_self(), threadName);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: delivered inside loop.exec() even when the work ended before it began.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Returns only when the queued quit arrives; timers, repaints and the wrappers' blocking calls
    // from the worker are served meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker has already posted quit as its last step, so join waits at most for the thread to
    // finish; failure is read only after the join.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

// Runs `call` on the application's thread and waits for it.
template <class Call>
void onApplicationThreadAndWait(Call&& call) {
    if (!QCoreApplication::instance() || onApplicationThread()) {
        call();
        return;
    }
    // A blocking queued invocation made from the application's thread itself would deadlock, which
    // the check above avoids.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Call>(call),
                              Qt::BlockingQueuedConnection);
}

}  // namespace

QString GuiThreadCertificateTrust::caFile() const {
    QString file;
    onApplicationThreadAndWait([&] { file = m_inner.caFile(); });
    return file;
}

QString GuiThreadCertificateTrust::trusted(const QString& server) const {
    QString fingerprint;
    onApplicationThreadAndWait([&] { fingerprint = m_inner.trusted(server); });
    return fingerprint;
}

bool GuiThreadCertificateTrust::trust(const QString& server, const QString& fingerprint,
                                      QString& error) {
    bool kept = false;
    onApplicationThreadAndWait([&] { kept = m_inner.trust(server, fingerprint, error); });
    return kept;
}

bool GuiThreadCertificatePrompter::trustCertificate(const QString& server,
                                                    const QString& fingerprint) {
    if (!m_inner)
        return false;
    if (!QCoreApplication::instance() || onApplicationThread())
        return m_inner->trustCertificate(server, fingerprint);
    bool trusted = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            // The question must not sit under the wait cursor of the call that asks it.
            const bool busy = QGuiApplication::overrideCursor() != nullptr;
            if (busy)
                QGuiApplication::restoreOverrideCursor();
            trusted = m_inner->trustCertificate(server, fingerprint);
            if (busy)
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        },
        Qt::BlockingQueuedConnection);
    return trusted;
}

}  // namespace ov::gui
