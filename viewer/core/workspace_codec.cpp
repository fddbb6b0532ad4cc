/*
 * Turns the workspace, which is the list of open windows, each with its rectangle, shown tab,
 * document record and scheme record, into bytes through ArchiveWriter and back through
 * ArchiveReader, and writes or reads it as a file. Each write function has a read counterpart that
 * takes the same fields in the same order and widths; changing one without the other shifts every
 * later field of the file. Reads throw ArchiveError on short or bad input: decodeWorkspace catches
 * it and keeps the windows read so far, and readWorkspace adds the file name and reports an event.
 * writeWorkspaceFile writes through QSaveFile and keeps the replaced file as ".bak".
 */
#include "viewer/core/workspace_codec.h"

#include <QFile>
#include <QSaveFile>

#include "desktop/common/qt_text.h"
#include "model/event_log_helper.h"
#include "platform/cp1251.h"

namespace ov::viewer {

namespace {

// The fewest bytes each record can take, so counts can be checked against the bytes left.
constexpr qsizetype kColumnSize = 32;
// Two int32: the trap and device ids. A column is 4 + 4 + 8 + 8 + 4 + 4 = 32.
constexpr qsizetype kTrapSize = 8;
// Six int32 (24), three doubles (24), style and colour (8), two flags (2), the name length (4),
// the two picture paths at their shortest (4 + 4), the two loaded flags (8) and the icon index
// (4): 82 bytes.
constexpr qsizetype kMinSchemeItemSize = 24 + 24 + 8 + 2 + 4 + 4 + 4 + 8 + 4;
// The face name always takes 32 UTF-16 units in the archive.
constexpr int kFaceNameUnits = 32;

}  // namespace

void writeDocumentRecord(ArchiveWriter& out, const DocumentRecord& r) {
    out.writeString(r.title);
    // The seven settings go in this fixed order, the same one readDocumentRecord lists.
    for (int32_t v : {r.legendShown, r.controlValuesShown, r.periodIndex, r.intervalIndex,
                      r.refreshIndex, r.meterWidthIndex, r.meterHeightIndex})
        out.writeInt32(v);
    out.writeInt32(static_cast<int32_t>(r.columns.size()));
    for (const ColumnSettings& c : r.columns) {
        out.writeInt32(c.measureId);
        out.writeInt32(c.deviceId);
        out.writeDouble(c.upperBound);
        out.writeDouble(c.lowerBound);
        out.writeUInt32(c.color);
        out.writeInt32(c.scaleType);
    }
    out.writeInt32(static_cast<int32_t>(r.traps.size()));
    for (const TrapPair& t : r.traps) {
        out.writeInt32(t.trapId);
        out.writeInt32(t.deviceId);
    }
}

DocumentRecord readDocumentRecord(ArchiveReader& in) {
    DocumentRecord r;
    r.title = in.readString("the window title");
    for (int32_t* v : {&r.legendShown, &r.controlValuesShown, &r.periodIndex, &r.intervalIndex,
                       &r.refreshIndex, &r.meterWidthIndex, &r.meterHeightIndex})
        *v = in.readInt32("the window settings");
    // With the 32-byte minimum, a count of 10 columns needs at least 320 bytes left, so a damaged
    // count fails here before reserve.
    const int32_t columns = in.readCount(kColumnSize, "the window's columns");
    r.columns.reserve(static_cast<size_t>(columns));
    for (int32_t i = 0; i < columns; ++i) {
        ColumnSettings c;
        c.measureId = in.readInt32("a column");
        c.deviceId = in.readInt32("a column");
        c.upperBound = in.readDouble("a column");
        c.lowerBound = in.readDouble("a column");
        c.color = in.readUInt32("a column");
        c.scaleType = in.readInt32("a column");
        r.columns.push_back(c);
    }
    const int32_t traps = in.readCount(kTrapSize, "the window's traps");
    r.traps.reserve(static_cast<size_t>(traps));
    for (int32_t i = 0; i < traps; ++i) {
        TrapPair t;
        t.trapId = in.readInt32("a trap");
        t.deviceId = in.readInt32("a trap");
        r.traps.push_back(t);
    }
    return r;
}

void writeLogFont(ArchiveWriter& out, const LogFont& f) {
    for (int32_t v : {f.height, f.width, f.escapement, f.orientation, f.weight})
        out.writeInt32(v);
    for (uint8_t v : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision,
                      f.clipPrecision, f.quality, f.pitchAndFamily})
        out.writeByte(v);
    // At most 31 units are written and the rest are zero-filled, so a 40-unit name keeps its first
    // 31 and the stored name always ends in a zero.
    const QString face = f.faceName.left(kFaceNameUnits - 1);
    for (int i = 0; i < kFaceNameUnits; ++i)
        out.writeUInt16(i < face.size() ? face[i].unicode() : 0);
}

