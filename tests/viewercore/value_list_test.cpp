// The current-value list's choices without pictures: the state picture of a two-state
// measure by its type's position, what counts as on, the type's position, and the red tint
// of a trap in alarm.
#include <gtest/gtest.h>

#include <QImage>
#include <limits>

#include "model/config.h"
#include "model/config_items.h"
#include "model/measure_types.h"
#include "viewer/core/value_list.h"

namespace ov::viewer {
namespace {

// Each row holds a measure type's position, then the picture ids for alarm-on, alarm-off,
// normal-on and normal-off.
TEST(StatePicture, ByTypePositionAlarmAndState) {
    struct Row {
        int position;
        int alarmOn, alarmOff, normalOn, normalOff;
    };
    const Row rows[] = {
        {6, 189, 190, 187, 188},  {15, 190, 189, 188, 187}, {16, 192, 194, 192, 194},
        {17, 193, 194, 193, 194}, {20, 206, 205, 202, 207}, {21, 210, 208, 209, 211},
        {22, 215, 216, 214, 213}, {23, 217, 212, 217, 212},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.position);
        EXPECT_EQ(statePictureId(r.position, true, true), r.alarmOn);
        EXPECT_EQ(statePictureId(r.position, true, false), r.alarmOff);
        EXPECT_EQ(statePictureId(r.position, false, true), r.normalOn);
        EXPECT_EQ(statePictureId(r.position, false, false), r.normalOff);
    }
    // Every other type shows its meter.
    for (int position : {-1, 0, 5, 7, 10, 14, 18, 19, 24, 100})
        for (bool alarm : {false, true})
            EXPECT_EQ(statePictureId(position, alarm, true), 0) << position;
}

// A value is on when its whole part is not zero. So 0.999 and -0.5 are off while -1 and 2.5 are
// on, and infinities and NaN count as on.
TEST(StatePicture, OnMeansAWholePartOtherThanZeroAndMissingCountsAsOn) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double value;
        bool on;
    };
    for (const Row& r : {Row{0, false}, Row{0.999, false}, Row{-0.5, false}, Row{1, true},
                         Row{-1, true}, Row{2.5, true}, Row{1e300, true}, Row{-1e300, true},
                         Row{1.7e308, true}, Row{inf, true}, Row{std::nan(""), true}}) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(valueIsOn(r.value), r.on);
    }
}

// The position is the type's index in the configuration's list, found by object rather than by id.
// A look-alike type outside the list gives -1, and so does a measure with no type.
TEST(StatePicture, TypePositionIsTheIndexInTheConfigurationsList) {
    qlm_snmp_config config;
    config.add_measure_type(std::make_unique<qlm_snmp_measure_type_float>(10, "Т", 0, "C"));
    auto* contacts =
        config.add_measure_type(std::make_unique<qlm_snmp_measure_type_array>(16, "Контакты", 6));
    qlm_snmp_measure_type_array foreign(99, "Чужой", 6);
    qlm_snmp_measure onList(1, "М", 0, nullptr, {}, 1.0, contacts, 0.0);
    qlm_snmp_measure offList(2, "М", 0, nullptr, {}, 1.0, &foreign, 0.0);
    qlm_snmp_measure untyped(3, "М", 0, nullptr, {}, 1.0, nullptr, 0.0);
    EXPECT_EQ(measureTypePosition(config, onList), 1);
    EXPECT_EQ(measureTypePosition(config, offList), -1);
    EXPECT_EQ(measureTypePosition(config, untyped), -1);
}

// Each channel is ANDed with (255,128,128) and alpha is kept. Worked through: (200,200,100)
// becomes (200, 200&128=128, 100&128=0), and (10,127,129) becomes (10, 0, 128).
TEST(RedTint, AndsEveryColourWithLightRedAndKeepsTheMask) {
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(255, 255, 255, 255));
    icon.setPixel(1, 0, qRgba(200, 200, 100, 255));
    icon.setPixel(0, 1, qRgba(10, 127, 129, 255));
    icon.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const QImage tinted = redTinted(icon);
    ASSERT_EQ(tinted.size(), icon.size());
    EXPECT_EQ(tinted.pixel(0, 0), qRgba(255, 128, 128, 255));
    EXPECT_EQ(tinted.pixel(1, 0), qRgba(200, 128, 0, 255));
    EXPECT_EQ(tinted.pixel(0, 1), qRgba(10, 0, 128, 255));
    EXPECT_EQ(qAlpha(tinted.pixel(1, 1)), 0);
    // The source icon is left as it was.
    EXPECT_EQ(icon.pixel(0, 0), qRgba(255, 255, 255, 255));
}

}  // namespace
}  // namespace ov::viewer
