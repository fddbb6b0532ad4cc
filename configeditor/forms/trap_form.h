#pragma once
// The form of one trap of a device: whether it is active, its name and the notification
// profile it raises.
#include "configeditor/forms/bitmap_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ov::editor {

class CfrmTrap : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmTrap(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    qlm_snmp_trap* trap() const { return m_trap; }

  private:
    void onActiveClicked(bool checked);
    void onProfileChosen(int position);

    qlm_snmp_trap* m_trap = nullptr;
    QCheckBox* m_active;
    QLineEdit* m_name;
    QComboBox* m_profile;
};

}  // namespace ov::editor
