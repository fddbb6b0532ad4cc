// The icon lists' stored form: hand-assembled streams read and written back byte for byte,
// the filler and padding of the memory file, and damaged lists refused with a message.
#include <QTest>

#include "desktop/common/icon_list_codec.h"

using namespace ov::gui;

namespace {

// Little-endian: the low byte goes first.
void le16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The low 16 bits go first, so the 32-bit value is little-endian too.
void le32(Bytes& out, uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

// Writes the 28-byte list header: magic at 0, version at 2, count at 4, capacity at 6, picture
// width and height at 10 and 12, flags at 18; the damaged rows patch these offsets.
void listHeader(Bytes& out, uint32_t count, uint32_t capacity, QSize size, uint32_t flags) {
    le16(out, 0x4C49);  // "IL"
    le16(out, 0x0101);
    le16(out, count);
    le16(out, capacity);
    le16(out, 1);  // growth
    le16(out, static_cast<uint32_t>(size.width()));
    le16(out, static_cast<uint32_t>(size.height()));
    le32(out, 0xFFFFFFFFu);  // no background colour
    le16(out, flags);
    for (int i = 0; i < 4; ++i) {
        le16(out, 0xFFFF);
    }
}

// Writes a bitmap's 14-byte file header and 40-byte info header, 54 bytes in all; pixels start
// after these and any palette, with bits per pixel at offset 28 and compression, left 0, at 30.
void bitmapHeaders(Bytes& out, uint32_t width, uint32_t height, uint32_t bits, uint32_t palette,
                   uint32_t imageSize) {
    le16(out, 0x4D42);  // "BM"
    le32(out, 54 + palette + imageSize);
    le32(out, 0);
    le32(out, 54 + palette);
    le32(out, 40);
    le32(out, width);
    le32(out, height);
    le16(out, 1);
    le16(out, bits);
    le32(out, 0);
    le32(out, imageSize);
    le32(out, 0);
    le32(out, 0);
    le32(out, 0);
    le32(out, 0);
}

// Grows the array with filler up to the stored size; a smaller size would cut it instead.
void padTo(Bytes& out, size_t size, uint8_t filler = 0) {
    out.resize(size, filler);
}

const QRgb kColours[] = {qRgb(200, 30, 30), qRgb(30, 160, 40), qRgb(20, 60, 220), qRgb(240, 200, 0),
                         qRgb(120, 0, 140)};

// Five 20x16 pictures, each one colour with a white top-left pixel, in an 80x32 strip (two
// rows of four, the last three slots black), 24 bits, no mask.
Bytes smallFixture() {
    Bytes out;
    listHeader(out, 5, 5, kSmallIconSize, 0x18);
    const uint32_t stride = 80 * 3;
    // 80 pixels of 3 bytes give 240 bytes per row, already a multiple of 4, so rows need no
    // padding.
    bitmapHeaders(out, 80, 32, 24, 0, stride * 32);
    for (int fileRow = 0; fileRow < 32; ++fileRow) {
        const int y = 31 - fileRow;  // bottom-up
        for (int x = 0; x < 80; ++x) {
            // Each strip row holds four 20x16 slots: x 45, y 3 falls in slot 2, and y 20, x 25 in
            // slot 5, which is past the count and so stays black.
            const int index = (y / 16) * 4 + x / 20;
            QRgb c = qRgb(0, 0, 0);
            if (index < 5) {
                c = (x % 20 == 0 && y % 16 == 0) ? qRgb(255, 255, 255) : kColours[index];
            }
            // Pixels are written blue, green, red.
            out.push_back(static_cast<uint8_t>(qBlue(c)));
            out.push_back(static_cast<uint8_t>(qGreen(c)));
            out.push_back(static_cast<uint8_t>(qRed(c)));
        }
    }
    padTo(out, 8192);  // 7762 bytes of stream
    return out;
}

// One 64x64 picture, its left half transparent, its right half red, in a 256x64 strip with
// a 1-bit mask (set = transparent; the unused slots transparent too).
Bytes bigMaskedFixture() {
    Bytes out;
    listHeader(out, 1, 1, kBigIconSize, 0x18 | 0x01);
    // A 256-pixel width is four 64-pixel slots; each row is 768 bytes, again a multiple of 4.
    bitmapHeaders(out, 256, 64, 24, 0, 768 * 64);
    // Every row is the same, so the bottom-up order needs no flipping here.
    for (int fileRow = 0; fileRow < 64; ++fileRow) {
        for (int x = 0; x < 256; ++x) {
            // Only x 32 to 63 get red, in the third byte of each pixel.
            const bool red = x >= 32 && x < 64;
            out.push_back(0);
            out.push_back(0);
            out.push_back(red ? 255 : 0);
        }
    }
    // The mask uses 1 bit per pixel, or 32 bytes per row, after an 8-byte palette of two colours.
    bitmapHeaders(out, 256, 64, 1, 8, 32 * 64);
    le32(out, 0x00000000);
    le32(out, 0x00FFFFFF);
    for (int fileRow = 0; fileRow < 64; ++fileRow) {
        // Bits 0-31 transparent, 32-63 shown, 64-255 transparent.
        for (int byte = 0; byte < 32; ++byte) {
            out.push_back(byte == 4 || byte == 5 || byte == 6 || byte == 7 ? 0x00 : 0xFF);
        }
    }
    padTo(out, 52224);  // 51344 bytes of stream
    return out;
}

}  // namespace

class IconListCodecTest : public QObject {
    Q_OBJECT

