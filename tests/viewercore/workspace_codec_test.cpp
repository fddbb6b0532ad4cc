/*
 * Checks the workspace file format byte for byte against a layout that the Golden helper builds
 * without the codec, then how decoding handles truncated files, counts and lengths larger than the
 * bytes left, short files and measures removed from the configuration. twoWindows supplies the
 * records, and goldenTwoWindows supplies the bytes they must encode to. Most tests compare
 * encodeWorkspace, decodeWorkspace or ArchiveWriter and ArchiveReader output with these two. A
 * damaged file keeps every whole window read before the damage. The last tests cover when the file
 * is written or read, and the file-level read and write helpers.
 */
#include "viewer/core/workspace_codec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <initializer_list>

#include "platform/event_log.h"
#include "viewer/core/viewer_document.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

// The file laid out field by field, independently of the codec.
class Golden {
  public:
    // Appends the low byte of each value; callers pass values in 0..255.
    Golden& u8(std::initializer_list<int> bytes) {
        for (int b : bytes)
            m_bytes.append(static_cast<char>(b));
        return *this;
    }
    // Little-endian, low byte first; negatives wrap through uint32_t, so -1 gives four 0xFF bytes.
    Golden& i32(int64_t v) {
        const auto u = static_cast<uint32_t>(v);
        return u8({int(u & 0xFF), int(u >> 8 & 0xFF), int(u >> 16 & 0xFF), int(u >> 24)});
    }
    // The IEEE 754 bit pattern as two little-endian halves, low half first, which yields the
    // double's own little-endian bytes.
    Golden& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        i32(static_cast<int64_t>(bits & 0xFFFFFFFF));
        return i32(static_cast<int64_t>(bits >> 32));
    }
    // Each UTF-16 unit as two bytes, low byte first, with no length or terminator.
    Golden& units(const QString& text) {
        for (QChar c : text)
            u8({c.unicode() & 0xFF, c.unicode() >> 8});
        return *this;
    }
    // A short string: the Unicode mark, a one-byte length, the units.
    Golden& str(const QString& text) {
        // The one-byte length only holds texts up to 254 units; longer texts use the escaped forms
        // checked in StringLengthsTakeTheirPrefixForms.
        u8({0xFF, 0xFE, 0xFF, int(text.size())});
        return units(text);
    }
    // The default name font: height 18, weight 300, default character set, "Arial".
    Golden& defaultFont() {
        // Five 32-bit fields, eight single bytes and a 32-unit face name make 92 bytes, the size
        // the font test expects.
        i32(18).i32(0).i32(0).i32(0).i32(300);
        u8({0, 0, 0, 1, 0, 0, 0, 0});
        units(QStringLiteral("Arial"));
        // Pads the five units of "Arial" with zero units up to 32.
        for (int i = 5; i < 32; ++i)
            u8({0, 0});
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }

  private:
    QByteArray m_bytes;
};

// The first window has two columns and a trap; the second has one column and a scheme of two
// items.
std::vector<WindowRecord> twoWindows() {
    WindowRecord first;
    first.rect = {10, 20, 410, 320};
    first.shownTab = 0;
    first.document.title = QStringLiteral("Окно 1");
    first.document.columns = {{101, 100, 50.0, -5.0, 0x0000FF, 2},
                              {201, 200, 20.0, 0.0, 0x00FF00, 1}};
    first.document.traps = {{110, 100}};

    WindowRecord second;
    second.rect = {0, 0, 300, 200};
    second.shownTab = 3;
    second.document.title = QStringLiteral("Схема");
    second.document.legendShown = 1;
    second.document.periodIndex = 12;
    second.document.columns = {{101, 100, 0.0, 0.0, 0x646464, 2}};
    second.scheme.picturePath = QStringLiteral("/srv/plan.png");
    second.scheme.zoom = 150;
    SchemeItemRecord a;
    a.x = 5;
    a.y = 6;
    a.width = 128;
    a.height = 64;
    a.deviceId = 100;
    a.measureId = 101;
    a.value = 21.5;
    a.minimum = -10.0;
    a.maximum = 40.0;
    a.style = 1;
    a.color = 0x0000FF;
    a.name = "Температура";
    a.normalPicturePath = QStringLiteral("/p/n.png");
    a.normalPictureLoaded = 1;
    // Item b starts as a copy of a, so its bytes differ only in the fields changed below.
    SchemeItemRecord b = a;
    b.x = 200;
    b.valueShown = false;
    b.name.clear();
    b.normalPicturePath.clear();
    b.alarmPicturePath = QStringLiteral("/p/a.png");
    b.normalPictureLoaded = 0;
    b.alarmPictureLoaded = 1;
    b.iconIndex = 5;
    second.scheme.items = {a, b};
    return {first, second};
}

