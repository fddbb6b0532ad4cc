/*
 * Builds the current-value page's entries from a window's readers and configuration.
 * valueListEntries walks the data reader's measure columns and picks each picture in one of two
 * ways: a state picture, chosen from the type's position, the alarm state and valueIsOn through
 * statePictureId, or the meter picture when that id is 0. It then walks the trap reader's traps,
 * takes each trap's icon from the big icon list, tints it red while its alarm is open and fits it
 * to the page's picture size. A column or trap that is no longer in the configuration yields an
 * empty optional, so entry positions stay aligned with columns first, then traps.
 */
#include "viewer/core/value_list.h"

#include <QPainter>
#include <cmath>

#include "desktop/common/qt_text.h"
#include "icon_art.h"
#include "model/config.h"
#include "model/config_items.h"
#include "model/measure_types.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/display_names.h"
#include "viewer/core/meter.h"
#include "viewer/core/viewer_document.h"

namespace ov::viewer {

namespace {

// One row per standard two-state type: its position in the configuration's type list, then the
// picture id for each combination of alarm and on/off.
struct StateRow {
    int position;
    int alarmOn, alarmOff, normalOn, normalOff;
};

// The standard two-state types by their place in the default configuration's type list.
constexpr StateRow kStateRows[] = {
    {6, 189, 190, 187, 188},   // contacts, 0 "open"
    {15, 190, 189, 188, 187},  // contacts, 0 "closed"
    {16, 192, 194, 192, 194},  // LPG, 0 "gas leak"
    {17, 193, 194, 193, 194},  // CNG, 0 "gas leak"
    {20, 206, 205, 202, 207},  // leak control, 0 "no leak"
    {21, 210, 208, 209, 211},  // motion control, 0 "motion"
    {22, 215, 216, 214, 213},  // voltage control, 0 "no voltage"
    {23, 217, 212, 217, 212},  // smoke, 0 "smoke"
};

// Group items share the trap list but are not traps, so a matching id on a group item is passed
// over. Null entries are skipped too.
const qlm_snmp_named_item* findDeviceTrap(const qlm_snmp_device* device, int32_t trapId) {
    if (!device)
        return nullptr;
    for (auto* item : device->traps())
        if (item && item->id() == trapId && item->kind() != kind_group_item)
            return item;
    return nullptr;
}

// `picture` drawn centred into `size`, shrunk to fit but never enlarged.
QImage fitted(const QImage& picture, QSize size) {
    // The canvas is always `size` and transparent, so a null picture still gives a blank image of
    // the right size.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (picture.isNull())
        return out;
    QImage scaled = picture;
    // Only pictures larger than `size` are scaled; smaller ones keep their size and are centred.
    if (picture.width() > size.width() || picture.height() > size.height())
        scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    // Integer halves centre the picture: a 32 x 32 icon in a 64 x 48 canvas is drawn at (16, 8).
    p.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    p.end();
    return out;
}

}  // namespace

// The first row with the matching position decides. A position not in the table, -1 included,
// gives 0, which tells the caller to draw the meter.
int statePictureId(int position, bool alarm, bool on) {
    for (const StateRow& row : kStateRows) {
        if (row.position != position)
            continue;
        if (alarm)
            return on ? row.alarmOn : row.alarmOff;
        return on ? row.normalOn : row.normalOff;
    }
    return 0;
}

bool valueIsOn(double value) {
    // The whole part is compared as a double: no value reaches an integer conversion.
    if (is_missing_value(value))
        return true;
    // 0.7 truncates to 0 and is off; -1.5 truncates to -1 and is on.
    return std::trunc(value) != 0.0;
}

int measureTypePosition(const qlm_snmp_config& config, const qlm_snmp_measure& measure) {
    const qlm_snmp_measure_type* type = measure.measure_type();
    if (!type)
        return -1;
    // The type is matched by pointer, so only the configuration's own object counts, not an equal
    // copy.
    int position = 0;
    for (const auto* candidate : config.measure_types()) {
        if (candidate == type)
            return position;
        ++position;
    }
    return -1;
}

QImage statePicture(int id, QSize size) {
    return ov::icons::renderStatePicture(id, size);
}

QImage redTinted(const QImage& image) {
    // The mask (alpha) stays; premultiplied pixels would change it, so work unpremultiplied.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // AND with 255 keeps red whole, and AND with 128 keeps only the top bit of green and blue:
    // (200, 200, 200) becomes (200, 128, 128).
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgba(qRed(line[x]) & 255, qGreen(line[x]) & 128, qBlue(line[x]) & 128,
                            qAlpha(line[x]));
    }
    return out;
}

