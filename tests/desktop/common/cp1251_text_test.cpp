// What the editor's text fields take: characters of code page 1251 only.
#include <QTest>

#include "desktop/common/cp1251_text.h"

using namespace ov::gui;

class Cp1251TextTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row holds the text, the index of its first character with no code-page form (-1 when
    // all fit), and what a refusal should name.
    void checksEveryCharacter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("firstOutside");
        // What a refusal names: each character without a code-page form, once.
        QTest::addColumn<QString>("outside");
        // Rows that fit leave outside at its empty default.
        auto row = [](const char* name, const char* utf8, int first, const char* outside = "") {
            QTest::newRow(name) << QString::fromUtf8(utf8) << first << QString::fromUtf8(outside);
        };
        row("empty", "", -1);
        row("latin", "Router 1 (core)", -1);
        row("russian with yo", "Датчик Ёё №5", -1);
        row("ukrainian and belarusian letters", "їЇєЄўЎ", -1);
        row("punctuation of the code page", "«—» € ‰ …", -1);
        row("greek", "Δt", 0, "Δ");
        row("polish after russian", "Ток ł", 4, "ł");
        row("chinese", "ab中", 2, "中");
        // Index 1 is the first emoji; although it is repeated, it is named once, as one character
        // even though it takes two UTF-16 units.
        row("emoji outside the basic plane", "x😀y😀", 1, "😀");
        row("the unassigned 0x98 position", "a\xc2\x98", 1, "\xc2\x98");
        // Characters are named once each, in the order first met: Ω twice, then μ, gives Ωμ.
        row("several, repeated", "Ω@example.org, Ωμ", 0, "Ωμ");
    }

    void checksEveryCharacter() {
        QFETCH(QString, text);
        QFETCH(int, firstOutside);
        QFETCH(QString, outside);
        QCOMPARE(firstOutsideCp1251(text), qsizetype{firstOutside});
        QCOMPARE(fitsCp1251(text), firstOutside < 0);
        QCOMPARE(charactersOutsideCp1251(text), outside);

        Cp1251Validator validator;
        int pos = 0;
        // The validator agrees with fitsCp1251: Acceptable when everything fits and Invalid
        // otherwise, never Intermediate for these rows.
        QCOMPARE(validator.validate(text, pos),
                 firstOutside < 0 ? QValidator::Acceptable : QValidator::Invalid);
    }
};

// No widgets are built, so the test runs without an application object.
QTEST_APPLESS_MAIN(Cp1251TextTest)
#include "cp1251_text_test.moc"