// The bytes twoWindows must encode to, spelled out in the order the codec writes the fields.
QByteArray goldenTwoWindows() {
    Golden g;
    g.i32(2);
    // Window 1.
    g.i32(10).i32(20).i32(410).i32(320).i32(0);
    g.str(QStringLiteral("Окно 1"));
    g.i32(0).i32(1).i32(2).i32(3).i32(2).i32(4).i32(2);
    // The column count comes first, then each column's fields in the order of its record
    // initializer.
    g.i32(2);
    g.i32(101).i32(100).f64(50.0).f64(-5.0).i32(0x0000FF).i32(2);
    g.i32(201).i32(200).f64(20.0).f64(0.0).i32(0x00FF00).i32(1);
    g.i32(1).i32(110).i32(100);
    // The first window has no scheme: an empty picture path, the default font, zoom 100 and no
    // items.
    g.str(QString()).defaultFont().i32(100).i32(0);
    // Window 2.
    g.i32(0).i32(0).i32(300).i32(200).i32(3);
    g.str(QStringLiteral("Схема"));
    // These differ from the first window's seven integers where legendShown 1 and periodIndex 12
    // were set.
    g.i32(1).i32(1).i32(12).i32(3).i32(2).i32(4).i32(2);
    g.i32(1).i32(101).i32(100).f64(0.0).f64(0.0).i32(0x646464).i32(2);
    g.i32(0);
    // Picture path, font, zoom 150, then two items.
    g.str(QStringLiteral("/srv/plan.png")).defaultFont().i32(150).i32(2);
    // Item a: the name in code page 1251, the picture paths in UTF-16 with a unit count.
    g.i32(5).i32(6).i32(128).i32(64).i32(100).i32(101);
    // The first flag byte is valueShown, which is cleared in item b and so written as 0 there.
    g.f64(21.5).f64(-10.0).f64(40.0).i32(1).i32(0x0000FF).u8({1, 1});
    // A 32-bit byte count of 11, then the eleven characters of the name at one byte each.
    g.i32(11).u8({0xD2, 0xE5, 0xEC, 0xEF, 0xE5, 0xF0, 0xE0, 0xF2, 0xF3, 0xF0, 0xE0});
    // The normal picture path as 8 units, then the empty alarm path as a zero count.
    g.i32(8).units(QStringLiteral("/p/n.png")).i32(0);
    // normalPictureLoaded, alarmPictureLoaded, then the icon index, which a never set and which is
    // written as -1.
    g.i32(1).i32(0).i32(-1);
    // Item b.
    g.i32(200).i32(6).i32(128).i32(64).i32(100).i32(101);
    g.f64(21.5).f64(-10.0).f64(40.0).i32(1).i32(0x0000FF).u8({0, 1});
    g.i32(0).i32(0).i32(8).units(QStringLiteral("/p/a.png"));
    g.i32(0).i32(1).i32(5);
    return g.bytes();
}

TEST(WorkspaceCodecTest, TwoWindowsWithColumnsATrapAndSchemeItemsMatchTheGoldenBytes) {
    const QByteArray golden = goldenTwoWindows();
    const QByteArray written = encodeWorkspace(twoWindows());
    ASSERT_EQ(written.size(), golden.size());
    // Comparing hex shows the first differing byte when the two layouts diverge.
    EXPECT_EQ(written.toHex(), golden.toHex());

    const WorkspaceContent read = decodeWorkspace(golden);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.windows, twoWindows());
    EXPECT_EQ(encodeWorkspace(read.windows), golden);  // a second save gives the same bytes
}

