#pragma once
// A tree that lets its parent's background show through and shows the hand cursor over an
// item, so a click target is plain to see.
#include <QTreeWidget>

namespace ov::gui {

class CTransparentTreeCtrl : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CTransparentTreeCtrl(QWidget* parent = nullptr);

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void updateCursor(const QPoint& viewport_pos);
};

}  // namespace ov::gui
