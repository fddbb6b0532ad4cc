#pragma once
// Picks one account for the access list: the users and groups this machine's name service
// lists, narrowed as a name, uid, gid or SID is typed; a typed text that names an account the
// service does not enumerate, or a SID of the service's machine, is offered too.
#include <optional>
#include <vector>

#include "configeditor/core/unix_accounts.h"
#include "desktop/common/transparent_image_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ov::editor {

class CdlgAccountPicker : public gui::CTransparentImageDialog {
    Q_OBJECT
  public:
    explicit CdlgAccountPicker(const NameService& names, QWidget* parent = nullptr);

    // The chosen account once the dialog was accepted.
    std::optional<Account> chosen() const { return m_chosen; }

    QLineEdit* searchField() const { return m_search; }
    QTreeWidget* accountList() const { return m_list; }

    void accept() override;

  private:
    void showRows();
    void updateButtons();
    // Enter in the text field: the selected row, the only row, or the row named exactly so.
    void takeTypedText();

    const NameService& m_names;
    std::vector<Account> m_listed;
    std::vector<Account> m_rows;
    std::optional<Account> m_chosen;
    QLineEdit* m_search;
    QTreeWidget* m_list;
    QLabel* m_status;
    QPushButton* m_ok;
};

}  // namespace ov::editor
