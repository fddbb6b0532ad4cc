#pragma once
// A measure template of a device type: its measure type, icon, name, OID and multiplier.
#include "configeditor/forms/bitmap_form.h"

class QComboBox;
class QLineEdit;

namespace ov::editor {

class CfrmDeviceTypeMeasure : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmDeviceTypeMeasure(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;

  private:
    qlm_snmp_measure_common* m_measure = nullptr;
    QComboBox* m_type;
    QComboBox* m_icon;
    QLineEdit* m_name;
    QLineEdit* m_oid;
    QLineEdit* m_multiplier;
};

}  // namespace ov::editor
