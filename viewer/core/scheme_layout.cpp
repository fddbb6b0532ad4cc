/*
 * Keeps the scheme page: a background picture with one item per measure column of the data reader,
 * each placed, sized and drawn from its record. Stateless free functions do the geometry: handle
 * squares and hit codes, drag results, free spots for new items, name boxes, zoom limits and
 * SchemeViewport's mapping between picture and window. SchemeLayout::update matches the items to
 * the reader's columns and values, and hitTest, beginDrag, dragTo and endDrag move and resize
 * them. toRecord and applyRecord save and restore the page; the selection and drag indices point
 * into m_items and shift whenever an item is removed.
 */
#include "viewer/core/scheme_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "model/config.h"
#include "model/config_items.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/meter.h"

namespace ov::viewer {

namespace {

// The zoom percentages the view steps through, handed out as a span by schemeZoomSteps.
constexpr std::array<int, 13> kZoomSteps{10,  25,  50,  100, 200, 300, 400,
                                         500, 600, 700, 800, 900, 1000};

// A square of the handle size whose top-left corner is at (x, y).
QRect square(int x, int y, int handle) {
    return QRect(x, y, handle, handle);
}

// An item without a size could be neither seen nor grabbed.
void giveSize(SchemeItem& item) {
    // A width or height of zero or less replaces both sides, so a 0 x 40 item becomes a
    // kSchemeFallbackSize square rather than staying 40 high.
    if (item.record.width <= 0 || item.record.height <= 0) {
        item.record.width = kSchemeFallbackSize;
        item.record.height = kSchemeFallbackSize;
    }
}

int scaled(int v, int zoom) {
    // Rounds to the nearest integer, halves away from zero: 3 at 150% is 4.5 and becomes 5.
    return static_cast<int>(std::lround(static_cast<double>(v) * zoom / 100.0));
}

}  // namespace

// --- geometry -----------------------------------------------------------------------------

std::vector<QRect> schemeHandleRects(const QRect& r, int s) {
    const int left = r.x();
    const int top = r.y();
    // Puts the square's far edge on the item's far edge: for a 10-pixel-wide item with s = 4,
    // right is x + 6.
    const int right = r.x() + r.width() - s;
    const int bottom = r.y() + r.height() - s;
    // Centres the square on the item: width 20 with s = 4 gives x + 8, so the square covers x + 8
    // to x + 11.
    const int midX = r.x() + r.width() / 2 - s / 2;
    const int midY = r.y() + r.height() / 2 - s / 2;
    // The order decides a point where handles overlap (a tiny item): corners first.
    return {square(left, top, s),  square(left, bottom, s), square(right, bottom, s),
            square(right, top, s), square(left, midY, s),   square(right, midY, s),
            square(midX, top, s),  square(midX, bottom, s)};
}

int schemeHitCode(const QRect& item, QPoint p, int handle) {
    if (!item.contains(p))
        return scheme_hit::kNone;
    if (item.adjusted(handle, handle, -handle, -handle).contains(p))
        return scheme_hit::kMove;
    using namespace scheme_hit;
    // Paired by index with the order schemeHandleRects returns, so the two lists must change
    // together.
    static constexpr std::array<int, 8> kCodes{kTopLeft,  kBottomLeft, kBottomRight, kTopRight,
                                               kLeftEdge, kRightEdge,  kTopEdge,     kBottomEdge};
    const std::vector<QRect> handles = schemeHandleRects(item, handle);
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i].contains(p))
            return kCodes[i];
    return kBorder;
}

QRect schemeDraggedRect(const QRect& start, int code, QPoint mouse, QPoint grab, int handle) {
    // A move keeps the size and puts the top-left at the mouse minus the offset at which the item
    // was grabbed.
    if (code == scheme_hit::kMove)
        return QRect(mouse - grab, start.size());
    // A code with no bit besides kBorder names no edge, so a plain border hit gives the start
    // rectangle unchanged.
    if (code == scheme_hit::kNone || (code & ~scheme_hit::kBorder) == 0)
        return start;
    // Edges as exclusive coordinates, so a width is right - left.
    int left = start.x();
    int top = start.y();
    int right = start.x() + start.width();
    int bottom = start.y() + start.height();
    // Each moved edge stops one handle short of the opposite edge, so a resize never makes a side
    // smaller than the handle. With right at 150 and a handle of 6, left goes no further than 144.
    if (code & scheme_hit::kLeft)
        left = std::min(mouse.x(), right - handle);
    if (code & scheme_hit::kRight)
        right = std::max(mouse.x(), left + handle);
    if (code & scheme_hit::kTop)
        top = std::min(mouse.y(), bottom - handle);
    if (code & scheme_hit::kBottom)
        bottom = std::max(mouse.y(), top + handle);
    return QRect(left, top, right - left, bottom - top);
}

