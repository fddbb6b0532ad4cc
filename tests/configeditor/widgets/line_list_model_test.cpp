// The lines of an edit list without a view: a new line, setting, deleting and moving lines,
// the duplicate check, and which changes tell the owner.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "configeditor/core/line_list_model.h"

using namespace ov::editor;

namespace {

struct Fixture {
    LineListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QSignalSpy edited{&model, &LineListModel::edited};
    QSignalSpy refused{&model, &LineListModel::duplicateRefused};

    explicit Fixture(const QStringList& lines) { model.setLines(lines); }
};

const QString kA = QStringLiteral("дежурный@пример.рф");
const QString kB = QStringLiteral("+7 900 000-00-01");
const QString kC = QStringLiteral("admin@example.org");

}  // namespace

class LineListModelTest : public QObject {
    Q_OBJECT

  private slots:
    void loadingTellsNothing() {
        Fixture f({kA, kB});
        QCOMPARE(f.model.lines(), (QStringList{kA, kB}));
        QCOMPARE(f.edited.count(), 0);
    }

    void newLineIsStoredOnceTyped() {
        Fixture f({kA});
        const int row = f.model.appendBlankLine();
        QCOMPARE(row, 1);
        // The blank entry is no stored line yet.
        QCOMPARE(f.model.lines(), QStringList{kA});
        QCOMPARE(f.edited.count(), 0);
        QVERIFY(f.model.setData(f.model.index(row), kB, Qt::EditRole));
        QCOMPARE(f.model.lines(), (QStringList{kA, kB}));
        QCOMPARE(f.edited.count(), 1);
    }

    void blankLinesAreNoEntries() {
        Fixture f({kA, kB});
        // A new entry left blank: nothing stored changed, and it goes with the clean-up.
        const int row = f.model.appendBlankLine();
        QVERIFY(f.model.setLine(row, QStringLiteral("  ")));
        QCOMPARE(f.edited.count(), 0);
        // A stored line emptied by hand is told at once.
        QVERIFY(f.model.setLine(0, QString()));
        QCOMPARE(f.model.lines(), QStringList{kB});
        QCOMPARE(f.edited.count(), 1);
        f.model.removeBlankLines();
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(f.edited.count(), 1);
    }

    void duplicateRefusedWhileTheCheckIsOn_data() {
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("same text") << true << kC << false;
        QTest::newRow("other case and blanks")
            << true << QStringLiteral(" ADMIN@example.org ") << false;
        QTest::newRow("another line") << true << QStringLiteral("root@example.org") << true;
        QTest::newRow("check off") << false << kC << true;
    }
    void duplicateRefusedWhileTheCheckIsOn() {
        QFETCH(bool, check);
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        Fixture f({kA, kC});
        f.model.setDuplicateCheck(check);
        const int row = f.model.appendBlankLine();
        QCOMPARE(f.model.setLine(row, typed), stored);
        QCOMPARE(f.refused.count(), stored ? 0 : 1);
        QCOMPARE(f.edited.count(), stored ? 1 : 0);
        QCOMPARE(f.model.lines().size(), stored ? 3 : 2);
        // A refused new entry stays blank until the clean-up removes it.
        f.model.removeBlankLines();
        QCOMPARE(f.model.rowCount(), stored ? 3 : 2);
    }

    void aCharacterOutsideTheCodePageIsRefusedAndKeepsTheLine() {
        // The model's own check, whatever the view's editor lets through.
        Fixture f({kA, kB});
        f.model.setDuplicateCheck(false);
        for (const QString& typed :
             {QStringLiteral("дежурный\u2713@пример.рф"), QStringLiteral("\u4e2d"),
              QStringLiteral("+7 900 \U0001F600")}) {
            QVERIFY(!f.model.setLine(1, typed));
            QVERIFY(!f.model.setData(f.model.index(1), typed, Qt::EditRole));
        }
        QCOMPARE(f.model.lines(), (QStringList{kA, kB}));
        QCOMPARE(f.edited.count(), 0);
        QCOMPARE(f.refused.count(), 0);
        // The code page's own letters and signs are taken.
        QVERIFY(f.model.setLine(1, QStringLiteral("№ 5 «дежурный» €")));
        QCOMPARE(f.edited.count(), 1);
    }

    void editingALineIntoAnotherIsRefusedAndKeepsIt() {
        Fixture f({kA, kB});
        QVERIFY(!f.model.setLine(1, kA.toUpper()));
        QCOMPARE(f.model.lines(), (QStringList{kA, kB}));
        // Its own text again is no duplicate.
        QVERIFY(f.model.setLine(1, kB));
        QCOMPARE(f.refused.count(), 1);
        QCOMPARE(f.edited.count(), 0);
    }

    void deleteAndMove() {
        Fixture f({kA, kB, kC});
        QVERIFY(f.model.moveLine(2, -1));
        QCOMPARE(f.model.lines(), (QStringList{kA, kC, kB}));
        QVERIFY(f.model.moveLine(0, 1));
        QCOMPARE(f.model.lines(), (QStringList{kC, kA, kB}));
        // At the edges nothing moves.
        QVERIFY(!f.model.moveLine(0, -1));
        QVERIFY(!f.model.moveLine(2, 1));
        QVERIFY(!f.model.moveLine(0, 2));
        QCOMPARE(f.edited.count(), 2);

        QVERIFY(f.model.removeLine(1));
        QCOMPARE(f.model.lines(), (QStringList{kC, kB}));
        QVERIFY(!f.model.removeLine(5));
        QCOMPARE(f.edited.count(), 3);
    }
};

QTEST_APPLESS_MAIN(LineListModelTest)
#include "line_list_model_test.moc"
