#pragma once
// The error box: the message in bold on a white to light red gradient, closed by a link
// button.
#include "transparent_image_dialog.h"

class QLabel;

namespace ov::gui {

class CHyperButtonEx;

class CErrorDlg : public CTransparentImageDialog {
    Q_OBJECT
  public:
    explicit CErrorDlg(const QString& message, QWidget* parent = nullptr);

    QString message() const;
    QLabel* messageLabel() const { return m_message; }
    CHyperButtonEx* closeButton() const { return m_close; }

  private:
    QLabel* m_message;
    CHyperButtonEx* m_close;
};

}  // namespace ov::gui