QPoint schemeFreeSpot(const std::vector<QRect>& taken, QSize size, int rowWidth) {
    // Starts at the origin and moves the candidate right past the items it hits. When the next x
    // would push more than half the item past rowWidth, it starts a new row under the nearest
    // bottom of the overlapped items.
    QRect candidate(QPoint(0, 0), size);
    for (;;) {
        int maxRight = 0;
        int minBottom = 0;
        bool overlaps = false;
        for (const QRect& r : taken) {
            if (!r.intersects(candidate))
                continue;
            const int right = r.x() + r.width();
            const int bottom = r.y() + r.height();
            // The first overlapped item sets both values; later ones push maxRight further right
            // and take the smallest bottom.
            maxRight = overlaps ? std::max(maxRight, right) : right;
            minBottom = overlaps ? std::min(minBottom, bottom) : bottom;
            overlaps = true;
        }
        if (!overlaps)
            return candidate.topLeft();
        // Every step passes at least one overlapped item to the right or below, so the walk
        // ends after the items run out.
        const int nextX = maxRight + 1;
        // Example: with rowWidth 800 and width 100, a nextX of 760 is beyond 750, so the candidate
        // goes to x 0, y minBottom + 1.
        if (nextX > rowWidth - size.width() / 2)
            candidate.moveTopLeft(QPoint(0, minBottom + 1));
        else
            candidate.moveLeft(nextX);
    }
}

QRect schemeNameRect(const std::vector<QRect>& items, size_t index) {
    const QRect item = items.at(index);
    // The box is centred under the item and at most twice its width, and each neighbour can narrow
    // it. Example: an item at x 0, width 40 gives centre2 40, half2 80, a box from x -20 that is
    // 80 wide. A neighbour at x 60, width 40 has distance2 120, cutting half2 to 60 -
    // kSchemeNameGap.
    const int centre2 = 2 * item.x() + item.width();  // twice the centre, to stay exact
    int half2 = 2 * item.width();                     // twice the half width
    for (size_t i = 0; i < items.size(); ++i) {
        const QRect other = items[i];
        // Only items whose bottom edge lies within one item height of this one's count as the same
        // row.
        if (i == index || std::abs(other.bottom() - item.bottom()) >= item.height())
            continue;
        const int distance2 = std::abs(2 * other.x() + other.width() - centre2);
        if (distance2 == 0)
            continue;  // stacked on the same spot: nothing to share
        half2 = std::min(half2, distance2 / 2 - kSchemeNameGap);
    }
    // A name keeps at least a few pixels even between items that overlap.
    half2 = std::max(half2, 2 * kSchemeNameGap);
    // The box sits just below the item and is as high as the item.
    return QRect((centre2 - half2) / 2, item.y() + item.height(), half2, item.height());
}

std::span<const int> schemeZoomSteps() {
    return kZoomSteps;
}

int schemeClampZoom(int zoom) {
    return std::clamp(zoom, kSchemeMinZoom, kSchemeMaxZoom);
}

int schemeFitZoom(QSize client, QSize picture) {
    if (picture.width() <= 0 || picture.height() <= 0)
        return 100;
    // The zoom at which the whole picture fits both ways, in whole percent rounded down and kept
    // within the zoom limits. 100LL keeps the product from overflowing int, and a negative client
    // side counts as 0. Example: client 500 x 300 and picture 1000 x 400 give min(50, 75) = 50.
    const int64_t byWidth = 100LL * std::max(client.width(), 0) / picture.width();
    const int64_t byHeight = 100LL * std::max(client.height(), 0) / picture.height();
    return static_cast<int>(
        std::clamp<int64_t>(std::min(byWidth, byHeight), kSchemeMinZoom, kSchemeMaxZoom));
}

QSize SchemeViewport::deviceContent() const {
    return QSize(scaled(content.width(), zoom), scaled(content.height(), zoom));
}

