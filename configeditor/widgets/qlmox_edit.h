#pragma once
// A text field whose right-click menu is the placeholder menu of the notification texts: the
// owner (the profile form) provides the menu; the field opens it at the cursor.
#include <QLineEdit>
#include <functional>

class QMenu;

namespace ov::editor {

class CQLMOXEdit : public QLineEdit {
    Q_OBJECT

  public:
    // Returns the menu to open (owned by the caller, who keeps it alive), or null for none.
    using MenuProvider = std::function<QMenu*()>;

    explicit CQLMOXEdit(QWidget* parent = nullptr);

    void setMenuProvider(MenuProvider provider) { m_provider = std::move(provider); }

  signals:
    // A right click asked for the placeholder menu at `globalPos` (before it opens).
    void placeholderMenuRequested(const QPoint& globalPos);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    MenuProvider m_provider;
};

}  // namespace ov::editor
