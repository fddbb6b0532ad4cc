#pragma once
// The records of the workspace file: what a measure window keeps between runs. The codec
// (workspace_codec.h) turns them into the file's bytes and back; the document fills and
// applies the document part; the chart window's widgets fill and apply the rest (the window
// rectangle, the shown tab, the scheme page). Every record is a plain value: whoever holds
// one owns it, and nothing in it points into a window or the configuration.
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::viewer {

// A colour as the workspace and the readers keep it: 0x00BBGGRR.
using ColorRef = uint32_t;

// The display settings of one measure column of a window (owned by the window's data
// reader while the window is open; copied here to be saved or restored).
struct ColumnSettings {
    int32_t measureId = 0;
    int32_t deviceId = 0;
    double upperBound = 0.0;  // GetMax
    double lowerBound = 0.0;  // GetMin
    ColorRef color = 0x646464;
    int32_t scaleType = 2;
    bool operator==(const ColumnSettings&) const = default;
};

// One (device, trap) pair a window shows.
struct TrapPair {
    int32_t trapId = 0;
    int32_t deviceId = 0;
    bool operator==(const TrapPair&) const = default;
};

// The document part of a window: title, flags, the three list rows, the meter size rows,
// its columns and traps. Defaults are those of a new window.
struct DocumentRecord {
    QString title;
    int32_t legendShown = 0;
    int32_t controlValuesShown = 1;
    int32_t periodIndex = 2;
    int32_t intervalIndex = 3;
    int32_t refreshIndex = 2;
    int32_t meterWidthIndex = 4;
    int32_t meterHeightIndex = 2;
    std::vector<ColumnSettings> columns;
    std::vector<TrapPair> traps;
    bool operator==(const DocumentRecord&) const = default;
};

// A font as the workspace stores it: the 92 bytes of a Windows logical font (five int32,
// eight bytes, a face name of 32 UTF-16 units).
struct LogFont {
    int32_t height = 18;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 300;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 1;  // the default character set
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    QString faceName = QStringLiteral("Arial");  // at most 31 units are kept
    bool operator==(const LogFont&) const = default;

    static constexpr size_t kStoredSize = 92;
};

// One indicator of a scheme page (owned by the page's widget; copied here).
struct SchemeItemRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t deviceId = 0;
    int32_t measureId = 0;
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    int32_t style = 0;
    ColorRef color = 0;
    bool valueShown = true;
    bool nameShown = true;
    std::string name;  // UTF-8 in memory, code page 1251 in the file
    QString normalPicturePath;
    QString alarmPicturePath;
    int32_t normalPictureLoaded = 0;
    int32_t alarmPictureLoaded = 0;
    // The measure's icon index when the item shows the standard icon, else -1.
    int32_t iconIndex = -1;
    bool operator==(const SchemeItemRecord&) const = default;
};

// The scheme page of a window.
struct SchemeRecord {
    QString picturePath;
    LogFont font;
    int32_t zoom = 100;
    std::vector<SchemeItemRecord> items;
    bool operator==(const SchemeRecord&) const = default;
};

// A window's place in the MDI area as the file keeps it: right and bottom are exclusive.
struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const WindowRect&) const = default;

    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    static WindowRect fromQRect(const QRect& r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
};

// One measure window.
struct WindowRecord {
    WindowRect rect;
    int32_t shownTab = 0;
    DocumentRecord document;
    SchemeRecord scheme;
    bool operator==(const WindowRecord&) const = default;
};

}  // namespace ov::viewer
