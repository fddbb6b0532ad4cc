// Every kind of failure of a load as each of the viewer's status texts shows it (the stale
// banner and its tooltip, the status bar and its tooltip, the alarm bar's caption and its
// tab's tip, the two exports' messages), under a Russian and a C locale. The texts name the
// cause by the failure's kind, in the same words under both; the client's own text, which
// embeds a system text the locale translates and English words that would mislead a reader of
// it, is kept only as detail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "desktop/common/service_messages.h"
#include "tests/scoped_locale.h"
#include "viewer/core/connection_state.h"
#include "viewer/viewer_strings.h"
#include "viewercore/qt_app.h"
#include "viewercore/scoped_zone.h"

namespace ov::viewer {
namespace {

using ov::gui::ServiceError;
using ov::gui::ServiceFailure;
using testing::civil;
using testing::ScopedZone;

struct KindRow {
    ServiceFailure kind;
    const char* cause;  // what a one-line text says of it
};

const KindRow kKinds[] = {
    {ServiceFailure::other, "ошибка связи со службой"},
    {ServiceFailure::notRunning, "служба мониторинга не запущена или недоступна"},
    {ServiceFailure::connectionRefused,
     "сервер отклонил подключение: на этом порту служба не принимает подключений"},
    {ServiceFailure::notPermitted, "у этой учётной записи нет доступа к службе на этом компьютере"},
    {ServiceFailure::badServerName, "адрес сервера записан неверно"},
    {ServiceFailure::unknownHost, "сервер с таким именем не найден"},
    {ServiceFailure::unreachable, "сервер недоступен по сети"},
    {ServiceFailure::noAnswer, "служба не ответила вовремя"},
    {ServiceFailure::connectionLost,
     "связь со службой потеряна (служба перезапущена или подключение завершено)"},
    {ServiceFailure::loginRefused, "служба не приняла имя пользователя или пароль"},
    {ServiceFailure::certificateNotTrusted, "сертификат сервера не принят"},
    {ServiceFailure::ownAccountRemote,
     "собственная учётная запись действует только для службы на этом компьютере, указанной без "
     "порта"},
    {ServiceFailure::serviceRefused, "служба отказалась выполнить запрос"},
};

bool hasCyrillic(const QString& text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

// What the viewer shows of one failure, the status bar's after a connection that answered at
// 12:03:10.
struct Shown {
    QString banner, bannerTip, status, statusTip, caption, tabTip, dataExport, alarmExport;

    std::vector<QString*> explanations() {
        return {&bannerTip, &statusTip, &tabTip, &dataExport, &alarmExport};
    }
};

Shown shownFor(const ServiceError& error, int64_t now) {
    Shown s;
    s.banner = text::staleSince(localTimeOfDay(now), error);
    s.bannerTip = text::staleExplained(error);
    ConnectionState state([now] { return now; });
    state.connectedTo(QStringLiteral("10.0.0.5"));
    state.unreachable(error);
    s.status = state.text();
    s.statusTip = state.toolTip();
    s.caption = text::alarmsLoadFailed(error);
    s.tabTip = text::alarmsLoadExplained(error);
    s.dataExport = text::exportLoadFailed(error);
    s.alarmExport = text::alarmsExportFailed(error);
    return s;
}

// The client's text under the current locale: English that names other failures, and the
// system's text for a reset connection.
QString clientText() {
    return QStringLiteral(
               "TLS certificate of the service at '127.0.0.1:24364': connect failed: "
               "connection refused: recv failed: ") +
           QString::fromUtf8(std::strerror(ECONNRESET));
}

TEST(LoadFailureTexts, EveryKindIsExplainedByItsKindUnderEveryLocale) {
    testing::qtApp();
    ::unsetenv("LANGUAGE");
    const std::string problem = ov::test::prepareTestLocales();
    ASSERT_TRUE(problem.empty()) << problem;
    const ScopedZone zone("MSK-3");
    const int64_t now = civil(2024, 5, 15, 9, 3, 10);
    const QString time = QStringLiteral("12:03:10");

    QStringList causes;
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE(rpc::failureName(row.kind));
        const QString cause = QString::fromUtf8(row.cause);
        causes << cause;
        const QString explained = ov::gui::explainServiceFailure(row.kind) + QLatin1Char('.');
        ASSERT_TRUE(explained.startsWith(cause + QStringLiteral(". ")));

        std::vector<Shown> locales;
        std::vector<QString> details;
        for (const char* locale : {ov::test::kRussianLocale, ov::test::kCLocale}) {
            SCOPED_TRACE(locale);
            const ov::test::ScopedLocale scoped(locale);
            ASSERT_TRUE(scoped.ok());
            const ServiceError error{row.kind, clientText()};
            details.push_back(error.detail);
            Shown s = shownFor(error, now);

            EXPECT_EQ(s.banner, QStringLiteral("Данные не обновляются с %1: %2. Показаны "
                                               "последние полученные, окно обновится само, "
                                               "когда служба ответит.")
                                    .arg(time, cause));
            EXPECT_EQ(s.status, QStringLiteral("Нет связи со службой с ") + time +
                                    QStringLiteral(": ") + cause);
            EXPECT_EQ(s.caption, QStringLiteral("Оповещения - список не обновлён: ") + cause);
            const QString detail = QStringLiteral(".\n\nПодробности: ") + error.detail;
            EXPECT_EQ(s.bannerTip,
                      QStringLiteral("Данные окна не обновлены: ") + explained.chopped(1) + detail);
            EXPECT_EQ(s.statusTip,
                      QStringLiteral("Нет связи со службой: ") + explained.chopped(1) + detail);
            EXPECT_EQ(s.tabTip, QStringLiteral("Список оповещений не обновлён: ") +
                                    explained.chopped(1) + detail);
            EXPECT_EQ(
                s.dataExport,
                QStringLiteral("Невозможно загрузить данные для экспорта; файл не записан: ") +
                    explained.chopped(1) + detail);
            EXPECT_EQ(s.alarmExport, QStringLiteral("Не удалось загрузить список оповещений для "
                                                    "экспорта; файл не записан: ") +
                                         explained.chopped(1) + detail);
            // Without the detail, the same texts under both locales.
            for (QString* text : s.explanations())
                text->chop(error.detail.size());
            locales.push_back(std::move(s));
        }
        ASSERT_EQ(locales.size(), size_t{2});
        for (size_t i = 0; i < locales[0].explanations().size(); ++i)
            EXPECT_EQ(*locales[0].explanations()[i], *locales[1].explanations()[i]);
        EXPECT_EQ(locales[0].banner, locales[1].banner);
        EXPECT_EQ(locales[0].status, locales[1].status);
        EXPECT_EQ(locales[0].caption, locales[1].caption);
        // The table reaches the translated system text it means to.
        EXPECT_TRUE(hasCyrillic(details[0])) << details[0].toStdString();
        EXPECT_FALSE(hasCyrillic(details[1])) << details[1].toStdString();
    }
    // Each kind has words of its own.
    causes.removeDuplicates();
    EXPECT_EQ(causes.size(), static_cast<qsizetype>(std::size(kKinds)));
}

}  // namespace
}  // namespace ov::viewer
