/*
 * Shows the scheme page: a background picture scaled by the layout's zoom and scrolled by the
 * area's scroll bars, with every indicator of the layout drawn over it. Mouse presses, drags and
 * releases and the context-menu commands all change the SchemeLayout; the page then resets the
 * scroll range and repaints. Painting reads the layout back each time through viewportMapping(),
 * which converts between picture and viewport coordinates from the zoom and the scroll bar values.
 * File, font and error questions go through askUser(), which prefers an injected prompter and
 * otherwise builds the dialog one on first use. Item pictures come from standard icons, chosen
 * pictures, state bitmaps or the document's meter renderer, with a plain scale as the last resort.
 */
#include "viewer/scheme_page.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <algorithm>

#include "desktop/common/error_dlg.h"
#include "desktop/common/qt_text.h"
#include "model/config_items.h"
#include "viewer/core/chart_periods.h"
#include "viewer/core/client_readers.h"
#include "viewer/core/meter.h"
#include "viewer/core/viewer_document.h"
#include "viewer/scheme_art.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// The scroll steps of a page and of a line, in pixels.
constexpr int kPageStep = 100;
constexpr int kLineStep = 10;
// Glows larger than this are drawn at this size and stretched: a zoomed-in item would
// otherwise need a picture of many megabytes on every paint.
constexpr int kMaxGlowSide = 256;

// Picks the cursor that shows what a drag from the pressed part will do: a move, a corner's
// diagonal, or an edge's axis. Any other hit code gets the arrow.
Qt::CursorShape cursorFor(int code) {
    using namespace scheme_hit;
    switch (code) {
        case kMove:
            return Qt::SizeAllCursor;
        case kTopLeft:
        case kBottomRight:
            return Qt::SizeFDiagCursor;
        case kTopRight:
        case kBottomLeft:
            return Qt::SizeBDiagCursor;
        case kLeftEdge:
        case kRightEdge:
            return Qt::SizeHorCursor;
        case kTopEdge:
        case kBottomEdge:
            return Qt::SizeVerCursor;
        default:
            return Qt::ArrowCursor;
    }
}

// White pixels of an indicator's picture are not drawn.
QImage whiteTransparent(const QImage& source) {
    // Converted to 32-bit ARGB so that each scan line can be walked as QRgb values.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Only pixels that are exactly white in all three colour channels are cleared, whatever
        // their alpha; near-white pixels are kept.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                line[x] = 0;
    }
    return image;
}

// A name in lines of whole words no wider than `width`; a word wider on its own is broken
// where the column ends, so every letter of the name is still there to read.
QStringList nameLines(const QString& name, const QFontMetrics& metrics, int width) {
    // With a width that holds "Boiler room" but not "Boiler room 2", the result is the two lines
    // "Boiler room" and "2". An empty name, or one made only of spaces, gives no lines.
    QStringList lines;
    QString line;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line.clear();
        // The word is broken letter by letter. A new line starts only when the current one already
        // holds a letter, so a single letter wider than the column still gets a line of its own.
        // The tail left in `line` can take the next word.
        for (const QChar c : word) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
                lines << line;
                line.clear();
            }
            line += c;
        }
    }
    // Without this the last partial line would be dropped.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

}  // namespace

// --- prompter -----------------------------------------------------------------------------

SchemePrompter::~SchemePrompter() = default;

