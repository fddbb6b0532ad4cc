#pragma once
// The report list of the control-value forms: rows with an icon in the first column, the
// forms' list background, and the hand cursor over a row, so a click target is plain to see.
#include <QColor>
#include <QTreeWidget>

namespace ov::editor {

class CQLMOXGridList : public QTreeWidget {
    Q_OBJECT

  public:
    static constexpr QColor kBackground{230, 230, 255};

    explicit CQLMOXGridList(QWidget* parent = nullptr);

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void updateCursor(const QPoint& viewportPos);
};

}  // namespace ov::editor