QPoint SchemeViewport::origin() const {
    const QSize c = deviceContent();
    // Content smaller than the client is centred on that axis and ignores the scroll; larger
    // content is shifted left or up by the scroll offset.
    return QPoint(c.width() < client.width() ? (client.width() - c.width()) / 2 : -scroll.x(),
                  c.height() < client.height() ? (client.height() - c.height()) / 2 : -scroll.y());
}

QRect SchemeViewport::toDevice(const QRect& r) const {
    const QPoint o = origin();
    // Both edges are scaled and the size is taken from their difference, so items that touch in
    // the picture still touch after rounding.
    const int left = scaled(r.x(), zoom);
    const int top = scaled(r.y(), zoom);
    const int right = scaled(r.x() + r.width(), zoom);
    const int bottom = scaled(r.y() + r.height(), zoom);
    return QRect(o.x() + left, o.y() + top, right - left, bottom - top);
}

QPoint SchemeViewport::toPicture(QPoint device) const {
    const QPoint d = device - origin();
    // Reverses toDevice, with a zoom below 1 counting as 1. floor keeps points left of or above
    // the origin negative, where truncation would fold -0.5 into 0.
    const double factor = 100.0 / std::max(zoom, 1);
    return QPoint(static_cast<int>(std::floor(d.x() * factor)),
                  static_cast<int>(std::floor(d.y() * factor)));
}

// --- items --------------------------------------------------------------------------------

int schemeStateBitmap(int position, double value) {
    // Truncation towards zero decides "off"; a missing value (and anything that is not a
    // number) is "on", and no double reaches an integer cast.
    const bool off = value > -1.0 && value < 1.0;
    // Positions not listed give 0, which imageChoice reads as no state picture.
    switch (position) {
        case 6:
            return off ? 224 : 223;
        case 15:
            return off ? 223 : 224;
        case 16:
            return off ? 222 : 220;
        case 17:
            return off ? 222 : 221;
        default:
            return 0;
    }
}

int measureTypePosition(const qlm_snmp_config* config, int32_t measureId) {
    if (!config)
        return -1;
    const qlm_snmp_measure* measure = config->find_measure(measureId);
    // A measure whose measure_type() is null or zero has no position. Otherwise the result is the
    // index of its type among the configuration's measure types, or -1.
    if (!measure || !measure->measure_type())
        return -1;
    for (int i = 0; i < config->measure_type_count(); ++i)
        if (config->measure_type_at(i) == measure->measure_type())
            return i;
    return -1;
}

QRect SchemeItem::rect() const {
    return QRect(record.x, record.y, record.width, record.height);
}

void SchemeItem::setRect(const QRect& r) {
    record.x = r.x();
    record.y = r.y();
    record.width = r.width();
    record.height = r.height();
}

SchemeImageChoice SchemeItem::imageChoice(bool iconAvailable) const {
    // The order is the priority. First comes a standard icon when showsStandardIcon() holds and it
    // is available, then the alarm picture while in alarm, the normal picture and a state picture
    // for the type position. The meter comes last.
    if (showsStandardIcon() && iconAvailable)
        return {SchemeImageKind::StandardIcon, 0};
    if (alarm && !alarmPicture.isNull())
        return {SchemeImageKind::AlarmPicture, 0};
    if (!normalPicture.isNull())
        return {SchemeImageKind::NormalPicture, 0};
    if (const int bitmap = schemeStateBitmap(typePosition, record.value))
        return {SchemeImageKind::StatePicture, bitmap};
    return {SchemeImageKind::Meter, 0};
}

QString schemeValueText(double value, const QLocale& locale) {
    // Values at or above kNoValue, NaN and infinities show a dash; all others get the meter's
    // value text.
    if (value >= kNoValue || !std::isfinite(value))
        return QStringLiteral("—");
    return meterValueText(value, locale);
}

