// The service form's state watch when no connection can be had: a service that is away is
// asked again at every turn, a refusal that asking again cannot mend (the login, the
// certificate) is not, so the watch never counts failed logins against the account.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <chrono>

#include "configeditor/core/service_state_watch.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {
namespace {

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TEST(ServiceStateWatch, AsksAgainUnlessTheRefusalIsLasting) {
    // The watch reports through the event loop; the application goes with the test.
    int argc = 1;
    char name[] = "editorcore_tests";
    char* argv[] = {name, nullptr};
    ASSERT_FALSE(QCoreApplication::instance());
    QCoreApplication app(argc, argv);
    const struct {
        gui::ServiceFailure failure;
        bool asksAgain;
    } cases[] = {
        {gui::ServiceFailure::notRunning, true},
        {gui::ServiceFailure::connectionLost, true},
        {gui::ServiceFailure::loginRefused, false},
        {gui::ServiceFailure::certificateNotTrusted, false},
        {gui::ServiceFailure::certificateChanged, false},
        {gui::ServiceFailure::certificateExpired, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rpc::failureName(c.failure));
        auto attempts = std::make_shared<std::atomic<int>>(0);
        const gui::ServiceFailure failure = c.failure;
        auto share = std::make_shared<SessionShare>();
        share->setFactory(
            [attempts, failure](gui::ServiceError& error) -> std::unique_ptr<ServiceClient> {
                ++*attempts;
                error = {failure, gui::latin("the test's refusal")};
                return nullptr;
            });
        QPointer<ServiceStateWatch> watch =
            ServiceStateWatch::create(share, gui::latin("desk"), std::chrono::milliseconds(5));
        std::vector<std::pair<ServiceState, QString>> reports;
        QObject::connect(
            watch, &ServiceStateWatch::stateRead, &app,
            [&](ServiceState state, const QString& why, qint64) {
                reports.emplace_back(state, why);
            },
            Qt::QueuedConnection);
        watch->start();
        ASSERT_TRUE(waitFor([&] { return !reports.empty(); }));
        EXPECT_EQ(reports.front().first, ServiceState::NoConnection);
        EXPECT_TRUE(
            reports.front().second.endsWith(QString::fromUtf8("Подробности: the test's refusal")))
            << gui::toStdString(reports.front().second);
        if (c.asksAgain) {
            EXPECT_TRUE(waitFor([&] { return *attempts >= 3 && reports.size() >= 3; }));
            watch->stop();
        }
        // Stopped, or ended by itself: the thread ends and the watch goes.
        EXPECT_TRUE(waitFor([&] { return watch.isNull(); }));
        if (!c.asksAgain) {
            EXPECT_EQ(*attempts, 1);
            EXPECT_EQ(reports.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace ov::editor
