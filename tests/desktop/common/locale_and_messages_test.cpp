// What both programs share for a Russian-speaking user, run under LANG=C.UTF-8: the Russian
// locale and Qt's own translation whatever the system says, the messages that explain a
// failed service call, and blocking calls that leave the window alive.
#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "desktop/common/qt_text.h"
#include "desktop/common/responsive_call.h"
#include "desktop/common/russian_locale.h"
#include "desktop/common/service_messages.h"

using namespace ov::gui;

Q_DECLARE_METATYPE(ov::gui::ServiceFailure)

class LocaleAndMessagesTest : public QObject {
    Q_OBJECT

  private slots:
    void russianWhateverTheSystemLocale() {
        // The test runs with LANG=C.UTF-8, as a server's desktop often does.
        QCOMPARE(QLocale::system().language(), QLocale::C);
        QString why;
        QVERIFY2(installRussianLocale(*qApp, &why), qPrintable(why));
        const QLocale locale;
        QCOMPARE(locale.language(), QLocale::Russian);
        QCOMPARE(locale.decimalPoint(), QStringLiteral(","));
        QVERIFY(locale.toString(QDate(2026, 12, 14), QLocale::LongFormat)
                    .contains(QString::fromUtf8("декабря")));
        QCOMPARE(locale.toString(1000.5), QString::fromUtf8("1\u00A0000,5"));
        // Qt's own buttons speak Russian.
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No |
                             QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')),
                 QString::fromUtf8("Да"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')),
                 QString::fromUtf8("Нет"));
        // A second call changes nothing and still answers.
        QVERIFY(installRussianLocale(*qApp));
    }

    void eachKindIsExplainedBeforeTheTechnicalText_data() {
        QTest::addColumn<ServiceFailure>("failure");
        QTest::addColumn<QString>("explained");
        const auto row = [](ServiceFailure failure, const char* explained) {
            QTest::newRow(ov::rpc::failureName(failure)) << failure << QString::fromUtf8(explained);
        };
        row(ServiceFailure::notRunning, "служба мониторинга не запущена");
        row(ServiceFailure::connectionRefused, "сервер отклонил подключение");
        row(ServiceFailure::notPermitted, "нет доступа к службе на этом компьютере");
        row(ServiceFailure::badServerName, "адрес сервера записан неверно");
        row(ServiceFailure::unknownHost, "сервер с таким именем не найден");
        row(ServiceFailure::unreachable, "сервер недоступен по сети");
        row(ServiceFailure::noAnswer, "служба не ответила вовремя");
        row(ServiceFailure::connectionLost, "связь со службой потеряна");
        row(ServiceFailure::loginRefused, "не приняла имя пользователя или пароль");
        row(ServiceFailure::certificateNotTrusted, "сертификат сервера не принят");
        row(ServiceFailure::ownAccountRemote, "укажите имя пользователя и пароль");
        row(ServiceFailure::serviceRefused, "служба отказалась выполнить запрос");
        row(ServiceFailure::certificateChanged, "[TrustedCertificates]");
        row(ServiceFailure::certificateExpired, "сертификат службы нужно обновить на сервере");
        row(ServiceFailure::certificateWrongName, "выдан для другого имени или адреса");
        row(ServiceFailure::certificateSelfSigned, "сертификат сервера самоподписанный");
        row(ServiceFailure::certificateRejected, "не прошёл проверку");
        row(ServiceFailure::other, "ошибка связи со службой");
    }

    void eachKindIsExplainedBeforeTheTechnicalText() {
        QFETCH(ServiceFailure, failure);
        QFETCH(QString, explained);
        // The technical text may be in any language: the kind alone chooses the explanation.
        const QString technical = QString::fromUtf8("connect failed: В соединении отказано");
        const QString action = QString::fromUtf8("Невозможно сохранить конфигурацию");
        const QString message = serviceErrorMessage(action, {failure, technical});
        // What failed and what to do in Russian first, the technical text last as detail.
        QVERIFY2(explainServiceFailure(failure).contains(explained),
                 qPrintable(explainServiceFailure(failure)));
        QVERIFY2(message.startsWith(action + QStringLiteral(": ") + explainServiceFailure(failure) +
                                    QStringLiteral(".")),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QString::fromUtf8(".\n\nПодробности: ") + technical),
                 qPrintable(message));
        // A kind without a text still says what it means.
        QCOMPARE(serviceErrorMessage(action, {failure, QString()}),
                 failure == ServiceFailure::other
                     ? action
                     : action + QStringLiteral(": ") + explainServiceFailure(failure) +
                           QStringLiteral("."));
    }

    void aMessageWithoutDetailIsTheActionAlone() {
        const QString action = QString::fromUtf8("Невозможно подключиться к серверу");
        QCOMPARE(serviceErrorMessage(action, ServiceError{}), action);
        QCOMPARE(serviceErrorMessage(action, {ServiceFailure::other, QStringLiteral("  ")}),
                 action);
    }

    void aBlockingCallKeepsTheEventLoopRunning() {
        // A refused login takes seconds; the window must repaint meanwhile. Timers stand in
        // for the paint events: the work ends only once they ran on this thread.
        std::atomic<int> ticks{0};
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        bool sawTicks = false;
        bool onOtherThread = false;
        const auto gui = std::this_thread::get_id();
        runWhileResponsive("ov-test-call", [&] {
            onOtherThread = std::this_thread::get_id() != gui;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (ticks < 3 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sawTicks = ticks >= 3;
        });
        QVERIFY(onOtherThread);
        QVERIFY(sawTicks);

        // What the work throws comes back to the caller.
        bool caught = false;
        try {
            runWhileResponsive("ov-test-call", [] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            caught = QByteArray(e.what()) == "refused";
        }
        QVERIFY(caught);
    }

    void aCertificateQuestionFromTheWorkerIsAskedOnTheGuiThread() {
        struct Recorder : CertificatePrompter {
            bool trustCertificate(const QString& server, const QString&) override {
                asked = server;
                onGuiThread = QThread::currentThread() == qApp->thread();
                return true;
            }
            QString asked;
            bool onGuiThread = false;
        } inner;
        GuiThreadCertificatePrompter question(&inner);
        bool trusted = false;
        runWhileResponsive("ov-test-call", [&] {
            trusted = question.trustCertificate(latin("srv:7363"), latin("AB:CD"));
        });
        QVERIFY(trusted);
        QCOMPARE(inner.asked, latin("srv:7363"));
        QVERIFY(inner.onGuiThread);
    }
};

QTEST_MAIN(LocaleAndMessagesTest)
#include "locale_and_messages_test.moc"
