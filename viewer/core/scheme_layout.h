#pragma once
// The scheme page without its widget: a background picture with one indicator per measure
// column of the window placed on it, where the user has dragged and sized them. Everything
// here is in picture coordinates (the picture's own pixels); the widget maps them through
// the zoom and the scroll position with SchemeViewport. The widget draws and forwards the
// mouse; what an item shows, where a new one goes, what a handle drag does and what the
// workspace keeps are decided here, so they are tested without a display.
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "viewer/core/display_forms.h"
#include "viewer/core/workspace_records.h"

class qlm_snmp_config;

namespace ov::viewer {

class CQLMSNMPDataClientReader;

// The width of the selection frame and its handles.
inline constexpr int kSchemeHandleSize = 5;
// An item that ends up without a size is drawn this large.
inline constexpr int kSchemeFallbackSize = 32;

// What a point of an item is: bit sets over 3 (a border point), 4 top, 8 bottom, 16 left,
// 32 right; 1 is the body (a move), 0 outside.
namespace scheme_hit {
inline constexpr int kNone = 0;
inline constexpr int kMove = 1;
inline constexpr int kBorder = 3;
inline constexpr int kTop = 4;
inline constexpr int kBottom = 8;
inline constexpr int kLeft = 16;
inline constexpr int kRight = 32;
inline constexpr int kTopLeft = kBorder | kTop | kLeft;          // 23
inline constexpr int kBottomLeft = kBorder | kBottom | kLeft;    // 27
inline constexpr int kBottomRight = kBorder | kBottom | kRight;  // 43
inline constexpr int kTopRight = kBorder | kTop | kRight;        // 39
inline constexpr int kLeftEdge = kBorder | kLeft;                // 19
inline constexpr int kRightEdge = kBorder | kRight;              // 35
inline constexpr int kTopEdge = kBorder | kTop;                  // 7
inline constexpr int kBottomEdge = kBorder | kBottom;            // 11
}  // namespace scheme_hit

// The code of `point` on the item rectangle: the body inside the rectangle shrunk by the
// handle size, the eight handles (the squares drawn on the frame: the corners and the
// middles of the edges), any other point of the frame 3.
int schemeHitCode(const QRect& item, QPoint point, int handle = kSchemeHandleSize);

// The eight handle squares of an item rectangle, as drawn and as hit-tested.
std::vector<QRect> schemeHandleRects(const QRect& item, int handle = kSchemeHandleSize);

// The rectangle a drag gives. Code 1 moves the start rectangle so that the grabbed point
// (`grab`: the mouse's offset from the item's top-left corner) follows the mouse; a handle
// code moves the edges its bits name to the mouse, the opposite edges stay, and neither
// side becomes smaller than the handle size. Code 3 and 0 change nothing.
QRect schemeDraggedRect(const QRect& start, int code, QPoint mouse, QPoint grab,
                        int handle = kSchemeHandleSize);

// Where a new item of `size` goes: from (0, 0), past the right edge of whatever it would
// overlap, wrapping to the next row under the overlapped items when it would leave
// `rowWidth` by more than half its width.
QPoint schemeFreeSpot(const std::vector<QRect>& taken, QSize size, int rowWidth);

// Where the name of item `index` is written: under the item, centred on it, up to twice the
// item's width, but never past the middle between its centre and that of an item beside it
// whose name shares the line (its bottom within an item's height), less a gap. Neighbours
// placed side by side thus write their names in columns of their own, which never run
// together; a name too long for its column wraps (the rectangle is as high as the item, and
// lines beyond it run on below).
QRect schemeNameRect(const std::vector<QRect>& items, size_t index);
// The empty room kept between the names of neighbours.
inline constexpr int kSchemeNameGap = 6;

// The zoom steps of the menu, in percent: 10, 25, 50, 100, 200 ... 1000.
std::span<const int> schemeZoomSteps();
inline constexpr int kSchemeMinZoom = 10;
inline constexpr int kSchemeMaxZoom = 1000;
// A zoom as the page uses it: a stored or typed value outside 10..1000 is clamped.
int schemeClampZoom(int zoom);
// The zoom that fits the whole picture into the client area, clamped to 10..1000; 100
// without a picture.
int schemeFitZoom(QSize client, QSize picture);

// Picture coordinates against the widget's: the picture scaled by the zoom, centred while
// it is smaller than the client area, otherwise shifted by the scroll position.
struct SchemeViewport {
    QSize content;  // what there is to show, in picture coordinates
    int zoom = 100;
    QSize client;
    QPoint scroll;  // the scroll bars' values, in device pixels

    QSize deviceContent() const;
    QPoint origin() const;  // where the picture's (0, 0) is in the client area
    QRect toDevice(const QRect& picture) const;
    QPoint toPicture(QPoint device) const;
};

// What an item shows, in this order of preference.
enum class SchemeImageKind {
    StandardIcon,   // the measure's picture from the configuration's 64 x 64 icon list
    AlarmPicture,   // the user's alarm picture, while in alarm
    NormalPicture,  // the user's picture
    StatePicture,   // a two-state measure: one of the state bitmaps (220-224)
    Meter,          // the meter of the column
};

struct SchemeImageChoice {
    SchemeImageKind kind = SchemeImageKind::Meter;
    int bitmap = 0;  // the state bitmap's id for StatePicture
};

// The state bitmap of a two-state measure by the position of its measure type in the
// configuration's list (6, 15, 16, 17) and its value; 0 for any other position. A value
// that truncates to 0 is "off"; a missing value counts as "on".
int schemeStateBitmap(int typePosition, double value);

// The position of the measure's type in the configuration's measure-type list, -1 when
// the measure or its type is not there.
int measureTypePosition(const qlm_snmp_config* config, int32_t measureId);

// One indicator: what the workspace keeps plus what is known only while the page lives.
struct SchemeItem {
    SchemeItemRecord record;
    QImage normalPicture;
    QImage alarmPicture;
    bool alarm = false;
    int typePosition = -1;

