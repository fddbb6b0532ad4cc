#pragma once
// A measure or trap group of a device type: its icon and its name.
#include "configeditor/forms/bitmap_form.h"

class QComboBox;
class QLineEdit;

namespace ov::editor {

class CfrmDeviceTypeGroup : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmDeviceTypeGroup(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

  private:
    qlm_snmp_group_item* m_group = nullptr;
    QComboBox* m_icon;
    QLineEdit* m_name;
};

}  // namespace ov::editor
