/*
 * Tests the geometry and state rules of the scheme page. These cover the hit codes around an item
 * and how dragging by those codes moves edges, the free-spot placement of new items, the name
 * columns, zoom fitting and stepping, the viewport mapping between picture and device coordinates,
 * and the choice of each item's image. SchemeLayout is then driven through update from a data
 * reader and configuration: items follow the reader's measures, user-moved rectangles are kept,
 * and the selection stays on its item. The page record goes through the archive writer and reader,
 * and the tests check that missing or unreadable pictures fall back to the default picture while
 * their paths are kept for the next save.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstring>

#include "model/config_items.h"
#include "viewer/core/archive.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/scheme_layout.h"
#include "viewer/core/workspace_codec.h"
#include "viewercore/viewer_fixtures.h"

namespace ov::viewer {
namespace {

using namespace scheme_hit;

// The item every geometry case is about: 40 x 30 at (100, 50), handle 5.
const QRect kItem(100, 50, 40, 30);

// A 12 x 12 grid chosen on both sides of every zone boundary, so that an off-by-one in any band
// shows up as a single wrong cell.
TEST(SchemeHitCode, EveryZoneOfAGridOfPointsAroundOneRectangle) {
    // Columns: outside left, left border, left handle band, body, the middle, right border
    // and outside right; rows likewise from the top. The middle handles are 5 wide around
    // x = 120 - 2 .. 122 and y = 65 - 2 .. 67.
    const int xs[] = {99, 100, 104, 105, 118, 120, 122, 123, 134, 135, 139, 140};
    // The same boundaries as xs, taken from the top: 50..54 is the top handle band, 65 is the
    // middle, and 75..79 is the bottom band.
    const int ys[] = {49, 50, 54, 55, 63, 65, 67, 68, 74, 75, 79, 80};
    // The expected code of every (x, y): O outside, M move, B border.
    constexpr int O = kNone, M = kMove, B = kBorder;
    // Row r, column c holds the expected code for (xs[c], ys[r]). The corner handles take 5 pixels
    // from each border, and border points between the handles give B instead of a resize code.
    const int expected[12][12] = {
        // x: 99   100          104          105  118       120       122       123  134  135 139
        // 140
        {O, O, O, O, O, O, O, O, O, O, O, O},  // y 49
        {O, kTopLeft, kTopLeft, B, kTopEdge, kTopEdge, kTopEdge, B, B, kTopRight, kTopRight,
         O},  // 50
        {O, kTopLeft, kTopLeft, B, kTopEdge, kTopEdge, kTopEdge, B, B, kTopRight, kTopRight,
         O},                                                                     // 54
        {O, B, B, M, M, M, M, M, M, B, B, O},                                    // 55
        {O, kLeftEdge, kLeftEdge, M, M, M, M, M, M, kRightEdge, kRightEdge, O},  // 63
        {O, kLeftEdge, kLeftEdge, M, M, M, M, M, M, kRightEdge, kRightEdge, O},  // 65
        {O, kLeftEdge, kLeftEdge, M, M, M, M, M, M, kRightEdge, kRightEdge, O},  // 67
        {O, B, B, M, M, M, M, M, M, B, B, O},                                    // 68
        {O, B, B, M, M, M, M, M, M, B, B, O},                                    // 74
        {O, kBottomLeft, kBottomLeft, B, kBottomEdge, kBottomEdge, kBottomEdge, B, B, kBottomRight,
         kBottomRight, O},  // 75
        {O, kBottomLeft, kBottomLeft, B, kBottomEdge, kBottomEdge, kBottomEdge, B, B, kBottomRight,
         kBottomRight, O},                     // 79
        {O, O, O, O, O, O, O, O, O, O, O, O},  // 80
    };
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 12; ++col) {
            SCOPED_TRACE(::testing::Message() << "(" << xs[col] << ", " << ys[row] << ")");
            EXPECT_EQ(schemeHitCode(kItem, QPoint(xs[col], ys[row])), expected[row][col]);
        }
    }
    // The codes are the bits the drag moves edges by.
    EXPECT_EQ(kTopLeft, 23);
    EXPECT_EQ(kBottomLeft, 27);
    EXPECT_EQ(kBottomRight, 43);
    EXPECT_EQ(kTopRight, 39);
    EXPECT_EQ(kLeftEdge, 19);
    EXPECT_EQ(kRightEdge, 35);
    EXPECT_EQ(kTopEdge, 7);
    EXPECT_EQ(kBottomEdge, 11);
}

// A moved edge lands on the mouse while the opposite edge stays put. For example, "top edge" moves
// the top to y 40 and keeps the bottom at 80 exclusive, so the height becomes 40. A size that
// would fall below 5 is held at 5 with the fixed corner kept.
TEST(SchemeDraggedRect, EachCodeMovesItsEdgesAndNeverShrinksBelowTheHandle) {
    struct Row {
        const char* what;
        QRect start;
        int code;
        QPoint mouse;
        QPoint grab;
        QRect expected;
    };
    // Bottom right at 41, 41. Dragging top-left to (80, 90) holds both sides at 5, so the left
    // becomes 42 - 5 = 37.
    const QRect square(10, 10, 32, 32);
    const Row rows[] = {
        {"move keeps the grabbed point", kItem, kMove, {200, 200}, {7, 3}, {193, 197, 40, 30}},
        {"bottom-right outwards", square, kBottomRight, {60, 70}, {}, {10, 10, 50, 60}},
        {"bottom-right past the corner", square, kBottomRight, {0, 0}, {}, {10, 10, 5, 5}},
        {"top-left past the corner", square, kTopLeft, {80, 90}, {}, {37, 37, 5, 5}},
        {"left edge leaves the height", kItem, kLeftEdge, {90, 0}, {}, {90, 50, 50, 30}},
        {"right edge", kItem, kRightEdge, {150, 500}, {}, {100, 50, 50, 30}},
        {"top edge", kItem, kTopEdge, {0, 40}, {}, {100, 40, 40, 40}},
        {"bottom edge", kItem, kBottomEdge, {0, 60}, {}, {100, 50, 40, 10}},
        {"top-right", kItem, kTopRight, {160, 20}, {}, {100, 20, 60, 60}},
        {"bottom-left", kItem, kBottomLeft, {95, 100}, {}, {95, 50, 45, 50}},
        {"a border point moves nothing", kItem, kBorder, {0, 0}, {}, kItem},
        {"no hit moves nothing", kItem, kNone, {0, 0}, {}, kItem},
    };
    // Only codes with edge bits change the rectangle; kBorder and kNone return the start
    // unchanged.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(schemeDraggedRect(row.start, row.code, row.mouse, row.grab), row.expected);
    }
}

// The whole drag cycle through the layout: hit test, begin, moves, end. This checks that the clamp
// applies after an earlier move and that nothing moves once the drag is over.
TEST(SchemeLayoutDrag, TheBottomRightHandleOfA32x32ItemDraggedAboveLeftLeavesIt5x5) {
    SchemeLayout layout;
    SchemeItem item;
    item.setRect(QRect(10, 10, 32, 32));
    layout.items().push_back(item);
    // (40, 40) lies in the bottom-right handle band 37..41 of the 10..41 square.
    const QPoint handle(40, 40);
    const SchemeLayout::Hit hit = layout.hitTest(handle);
    ASSERT_EQ(hit.index, 0);
    ASSERT_EQ(hit.code, kBottomRight);
    layout.beginDrag(hit.index, hit.code, handle);
    // The first move shrinks the square to 10 x 10. The second crosses the fixed top-left corner
    // and is held at 5 x 5.
    EXPECT_TRUE(layout.dragTo(QPoint(20, 20)));
    EXPECT_TRUE(layout.dragTo(QPoint(-30, -30)));
    layout.endDrag();
    EXPECT_EQ(layout.items()[0].rect(), QRect(10, 10, 5, 5));
    // After endDrag no drag is active, so dragTo reports that nothing changed.
    EXPECT_FALSE(layout.dragTo(QPoint(100, 100)));
}

TEST(SchemeFreeSpot, FillsARowThenWrapsUnderTheOverlappedItems) {
    const QSize size(50, 40);
    std::vector<QRect> taken;
    std::vector<QPoint> spots;
    // A row 170 wide takes three items (0, 51, 102); the fourth would start at 153, more
    // than half its width past the row's end (170 - 25), so it wraps under the row.
    for (int i = 0; i < 5; ++i) {
        // Each spot is placed with every earlier spot already taken. Items are kept 1 pixel apart,
        // which gives the steps of 51 across and 41 down.
        const QPoint p = schemeFreeSpot(taken, size, 170);
        spots.push_back(p);
        taken.emplace_back(p, size);
    }
    EXPECT_EQ(spots, (std::vector<QPoint>{{0, 0}, {51, 0}, {102, 0}, {0, 41}, {51, 41}}));

    // A gap left by a moved item is filled first; a wrap goes under the smallest bottom.
    const std::vector<QRect> scattered{{0, 0, 30, 100}, {120, 0, 50, 20}};
    // The gap left of x 120 starts one pixel right of the first item: 31 + 50 = 81, which fits
    // before 120.
    EXPECT_EQ(schemeFreeSpot(scattered, size, 400), QPoint(31, 0)) << "fits between the two";
    // At width 100 no spot on the top row fits within 120. The smallest bottom is the short item's
    // 20, so the wrap goes to y 21, and x 0 there overlaps the 100-high item, so the spot steps
    // past it to 31.
    EXPECT_EQ(schemeFreeSpot(scattered, QSize(100, 40), 120), QPoint(31, 21))
        << "wraps under the short item, then steps past the tall one";
    // A window narrower than one item still places every item, one per row.
    EXPECT_EQ(schemeFreeSpot({{0, 0, 50, 40}}, size, 0), QPoint(0, 41));
    EXPECT_EQ(schemeFreeSpot({}, size, 0), QPoint(0, 0));
}

// The names' columns: twice the item alone, up to a gap short of the middle between
// neighbours on one line, free of items on another line.
TEST(SchemeNameRect, NeighboursOnOneLineShareTheRoomBetweenThem) {
    // Each case gives every item on the page and the index whose name column is checked.
    struct Case {
        const char* name;
        std::vector<QRect> items;
        size_t index;
        QRect expected;
    };
    // The gap left free between neighbouring name columns.
    const int g = kSchemeNameGap;
    // "alone" takes twice the item's width, 80, centred on x 120 and placed right under the item.
    // "side by side" takes the 49-pixel step between the lefts minus the gap, centred on the item.
    // An item on another line ("the row below") does not narrow the column.
    const Case cases[] = {
        {"alone", {QRect(100, 50, 40, 30)}, 0, QRect(80, 80, 80, 30)},
        {"side by side",
         {QRect(0, 0, 48, 48), QRect(49, 0, 48, 48)},
         0,
         QRect((48 - (49 - g)) / 2, 48, 49 - g, 48)},
        {"the middle of three",
         {QRect(0, 0, 48, 48), QRect(49, 0, 48, 48), QRect(98, 0, 48, 48)},
         1,
         QRect(49 + (48 - (49 - g)) / 2, 48, 49 - g, 48)},
        {"far apart", {QRect(0, 0, 40, 40), QRect(200, 0, 40, 40)}, 0, QRect(-20, 40, 80, 40)},
        {"the row below", {QRect(0, 0, 48, 48), QRect(0, 100, 48, 48)}, 0, QRect(-24, 48, 96, 48)},
    };
    // The expected column always starts at the item's bottom and keeps the item's height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schemeNameRect(c.items, c.index), c.expected);
    }
    // Two neighbours' columns never meet.
    const std::vector<QRect> row = {QRect(0, 0, 48, 48), QRect(49, 0, 48, 48)};
    // right() is the last pixel inside the column, so this bounds the distance between the two
    // columns from below by the gap minus one.
    EXPECT_GE(schemeNameRect(row, 1).left() - schemeNameRect(row, 0).right(), g - 1);
}

// Zoom is in per cent. The fit takes the smaller of the width and height ratios: 1600 / 800 = 200
// and 900 / 600 = 150 give 150. An empty window gives 0, which is clamped to 10. An empty picture
// gives 100.
TEST(SchemeZoom, FitIsTheSmallerRatioClampedTo10And1000) {
    struct Row {
        QSize client;
        QSize picture;
        int zoom;
    };
    for (const Row& row : {Row{{400, 300}, {800, 600}, 50}, Row{{400, 600}, {800, 600}, 50},
                           Row{{1600, 900}, {800, 600}, 150}, Row{{50, 50}, {8000, 6000}, 10},
                           Row{{5000, 5000}, {10, 10}, 1000}, Row{{0, 0}, {800, 600}, 10},
                           Row{{400, 300}, {0, 0}, 100}}) {
        SCOPED_TRACE(::testing::Message() << row.client.width() << "x" << row.client.height());
        EXPECT_EQ(schemeFitZoom(row.client, row.picture), row.zoom);
    }
    EXPECT_EQ(schemeClampZoom(0), 10);
    EXPECT_EQ(schemeClampZoom(-400), 10);
    EXPECT_EQ(schemeClampZoom(5000), 1000);
    // The fixed steps the zoom goes through, from the clamp's low end of 10 to its high end of
    // 1000.
    const std::vector<int> steps(schemeZoomSteps().begin(), schemeZoomSteps().end());
    EXPECT_EQ(steps,
              (std::vector<int>{10, 25, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
}

// At 50 per cent the 800 x 600 size becomes 400 x 300, and centring it in 600 x 500 gives the
// origin (100, 100). Picture points are halved and offset by that origin.
TEST(SchemeViewport, CentresASmallPictureAndScrollsALargeOne) {
    SchemeViewport v{QSize(800, 600), 50, QSize(600, 500), QPoint(0, 0)};
    EXPECT_EQ(v.origin(), QPoint(100, 100));
    EXPECT_EQ(v.toDevice(QRect(100, 50, 40, 30)), QRect(150, 125, 20, 15));
    EXPECT_EQ(v.toPicture(QPoint(150, 125)), QPoint(100, 50));

    // At 200 per cent the picture is larger than the 600 x 500 area, so the origin is just the
    // negated scroll position.
    SchemeViewport big{QSize(800, 600), 200, QSize(600, 500), QPoint(300, 120)};
    EXPECT_EQ(big.origin(), QPoint(-300, -120));
    EXPECT_EQ(big.toDevice(QRect(200, 100, 10, 10)), QRect(100, 80, 20, 20));
    // The way back rounds down: (101 + 300) / 2 = 200.5 gives 200, so any device point within one
    // scaled pixel maps to the same picture point.
    EXPECT_EQ(big.toPicture(QPoint(101, 81)), QPoint(200, 100));
}

TEST(SchemeItemImage, PreferenceAndTheStateBitmapsOfTwoStateTypes) {
    struct Row {
        int position;
        double value;
        int bitmap;
    };
    // For position 6 a value whose integer part is 0, including 0.5 and -0.9, gives 224, and any
    // other value, kNoValue too, gives 223. Position 15 pairs the same two bitmaps the other way
    // round. Positions without such a pair give 0.
    for (const Row& row :
         {Row{6, 0, 224}, Row{6, 1, 223}, Row{6, 0.5, 224}, Row{6, -0.9, 224},
          Row{6, kNoValue, 223}, Row{15, 0, 223}, Row{15, 3, 224}, Row{16, 0, 222}, Row{16, 2, 220},
          Row{16, -1e300, 220}, Row{17, 0, 222}, Row{17, 1, 221}, Row{10, 0, 0}, Row{-1, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << row.position << " " << row.value);
        EXPECT_EQ(schemeStateBitmap(row.position, row.value), row.bitmap);
    }

    // A contact at value 0 shows bitmap 224 without a value text; once a normal picture is
    // chosen it shows that picture with its value text.
    SchemeItem contact;
    // A contact type with value 0 and no loaded pictures falls back to its state bitmap.
    contact.typePosition = 6;
    contact.record.value = 0;
    EXPECT_EQ(contact.imageChoice(true).kind, SchemeImageKind::StatePicture);
    EXPECT_EQ(contact.imageChoice(true).bitmap, 224);
    EXPECT_FALSE(contact.showsValueText());
    EXPECT_TRUE(contact.showsMeter());
    // A loaded normal picture takes precedence over the state bitmap, and the value text comes
    // back with it.
    contact.normalPicture = QImage(4, 4, QImage::Format_RGB32);
    EXPECT_EQ(contact.imageChoice(true).kind, SchemeImageKind::NormalPicture);
    EXPECT_TRUE(contact.showsValueText());
    EXPECT_FALSE(contact.showsMeter());
    // The alarm flag alone changes nothing until an alarm picture is actually loaded.
    contact.alarm = true;
    EXPECT_EQ(contact.imageChoice(true).kind, SchemeImageKind::NormalPicture)
        << "no alarm picture loaded";
    contact.alarmPicture = QImage(4, 4, QImage::Format_RGB32);
    EXPECT_EQ(contact.imageChoice(true).kind, SchemeImageKind::AlarmPicture);
    // A standard icon outranks every picture, but only while the argument says the icon list has
    // it. With false the choice falls through to the alarm picture.
    contact.record.iconIndex = 3;
    EXPECT_EQ(contact.imageChoice(true).kind, SchemeImageKind::StandardIcon);
    EXPECT_EQ(contact.imageChoice(false).kind, SchemeImageKind::AlarmPicture)
        << "an icon the list does not have falls through";

    SchemeItem meter;
    // Position 3 draws the meter even without any picture.
    meter.typePosition = 3;
    EXPECT_EQ(meter.imageChoice(true).kind, SchemeImageKind::Meter);

    // In the program's Russian form, grouped, never with an exponent.
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(schemeValueText(21.456, ru), QStringLiteral("21,46"));
    EXPECT_EQ(schemeValueText(-3, ru), QStringLiteral("-3,00"));
    EXPECT_EQ(schemeValueText(1.5e6, ru), QStringLiteral("1\u00A0500\u00A0000,00"));
    EXPECT_EQ(schemeValueText(kNoValue, ru), QStringLiteral("—"));
}

TEST(SchemeGlow, RedRisesToTheCentreAndBlackIsTransparent) {
    // The glow doubles the item's size, 40 x 20 to 80 x 40, so it can spill around the item.
    const QImage glow = schemeGlow(QSize(40, 20));
    ASSERT_EQ(glow.size(), QSize(80, 40));
    const QRgb corner = glow.pixel(0, 0);
    EXPECT_EQ(qAlpha(corner), 0);
    const QRgb centre = glow.pixel(40, 20);
    EXPECT_GT(qRed(centre), 240);
    // Alpha follows red, so where red is black the glow is fully transparent and red grows more
    // opaque towards the centre.
    EXPECT_EQ(qAlpha(centre), qRed(centre));
    const QRgb halfway = glow.pixel(20, 20);
    EXPECT_GT(qRed(halfway), 0);
    EXPECT_LT(qRed(halfway), qRed(centre));
    EXPECT_EQ(qGreen(centre), 0);
}

// --- update and workspace ---------------------------------------------------------------

std::vector<uint8_t> doubleBytes(double v) {
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

// The viewer configuration with an enabled "greater than 25" check on Сервер's Температура.
std::shared_ptr<qlm_snmp_config> configWithCheck() {
    auto config = testing::makeViewerConfig();
    qlm_snmp_measure* measure = config->find_measure(101);
    auto* control = config->add_control_value(std::make_unique<qlm_snmp_control_value>(
        500, "Перегрев", 0, config->find_measure_type(10)));
    control->set_comparer(comparer_greater);
    control->alarm_value() = doubleBytes(25.0);
    measure->append_check(
        std::make_unique<qlm_snmp_measure_control_value>(501, "Проверка", 0, measure, control));
    return config;
}

// The reader's measures are indexed in the order they were added: 0 is 101 and 1 is 103. The
// setters below address them by that index.
TEST(SchemeLayoutUpdate, ItemsFollowTheColumnsAndTakeTheirValuesAndAlarms) {
    auto config = configWithCheck();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 103);
    reader.AddMeasure(200, 201);
    reader.SetCurrentValue(0, 30.0);  // above the check
    reader.SetCurrentValue(1, 40.0);
    reader.SetScaleType(1, 4);
    reader.SetColor(1, 0x0000FF);
    reader.SetMax(1, 90.0);
    reader.SetMin(1, 10.0);

    SchemeLayout layout;
    // Rows of 230: two 96 x 64 items, the third under them.
    layout.update(reader, config.get(), QSize(96, 64), 230, 0);
    ASSERT_EQ(layout.items().size(), 3u);
    EXPECT_EQ(layout.items()[0].rect(), QRect(0, 0, 96, 64));
    EXPECT_EQ(layout.items()[1].rect(), QRect(97, 0, 96, 64));
    EXPECT_EQ(layout.items()[2].rect(), QRect(0, 65, 96, 64));
    const SchemeItem& hot = layout.items()[0];
    // 30 is greater than the threshold of 25, so the check raises an alarm.
    EXPECT_TRUE(hot.alarm);
    EXPECT_EQ(hot.record.name, "Температура");
    EXPECT_EQ(hot.record.value, 30.0);
    const SchemeItem& humid = layout.items()[1];
    EXPECT_FALSE(humid.alarm);
    EXPECT_EQ(humid.record.name, "Влажность");
    EXPECT_EQ(humid.record.style, 4);
    EXPECT_EQ(humid.record.color, 0x0000FFu);
    EXPECT_EQ(humid.record.maximum, 90.0);
    EXPECT_EQ(humid.record.minimum, 10.0);

    // A missing value is never an alarm, whatever the check says of 1.7E+308.
    reader.SetCurrentValue(0, kNoValue);
    // The same items already have rectangles, so a different width does not move them.
    layout.update(reader, config.get(), QSize(96, 64), 250, 0);
    EXPECT_FALSE(layout.items()[0].alarm);

    // A moved item stays where the user put it; a removed measure takes its item along,
    // and the selection stays on the item it was on.
    layout.items()[2].setRect(QRect(300, 300, 50, 50));
    layout.select(2);
    reader.RemoveMeasure(100, 103);
    layout.update(reader, config.get(), QSize(96, 64), 250, 0);
    ASSERT_EQ(layout.items().size(), 2u);
    EXPECT_EQ(layout.items()[1].record.measureId, 201);
    EXPECT_EQ(layout.items()[1].rect(), QRect(300, 300, 50, 50));
    // Removing index 1 moves the selected item from index 2 to 1, and the selection follows the
    // item, not the index.
    EXPECT_EQ(layout.selected(), 1);
    layout.select(0);
    reader.RemoveMeasure(100, 101);
    layout.update(reader, config.get(), QSize(96, 64), 250, 0);
    EXPECT_EQ(layout.selected(), -1) << "the selected item went";

    // A window without a meter size gives its new items 32 x 32.
    reader.AddMeasure(100, 101);
    // Only the newly added item takes the 32 x 32 fallback; the existing ones keep their
    // rectangles.
    layout.update(reader, config.get(), QSize(), 250, 0);
    EXPECT_EQ(layout.items().back().rect().size(), QSize(32, 32));
}

// The saved page has three items. "gone" refers to a measure the reader will not show, and b
// differs in its x, the value flag and the icon index.
TEST(SchemeLayoutRecord, EverySavedItemIsKeptAndItsMissingMeasureGoesAtTheNextUpdate) {
    QTemporaryDir dir;
    const QString normal = dir.filePath(QStringLiteral("норма.png"));
    const QString alarm = dir.filePath(QStringLiteral("тревога.bmp"));
    const QString background = dir.filePath(QStringLiteral("план.png"));
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(normal));
    ASSERT_TRUE(picture.save(alarm));
    QImage plan(300, 200, QImage::Format_RGB32);
    plan.fill(Qt::white);
    ASSERT_TRUE(plan.save(background));

    SchemeRecord saved;
    saved.picturePath = background;
    saved.font.faceName = QStringLiteral("DejaVu Sans");
    saved.font.height = 22;
    saved.zoom = 200;
    SchemeItemRecord a;
    a.x = 10;
    a.y = 20;
    a.width = 64;
    a.height = 48;
    a.deviceId = 100;
    a.measureId = 101;
    a.name = "Температура";
    a.normalPicturePath = normal;
    a.normalPictureLoaded = 1;
    a.alarmPicturePath = alarm;
    a.alarmPictureLoaded = 1;
    SchemeItemRecord gone = a;
    gone.measureId = 999;  // a measure the window no longer shows
    gone.x = 200;
    gone.normalPictureLoaded = 0;
    gone.alarmPictureLoaded = 0;
    SchemeItemRecord b = gone;
    b.measureId = 103;
    b.x = 300;
    b.valueShown = false;
    b.iconIndex = 4;
    saved.items = {a, gone, b};

    // Through the file's bytes, so the page's record is what the workspace reads.
    ArchiveWriter out;
    writeSchemeRecord(out, saved);
    ArchiveReader in(out.bytes());
    const SchemeRecord read = readSchemeRecord(in);
    ASSERT_EQ(read, saved);

    SchemeLayout layout;
    // applyRecord returns a list of load errors. All three pictures exist, so the list is empty.
    EXPECT_TRUE(layout.applyRecord(read).isEmpty());
    ASSERT_EQ(layout.items().size(), 3u) << "every record is read, not only existing items";
    EXPECT_EQ(layout.background().size(), QSize(300, 200));
    EXPECT_EQ(layout.zoom(), 200);
    EXPECT_FALSE(layout.items()[0].normalPicture.isNull());
    EXPECT_FALSE(layout.items()[0].alarmPicture.isNull());
    // The layout gives back exactly what it read, including the unloaded picture flags.
    EXPECT_EQ(layout.toRecord(), saved);

    auto config = configWithCheck();
    CQLMSNMPDataClientReader reader(config.get());
    reader.AddMeasure(100, 101);
    reader.AddMeasure(100, 103);
    // Only 101 and 103 are in the reader, so the update drops the item for 999.
    layout.update(reader, config.get(), QSize(96, 64), 1000, 0);
    ASSERT_EQ(layout.items().size(), 2u);
    EXPECT_EQ(layout.items()[0].rect(), QRect(10, 20, 64, 48));
    // b keeps its saved rectangle; only the x was changed from a.
    EXPECT_EQ(layout.items()[1].rect(), QRect(300, 20, 64, 48));
    EXPECT_EQ(layout.items()[1].record.iconIndex, 5)
        << "a standard icon follows its measure's icon index";
}

TEST(SchemePictures, EveryFormatTheDialogOffersCanBeRead) {
    // The image plug-ins come from the Qt packages the set-up installs (TIFF from the
    // separate image-formats package); a missing one would refuse users' plans.
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // These are the formats the test expects the picture dialog to offer; each must be readable in
    // this build.
    for (const char* format : {"gif", "tif", "tiff", "bmp", "jpg", "jpeg", "png"})
        EXPECT_TRUE(formats.contains(QByteArray(format))) << format;

    QTemporaryDir dir;
    QImage plan(40, 30, QImage::Format_RGB32);
    plan.fill(QColor(10, 200, 30));
    // The save may fail only if a writer is missing, and the assert reports that per format.
    for (const char* format : {"tif", "bmp", "jpg", "png"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("план.") + QLatin1String(format));
        ASSERT_TRUE(plan.save(path, format));
        QString error;
        // On success the error text is left empty.
        const QImage read = readSchemePicture(path, &error);
        EXPECT_EQ(read.size(), QSize(40, 30));
        EXPECT_TRUE(error.isEmpty());
    }
}

// The default picture file is a JPEG. The broken file has a picture's name but holds plain text.
TEST(SchemeLayoutRecord, AGoneOrBrokenPictureShowsTheDefaultKeepsThePathAndSaysWhyOnlyWhenBroken) {
    QTemporaryDir dir;
    const QString defaultPicture = dir.filePath(QStringLiteral("defmap.jpg"));
    QImage plan(80, 60, QImage::Format_RGB32);
    plan.fill(Qt::gray);
    ASSERT_TRUE(plan.save(defaultPicture, "JPG"));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QImage other(30, 20, QImage::Format_RGB32);
    other.fill(Qt::blue);
    ASSERT_TRUE(other.save(good));

    // The path given to the constructor is used only by loadDefaultBackground.
    SchemeLayout layout(defaultPicture);
    // Loading the default reports no error and leaves the user's path empty.
    EXPECT_TRUE(layout.loadDefaultBackground().isEmpty());
    EXPECT_EQ(layout.background().size(), QSize(80, 60));
    EXPECT_TRUE(layout.picturePath().isEmpty()) << "the default picture names no file";

    // The user's choice that cannot be read keeps the picture shown.
    const QString error = layout.loadBackground(broken);
    EXPECT_TRUE(error.contains(QStringLiteral("broken.png"))) << error.toStdString();
    EXPECT_EQ(layout.background().size(), QSize(80, 60));
    EXPECT_TRUE(layout.picturePath().isEmpty());
    // A readable choice replaces the picture and its path.
    ASSERT_TRUE(layout.loadBackground(good).isEmpty());
    EXPECT_EQ(layout.picturePath(), good);

    struct Row {
        const char* what;
        QString path;
        bool reported;
    };
    // A missing file is not reported. A broken one gives two errors, one for the background and
    // one for the item picture, and both name the file.
    for (const Row& row : {Row{"gone", dir.filePath(QStringLiteral("нет такого.png")), false},
                           Row{"broken", broken, true}}) {
        SCOPED_TRACE(row.what);
        // Each row starts from the good picture, so falling back to the default picture is
        // visible.
        ASSERT_TRUE(layout.loadBackground(good).isEmpty());
        SchemeRecord record;
        record.picturePath = row.path;
        record.zoom = 0;  // a damaged zoom
        SchemeItemRecord item;
        item.normalPicturePath = row.path;
        item.normalPictureLoaded = 1;
        record.items = {item};
        const QStringList errors = layout.applyRecord(record);
        EXPECT_EQ(errors.size(), row.reported ? 2 : 0);
        for (const QString& e : errors)
            EXPECT_TRUE(e.contains(QFileInfo(row.path).fileName())) << e.toStdString();
        EXPECT_EQ(layout.background().size(), QSize(80, 60)) << "the default picture shows";
        // A saved zoom of 0 is clamped to the low end of 10.
        EXPECT_EQ(layout.zoom(), 10);
        ASSERT_EQ(layout.items().size(), 1u);
        // The item's picture failed to load, so it stays null while the path is kept.
        EXPECT_TRUE(layout.items()[0].normalPicture.isNull());
        // Nothing of what was saved is lost: the next save writes the same page.
        EXPECT_EQ(layout.toRecord().picturePath, row.path);
        EXPECT_EQ(layout.toRecord().items[0], item);
    }
}

}  // namespace
}  // namespace ov::viewer