QImage schemeGlow(QSize itemSize) {
    const int w = std::max(itemSize.width(), 1);
    const int h = std::max(itemSize.height(), 1);
    // Draws an ellipse twice the item size whose red rises from the rim to the centre, then uses
    // that red as both colour and alpha. The rim fades out, and the black corners outside the
    // ellipses become transparent.
    QImage glow(2 * w, 2 * h, QImage::Format_RGB32);
    glow.fill(Qt::black);
    {
        QPainter p(&glow);
        p.setPen(Qt::NoPen);
        // One ellipse per pixel of half the width, from the rim inwards, the red rising.
        const int steps = w;
        for (int i = 0; i < steps; ++i) {
            // Example for width 4: the four ellipses get red 0, 63, 127 and 191, so the outermost
            // one turns transparent like the corners.
            const int red = 255 * i / steps;
            const int dx = i;
            // dy follows the item's aspect ratio so the ellipses keep its shape; int64_t keeps i *
            // h from overflowing.
            const int dy = static_cast<int>(static_cast<int64_t>(i) * h / w);
            p.setBrush(QColor(red, 0, 0));
            p.drawEllipse(QRect(dx, dy, 2 * w - 2 * dx, 2 * h - 2 * dy));
        }
    }
    QImage out(glow.size(), QImage::Format_ARGB32);
    for (int y = 0; y < glow.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(glow.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < glow.width(); ++x) {
            const int red = qRed(in[x]);
            line[x] = red == 0 ? qRgba(0, 0, 0, 0) : qRgba(red, 0, 0, red);
        }
    }
    return out;
}

QImage readSchemePicture(const QString& path, QString* error) {
    QImageReader reader(path);
    // Applies the file's orientation tag, such as an EXIF rotation, when reading.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // The message is written only when reading fails and error is not null; on success it is left
    // untouched.
    if (image.isNull() && error) {
        *error = QStringLiteral("Невозможно открыть картинку %1: %2")
                     .arg(QDir::toNativeSeparators(path), reader.errorString());
    }
    return image;
}

// --- the page -----------------------------------------------------------------------------

SchemeLayout::SchemeLayout(QString defaultPicture) : m_defaultPicture(std::move(defaultPicture)) {}

QString SchemeLayout::loadBackground(const QString& path) {
    QString error;
    QImage image = readSchemePicture(path, &error);
    // A failed load keeps the previous background and path and returns the message; an empty
    // return means success.
    if (image.isNull())
        return error;
    m_background = std::move(image);
    m_picturePath = path;
    return {};
}

QString SchemeLayout::loadDefaultBackground() {
    // With no default picture configured nothing changes, and the empty return reports no error.
    if (m_defaultPicture.isEmpty())
        return {};
    // The default picture leaves the path empty: a saved page then names no file, and
    // opens on whatever default picture the program it is opened by has.
    QString error;
    QImage image = readSchemePicture(m_defaultPicture, &error);
    if (image.isNull())
        return error;
    m_background = std::move(image);
    m_picturePath.clear();
    return {};
}

// The page grows to cover the background and every item's right and bottom edge. Negative sizes
// count as 0, and items at negative positions do not enlarge it.
QSize SchemeLayout::contentSize() const {
    int w = m_background.width();
    int h = m_background.height();
    for (const SchemeItem& item : m_items) {
        const QRect r = item.rect();
        w = std::max(w, r.x() + std::max(r.width(), 0));
        h = std::max(h, r.y() + std::max(r.height(), 0));
    }
    return QSize(w, h);
}

