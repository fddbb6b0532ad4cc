#pragma once
// The information box: the error box on a white to light green gradient.
#include "error_dlg.h"

namespace ov::gui {

class CInfoDlg : public CErrorDlg {
    Q_OBJECT
  public:
    explicit CInfoDlg(const QString& message, QWidget* parent = nullptr);
};

}  // namespace ov::gui