TEST(WorkspaceCodecTest, StringLengthsTakeTheirPrefixForms) {
    struct Case {
        int length;
        QByteArray prefix;
    };
    // Lengths up to 254 fit in the byte after the mark. 255 is escaped with 0xFF and followed by a
    // two-byte length. From 65534 on, a further 0xFFFF escape is followed by a four-byte length.
    const Case cases[] = {
        {0, QByteArray::fromHex("fffeff00")},
        {254, QByteArray::fromHex("fffefffe")},
        {255, QByteArray::fromHex("fffeffffff00")},
        {300, QByteArray::fromHex("fffeffff2c01")},
        {65533, QByteArray::fromHex("fffeffff fdff")},
        {65534, QByteArray::fromHex("fffeffffffff feff0000")},
        {65535, QByteArray::fromHex("fffeffffffff ffff0000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QString text(c.length, QChar(0x0416));  // Ж
        ArchiveWriter out;
        out.writeString(text);
        EXPECT_EQ(out.bytes().left(c.prefix.size()).toHex(), c.prefix.toHex());
        // The body follows the prefix at two bytes per unit; for example, 300 units give 6 + 600
        // bytes.
        EXPECT_EQ(out.bytes().size(), c.prefix.size() + 2 * c.length);
        ArchiveReader in(out.bytes());
        EXPECT_EQ(in.readString("a title"), text);
        EXPECT_EQ(in.remaining(), 0);
    }
}

TEST(WorkspaceCodecTest, StringsWithoutTheUnicodeMarkAreCodePage1251) {
    // No 0xFF mark: the first byte is the length, and the three bytes after it are read as code
    // page 1251.
    const QByteArray bytes = QByteArray::fromHex("03c0e1e2");
    ArchiveReader in(bytes);
    EXPECT_EQ(in.readString("a title"), QStringLiteral("Абв"));
}

TEST(WorkspaceCodecTest, AFontIsNinetyTwoBytesAndLongFaceNamesAreCut) {
    LogFont font;
    font.faceName = QString(40, QLatin1Char('x'));
    font.italic = 1;
    ArchiveWriter out;
    writeLogFont(out, font);
    // The size stays fixed however long the face name is.
    ASSERT_EQ(out.bytes().size(), 92);
    ArchiveReader in(out.bytes());
    const LogFont back = readLogFont(in);
    // Only 31 of the 40 characters come back.
    EXPECT_EQ(back.faceName, QString(31, QLatin1Char('x')));
    EXPECT_EQ(back.italic, 1);
}

TEST(WorkspaceCodecTest, EveryTruncationIsRefusedKeepingTheWholeWindowsBeforeIt) {
    const QByteArray golden = goldenTwoWindows();
    ArchiveWriter first;
    writeWindowRecord(first, twoWindows()[0]);
    // The window count's four bytes plus the first window's bytes: from this offset on, a cut
    // leaves the first window whole.
    const qsizetype firstEnd = 4 + first.bytes().size();
    for (qsizetype cut = 5; cut < golden.size(); ++cut) {
        const WorkspaceContent read = decodeWorkspace(golden.left(cut));
        ASSERT_FALSE(read.error.isEmpty()) << cut;
        // Windows decoded before the cut are kept, and no window is returned in part.
        ASSERT_EQ(read.windows.size(), cut >= firstEnd ? 1u : 0u) << cut;
        if (!read.windows.empty()) {
            EXPECT_EQ(read.windows[0], twoWindows()[0]);
        }
    }
}

TEST(WorkspaceCodecTest, CountsAndLengthsBeyondTheBytesLeftAreRefused) {
    // One window, written field by field up to the field under test.
    auto withField = [&](auto patch) {
        ArchiveWriter out;
        out.writeInt32(1);
        patch(out);
        return out.bytes();
    };
    // Rectangle, shownTab, title "x" and the seven header integers, stopping just before the
    // column count.
    auto documentUpTo = [](ArchiveWriter& out) {
        for (int32_t v : {0, 0, 300, 200, 0})
            out.writeInt32(v);
        out.writeString(QStringLiteral("x"));
        for (int i = 0; i < 7; ++i)
            out.writeInt32(0);
    };
    // A window whose scheme holds one item, written up to the item's name.
    auto itemUpToName = [&](ArchiveWriter& out) {
        documentUpTo(out);
        // Zero columns and traps, an empty picture path, the default font, zoom 100 and one item,
        // then the item's six integers, three doubles, two integers and two flag bytes, as in the
        // golden layout.
        out.writeInt32(0);
        out.writeInt32(0);
        out.writeString(QString());
        writeLogFont(out, LogFont{});
        out.writeInt32(100);
        out.writeInt32(1);
        for (int i = 0; i < 6; ++i)
            out.writeInt32(1);
        for (int i = 0; i < 3; ++i)
            out.writeDouble(1.0);
        out.writeInt32(0);
        out.writeInt32(0);
        out.writeByte(1);
        out.writeByte(1);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* mentions;
    };
    // Each case ends in 200 zero bytes, too few for what the bad field announces, and the error
    // must name that field.
    const Case cases[] = {
        {"window count", QByteArray::fromHex("ffffff7f00000000"), "Window 1"},
        {"negative window count", QByteArray::fromHex("ffffffff00000000"), "windows"},
        {"column count", withField([&](ArchiveWriter& out) {
             documentUpTo(out);
             // Each column takes 32 bytes, so this count needs far more than the 200 bytes left.
             out.writeInt32(0x10000000);
             out.writeBytes(QByteArray(200, '\0'));
         }),
         "columns"},
        {"trap count", withField([&](ArchiveWriter& out) {
             documentUpTo(out);
             out.writeInt32(0);
             out.writeInt32(-3);
             out.writeBytes(QByteArray(200, '\0'));
         }),
         "traps"},
        {"title length", withField([&](ArchiveWriter& out) {
             for (int32_t v : {0, 0, 300, 200, 0})
                 out.writeInt32(v);
             // The mark and escape bytes, followed by a length far beyond the 200 bytes after it.
             out.writeBytes(QByteArray::fromHex("fffeffffffffffff7f"));
             out.writeBytes(QByteArray(200, '\0'));
         }),
         "title"},
        {"scheme item count", withField([&](ArchiveWriter& out) {
             documentUpTo(out);
             out.writeInt32(0);
             out.writeInt32(0);
             out.writeString(QString());
             writeLogFont(out, LogFont{});
             out.writeInt32(100);
             out.writeInt32(1000);
             out.writeBytes(QByteArray(200, '\0'));
         }),
         "scheme items"},
        {"item name length", withField([&](ArchiveWriter& out) {
             itemUpToName(out);
             out.writeInt32(0x7FFFFFF0);
             out.writeBytes(QByteArray(200, '\0'));
         }),
         "name"},
        {"item picture path length", withField([&](ArchiveWriter& out) {
             itemUpToName(out);
             out.writeInt32(0);
             out.writeInt32(150);  // 300 bytes of units, 200 left
             out.writeBytes(QByteArray(200, '\0'));
         }),
         "picture path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspaceContent read = decodeWorkspace(c.bytes);
        // Every failure lies in the only window, so no window is returned.
        EXPECT_TRUE(read.windows.empty());
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.mentions))) << read.error.toStdString();
    }
}

