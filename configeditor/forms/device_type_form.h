#pragma once
// A device type: its name, vendor, icon, the system OID and further identification pairs by
// which the service recognises a device of this type, and the function that discovers a
// device's measures. Every change goes to the device type at once and marks the document.
#include "configeditor/forms/bitmap_form.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace ov::editor {

class CfrmDeviceType : public CBitmapFrm {
    Q_OBJECT

  public:
    explicit CfrmDeviceType(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    int designHeight() const override;

    // "+": a new identification pair, its OID cell opened for typing.
    void OnAddIdentification();
    // "-": removes the selected pair.
    void OnDeleteIdentification();

  private:
    void fillIdentification();
    void identificationEdited(QTableWidgetItem* item);
    void commitGrid();

    qlm_snmp_device_type* m_type = nullptr;
    QLineEdit* m_name;
    QLineEdit* m_vendor;
    QComboBox* m_icon;
    QLineEdit* m_sysOid;
    QTableWidget* m_grid;
    QPushButton* m_add;
    QPushButton* m_delete;
    QComboBox* m_detection;
    bool m_filling = false;
};

}  // namespace ov::editor
