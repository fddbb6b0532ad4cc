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

    void failuresAreRecognisedByTheTransportsText_data() {
        QTest::addColumn<QString>("technical");
        QTest::addColumn<ServiceFailure>("failure");
        QTest::addColumn<QString>("explained");
        const auto row = [](const char* name, const char* technical, ServiceFailure failure,
                            const char* explained) {
            QTest::newRow(name) << latin(technical) << failure << QString::fromUtf8(explained);
        };
        row("broken pipe",
            "RPC call getUserID to the service on '127.0.0.1' failed: send failed: Broken pipe",
            ServiceFailure::ConnectionLost, "связь со службой потеряна");
        row("closed",
            "RPC call GetConfig to the service at '' failed: the service closed the "
            "connection",
            ServiceFailure::ConnectionLost, "связь со службой потеряна");
        row("closed before",
            "RPC call SetConfig to the service at '' failed: the connection is closed",
            ServiceFailure::ConnectionLost, "связь со службой потеряна");
        row("no socket",
            "the service at '': connect failed: No such file or directory (is the service "
            "running?)",
            ServiceFailure::NotRunning, "служба мониторинга не запущена");
        row("port closed", "the service at 'host:7363': connect failed: Connection refused",
            ServiceFailure::NotRunning, "служба мониторинга не запущена");
        row("unknown host",
            "the service at 'nosuchhost': host lookup failed: Name or service not known",
            ServiceFailure::UnknownHost, "сервер с таким именем не найден");
        row("bad name", "Server name 'srv:x': 'x' is no port", ServiceFailure::UnknownHost,
            "Проверьте имя или адрес сервера");
        row("login", "the login of 'root' was refused: login refused", ServiceFailure::LoginRefused,
            "не приняла имя пользователя или пароль");
        row("receive timeout", "RPC call GetConfig to the service at 'x' failed: receive timed out",
            ServiceFailure::NoAnswer, "служба не ответила вовремя");
        row("call timeout",
            "RPC call Stop to the service at 'x' failed: the service did not "
            "answer within 30 s",
            ServiceFailure::NoAnswer, "служба не ответила вовремя");
        row("own account",
            "The service at 'srv:7000' is on another computer or named with a port: the own "
            "account reaches only the service on this computer through its local socket; "
            "connect with an account name and password",
            ServiceFailure::OwnAccountRemote, "укажите имя пользователя и пароль");
        row("refused", "RPC call SetConfig to the service at '': the service refused it (S_FALSE)",
            ServiceFailure::Refused, "служба отказалась выполнить запрос");
        row("other", "something nobody expected", ServiceFailure::Other, "ошибка связи со службой");
    }

    void failuresAreRecognisedByTheTransportsText() {
        QFETCH(QString, technical);
        QFETCH(ServiceFailure, failure);
        QFETCH(QString, explained);
        QCOMPARE(classifyServiceError(technical), failure);
        const QString action = QString::fromUtf8("Невозможно сохранить конфигурацию");
        const QString message = serviceErrorMessage(action, technical);
        // What failed and what to do in Russian first, the technical text last as detail.
        QVERIFY2(message.startsWith(action + QStringLiteral(": ")), qPrintable(message));
        QVERIFY2(message.contains(explained), qPrintable(message));
        QVERIFY2(message.endsWith(QString::fromUtf8("Подробности: ") + technical),
                 qPrintable(message));
        QVERIFY(message.indexOf(explained) < message.indexOf(technical));
    }

    void aMessageWithoutDetailIsTheActionAlone() {
        const QString action = QString::fromUtf8("Невозможно подключиться к серверу");
        QCOMPARE(serviceErrorMessage(action, QString()), action);
        QCOMPARE(serviceErrorMessage(action, QStringLiteral("  ")), action);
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