// ExistingFile limits the choice to one file that exists. A cancelled dialog, or one with no
// selection, returns an empty string, and every caller treats that as cancelled.
QString SchemeDialogPrompter::choosePicture(QWidget* parent, const QString& current) {
    QFileDialog dialog(parent, text::schemePictureDialogTitle(), current,
                       text::schemePictureFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QFont> SchemeDialogPrompter::chooseFont(QWidget* parent, const QFont& current) {
    bool ok = false;
    // ok stays false when the dialog is cancelled, and the returned font is then ignored.
    const QFont font = QFontDialog::getFont(&ok, current, parent);
    if (!ok)
        return std::nullopt;
    return font;
}

void SchemeDialogPrompter::showError(QWidget* parent, const QString& message) {
    ov::gui::CErrorDlg dialog(message, parent);
    dialog.exec();
}

QString defaultSchemePicturePath() {
    // The path is built from the executable's folder, not the working directory, so it does not
    // depend on where the program was started.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("defmap.jpg"));
}

// --- page ---------------------------------------------------------------------------------

SchemePage::SchemePage(ViewerDocument& document, QWidget* parent, const QString& defaultPicture)
    : QAbstractScrollArea(parent), m_document(document), m_layout(defaultPicture) {
    setObjectName(QStringLiteral("schemePage"));
    // Qt does not fill the viewport's background; paintEvent fills it itself before drawing.
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    // A missing default picture leaves the page without one; the indicators still show.
    m_layout.loadDefaultBackground();
    // The scroll range depends on the loaded picture's size, so it is set after loading.
    updateScrollRange();
}

SchemePage::~SchemePage() = default;

void SchemePage::setPrompter(SchemePrompter* prompter) {
    // Kept as a plain pointer. askUser() uses it in preference to the page's own dialogs while it
    // is set.
    m_prompter = prompter;
}

void SchemePage::setStandardIcons(QVector<QImage> icons) {
    m_icons = std::move(icons);
    viewport()->update();
}

int64_t SchemePage::now() const {
    // When an injected clock is set, it replaces the wall clock, in seconds since the epoch, so
    // the meters can be drawn for a fixed moment.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

int SchemePage::rowWidth() const {
    // Gives the viewport width in picture units: at 200% zoom, an 800-pixel viewport gives 800 *
    // 100 / 200 = 400. The zoom is taken as at least 1, so a zero zoom cannot divide by zero.
    return viewport()->width() * 100 / std::max(m_layout.zoom(), 1);
}

SchemeViewport SchemePage::viewportMapping() const {
    // Rebuilt on every call from the current content size, zoom, viewport size and scroll
    // positions, so it never lags behind a scroll or a resize.
    return SchemeViewport{m_layout.contentSize(), m_layout.zoom(), viewport()->size(),
                          QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value())};
}

QRect SchemePage::itemViewportRect(int index) const {
    // An index outside the item list gives an empty rectangle.
    if (index < 0 || index >= static_cast<int>(m_layout.items().size()))
        return {};
    return viewportMapping().toDevice(m_layout.items()[static_cast<size_t>(index)].rect());
}

void SchemePage::UpdateMeters() {
    // Without a data reader there are no columns to match, so the layout is left unchanged.
    CQLMSNMPDataClientReader* reader = m_document.dataReader();
    if (!reader)
        return;
    const QSize size(meterSize(m_document.meterWidthIndex(), 4),
                     meterSize(m_document.meterHeightIndex(), 2));
    m_layout.update(*reader, m_document.config().get(), size, rowWidth(), now());
    // During a drag, the scroll range and the repaint are left for mouseReleaseEvent, which
    // refreshes both when the drag ends.
    if (!m_layout.isDragging()) {
        updateScrollRange();
        viewport()->update();
    }
}

bool SchemePage::LoadBackground(const QString& path) {
    // An empty error string means the picture was read. Otherwise the message is shown and the
    // current background stays.
    const QString error = m_layout.loadBackground(path);
    if (!error.isEmpty()) {
        reportErrors({error});
        return false;
    }
    // In fit-to-window mode the zoom is recomputed for the new picture's size, because the old
    // zoom was fitted to the previous picture.
    if (m_layout.fitToWindow())
        m_layout.setZoom(schemeFitZoom(viewport()->size(), m_layout.background().size()));
    updateScrollRange();
    viewport()->update();
    return true;
}

void SchemePage::applyRecord(const SchemeRecord& record) {
    QStringList errors = m_layout.applyRecord(record);
    // A record that leaves no background falls back to the default picture.
    if (m_layout.background().isNull())
        m_layout.loadDefaultBackground();
    // All of the record's errors are shown together in one message, one per line; an empty list
    // shows nothing.
    reportErrors(errors);
    updateScrollRange();
    viewport()->update();
}

void SchemePage::reportErrors(const QStringList& errors) {
    if (errors.isEmpty())
        return;
    askUser().showError(this, errors.join(QLatin1Char('\n')));
}

SchemePrompter& SchemePage::askUser() {
    // An injected prompter always wins over the built-in dialogs.
    if (m_prompter)
        return *m_prompter;
    // Created on first need and owned by the page, so a page with an injected prompter never
    // builds the dialog prompter.
    if (!m_dialogs)
        m_dialogs = std::make_unique<SchemeDialogPrompter>();
    return *m_dialogs;
}

void SchemePage::updateScrollRange() {
    const QSize content = viewportMapping().deviceContent();
    const QSize view = viewport()->size();
    // The range is how far the zoomed content overhangs the viewport. Content 1200 pixels wide in
    // an 800-pixel viewport scrolls 0..400; content smaller than the viewport gives 0..0, so there
    // is no scrolling.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    horizontalScrollBar()->setPageStep(kPageStep);
    verticalScrollBar()->setPageStep(kPageStep);
    horizontalScrollBar()->setSingleStep(kLineStep);
    verticalScrollBar()->setSingleStep(kLineStep);
}

// --- commands -----------------------------------------------------------------------------

void SchemePage::zoomTo(int percent) {
    // Turning fit-to-window off first keeps resizeEvent from replacing the chosen zoom at the next
    // resize.
    m_layout.setFitToWindow(false);
    m_layout.setZoom(percent);
    updateScrollRange();
    viewport()->update();
}

void SchemePage::zoomToWindowSize() {
    // The fit-to-window flag is not touched here; only the current zoom is fitted.
    m_layout.setZoom(schemeFitZoom(viewport()->size(), m_layout.background().size()));
    updateScrollRange();
    viewport()->update();
}

void SchemePage::setFitToWindow(bool on) {
    m_layout.setFitToWindow(on);
    if (on)
        m_layout.setZoom(schemeFitZoom(viewport()->size(), m_layout.background().size()));
    updateScrollRange();
    viewport()->update();
}

void SchemePage::showMeterOnSelected() {
    // Repaints only when the layout reports a change.
    if (m_layout.showMeter())
        viewport()->update();
}

void SchemePage::showStandardIconOnSelected() {
    const SchemeItem* item = m_layout.selectedItem();
    if (!item)
        return;
    // The measure's configured icon index is found through the device in the document's
    // configuration. When no measure is found, the item keeps its kind.
    const qlm_snmp_measure* measure = findDeviceMeasure(
        findDevice(m_document.config().get(), item->record.deviceId), item->record.measureId);
    if (!measure)
        return;
    m_layout.setStandardIcon(measure->icon_index());
    viewport()->update();
}

void SchemePage::chooseNormalPicture() {
    const SchemeItem* item = m_layout.selectedItem();
    if (!item)
        return;
    SchemePrompter& prompter = askUser();
    // The dialog starts at the item's current normal picture path; an empty answer means the user
    // cancelled.
    const QString path = prompter.choosePicture(this, item->record.normalPicturePath);
    if (path.isEmpty())
        return;
    // A picture that cannot be read is reported, and the viewport is repainted either way.
    const QString error = m_layout.setNormalPicture(path);
    if (!error.isEmpty())
        reportErrors({error});
    viewport()->update();
}

void SchemePage::chooseAlarmPicture() {
    const SchemeItem* item = m_layout.selectedItem();
    if (!item)
        return;
    SchemePrompter& prompter = askUser();
    // Works the same way as chooseNormalPicture, but for the alarm picture path and slot.
    const QString path = prompter.choosePicture(this, item->record.alarmPicturePath);
    if (path.isEmpty())
        return;
    const QString error = m_layout.setAlarmPicture(path);
    if (!error.isEmpty())
        reportErrors({error});
    viewport()->update();
}

void SchemePage::toggleValueShown() {
    if (m_layout.toggleValueShown())
        viewport()->update();
}

void SchemePage::toggleNameShown() {
    if (m_layout.toggleNameShown())
        viewport()->update();
}

void SchemePage::chooseNameFont() {
    SchemePrompter& prompter = askUser();
    // The dialog starts on the current name font. The chosen QFont is stored in the layout in its
    // log-font form, which nameFont() converts back.
    const std::optional<QFont> font = prompter.chooseFont(this, nameFont());
    if (!font)
        return;
    m_layout.setFont(logFontFromFont(*font));
    viewport()->update();
}

void SchemePage::chooseBackground() {
    SchemePrompter& prompter = askUser();
    // The dialog starts at the current background's path. A picture that cannot be read is
    // reported by LoadBackground.
    const QString path = prompter.choosePicture(this, m_layout.picturePath());
    if (!path.isEmpty())
        LoadBackground(path);
}

QMenu* SchemePage::makeContextMenu(QPoint viewportPos, QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto checkable = [](QAction* action, bool checked) {
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };
    // Right-clicking an item selects it, as a left click would, so the commands below act on the
    // item under the mouse. Their check marks show its current kind and options.
    if (selectAt(viewportPos)) {
        const SchemeItem& item = *m_layout.selectedItem();
        QMenu* kind = menu->addMenu(text::schemeIndicatorKind());
        checkable(kind->addAction(text::schemeMeter(), this, &SchemePage::showMeterOnSelected),
                  item.showsMeter());
        checkable(kind->addAction(text::schemeStandardIcon(), this,
                                  &SchemePage::showStandardIconOnSelected),
                  item.showsStandardIcon());
        checkable(
            kind->addAction(text::schemeNormalPicture(), this, &SchemePage::chooseNormalPicture),
            !item.normalPicture.isNull());
        checkable(
            kind->addAction(text::schemeAlarmPicture(), this, &SchemePage::chooseAlarmPicture),
            !item.alarmPicture.isNull());
        checkable(menu->addAction(text::schemeValueShown(), this, &SchemePage::toggleValueShown),
                  item.record.valueShown);
        checkable(menu->addAction(text::schemeNameShown(), this, &SchemePage::toggleNameShown),
                  item.record.nameShown);
        menu->addAction(text::schemeNameFont(), this, &SchemePage::chooseNameFont);
        menu->addSeparator();
    } else {
        // selectAt cleared the selection without repainting, so the old selection marks are
        // removed here.
        viewport()->update();
    }
    menu->addAction(text::schemeBackground(), this, &SchemePage::chooseBackground);
    menu->addSeparator();

    const bool fit = m_layout.fitToWindow();
    const int zoom = m_layout.zoom();
    QMenu* zoomMenu = menu->addMenu(text::schemeZoom());
    // Only the step equal to the current zoom is shown checked.
    for (int step : schemeZoomSteps()) {
        checkable(
            zoomMenu->addAction(text::schemePercent(step), this, [this, step] { zoomTo(step); }),
            step == zoom);
    }
    // Disabled while fit-to-window is on.
    zoomMenu->addAction(text::schemeZoomToWindowSize(), this, &SchemePage::zoomToWindowSize)
        ->setEnabled(!fit);
    // An extra 100% entry is added only when the zoom is not already 100% and fit-to-window is
    // off.
    if (zoom != 100 && !fit)
        zoomMenu->addAction(text::schemePercent(100), this, [this] { zoomTo(100); });
    zoomMenu->addSeparator();
    // The lambda reads the flag at the moment of the click, so the entry always toggles the
    // current state.
    checkable(zoomMenu->addAction(text::schemeFitToWindow(), this,
                                  [this] { setFitToWindow(!m_layout.fitToWindow()); }),
              fit);
    menu->addSeparator();
    menu->addAction(text::refresh(), this, [this] {
        // The main frame's refresh (alarms and every window); a page outside a frame
        // refreshes itself.
        if (QAction* refresh = window()->findChild<QAction*>(QStringLiteral("refresh")))
            refresh->trigger();
        else
            UpdateMeters();
    });
    // The menu is returned without being shown; contextMenuEvent pops it up and has it deleted
    // when it closes.
    return menu;
}

// --- mouse --------------------------------------------------------------------------------

bool SchemePage::selectAt(QPoint viewportPos, SchemeLayout::Hit* out) {
    // The viewport point is mapped into picture coordinates before the hit test, so the test works
    // at any zoom and scroll position.
    const SchemeLayout::Hit hit = m_layout.hitTest(viewportMapping().toPicture(viewportPos));
    if (out)
        *out = hit;
    // A miss clears the selection but does not repaint; the callers repaint.
    if (hit.index < 0) {
        m_layout.select(-1);
        return false;
    }
    m_layout.select(hit.index);
    viewport()->update();
    const SchemeItemRecord& r = m_layout.items()[static_cast<size_t>(hit.index)].record;
    // columnChosen is emitted only when the reader has a column for the item's device and measure.
    if (CQLMSNMPDataClientReader* reader = m_document.dataReader()) {
        const int column = reader->FindColumn(r.deviceId, r.measureId);
        if (column >= 0)
            emit columnChosen(column);
    }
    return true;
}

void SchemePage::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects and drags; other buttons go to the base class.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    SchemeLayout::Hit hit;
    // A press on empty picture repaints to clear the old selection marks, then is passed on.
    if (!selectAt(pos, &hit)) {
        viewport()->update();
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The hit code tells the layout whether to move the item or resize it from a handle. The start
    // point is in picture coordinates, like the later dragTo points.
    m_layout.beginDrag(hit.index, hit.code, viewportMapping().toPicture(pos));
    viewport()->setCursor(cursorFor(hit.code));
    event->accept();
}

void SchemePage::mouseMoveEvent(QMouseEvent* event) {
    // dragTo's result decides whether this page takes the move; otherwise the base class handles
    // it.
    if (m_layout.dragTo(viewportMapping().toPicture(event->position().toPoint()))) {
        viewport()->update();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void SchemePage::mouseReleaseEvent(QMouseEvent* event) {
    // Ending the drag recomputes the scroll range held back during the drag and restores the
    // cursor.
    if (m_layout.isDragging() && event->button() == Qt::LeftButton) {
        m_layout.endDrag();
        viewport()->unsetCursor();
        updateScrollRange();
        viewport()->update();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void SchemePage::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(event->pos(), this);
    // The menu is popped up without blocking, so it is deleted when it closes rather than when
    // this function returns.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void SchemePage::resizeEvent(QResizeEvent* event) {
    // The base class runs first, so viewport() already has its new size for the fit and the scroll
    // range.
    QAbstractScrollArea::resizeEvent(event);
    if (m_layout.fitToWindow())
        m_layout.setZoom(schemeFitZoom(viewport()->size(), m_layout.background().size()));
    updateScrollRange();
}

void SchemePage::scrollContentsBy(int, int) {
    // The offsets are ignored. Painting reads the scroll bar values through viewportMapping(), so
    // a full repaint is enough.
    viewport()->update();
}

// --- painting -----------------------------------------------------------------------------

const QImage& SchemePage::glowFor(QSize size) const {
    // Each side is clamped to 1..kMaxGlowSide: a 400 x 50 item uses a 256 x 50 glow, which
    // drawImage then stretches. The lower bound keeps the size non-empty.
    const QSize capped(std::clamp(size.width(), 1, kMaxGlowSide),
                       std::clamp(size.height(), 1, kMaxGlowSide));
    const auto key = std::make_pair(capped.width(), capped.height());
    auto found = m_glows.find(key);
    // Built once for each capped size and kept in m_glows. The returned reference stays valid
    // because inserting into a std::map does not move its existing elements.
    if (found == m_glows.end())
        found = m_glows.emplace(key, schemeGlow(capped)).first;
    return found->second;
}

QImage SchemePage::itemImage(int index, QSize size) const {
    const SchemeItem& item = m_layout.items()[static_cast<size_t>(index)];
    const int icon = item.record.iconIndex;
    // The icon counts as available only when its index lies within the standard icon list and that
    // image is not null; the layout's choice depends on it.
    const bool iconAvailable = icon >= 0 && icon < m_icons.size() && !m_icons[icon].isNull();
    const SchemeImageChoice choice = item.imageChoice(iconAvailable);
    switch (choice.kind) {
        case SchemeImageKind::StandardIcon:
            return m_icons[icon];
        case SchemeImageKind::AlarmPicture:
            return item.alarmPicture;
        case SchemeImageKind::NormalPicture:
            return item.normalPicture;
        case SchemeImageKind::StatePicture:
            return schemeStateBitmap(choice.bitmap);
        case SchemeImageKind::Meter:
            break;
    }
    // Each side of the meter is clamped to 8..2048 pixels: a 3 x 5000 item asks for an 8 x 2048
    // meter, which is later scaled to the item's rect.
    const QSize meter(std::clamp(size.width(), 8, 2048), std::clamp(size.height(), 8, 2048));
    // Without a reader, a column for the measure, or a picture from the renderer, the plain
    // fallback scale is drawn instead.
    if (CQLMSNMPDataClientReader* reader = m_document.dataReader()) {
        const int column = reader->FindColumn(item.record.deviceId, item.record.measureId);
        if (column >= 0) {
            QImage picture =
                meter_picture(m_document, column, meter.width(), meter.height(), now());
            if (!picture.isNull())
                return picture;
        }
    }
    return schemeFallbackMeter(item, meter);
}

void SchemePage::drawItem(QPainter& painter, int index) const {
    const SchemeItem& item = m_layout.items()[static_cast<size_t>(index)];
    const SchemeViewport mapping = viewportMapping();
    QRect r = mapping.toDevice(item.rect());
    // Kept at least 1 x 1, so a zero-size item still has a rect to draw into and a glow size.
    r.setSize(r.size().expandedTo(QSize(1, 1)));

    // The alarm glow is centred on the item at twice its size: a rect at (100, 100) of 40 x 20
    // gets a glow at (80, 90) of 80 x 40. It is drawn under the picture at kSchemeGlowOpacity out
    // of 255.
    if (item.alarm) {
        painter.save();
        painter.setOpacity(kSchemeGlowOpacity / 255.0);
        painter.drawImage(
            QRect(r.x() - r.width() / 2, r.y() - r.height() / 2, 2 * r.width(), 2 * r.height()),
            glowFor(r.size()));
        painter.restore();
    }

    // Every picture is stretched to the item's rect without keeping its aspect ratio, and its
    // white pixels are cleared so the background shows through.
    const QImage image = itemImage(index, r.size());
    if (!image.isNull()) {
        painter.drawImage(r, whiteTransparent(image.scaled(r.size(), Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation)));
    }

    // The value text sits in the top right corner, in the widget's font rather than the name font.
    if (item.showsValueText()) {
        painter.setFont(font());
        painter.setPen(Qt::black);
        painter.drawText(r, Qt::AlignRight | Qt::AlignTop, schemeValueText(item.record.value));
    }

    // The name of the item being dragged is not drawn. Its place comes from schemeNameRect, which
    // is given every item's rect, not just this one.
    if (item.record.nameShown && !item.record.name.empty() && index != m_layout.draggedIndex()) {
        std::vector<QRect> rects;
        rects.reserve(m_layout.items().size());
        for (const SchemeItem& other : m_layout.items())
            rects.push_back(other.rect());
        const QRect below = mapping.toDevice(schemeNameRect(rects, static_cast<size_t>(index)));
        painter.setFont(nameFont());
        painter.setPen(Qt::black);
        // Within its own column, so it never runs into a neighbour's name; the lines run on
        // below the box.
        const QFontMetrics metrics(painter.font());
        int y = below.top();
        for (const QString& line :
             nameLines(ov::gui::toQString(item.record.name), metrics, below.width())) {
            painter.drawText(QRect(below.left(), y, below.width(), metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, line);
            // Lines are spaced by the font's line spacing, and TextDontClip lets a line taller
            // than its box still show.
            y += metrics.lineSpacing();
        }
    }

    if (index == m_layout.selected()) {
        painter.save();
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Shrinking the rect by one pixel keeps the 1-pixel outline inside r instead of one pixel
        // past its right and bottom.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::black);
        // Handles are computed from the item's picture rect and mapped like the item. Each is at
        // least 3 x 3, so it stays visible when the picture is zoomed out.
        for (const QRect& handle : schemeHandleRects(item.rect())) {
            QRect h = mapping.toDevice(handle);
            h.setSize(h.size().expandedTo(QSize(3, 3)));
            painter.drawRect(h.adjusted(0, 0, -1, -1));
        }
        painter.restore();
    }
}

void SchemePage::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The Mid palette colour fills whatever the picture does not cover.
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Mid));
    const SchemeViewport mapping = viewportMapping();
    const QImage& background = m_layout.background();
    // The background goes through the same mapping as the items, so the items keep their place on
    // it.
    if (!background.isNull())
        painter.drawImage(mapping.toDevice(QRect(QPoint(0, 0), background.size())), background);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Items are drawn in list order, so a later item covers an earlier one where they overlap.
    for (int i = 0; i < static_cast<int>(m_layout.items().size()); ++i)
        drawItem(painter, i);
}

}  // namespace ov::viewer
