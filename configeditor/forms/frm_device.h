#pragma once
// The device form: network address, read community, device type, name and read period of a
// device, and its detection. Choosing a type rebuilds the device from it (its measures, traps
// and checks go) and lets the service read the device's measures and traps; the frame then
// rebuilds the device's items and replaces the form.
#include "configeditor/forms/bitmap_form.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace ov::gui {
class CHyperButtonEx;
}

namespace ov::editor {

class CfrmDevice : public CBitmapFrm {
    Q_OBJECT
  public:
    explicit CfrmDevice(FormHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    qlm_snmp_device* device() const { return m_device; }

    // The shortest read period the form accepts, in seconds.
    static constexpr int kMinReadPeriod = 1;

  private:
    void loadControls();
    void fillTypes();
    void onTypeChosen(int index);
    void onPeriodChanged(int seconds);
    void onDetect();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A period the field cannot take snaps back to the stored one; this says why.
    void explainRefusedPeriod();

    QLineEdit* m_address;
    QLineEdit* m_community;
    QComboBox* m_type;
    QLineEdit* m_name;
    QSpinBox* m_period;
    gui::CHyperButtonEx* m_detect;
    qlm_snmp_device* m_device = nullptr;
    bool m_loading = false;
};

}  // namespace ov::editor
