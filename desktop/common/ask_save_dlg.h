#pragma once
// The question before a configuration with changes is closed or replaced: save, discard or
// stay. The dialog's result is one of the three answer codes below.
#include "transparent_image_dialog.h"

class QLabel;
class QPushButton;

namespace ov::gui {

class CAskSaveDlg : public CTransparentImageDialog {
    Q_OBJECT
  public:
    static constexpr int answer_save = 1;     // "Да"
    static constexpr int answer_discard = 7;  // "Нет"
    static constexpr int answer_cancel = 2;   // "Отменить" and the window's close button

    // `question` "" asks "Сохранить изменения конфигурации?".
    explicit CAskSaveDlg(QWidget* parent = nullptr, const QString& question = {});

    QString question() const;

    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

  private:
    QLabel* m_question;
    QPushButton* m_yes;
    QPushButton* m_no;
    QPushButton* m_cancel;
};

}  // namespace ov::gui