  private slots:
    void readsAndWritesTheStripByteForByte() {
        const Bytes fixture = smallFixture();
        const auto decoded = decodeIconList(fixture, kSmallIconSize);
        QVERIFY2(decoded.icons, qPrintable(decoded.error));
        const QVector<QImage>& icons = *decoded.icons;
        // The header's count gives five pictures, though the strip has room for eight.
        QCOMPARE(icons.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(icons[i].size(), kSmallIconSize);
            QCOMPARE(icons[i].pixel(0, 0), qRgb(255, 255, 255));  // top-left, not flipped
            QCOMPARE(icons[i].pixel(19, 15), kColours[i]);
            QCOMPARE(icons[i].pixel(1, 0), kColours[i]);
        }
        // Encoding back gives the same 8192 bytes, zero padding included.
        QVERIFY(encodeIconList(icons, kSmallIconSize) == fixture);
    }

    void readsAndWritesAMaskedList() {
        const Bytes fixture = bigMaskedFixture();
        const auto decoded = decodeIconList(fixture, kBigIconSize);
        QVERIFY2(decoded.icons, qPrintable(decoded.error));
        QCOMPARE(decoded.icons->size(), 1);
        const QImage& icon = decoded.icons->front();
        // Mask bits set in the left half become alpha 0, while the right half keeps full red.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(31, 63)), 0);
        QCOMPARE(icon.pixel(32, 0), qRgb(255, 0, 0));
        QCOMPARE(icon.pixel(63, 63), qRgb(255, 0, 0));
        // The round trip rewrites the mask and its palette exactly as the fixture has them.
        QVERIFY(encodeIconList(*decoded.icons, kBigIconSize) == fixture);
    }

    void ignoresTheFillerAfterTheStream() {
        Bytes fixture = smallFixture();
        // Every byte after the 7762-byte stream becomes 0xCD; decoding still succeeds, so only the
        // stream is read.
        std::fill(fixture.begin() + 7762, fixture.end(), uint8_t{0xCD});
        const auto decoded = decodeIconList(fixture, kSmallIconSize);
        QVERIFY2(decoded.icons, qPrintable(decoded.error));
        QCOMPARE(decoded.icons->size(), 5);
    }

    void emptyArraysAreEmptyLists() {
        for (const QSize size : {kSmallIconSize, kBigIconSize}) {
            // Zero bytes decode to an empty list with no error.
            const auto decoded = decodeIconList({}, size);
            QVERIFY(decoded.icons && decoded.icons->isEmpty());
            QVERIFY(decoded.error.isEmpty());

            const Bytes stored = encodeIconList({}, size);
            // An empty list still stores 4096 bytes, which decode back to an empty list.
            QCOMPARE(stored.size(), size_t{4096});
            const auto back = decodeIconList(stored, size);
            QVERIFY2(back.icons && back.icons->isEmpty(), qPrintable(back.error));
        }
    }

