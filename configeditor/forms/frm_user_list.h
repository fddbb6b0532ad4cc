#pragma once
// The access list of the configuration: which accounts may use the desktop programs, which of
// them administer, and which measures each of the others may see. Accounts are stored by SID;
// their names come from this machine's name service whenever the list is shown, and an entry
// whose SID no longer resolves is listed by its SID text so it can still be removed.
#include <functional>
#include <optional>

#include "configeditor/core/command_table.h"
#include "configeditor/core/unix_accounts.h"
#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class qlm_snmp_access_entry;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CfrmUserList : public CBitmapFrm {
    Q_OBJECT
  public:
    // Asks the person for an account; std::nullopt when they cancel.
    using AccountPicker = std::function<std::optional<Account>(QWidget* parent)>;

    CfrmUserList(FormHost& host, QWidget* parent = nullptr);

    // Before OnInitialUpdate: where names are looked up (this machine's by default) and how
    // an account is picked (the account picker over that name service by default).
    void setNameService(const NameService& names) { m_names = &names; }
    void setAccountPicker(AccountPicker picker) { m_picker = std::move(picker); }

    void OnInitialUpdate() override;
    int designHeight() const override;

    // The user commands while this form is shown: add is always enabled, delete while a row
    // is selected.
    bool isCommandEnabled(CommandId id) const;
    // Runs add or delete; false for any other command.
    bool runCommand(CommandId id);

    void addAccount();
    void deleteSelected();

    // The entry of the selected row; nullptr when none is selected.
    qlm_snmp_access_entry* selectedEntry() const;
    void selectEntry(const qlm_snmp_access_entry* entry);

    QTreeWidget* accountList() const { return m_accounts; }
    QTreeWidget* measureTree() const { return m_measures; }
    QCheckBox* adminBox() const { return m_admin; }
    QLabel* allMeasuresLabel() const { return m_allMeasures; }

  signals:
    // The enabled state of the user commands may have changed.
    void commandStateChanged();

  private:
    void fillAccountList(const qlm_snmp_access_entry* select);
    void fillMeasureTree();
    void showAccountRights();
    void adminClicked(bool checked);
    void measureItemChanged(QTreeWidgetItem* item, int column);

    const NameService* m_names;
    AccountPicker m_picker;
    QTreeWidget* m_accounts;
    QTreeWidget* m_measures;
    QCheckBox* m_admin;
    QLabel* m_allMeasures;
    // Shown while the list has no entry: the service then takes every client as administrator.
    QLabel* m_emptyNote;
    gui::CHyperButtonEx* m_add;
    gui::CHyperButtonEx* m_delete;
    // Set while the form itself changes the tree's ticks, which are not the person's edits.
    bool m_showing = false;
};

}  // namespace ov::editor