TEST(WorkspaceCodecTest, ShortFilesHoldNoWindows) {
    // An empty file, a single byte and a zero window count each give no windows and no error.
    for (const char* hex : {"", "02", "00000000"}) {
        const WorkspaceContent read = decodeWorkspace(QByteArray::fromHex(hex));
        EXPECT_TRUE(read.windows.empty());
        EXPECT_TRUE(read.error.isEmpty());
    }
}

TEST(WorkspaceCodecTest, ADamagedFileIsReportedByName) {
    auto events = std::make_shared<ov::platform::CapturingSink>();
    ov::platform::EventLog::instance().add_sink(events);
    const QByteArray golden = goldenTwoWindows();
    const WorkspaceContent read =
        readWorkspace(golden.left(golden.size() - 3), QStringLiteral("/home/u/OrvaneViewer.dat"));
    ov::platform::EventLog::instance().remove_sink(events.get());
    EXPECT_EQ(read.windows.size(), 1u);
    ASSERT_EQ(events->events().size(), 1u);
    EXPECT_EQ(events->events()[0].event_id, 0xC0000129u);
    EXPECT_NE(events->events()[0].text.find("/home/u/OrvaneViewer.dat"), std::string::npos);
    EXPECT_TRUE(read.error.contains(QStringLiteral("OrvaneViewer.dat")));
}

