// The certificate question as the user meets it: the box names the server and shows the
// fingerprint, and only "Yes" trusts; answered by a zero-delay timer, so nobody waits.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "desktop/common/certificate_question.h"

using namespace ov::gui;

class CertificateQuestionTest : public QObject {
    Q_OBJECT

  private slots:
    void onlyYesTrusts_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("escape") << -1 << false;
    }

    void onlyYesTrusts() {
        QFETCH(int, button);
        QFETCH(bool, trusted);
        const QString fingerprint = QStringLiteral("AB:CD:EF");
        QString shown;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->text();
            if (button < 0)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(static_cast<QMessageBox::StandardButton>(button))->click();
        });
        CertificateQuestion question;
        QCOMPARE(question.trustCertificate(QStringLiteral("srv1:7363"), fingerprint), trusted);
        QVERIFY(shown.contains(QStringLiteral("«srv1:7363»")));
        QVERIFY(shown.contains(fingerprint));
    }
};

QTEST_MAIN(CertificateQuestionTest)
#include "certificate_question_test.moc"
