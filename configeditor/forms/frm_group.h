#pragma once
// The group form: the name of a group of a device's measures or traps, with its icon.
#include "configeditor/forms/bitmap_form.h"

class QLineEdit;

namespace ov::editor {

class CfrmGroup : public CBitmapFrm {
    Q_OBJECT
  public:
    explicit CfrmGroup(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    qlm_snmp_group_item* group() const { return m_group; }

  private:
    QLineEdit* m_name;
    qlm_snmp_group_item* m_group = nullptr;
};

}  // namespace ov::editor