    void storedSizeIsWholeKilobytesOfAtLeastFour() {
        // 30 big pictures take 28 + 54 + 256 * 512 * 3 bytes: far past the first 4096.
        QVector<QImage> icons;
        // Each row holds four 64-pixel slots, so 30 pictures need eight rows: the 512 in the
        // height.
        for (int i = 0; i < 30; ++i) {
            QImage icon(kBigIconSize, QImage::Format_RGB32);
            icon.fill(qRgb(i * 8, 255 - i * 8, 100));
            icons.push_back(icon);
        }
        const Bytes stored = encodeIconList(icons, kBigIconSize);
        QCOMPARE(stored.size(), size_t{394240});  // 393298 rounded up to 1024
        const auto back = decodeIconList(stored, kBigIconSize);
        QVERIFY2(back.icons, qPrintable(back.error));
        QCOMPARE(back.icons->size(), 30);
        QCOMPARE(back.icons->at(29).pixel(10, 10), qRgb(29 * 8, 255 - 29 * 8, 100));
    }

    void picturesOfAnotherSizeAreScaledIn() {
        QImage large(40, 32, QImage::Format_RGB32);
        large.fill(qRgb(10, 20, 30));
        // A 40x32 picture is scaled to 20x16; since it is one colour, any pixel keeps that colour.
        const auto back = decodeIconList(encodeIconList({large}, kSmallIconSize), kSmallIconSize);
        QVERIFY2(back.icons, qPrintable(back.error));
        QCOMPARE(back.icons->front().size(), kSmallIconSize);
        QCOMPARE(back.icons->front().pixel(5, 5), qRgb(10, 20, 30));
    }

    void damagedListsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("cause");
        auto row = [](const char* name, const Bytes& b, const char* cause) {
            QTest::newRow(name) << QByteArray(reinterpret_cast<const char*>(b.data()),
                                              static_cast<qsizetype>(b.size()))
                                << QString::fromUtf8(cause);
        };
        // Each row damages one field of the good fixture; the list header takes bytes 0 to 27, so
        // 28 + n is offset n inside the bitmap headers.
        const Bytes good = smallFixture();
        auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
            Bytes b = good;
            std::copy(values.begin(), values.end(), b.begin() + static_cast<ptrdiff_t>(at));
            return b;
        };
        row("shorter than the header", Bytes(good.begin(), good.begin() + 20), "меньше заголовка");
        row("not a list", patched(0, {'B', 'M'}), "«IL»");
        // The bytes 0x00 then 0x06, read little-endian, give 0x0600, the number the message shows.
        row("unknown version", patched(2, {0x00, 0x06}), "версия 0x0600");
        row("pictures of another size", patched(10, {64, 0, 64, 0}), "64x64 вместо 20x16");
        // Only the low byte changes: count 6 against capacity 5.
        row("more pictures than room", patched(4, {6}), "значков 6 при ёмкости 5");
        // Count and capacity of 9 agree with each other, but an 80x32 strip has only eight 20x16
        // slots.
        row("strip too small for the count", patched(4, {9, 0, 9, 0}), "не вмещает 9");
        row("no bitmap", patched(28, {'X', 'X'}), "«BM»");
        row("palette bitmap", patched(28 + 28, {8}), "8 бит");
        row("compressed bitmap", patched(28 + 30, {1}), "сжатый");
        // The data offset at 28 + 10 is set far beyond the end of the array.
        row("offset past the end", patched(28 + 10, {0xFF, 0xFF, 0xFF, 0x7F}), "смещение");
        // The headers are intact, but only 1000 of the 7680 pixel bytes remain.
        row("bits cut short", Bytes(good.begin(), good.begin() + 28 + 54 + 1000), "обрывается");
        // Flags 0x19 add the bit the masked fixture uses, yet no mask bitmap follows.
        row("masked without a mask", patched(18, {0x19}), "растр маски");
    }

    void damagedListsAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, cause);
        const Bytes b(bytes.begin(), bytes.end());
        const auto decoded = decodeIconList(b, kSmallIconSize);
        QVERIFY(!decoded.icons);
        // Every refusal names the icon file as well as the row's cause.
        QVERIFY2(decoded.error.contains(QStringLiteral("Orvane.icn")), qPrintable(decoded.error));
        QVERIFY2(decoded.error.contains(cause), qPrintable(decoded.error));
    }
};

// QImage needs no application object, so none is built.
QTEST_APPLESS_MAIN(IconListCodecTest)
#include "icon_list_codec_test.moc"