void SchemeLayout::update(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config,
                          QSize newSize, int rowWidth, int64_t nowUtc) {
    // Items whose measure left the window go first, from the last one down, so the
    // selection and the drag keep pointing at the items they were on.
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
        const SchemeItemRecord& r = m_items[static_cast<size_t>(i)].record;
        // A negative FindColumn means the reader no longer has this device and measure.
        if (reader.FindColumn(r.deviceId, r.measureId) >= 0)
            continue;
        m_items.erase(m_items.begin() + i);
        if (m_selected == i)
            m_selected = -1;
        else if (m_selected > i)
            --m_selected;
        if (m_dragIndex == i)
            m_dragIndex = -1;
        else if (m_dragIndex > i)
            --m_dragIndex;
    }
    // A new item's size of zero or less is replaced by the fallback square.
    if (newSize.width() <= 0 || newSize.height() <= 0)
        newSize = QSize(kSchemeFallbackSize, kSchemeFallbackSize);

    for (int c = 0; c < reader.GetMeasureCount(); ++c) {
        const int32_t device = reader.GetDevice(c);
        const int32_t measureId = reader.GetMeasure(c);
        // Items are matched by device and measure, so an item keeps its place, size and pictures
        // from one update to the next.
        auto found = std::find_if(m_items.begin(), m_items.end(), [&](const SchemeItem& it) {
            return it.record.deviceId == device && it.record.measureId == measureId;
        });
        if (found == m_items.end()) {
            // The spot is searched among all present items, including ones added earlier in this
            // same loop.
            std::vector<QRect> taken;
            taken.reserve(m_items.size());
            for (const SchemeItem& it : m_items)
                taken.push_back(it.rect());
            SchemeItem item;
            item.record.deviceId = device;
            item.record.measureId = measureId;
            item.setRect(QRect(schemeFreeSpot(taken, newSize, rowWidth), newSize));
            m_items.push_back(std::move(item));
            // found is set after push_back because the push may move the vector's storage.
            found = m_items.end() - 1;
        }
        SchemeItem& item = *found;
        item.record.value = reader.GetCurrentValue(c);
        if (const qlm_snmp_measure* measure =
                findDeviceMeasure(findDevice(config, device), measureId)) {
            const double v = item.record.value;
            // A missing or non-finite value is never in alarm; any other value is judged by the
            // measure's checks at nowUtc.
            item.alarm = v < kNoValue && std::isfinite(v) && measure_in_alarm(*measure, v, nowUtc);
            item.record.name = measure->name();
            // An item with a negative iconIndex, as showMeter leaves it, keeps the meter; one with
            // an icon takes the measure's current icon.
            if (item.record.iconIndex >= 0)
                item.record.iconIndex = measure->icon_index();
        }
        // Set even when the configuration lacks the measure, in which case it becomes -1.
        item.typePosition = measureTypePosition(config, measureId);
        // Scale type, colour and bounds always come from the reader, whether or not the
        // configuration knows the measure.
        item.record.style = reader.GetScaleType(c);
        item.record.color = reader.GetColor(c);
        item.record.maximum = reader.GetMax(c);
        item.record.minimum = reader.GetMin(c);
    }
    // Runs over every item, restored ones included, so a saved item without a size becomes
    // visible.
    for (SchemeItem& item : m_items)
        giveSize(item);
    // A selection past the end moves to the last item, or to -1 when no items are left.
    if (m_selected >= static_cast<int>(m_items.size()))
        m_selected = static_cast<int>(m_items.size()) - 1;
}

SchemeLayout::Hit SchemeLayout::hitTest(QPoint p) const {
    // The first item in list order that takes the point wins, so of overlapping items the earlier
    // one is hit. Nothing hit gives the default Hit.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int code = schemeHitCode(m_items[i].rect(), p);
        if (code != scheme_hit::kNone)
            return {static_cast<int>(i), code};
    }
    return {};
}

void SchemeLayout::select(int index) {
    // Any index out of range clears the selection.
    m_selected = index >= 0 && index < static_cast<int>(m_items.size()) ? index : -1;
}

SchemeItem* SchemeLayout::selectedItem() {
    // Relies on m_selected being -1 or a valid index, which select, update and applyRecord keep.
    return m_selected >= 0 ? &m_items[static_cast<size_t>(m_selected)] : nullptr;
}

void SchemeLayout::beginDrag(int index, int code, QPoint mouse) {
    // An invalid index or kNone leaves any drag already in progress as it was.
    if (index < 0 || index >= static_cast<int>(m_items.size()) || code == scheme_hit::kNone)
        return;
    m_dragIndex = index;
    m_dragCode = code;
    m_dragStart = m_items[static_cast<size_t>(index)].rect();
    // m_grab is the mouse's offset inside the item, so a move keeps the same point of the item
    // under the cursor.
    m_grab = mouse - m_dragStart.topLeft();
}

bool SchemeLayout::dragTo(QPoint mouse) {
    if (m_dragIndex < 0)
        return false;
    // Every step is computed against the rectangle from the drag's start, not the last step's
    // result.
    m_items[static_cast<size_t>(m_dragIndex)].setRect(
        schemeDraggedRect(m_dragStart, m_dragCode, mouse, m_grab));
    return true;
}

void SchemeLayout::endDrag() {
    m_dragIndex = -1;
    m_dragCode = scheme_hit::kNone;
}

bool SchemeLayout::showMeter() {
    SchemeItem* item = selectedItem();
    if (!item)
        return false;
    // Switching to the meter drops the normal picture and the icon; the alarm picture stays and
    // still shows while in alarm.
    item->record.normalPicturePath.clear();
    item->record.normalPictureLoaded = 0;
    item->normalPicture = QImage();
    item->record.iconIndex = -1;
    return true;
}

