#pragma once
// The editor's expert mode: device types, their templates and the icon lists are offered only
// when the command line holds both switch words. It is a convenience switch that keeps rarely
// needed screens out of the way, not a security boundary: any administrator client can send a
// whole configuration.
#include <QString>
#include <QStringList>

namespace ov::editor {

// The switch words used when the editor's settings name none.
inline constexpr const char* kDefaultExpertSwitch1 = "/Pavlexumidarkobent";
inline constexpr const char* kDefaultExpertSwitch2 = "/quillomarvetus";

struct ExpertSwitches {
    QString first = QString::fromLatin1(kDefaultExpertSwitch1);
    QString second = QString::fromLatin1(kDefaultExpertSwitch2);
};

// True when each switch word begins some argument of `arguments`, compared without regard to
// case, in any order and at any position; an argument may go on after the word. An empty word
// matches nothing, so a cleared setting turns expert mode off rather than on for everyone.
bool parseExpertMode(const QStringList& arguments, const ExpertSwitches& switches = {});

}  // namespace ov::editor
