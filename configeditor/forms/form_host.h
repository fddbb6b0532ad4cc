#pragma once
// What a form of the right pane asks of the frame that shows it. The frame implements it; a
// form's tests use a recording fake, so a form never needs the whole main window.
#include <QPoint>
#include <QString>
#include <memory>

#include "configeditor/core/command_table.h"
#include "configeditor/core/editor_document.h"

namespace ov::editor {

class FormHost {
  public:
    virtual ~FormHost();

    virtual EditorDocument& document() = 0;
    virtual bool expertMode() const = 0;

    // Opens the commands of `menu` as a context menu at `globalPos`, enabled for `target` by
    // the same rules as the frame's menus; a chosen command runs through the frame's routing.
    virtual void popupContextMenu(MenuId menu, qlm_snmp_named_object* target,
                                  const QPoint& globalPos) = 0;
    // A device received a new device type: the frame rebuilds its items in the navigation
    // and shows the device layout again, after the calling form has returned (the form is
    // replaced by that).
    virtual void deviceTypeChanged(qlm_snmp_device* device) = 0;
    // Runs a command of the frame's table as if it had been chosen from the menu.
    virtual void runCommand(CommandId id) = 0;

    // A new connection to `serverName` with `account`, made as the program makes its
    // connections; null with `error` saying why. The caller owns it: the service-control form
    // tests with it or hands it to the document (whose reloaded() then resets the frame). The
    // frame overrides this to bring its certificate trust and question; without them a
    // server whose certificate nothing vouches for is refused.
    virtual std::unique_ptr<gui::ServiceClient> connectToServer(const QString& serverName,
                                                                const gui::ServerAccount& account,
                                                                QString& error);
};

}  // namespace ov::editor