LogFont readLogFont(ArchiveReader& in) {
    LogFont f;
    for (int32_t* v : {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight})
        *v = in.readInt32("the name font");
    for (uint8_t* v : {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision,
                       &f.clipPrecision, &f.quality, &f.pitchAndFamily})
        *v = in.readByte("the name font");
    f.faceName.clear();
    bool ended = false;
    // All 32 units are always read to stay aligned with the next field; appending stops at the
    // first zero, so anything after it is skipped.
    for (int i = 0; i < kFaceNameUnits; ++i) {
        const uint16_t unit = in.readUInt16("the name font");
        ended = ended || unit == 0;
        if (!ended)
            f.faceName.append(QChar(unit));
    }
    return f;
}

void writeSchemeRecord(ArchiveWriter& out, const SchemeRecord& r) {
    out.writeString(r.picturePath);
    writeLogFont(out, r.font);
    out.writeInt32(r.zoom);
    out.writeInt32(static_cast<int32_t>(r.items.size()));
    for (const SchemeItemRecord& item : r.items) {
        for (int32_t v : {item.x, item.y, item.width, item.height, item.deviceId, item.measureId})
            out.writeInt32(v);
        out.writeDouble(item.value);
        out.writeDouble(item.minimum);
        out.writeDouble(item.maximum);
        out.writeInt32(item.style);
        out.writeUInt32(item.color);
        out.writeByte(item.valueShown ? 1 : 0);
        out.writeByte(item.nameShown ? 1 : 0);
        // The name is stored as CP1251 bytes behind an int32 byte count, while the picture paths
        // go as counted UTF-16.
        const std::string name = ov::platform::utf8_to_cp1251(item.name);
        out.writeInt32(static_cast<int32_t>(name.size()));
        out.writeBytes(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        out.writeCountedUtf16(item.normalPicturePath);
        out.writeCountedUtf16(item.alarmPicturePath);
        out.writeInt32(item.normalPictureLoaded);
        out.writeInt32(item.alarmPictureLoaded);
        out.writeInt32(item.iconIndex);
    }
}

SchemeRecord readSchemeRecord(ArchiveReader& in) {
    SchemeRecord r;
    r.picturePath = in.readString("the scheme picture path");
    r.font = readLogFont(in);
    r.zoom = in.readInt32("the scheme zoom");
    const int32_t items = in.readCount(kMinSchemeItemSize, "the scheme items");
    r.items.reserve(static_cast<size_t>(items));
    for (int32_t i = 0; i < items; ++i) {
        SchemeItemRecord item;
        for (int32_t* v :
             {&item.x, &item.y, &item.width, &item.height, &item.deviceId, &item.measureId})
            *v = in.readInt32("a scheme item");
        item.value = in.readDouble("a scheme item");
        item.minimum = in.readDouble("a scheme item");
        item.maximum = in.readDouble("a scheme item");
        item.style = in.readInt32("a scheme item");
        item.color = in.readUInt32("a scheme item");
        item.valueShown = in.readByte("a scheme item") != 0;
        item.nameShown = in.readByte("a scheme item") != 0;
        // Each name byte counts as one, so a length beyond the bytes left is rejected before the
        // read.
        const int32_t nameLength = in.readCount(1, "a scheme item's name");
        const QByteArray name = in.readBytes(nameLength, "a scheme item's name");
        item.name = ov::platform::cp1251_to_utf8(
            std::string_view(name.constData(), static_cast<size_t>(name.size())));
        item.normalPicturePath = in.readCountedUtf16("a scheme item's picture path");
        item.alarmPicturePath = in.readCountedUtf16("a scheme item's alarm picture path");
        item.normalPictureLoaded = in.readInt32("a scheme item");
        item.alarmPictureLoaded = in.readInt32("a scheme item");
        item.iconIndex = in.readInt32("a scheme item's icon index");
        r.items.push_back(std::move(item));
    }
    return r;
}

void writeWindowRecord(ArchiveWriter& out, const WindowRecord& r) {
    // Left, top, right, bottom, then the tab, document and scheme: readWindowRecord takes them in
    // the same order.
    for (int32_t v : {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom})
        out.writeInt32(v);
    out.writeInt32(r.shownTab);
    writeDocumentRecord(out, r.document);
    writeSchemeRecord(out, r.scheme);
}

WindowRecord readWindowRecord(ArchiveReader& in) {
    WindowRecord r;
    for (int32_t* v : {&r.rect.left, &r.rect.top, &r.rect.right, &r.rect.bottom})
        *v = in.readInt32("a window rectangle");
    r.shownTab = in.readInt32("a window's shown tab");
    r.document = readDocumentRecord(in);
    r.scheme = readSchemeRecord(in);
    return r;
}

QByteArray encodeWorkspace(const std::vector<WindowRecord>& windows) {
    ArchiveWriter out;
    // The window count comes first, so an empty list encodes to just the 4-byte count.
    out.writeInt32(static_cast<int32_t>(windows.size()));
    for (const WindowRecord& window : windows)
        writeWindowRecord(out, window);
    return out.bytes();
}

WorkspaceContent decodeWorkspace(const QByteArray& bytes) {
    WorkspaceContent content;
    // Four bytes or fewer hold at most the count, so the content is empty with no error: an empty
    // list written by encodeWorkspace reads back as no windows.
    if (bytes.size() <= 4)
        return content;
    ArchiveReader in(bytes);
    try {
        // The windows are read one by one, so a file cut short keeps the ones before the
        // cut; a count beyond the file fails at the first missing window.
        const int32_t count = in.readCount(0, "the windows");
        for (int32_t i = 0; i < count; ++i)
            content.windows.push_back(readWindowRecord(in));
    } catch (const ArchiveError& e) {
        // The number is the 1-based position of the window that failed: with two windows read,
        // "Window 3".
        content.error = QStringLiteral("Window %1 of the workspace cannot be read: %2")
                            .arg(content.windows.size() + 1)
                            .arg(ov::gui::toQString(e.what()));
    }
    return content;
}

WorkspaceContent readWorkspace(const QByteArray& bytes, const QString& fileName) {
    WorkspaceContent content = decodeWorkspace(bytes);
    if (!content.error.isEmpty()) {
        content.error =
            QStringLiteral("The workspace file %1 is damaged. %2").arg(fileName, content.error);
        // An event is logged only when the file was damaged; a clean read logs nothing.
        report_event(kEventWorkspaceDamaged, event_type_error, 0,
                     ov::gui::toStdString(content.error), 0);
    }
    return content;
}

bool writesWorkspaceFile(bool saveWorkspace, bool windowsOnly) {
    // Keeping windows only forces the write even when saving the workspace is off.
    return windowsOnly || saveWorkspace;
}

bool readsWorkspaceWindows(bool loadWorkspace, bool windowsOnly, bool connected) {
    // Without a connection the windows are never read, whatever the flags say.
    return connected && (windowsOnly || loadWorkspace);
}

QString workspaceBackupPath(const QString& path) {
    return path + QStringLiteral(".bak");
}

QString writeWorkspaceFile(const QString& path, const std::vector<WindowRecord>& windows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // Returns an empty string on success and a message naming the file otherwise.
        return QStringLiteral("Невозможно открыть файл %1: %2").arg(path, file.errorString());
    }
    const QByteArray bytes = encodeWorkspace(windows);
    if (file.write(bytes) != bytes.size()) {
        return QStringLiteral("Невозможно записать файл %1: %2").arg(path, file.errorString());
    }
    // The file being replaced stays beside the new one, so a workspace written over by
    // mistake can still be had back.
    const QString backup = workspaceBackupPath(path);
    // The old file is copied before commit, so if the commit fails both it and its backup still
    // hold the previous workspace. QFile::copy does not overwrite, hence the remove first.
    if (QFile::exists(path)) {
        QFile::remove(backup);
        QFile::copy(path, backup);
    }
    // Only here does QSaveFile put the new bytes in place of the old file; on an earlier return
    // the old file is left as it was.
    if (!file.commit()) {
        return QStringLiteral("Невозможно записать файл %1: %2").arg(path, file.errorString());
    }
    return {};
}

WorkspaceContent readWorkspaceFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives empty content with no error, the same as a workspace with
    // no windows.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readWorkspace(file.readAll(), path);
}

}  // namespace ov::viewer
