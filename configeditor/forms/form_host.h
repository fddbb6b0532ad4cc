#pragma once
// What a form of the right pane asks of the frame that shows it. The frame implements it; a
// form's tests use a recording fake, so a form never needs the whole main window.
#include <QPoint>
#include <QString>
#include <memory>
#include <vector>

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
    // Opens a context menu of exactly these commands for `target` (a list of the right pane
    // whose menu is none of the main menu's), enabled by the object rules.
    virtual void popupCommandMenu(const std::vector<CommandId>& /*commands*/,
                                  qlm_snmp_named_object* /*target*/, const QPoint& /*globalPos*/) {}
    // A device received a new device type: the frame rebuilds its items in the navigation
    // and shows the device layout again, after the calling form has returned (the form is
    // replaced by that).
    virtual void deviceTypeChanged(qlm_snmp_device* device) = 0;
    // Runs a command of the frame's table as if it had been chosen from the menu.
    virtual void runCommand(CommandId id) = 0;

    // Selects the object's item in the navigation as a click there would, so the frame shows
    // its form: a check below its measure in the device list, a control value in the
    // control-value tree. Hosts without a navigation ignore it.
    virtual void SelectChildInDeviceList(qlm_snmp_named_object* /*object*/,
                                         qlm_snmp_named_object* /*parent*/) {}
    virtual void SelectInControlValueTree(qlm_snmp_named_object* /*object*/) {}
    virtual void SelectInDeviceTypeTree(qlm_snmp_named_object* /*object*/) {}
    // A form's list selected an object (or none): the main menu and toolbar follow it.
    virtual void EnableObjectCommands(qlm_snmp_named_object* /*object*/) {}
    // A new connection to `serverName` with `account`, made as the program makes its
    // connections; null with `error` saying why. The caller owns it: the service-control form
    // tests with it or hands it to the document (whose reloaded() then resets the frame). The
    // frame overrides this to bring its certificate trust and question; without them a
    // server whose certificate nothing vouches for is refused.
    virtual std::unique_ptr<gui::ServiceClient> connectToServer(const QString& serverName,
                                                                const gui::ServerAccount& account,
                                                                gui::ServiceError& error);
};

}  // namespace ov::editor
