#pragma once
// The base of every dialog of the desktop programs: a horizontal gradient background and the
// program icon drawn in the top left corner.
#include <QColor>
#include <QDialog>
#include <QIcon>

namespace ov::gui {

class CTransparentImageDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CTransparentImageDialog(QWidget* parent = nullptr);

    void setGradient(const QColor& left, const QColor& right);
    QColor leftColor() const { return m_left; }
    QColor rightColor() const { return m_right; }
    // The icon drawn at (5, 5); none by default.
    void setDialogIcon(const QIcon& icon);
    static constexpr int icon_margin = 5;
    static constexpr int icon_size = 32;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_left = Qt::white;
    QColor m_right = Qt::white;
    QIcon m_icon;
};

}  // namespace ov::gui
