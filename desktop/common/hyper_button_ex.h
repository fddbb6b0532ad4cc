#pragma once
// The programs' link button: a flat or framed button with a picture beside its caption that
// changes its text colour (and, if asked, underlines it) while the mouse is over it, shows the
// hand cursor and a light yellow tooltip.
#include <QColor>
#include <QIcon>
#include <QPushButton>

namespace ov::gui {

class CHyperButtonEx : public QPushButton {
    Q_OBJECT
  public:
    enum class Underline { Never = 0, WhileHovering = 1, Always = 2 };

    explicit CHyperButtonEx(QWidget* parent = nullptr);
    CHyperButtonEx(const QString& text, QWidget* parent = nullptr);

    // An empty text shows no tooltip.
    void SetTooltipText(const QString& text);
    // The picture; in hover mode the second one is shown while the mouse is over the button.
    void setPictures(const QIcon& normal, const QIcon& hover = {});
    void setTextColors(const QColor& normal, const QColor& hover);
    void setBackgroundColors(const QColor& normal, const QColor& hover);
    void setUnderline(Underline mode);
    void setBold(bool bold);
    void setRounded(bool rounded);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

    static constexpr int picture_size = 16;
    static constexpr int picture_gap = 2;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setHovering(bool hovering);

    bool m_hovering = false;
    QIcon m_normal;
    QIcon m_hover;
    QColor m_text{0x00, 0x00, 0x8C};
    QColor m_hoverText{0x00, 0x00, 0xFF};
    QColor m_background = Qt::white;
    QColor m_hoverBackground = Qt::white;
    Underline m_underline = Underline::Never;
    bool m_bold = false;
    bool m_rounded = true;
};

}  // namespace ov::gui
