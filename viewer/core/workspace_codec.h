#pragma once
// The workspace file: an int32 window count, then one record per open measure window in
// creation order (rectangle, shown tab, document part, scheme part). No header or version:
// the layout is fixed by the files users already have, and a golden-bytes test keeps it.
//
// Reading consumes every record as written, whatever the configuration holds now (columns
// of deleted measures are dropped later, when a document applies its record), so a file
// always reads the way it was written. A damaged file stops the read at the first record
// that cannot be read; the windows read before it are kept.
#include <QByteArray>
#include <QString>
#include <vector>

#include "viewer/core/archive.h"
#include "viewer/core/workspace_records.h"

namespace ov::viewer {

// Reported when a workspace file cannot be read to its end.
inline constexpr uint32_t kEventWorkspaceDamaged = 0xC0000129;

void writeDocumentRecord(ArchiveWriter& out, const DocumentRecord& record);
DocumentRecord readDocumentRecord(ArchiveReader& in);
void writeSchemeRecord(ArchiveWriter& out, const SchemeRecord& record);
SchemeRecord readSchemeRecord(ArchiveReader& in);
void writeLogFont(ArchiveWriter& out, const LogFont& font);
LogFont readLogFont(ArchiveReader& in);
void writeWindowRecord(ArchiveWriter& out, const WindowRecord& record);
WindowRecord readWindowRecord(ArchiveReader& in);

// The windows part: the count and the records.
QByteArray encodeWorkspace(const std::vector<WindowRecord>& windows);

struct WorkspaceContent {
    std::vector<WindowRecord> windows;  // every window read whole, in file order
    QString error;                      // empty when the file was read to its end
};

// A file of 4 bytes or fewer holds no windows part and gives no windows and no error.
WorkspaceContent decodeWorkspace(const QByteArray& bytes);

// decodeWorkspace, reporting a damaged file (`fileName` names it) to the event log; the
// content's error is the message the viewer shows.
WorkspaceContent readWorkspace(const QByteArray& bytes, const QString& fileName);

// --- the file ---------------------------------------------------------------------------

// Whether leaving or the save command writes the workspace file: the save command always
// does; leaving does whenever "save workspace" is on, whatever "load workspace" says.
bool writesWorkspaceFile(bool saveWorkspace, bool windowsOnly);
// Whether a start restores windows: the open command always does; a start only when "load
// workspace" is on. Either way only over a connection that has a configuration.
bool readsWorkspaceWindows(bool loadWorkspace, bool windowsOnly, bool connected);

// Writes the windows part through a temporary file renamed over the path, so a failed
// write leaves the previous file whole; the previous file is kept as `<path>.bak`. Empty on
// success, else the message to show.
QString writeWorkspaceFile(const QString& path, const std::vector<WindowRecord>& windows);
QString workspaceBackupPath(const QString& path);

// Reads the windows part. A missing or unreadable file restores nothing and is no error (a
// first start has none); a damaged one gives the windows before the damage, the message,
// and the event.
WorkspaceContent readWorkspaceFile(const QString& path);

}  // namespace ov::viewer