TEST(WorkspaceCodecTest, ADeletedMeasureIsSkippedAndLaterColumnsAndTrapsStay) {
    auto config = testing::makeViewerConfig();
    ASSERT_TRUE(config->device_at(0)->remove_measure_at(0));  // Температура (101) of Сервер
    const WorkspaceContent read = decodeWorkspace(goldenTwoWindows());
    ASSERT_EQ(read.windows.size(), 2u);
    ViewerDocument first(config, nullptr, nullptr, 1);
    first.applyRecord(read.windows[0].document);
    // Measure 101 is gone, so its column is dropped, while column 201 and the trap stay.
    EXPECT_EQ(first.toRecord().columns,
              (std::vector<ColumnSettings>{{201, 200, 20.0, 0.0, 0x00FF00, 1}}));
    EXPECT_EQ(first.toRecord().traps, (std::vector<TrapPair>{{110, 100}}));
    ViewerDocument second(config, nullptr, nullptr, 1);
    second.applyRecord(read.windows[1].document);
    // The second window's only column used measure 101, yet its title still applies.
    EXPECT_TRUE(second.toRecord().columns.empty());
    EXPECT_EQ(second.title(), QStringLiteral("Схема"));
}

}  // namespace
}  // namespace ov::viewer

namespace ov::viewer {
namespace {

TEST(WorkspaceFileTest, WhenTheFileIsWrittenAndRead) {
    // Leaving with save on writes the windows even when load is off.
    EXPECT_TRUE(writesWorkspaceFile(true, false));
    // The file is written when either flag is set, and skipped only when both are false.
    EXPECT_FALSE(writesWorkspaceFile(false, false));
    EXPECT_TRUE(writesWorkspaceFile(false, true));
    // Windows are read when either of the first two flags is set and the third is true; a false
    // third argument blocks the read even with both set.
    EXPECT_TRUE(readsWorkspaceWindows(true, false, true));
    EXPECT_FALSE(readsWorkspaceWindows(false, false, true));
    EXPECT_TRUE(readsWorkspaceWindows(false, true, true));
    EXPECT_FALSE(readsWorkspaceWindows(true, true, false));
}

TEST(WorkspaceFileTest, WritesReplaceTheFileAndMissingFilesRestoreNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("OrvaneViewer.dat"));
    // A missing file is no error and restores no windows.
    EXPECT_TRUE(readWorkspaceFile(path).windows.empty());
    EXPECT_TRUE(readWorkspaceFile(path).error.isEmpty());
    EXPECT_TRUE(writeWorkspaceFile(path, twoWindows()).isEmpty());
    EXPECT_EQ(readWorkspaceFile(path).windows, twoWindows());
    EXPECT_TRUE(writeWorkspaceFile(path, {}).isEmpty());  // no windows: the count alone
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4, '\0'));
    // The directory does not exist, so the file cannot be opened, and the message says so.
    const QString error =
        writeWorkspaceFile(dir.filePath(QStringLiteral("missing/OrvaneViewer.dat")), {});
    EXPECT_TRUE(error.startsWith(QStringLiteral("Невозможно открыть файл"))) << error.toStdString();
}

}  // namespace
}  // namespace ov::viewer