bool SchemeLayout::setStandardIcon(int iconIndex) {
    SchemeItem* item = selectedItem();
    if (!item)
        return false;
    // A negative request becomes 0, because a negative iconIndex is what showMeter uses to mean no
    // icon.
    item->record.iconIndex = std::max(iconIndex, 0);
    return true;
}

QString SchemeLayout::setNormalPicture(const QString& path) {
    SchemeItem* item = selectedItem();
    // With no selection the return is an empty string, the same as success.
    if (!item)
        return {};
    QString error;
    QImage image = readSchemePicture(path, &error);
    if (image.isNull())
        return error;
    // The item is changed only after the file was read; the picture then replaces any standard
    // icon.
    item->record.iconIndex = -1;
    item->record.normalPicturePath = path;
    item->record.normalPictureLoaded = 1;
    item->normalPicture = std::move(image);
    return {};
}

QString SchemeLayout::setAlarmPicture(const QString& path) {
    SchemeItem* item = selectedItem();
    if (!item)
        return {};
    QString error;
    QImage image = readSchemePicture(path, &error);
    if (image.isNull())
        return error;
    // The icon choice is left alone, so in imageChoice an available standard icon still wins over
    // the alarm picture.
    item->record.alarmPicturePath = path;
    item->record.alarmPictureLoaded = 1;
    item->alarmPicture = std::move(image);
    return {};
}

bool SchemeLayout::toggleValueShown() {
    SchemeItem* item = selectedItem();
    if (!item)
        return false;
    item->record.valueShown = !item->record.valueShown;
    return true;
}

bool SchemeLayout::toggleNameShown() {
    SchemeItem* item = selectedItem();
    if (!item)
        return false;
    item->record.nameShown = !item->record.nameShown;
    return true;
}

// Only the records are copied: loaded pictures, alarm state and type positions are not, and
// applyRecord reads the pictures again from their paths.
SchemeRecord SchemeLayout::toRecord() const {
    SchemeRecord r;
    r.picturePath = m_picturePath;
    r.font = m_font;
    r.zoom = m_zoom;
    r.items.reserve(m_items.size());
    for (const SchemeItem& item : m_items)
        r.items.push_back(item.record);
    return r;
}

namespace {

// A saved picture: a file that is gone is skipped quietly (a share not mounted yet, a
// workspace from another machine) and keeps its path for the next start; a file that is
// there and cannot be read is reported.
QImage readSavedPicture(const QString& path, QStringList& errors) {
    if (!QFileInfo::exists(path))
        return {};
    QString error;
    QImage image = readSchemePicture(path, &error);
    if (image.isNull())
        errors << error;
    return image;
}

}  // namespace

QStringList SchemeLayout::applyRecord(const SchemeRecord& record) {
    QStringList errors;
    QImage background;
    // An empty saved path means the page showed the default picture.
    if (!record.picturePath.isEmpty())
        background = readSavedPicture(record.picturePath, errors);
    if (!background.isNull()) {
        m_background = std::move(background);
    } else {
        // Whatever was there, the page shows the default picture, but keeps the saved path.
        const QString fallback = loadDefaultBackground();
        // A failing default picture is reported only when a saved file was named, so a page saved
        // with the default picture loads without a message.
        if (!fallback.isEmpty() && !record.picturePath.isEmpty())
            errors << fallback;
    }
    // The saved path is kept even when its file was missing or unreadable, so saving again does
    // not lose it.
    m_picturePath = record.picturePath;
    m_font = record.font;
    m_zoom = schemeClampZoom(record.zoom);
    // Restoring turns fit-to-window off and ends any drag, because the item indices are about to
    // change.
    m_fit = false;
    m_selected = -1;
    endDrag();
    m_items.clear();
    m_items.reserve(record.items.size());
    for (const SchemeItemRecord& rec : record.items) {
        SchemeItem item;
        item.record = rec;
        // The flags say which pictures the user chose; they stay as saved when a file
        // cannot be read now, so a later start shows them again.
        if (rec.normalPictureLoaded != 0 && !rec.normalPicturePath.isEmpty())
            item.normalPicture = readSavedPicture(rec.normalPicturePath, errors);
        if (rec.alarmPictureLoaded != 0 && !rec.alarmPicturePath.isEmpty())
            item.alarmPicture = readSavedPicture(rec.alarmPicturePath, errors);
        m_items.push_back(std::move(item));
    }
    return errors;
}

}  // namespace ov::viewer
