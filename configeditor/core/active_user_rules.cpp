#include "configeditor/core/active_user_rules.h"

#include <QDateTime>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::kAppTypeEditor;
using gui::kAppTypeViewer;
using gui::latin;
using gui::toQString;

QString connectionTypeText(int32_t applicationType) {
    if (applicationType == kAppTypeViewer)
        return toQString(text::kAppViewer);
    if (applicationType == kAppTypeEditor)
        return toQString(text::kAppEditor);
    return {};
}

ConnectionPicture connectionTypePicture(int32_t applicationType) {
    if (applicationType == kAppTypeViewer)
        return ConnectionPicture::Viewer;
    if (applicationType == kAppTypeEditor)
        return ConnectionPicture::Editor;
    return ConnectionPicture::None;
}

QString formatDateTime(int64_t seconds, const QLocale& locale) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    // The locale's long time format may name the time zone; the list wants the clock only.
    return locale.toString(local.date(), QLocale::ShortFormat) + latin(" ") +
           locale.toString(local.time(), latin("HH:mm:ss"));
}

DisconnectDecision decideDisconnect(const ActiveUser* selected, int32_t ownUserId) {
    if (!selected)
        return DisconnectDecision::NothingSelected;
    if (selected->userId == ownUserId)
        return DisconnectDecision::OwnConnection;
    return DisconnectDecision::Disconnect;
}

namespace {

// Ending another administrator's session interrupts that editor (it keeps its edits and
// connects again at its next save): asked first. A viewer loses nothing it could not load
// again.
bool confirmDisconnect(EditorDocument& doc, const ActiveUser& user) {
    if (user.applicationType != kAppTypeEditor)
        return true;
    // The principal names only the kind of connection ("unix", "tls:<host>"); the person is
    // the account.
    return doc.prompter().confirm(
        toQString(text::kAskDisconnectUser).arg(user.account, user.computer));
}

}  // namespace

DisconnectDecision disconnectActiveUser(EditorDocument& doc, const ActiveUser* selected) {
    const DisconnectDecision decision = decideDisconnect(selected, doc.userId());
    if (decision == DisconnectDecision::OwnConnection)
        doc.prompter().showError(toQString(text::kOwnConnection));
    else if (decision == DisconnectDecision::Disconnect && confirmDisconnect(doc, *selected))
        doc.disconnectUser(selected->userId);
    doc.fetchActiveUsers();
    return decision;
}

}  // namespace ov::editor
