#pragma once
// The question before a configuration with changes is closed or replaced: save, discard or
// stay. The dialog's result is one of the three answer codes below.
#include "transparent_image_dialog.h"

class QPushButton;

namespace ov::gui {

class CAskSaveDlg : public CTransparentImageDialog {
    Q_OBJECT
  public:
    static constexpr int answer_save = 1;     // "Да"
    static constexpr int answer_discard = 7;  // "Нет"
    static constexpr int answer_cancel = 2;   // "Отменить" and the window's close button

    explicit CAskSaveDlg(QWidget* parent = nullptr);

    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

  private:
    QPushButton* m_yes;
    QPushButton* m_no;
    QPushButton* m_cancel;
};

}  // namespace ov::gui
