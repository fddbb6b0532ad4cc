// The shipped default icon lists: they decode, hold every picture of the art at its size,
// and show the art as it was drawn (its transparency kept by the mask).
#include <QFile>
#include <QTest>

#include "desktop/common/icon_list_codec.h"
#include "icon_art.h"

using namespace ov::gui;

class DefaultIconListsTest : public QObject {
    Q_OBJECT

  private slots:
    // One row per shipped list: Orvane.icn holds the pictures at the small size, Orvane.Bcn at the
    // big one.
    void shippedListsDecodeToTheArt_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("Orvane.icn") << QStringLiteral("Orvane.icn") << kSmallIconSize;
        QTest::newRow("Orvane.Bcn") << QStringLiteral("Orvane.Bcn") << kBigIconSize;
    }

    void shippedListsDecodeToTheArt() {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        // The lists are read from the directory named by OV_TEST_BIN_DIR. If the open fails, the
        // message shows the full path.
        QFile in(qEnvironmentVariable("OV_TEST_BIN_DIR") + QLatin1Char('/') + file);
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(in.fileName()));
        const QByteArray data = in.readAll();
        const Bytes bytes(data.begin(), data.end());
        // The file length must be a whole multiple of 1024 bytes.
        QCOMPARE(bytes.size() % 1024, size_t{0});

        const auto decoded = decodeIconList(bytes, size);
        QVERIFY2(decoded.icons, qPrintable(decoded.error));
        // Every picture of the art must be present, kIconCount in all, each at the row's size.
        QCOMPARE(decoded.icons->size(), ov::icons::kIconCount);
        for (int i = 0; i < ov::icons::kIconCount; ++i) {
            const QImage& stored = decoded.icons->at(i);
            const QImage drawn = ov::icons::renderIcon(i, size);
            QCOMPARE(stored.size(), size);
            int opaque = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb a = stored.pixel(x, y);
                    const QRgb b = drawn.pixel(x, y);
                    // Alpha must match at every pixel, but colour is compared only where the
                    // stored pixel is not fully transparent.
                    QCOMPARE(qAlpha(a), qAlpha(b));
                    if (qAlpha(a) != 0) {
                        QCOMPARE(a, b);
                        ++opaque;
                    }
                }
            }
            // Every picture shows something and leaves room around it.
            QVERIFY2(opaque > size.width() * size.height() / 8, qPrintable(QString::number(i)));
            // The upper bound needs at least one transparent pixel, and the lower bound needs more
            // than an eighth of the area to be opaque.
            QVERIFY2(opaque < size.width() * size.height(), qPrintable(QString::number(i)));
        }
    }
};

// No application object is created. The test only decodes files and draws images.
QTEST_APPLESS_MAIN(DefaultIconListsTest)
#include "default_icon_lists_test.moc"