QSize valueListPictureSize(const ViewerDocument& document) {
    return {meterSize(document.meterWidthIndex(), 4), meterSize(document.meterHeightIndex(), 2)};
}

std::vector<std::optional<ValueListEntry>> valueListEntries(const ViewerDocument& document,
                                                            const QVector<QImage>& bigIcons,
                                                            QSize size, int64_t nowUtc) {
    std::vector<std::optional<ValueListEntry>> entries;
    CQLMSNMPDataClientReader* data = document.dataReader();
    CQLMSNMPTrapClientReader* traps = document.trapReader();
    const qlm_snmp_config* config = document.config().get();
    // Without either reader or a configuration the list is empty, and the page shows nothing.
    if (!data || !traps || !config)
        return entries;

    const int32_t measures = data->GetMeasureCount();
    for (int32_t c = 0; c < measures; ++c) {
        const qlm_snmp_device* device = document.DeviceOfColumn(c);
        const qlm_snmp_measure* measure = document.MeasureOfColumn(c);
        if (!device || !measure) {
            // The empty slot keeps the later entries at their column's position.
            entries.emplace_back();
            continue;
        }
        const double v = data->GetCurrentValue(c);
        // The alarm test uses the caller's nowUtc, so every entry of one call is judged at the
        // same moment.
        const int id = statePictureId(measureTypePosition(*config, *measure),
                                      measure_in_alarm(*measure, v, nowUtc), valueIsOn(v));
        QImage picture = id != 0 ? statePicture(id, size)
                                 : meter_picture(document, c, size.width(), size.height(), nowUtc);
        // This covers both an unknown state id and a meter that could not be drawn.
        if (picture.isNull())
            picture = statePicture(kNoPictureId, size);
        entries.push_back(
            ValueListEntry{ov::gui::toQString(measure_display_name(*device, *measure)), picture});
    }

    for (int32_t t = 0; t < traps->GetTrapCount(); ++t) {
        const int32_t deviceId = traps->GetTrapDevice(t);
        const int32_t trapId = traps->GetTrap(t);
        const qlm_snmp_device* device = findDevice(config, deviceId);
        const qlm_snmp_named_item* trap = findDeviceTrap(device, trapId);
        if (!trap) {
            entries.emplace_back();
            continue;
        }
        const int icon = trap->icon_index();
        // An icon index outside the big icon list counts as no picture.
        QImage picture = icon >= 0 && icon < bigIcons.size() ? bigIcons[icon] : QImage();
        if (picture.isNull()) {
            picture = statePicture(kNoPictureId, size);
        } else {
            // The open-alarm state is looked up by the (device, trap) pair in the trap reader.
            const int32_t found = traps->FindTrap(deviceId, trapId);
            if (found >= 0 && traps->IsTrapAlarmOpen(found))
                picture = redTinted(picture);
            // Tinting happens before fitting, so it works on the icon at its own resolution.
            picture = fitted(picture, size);
        }
        entries.push_back(
            ValueListEntry{ov::gui::toQString(item_path_name(*device, *trap)), picture});
    }
    return entries;
}

}  // namespace ov::viewer