    QRect rect() const;
    void setRect(const QRect& r);
    bool showsStandardIcon() const { return record.iconIndex >= 0; }
    // "Шкала": neither a standard icon nor the user's normal picture.
    bool showsMeter() const { return !showsStandardIcon() && normalPicture.isNull(); }
    // The value is written over the item only over the user's picture: a meter and a state
    // picture show it themselves or need none.
    bool showsValueText() const { return record.valueShown && !normalPicture.isNull(); }
    SchemeImageChoice imageChoice(bool iconAvailable) const;
};

// The value text over a picture: as a meter writes it (two decimals in the locale's form,
// grouped thousands); a dash when missing.
QString schemeValueText(double value, const QLocale& locale = QLocale());

// The red glow behind an item in alarm: twice the item's size, concentric ellipses whose red
// rises from the rim to the centre, each pixel as opaque as it is red, black transparent.
// Drawn with the constant opacity kSchemeGlowOpacity centred on the item.
QImage schemeGlow(QSize itemSize);
inline constexpr int kSchemeGlowOpacity = 0xBF;

// The page's state: picture, font, zoom, items, selection and drag.
class SchemeLayout {
  public:
    // `defaultPicture`: the picture a page starts with and falls back to.
    explicit SchemeLayout(QString defaultPicture = {});

    // --- background --------------------------------------------------------------------
    const QImage& background() const { return m_background; }
    const QString& picturePath() const { return m_picturePath; }
    const QString& defaultPicturePath() const { return m_defaultPicture; }
    // Reads a picture file as the background. A file that cannot be read leaves the
    // picture shown before (the default one on a new page) and gives the message.
    QString loadBackground(const QString& path);
    // The default picture, when it can be read; the message when not.
    QString loadDefaultBackground();

    // --- zoom --------------------------------------------------------------------------
    int zoom() const { return m_zoom; }
    void setZoom(int zoom) { m_zoom = schemeClampZoom(zoom); }
    bool fitToWindow() const { return m_fit; }
    void setFitToWindow(bool on) { m_fit = on; }
    // The extent to scroll over: the picture and every item.
    QSize contentSize() const;

    // --- items -------------------------------------------------------------------------
    const std::vector<SchemeItem>& items() const { return m_items; }
    std::vector<SchemeItem>& items() { return m_items; }
    const LogFont& font() const { return m_font; }
    void setFont(const LogFont& font) { m_font = font; }

    // Brings the items in line with the reader's columns: items whose (device, measure) is
    // no longer a column are dropped, every column without an item gets one of `newSize`
    // (the window's meter size) at the first free spot of a row `rowWidth` wide, and every
    // item takes its column's value, bounds, style and colour, its measure's name, and
    // whether the value is in alarm at `nowUtc` (a missing value never is).
    void update(CQLMSNMPDataClientReader& reader, const qlm_snmp_config* config, QSize newSize,
                int rowWidth, int64_t nowUtc);

    // The first item hit at a picture point and its code; {-1, 0} when none.
    struct Hit {
        int index = -1;
        int code = scheme_hit::kNone;
    };
    Hit hitTest(QPoint picturePoint) const;

    int selected() const { return m_selected; }
    void select(int index);
    SchemeItem* selectedItem();

    // A drag of item `index` with the code of the point grabbed at `mouse`.
    void beginDrag(int index, int code, QPoint mouse);
    // The dragged item follows the mouse; false when no drag is under way.
    bool dragTo(QPoint mouse);
    void endDrag();
    bool isDragging() const { return m_dragIndex >= 0; }
    int draggedIndex() const { return m_dragIndex; }
    int dragCode() const { return m_dragCode; }

    // --- the item commands (on the selected item; false without one) --------------------
    bool showMeter();
    bool setStandardIcon(int iconIndex);
    // Reads the picture; the message when it cannot be read (the item keeps what it shows).
    QString setNormalPicture(const QString& path);
    QString setAlarmPicture(const QString& path);
    bool toggleValueShown();
    bool toggleNameShown();

    // --- workspace ---------------------------------------------------------------------
    SchemeRecord toRecord() const;
    // Takes the picture (the default one shows while the saved file is gone or unreadable;
    // the saved path is kept), the font, the zoom and every saved item with its pictures;
    // items whose measure is no longer in the window go at the next update. The messages
    // name the files that are there but cannot be read; a file that is gone is no error.
    QStringList applyRecord(const SchemeRecord& record);

  private:
    QString m_defaultPicture;
    QString m_picturePath;
    QImage m_background;
    LogFont m_font;
    int m_zoom = 100;
    bool m_fit = false;
    std::vector<SchemeItem> m_items;
    int m_selected = -1;
    int m_dragIndex = -1;
    int m_dragCode = scheme_hit::kNone;
    QPoint m_grab;
    QRect m_dragStart;
};

// Reads a picture file (GIF, TIFF, BMP, JPEG, PNG and whatever else the image plug-ins
// know); a null image and the message naming the file and the cause when it cannot.
QImage readSchemePicture(const QString& path, QString* error);

}  // namespace ov::viewer
