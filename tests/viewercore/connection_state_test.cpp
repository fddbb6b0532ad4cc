// What the status bar says about the service: connecting, connected, never connected, or
// without an answer since the last answer before the first load that could not reach it (a
// later failure keeps that moment, an answer ends the outage), in local time, with the cause
// in a few words and explained whole in the tooltip.
#include "viewer/core/connection_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "desktop/common/service_messages.h"
#include "viewercore/qt_app.h"
#include "viewercore/scoped_zone.h"

namespace ov::viewer {
namespace {

using testing::civil;
using testing::ScopedZone;

const ov::gui::ServiceError kSilent{ov::gui::ServiceFailure::noAnswer,
                                    QStringLiteral("RPC call getDataTable: timed out")};

TEST(ConnectionState, SaysSinceWhenTheServiceIsAwayAndWhenItAnswersAgain) {
    testing::qtApp();
    const ScopedZone zone("MSK-3");
    int64_t now = civil(2024, 5, 15, 9, 3, 10);
    ConnectionState state([&] { return now; });
    QSignalSpy changed(&state, &ConnectionState::changed);
    EXPECT_EQ(state.text(), QStringLiteral("Нет подключения к службе"));

    state.connecting(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(state.text(), QStringLiteral("Подключение к службе: 10.0.0.5…"));
    state.connectedTo(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(state.text(), QStringLiteral("Подключено к службе: 10.0.0.5"));
    EXPECT_EQ(state.toolTip(), QString());
    state.answered();
    EXPECT_EQ(changed.count(), 2);

    state.unreachable(kSilent);
    EXPECT_EQ(state.text(),
              QStringLiteral("Нет связи со службой с 12:03:10: служба не ответила вовремя"));
    EXPECT_EQ(state.toolTip(),
              QStringLiteral("Нет связи со службой: ") + ov::gui::explainServiceError(kSilent));
    now += 95;  // later failures keep the first moment
    state.unreachable(kSilent);
    EXPECT_EQ(state.lostSince(), civil(2024, 5, 15, 9, 3, 10));
    EXPECT_EQ(changed.count(), 3);

    state.answered();
    EXPECT_FALSE(state.isLost());
    EXPECT_EQ(state.text(), QStringLiteral("Подключено к службе: 10.0.0.5"));
    EXPECT_EQ(state.toolTip(), QString());

    // A connect that fails starts an outage of its own.
    state.notConnected(QStringLiteral("10.0.0.5"),
                       ov::gui::ServiceError{ov::gui::ServiceFailure::notRunning, {}});
    EXPECT_EQ(state.text(), QStringLiteral("Нет связи со службой с 12:04:45: служба мониторинга "
                                           "не запущена или недоступна"));
    // An answer of a load cannot end it while there is no main connection.
    state.answered();
    EXPECT_TRUE(state.isLost());
    EXPECT_EQ(changed.last().at(0).toString(), state.text());
}

// A stopped service is noticed a time-out after its last answer: the outage dates from
// that answer.
TEST(ConnectionState, DatesTheOutageFromTheLastAnswerNotFromTheTimeOut) {
    testing::qtApp();
    const ScopedZone zone("MSK-3");
    int64_t now = civil(2024, 5, 15, 9, 3, 10);
    ConnectionState state([&] { return now; });
    state.connectedTo(QStringLiteral("10.0.0.5"));
    now += 20;
    state.answered();  // 12:03:30
    now += 33;
    state.unreachable(kSilent);
    EXPECT_EQ(state.text(),
              QStringLiteral("Нет связи со службой с 12:03:30: служба не ответила вовремя"));
    state.answered();

    // Without any answer of a load, since the connect.
    now += 100;
    ConnectionState fresh([&] { return now; });
    fresh.connectedTo(QStringLiteral("10.0.0.5"));
    now += 30;
    fresh.unreachable(kSilent);
    EXPECT_EQ(fresh.lostSince(), civil(2024, 5, 15, 9, 5, 43));
}

}  // namespace
}  // namespace ov::viewer
