// The rules under the device-type and icon-list forms: what typed OID text is taken, and how
// the two icon lists change together.
#include <QTemporaryDir>
#include <QtTest>

#include "configeditor/core/editor_strings.h"
#include "configeditor/core/icon_list_edit.h"
#include "configeditor/core/oid_input.h"
#include "desktop/common/qt_text.h"

using namespace ov::editor;
using ov::gui::toQString;

namespace {

// Builds a dotted OID text of count sub-identifiers 1, 2, … count; numbers(3) gives "1.2.3". So
// numbers(128) is the longest text the rows expect to be taken, and numbers(129) is one past it.
QString numbers(int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QString::number(i + 1);
    return parts.join(QLatin1Char('.'));
}

// An opaque picture of one colour in ARGB32, so the tests can check both the colour and the alpha
// of single pixels after a picture is added, scaled or loaded.
QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

}  // namespace

class TypeRulesTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives the typed text, whether parseOidInput yields an OID, and either the stored
    // OID's display text or the start of the refusal. Only the start of a refusal is compared, so
    // the text after it is not checked.
    void oidText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("shown");  // the stored OID as text, or the refusal's start
        QTest::newRow("dotted") << "1.3.6.1.4.1" << true << "1.3.6.1.4.1";
        // Blanks around the text and one leading dot are dropped, so the displayed OID has
        // neither.
        QTest::newRow("leading dot and blanks") << "  .1.3.6.1 " << true << "1.3.6.1";
        // Empty text counts as taken, with an empty display: the OID is cleared rather than
        // refused.
        QTest::newRow("empty clears the OID") << "" << true << "";
        // 4294967295 is the largest value of an unsigned 32-bit number; the "number too big" row
        // goes one past it and must be refused.
        QTest::newRow("largest number") << "1.4294967295" << true << "1.4294967295";
        QTest::newRow("128 numbers") << numbers(128) << true << numbers(128);
        QTest::newRow("double dot") << "1..3" << false << "«1..3» не является";
        QTest::newRow("trailing dot") << "1.3." << false << "«1.3.» не является";
        QTest::newRow("letters") << "iso.3.6" << false << "«iso.3.6» не является";
        QTest::newRow("negative") << "1.3.-1" << false << "«1.3.-1» не является";
        // Refusals for a number out of range or for too many numbers begin differently from
        // refusals for malformed text, which all begin with the quoted text.
        QTest::newRow("number too big")
            << "1.4294967296" << false << "Объектный идентификатор (OID) «1.4294967296» содержит";
        QTest::newRow("129 numbers")
            << numbers(129) << false << "Объектный идентификатор (OID) слишком длинный: 129";
    }
    void oidText() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(QString, shown);
        // Whether the text was taken is judged by whether oid holds a value. When it does, error
        // must be empty; otherwise error must begin with shown, and QVERIFY2 prints the whole
        // error when it does not.
        const OidInput input = parseOidInput(typed);
        QCOMPARE(input.oid.has_value(), taken);
        if (taken) {
            QVERIFY(input.error.isEmpty());
            QCOMPARE(oidDisplayText(*input.oid), shown);
        } else {
            QVERIFY2(input.error.startsWith(shown), qPrintable(input.error));
        }
    }

    // Checks the parsed numbers themselves, not only the round trip through oidDisplayText, which
    // would still pass if parsing and display made the same mistake.
    void sixSubIdentifiers() {
        const OidInput input = parseOidInput(QStringLiteral("1.3.6.1.4.1"));
        QVERIFY(input.oid);
        QCOMPARE(*input.oid, (snmp_oid{1, 3, 6, 1, 4, 1}));
    }

    // Adding to either list adds to both, each picture at its list's size.
    void addKeepsListsEqual() {
        // Each list starts with one blue picture: the small list's pictures are 20x16 and the big
        // list's are 64x64. The red 32x32 and green 64x64 pictures must each land in both lists,
        // giving three entries per list.
        IconLists lists{{filled({20, 16}, Qt::blue)}, {filled({64, 64}, Qt::blue)}};
        addIcon(lists, IconTarget::Small, filled({32, 32}, Qt::red));
        addIcon(lists, IconTarget::Big, filled({64, 64}, Qt::green));
        QCOMPARE(lists.small.size(), 3);
        QCOMPARE(lists.big.size(), 3);
        for (const QImage& image : lists.small)
            QCOMPARE(image.size(), QSize(20, 16));
        for (const QImage& image : lists.big)
            QCOMPARE(image.size(), QSize(64, 64));
        // The square picture keeps its proportions in the 20x16 list: transparent at the sides.
        QCOMPARE(lists.small[1].pixelColor(10, 8), QColor(Qt::red));
        QCOMPARE(lists.small[1].pixelColor(0, 8).alpha(), 0);
        QCOMPARE(lists.big[1].pixelColor(32, 32), QColor(Qt::red));
        QCOMPARE(lists.big[2].pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(lists.small[2].pixelColor(10, 8), QColor(Qt::green));
    }

    // The three pictures go into the big list only; each add fills the small list as well, so both
    // lists hold three pictures before the replace.
    void replaceAndDelete() {
        IconLists lists;
        for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
            addIcon(lists, IconTarget::Big, filled({64, 64}, c));
        // A replace changes only the named list at that index: small[1] becomes yellow while
        // big[1] stays green. Index 3 equals the list size, so the second replace returns false.
        QVERIFY(replaceIcon(lists, IconTarget::Small, 1, filled({20, 16}, Qt::yellow)));
        QCOMPARE(lists.small[1].pixelColor(5, 5), QColor(Qt::yellow));
        QCOMPARE(lists.big[1].pixelColor(5, 5), QColor(Qt::green));
        QVERIFY(!replaceIcon(lists, IconTarget::Big, 3, filled({64, 64}, Qt::yellow)));

        // A delete removes the same index from both lists, so blue moves from index 2 to 1 in
        // each. Afterwards index 2 equals the size and -1 is negative; both deletes return false
        // and the sizes stay at 2.
        QVERIFY(deleteIcon(lists, 1));
        QCOMPARE(lists.small.size(), 2);
        QCOMPARE(lists.big.size(), 2);
        QCOMPARE(lists.big[1].pixelColor(5, 5), QColor(Qt::blue));
        QCOMPARE(lists.small[1].pixelColor(5, 5), QColor(Qt::blue));
        QVERIFY(!deleteIcon(lists, 2));
        QVERIFY(!deleteIcon(lists, -1));
        QCOMPARE(lists.small.size(), 2);
        QCOMPARE(lists.big.size(), 2);
    }

    void pictureFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A black picture with one red pixel and one half-transparent blue pixel is saved in two
        // formats and loaded for a 20x16 list.
        QImage picture = filled({16, 16}, Qt::black);
        picture.setPixelColor(8, 8, Qt::red);
        picture.setPixelColor(3, 3, QColor(0, 0, 255, 128));

        // A bitmap has no transparency of its own: black is transparent.
        const QString bmp = dir.filePath(QStringLiteral("picture.bmp"));
        // Converting to RGB32 drops the alpha before the BMP is written. On loading, black counts
        // as transparent, so (0, 0) has alpha 0 while the red pixel stays red.
        QVERIFY(picture.convertToFormat(QImage::Format_RGB32).save(bmp, "BMP"));
        IconFile file = loadIconFile(bmp, {20, 16});
        QVERIFY2(!file.image.isNull(), qPrintable(file.error));
        QCOMPARE(file.image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(file.image.pixelColor(8, 8), QColor(Qt::red));

        // An icon file, whatever the case of its name, keeps its own transparency.
        const QString ico = dir.filePath(QStringLiteral("ICON.ICO"));
        // The upper-case ".ICO" name checks that the format is recognised whatever the case of the
        // name. The icon keeps its own alpha, so black stays opaque and the blue pixel keeps alpha
        // 128.
        QVERIFY(picture.save(ico, "ICO"));
        file = loadIconFile(ico, {20, 16});
        QVERIFY2(!file.image.isNull(), qPrintable(file.error));
        QCOMPARE(file.image.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(file.image.pixelColor(3, 3).alpha(), 128);

        // A file that does not read adds nothing and says which file it was.
        const QString broken = dir.filePath(QStringLiteral("broken.ico"));
        QFile out(broken);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("not a picture");
        out.close();
        // Both a file whose content is not a picture and a path that does not exist must give a
        // null image and an error that contains the path.
        for (const QString& path : {broken, dir.filePath(QStringLiteral("missing.bmp"))}) {
            file = loadIconFile(path, {64, 64});
            QVERIFY(file.image.isNull());
            QVERIFY2(file.error.contains(path), qPrintable(file.error));
        }
    }
};

QTEST_MAIN(TypeRulesTest)
#include "type_rules_test.moc"
