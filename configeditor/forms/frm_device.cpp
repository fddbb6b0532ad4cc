#include "configeditor/forms/frm_device.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <limits>

#include "configeditor/core/editing_operations.h"
#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/dialogs/wait_device_ask_dlg.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/forms/form_host.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;
using gui::toStdString;

CfrmDevice::CfrmDevice(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, toQString(text::kDeviceCaption), parent),
      m_address(new QLineEdit(body())),
      m_community(new QLineEdit(body())),
      m_type(new QComboBox(body())),
      m_name(new QLineEdit(body())),
      m_period(new QSpinBox(body())),
      m_detect(new gui::CHyperButtonEx(toQString(text::kDeviceDetect), body())) {
    m_address->setObjectName(latin("address"));
    m_community->setObjectName(latin("community"));
    m_type->setObjectName(latin("deviceType"));
    m_name->setObjectName(latin("name"));
    m_period->setObjectName(latin("period"));
    m_detect->setObjectName(latin("detect"));

    m_address->setToolTip(toQString(text::kDeviceAddressTip));
    m_community->setToolTip(toQString(text::kDeviceCommunityTip));
    m_type->setToolTip(toQString(text::kDeviceTypeTip));
    m_name->setToolTip(toQString(text::kDeviceNameTip));
    m_period->setToolTip(toQString(text::kDevicePeriodTip));
    m_detect->SetTooltipText(toQString(text::kDeviceDetectTip));
    m_detect->setFlat(true);
    m_detect->setPictures(style()->standardIcon(QStyle::SP_BrowserReload));

    // Whole seconds only, and never 0: a device is polled at least once a second apart.
    m_period->setRange(kMinReadPeriod, std::numeric_limits<int32_t>::max());
    m_period->setEnabled(false);
    m_type->setIconSize(QSize(20, 16));
    m_type->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_type->setMinimumContentsLength(16);
    // Its size hint allows for the widest period; a few digits show in a narrow pane.
    m_period->setMinimumWidth(70);

    // One field a row, so the form fits the right pane of a small screen; the period row
    // carries the detection command at its end.
    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    auto label = [this](const char* text) { return new QLabel(toQString(text), body()); };
    grid->addWidget(label(text::kDeviceAddress), 0, 0);
    grid->addWidget(m_address, 0, 1, 1, 2);
    grid->addWidget(label(text::kDeviceCommunity), 1, 0);
    grid->addWidget(m_community, 1, 1, 1, 2);
    grid->addWidget(label(text::kDeviceType), 2, 0);
    grid->addWidget(m_type, 2, 1, 1, 2);
    grid->addWidget(label(text::kDeviceName), 3, 0);
    grid->addWidget(m_name, 3, 1, 1, 2);
    grid->addWidget(label(text::kDevicePeriod), 4, 0);
    grid->addWidget(m_period, 4, 1);
    grid->addWidget(m_detect, 4, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);

    bindText(m_address, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_device)
            return nullptr;
        m_device->set_network_address(toStdString(text.trimmed()));
        return m_device;
    });
    bindText(m_community, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_device)
            return nullptr;
        m_device->set_read_community(toStdString(text));
        return m_device;
    });
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_device)
            return nullptr;
        m_device->set_name(toStdString(text));
        return m_device;
    });
    connect(m_type, &QComboBox::activated, this, &CfrmDevice::onTypeChosen);
    connect(m_period, &QSpinBox::valueChanged, this, &CfrmDevice::onPeriodChanged);
    m_period->installEventFilter(this);
    connect(m_detect, &QPushButton::clicked, this, &CfrmDevice::onDetect);
}

void CfrmDevice::OnInitialUpdate() {
    m_device = GetDocument().config() ? GetDocument().selection().device : nullptr;
    loadControls();
}

void CfrmDevice::fillTypes() {
    FillDeviceTypeCombo(*m_type, GetDocument());
}

void CfrmDevice::loadControls() {
    m_loading = true;
    const QSignalBlocker blockPeriod(m_period);
    fillTypes();
    const bool bound = m_device != nullptr;
    for (QWidget* field : {static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_community),
                           static_cast<QWidget*>(m_type), static_cast<QWidget*>(m_name),
                           static_cast<QWidget*>(m_period), static_cast<QWidget*>(m_detect)})
        field->setEnabled(bound);
    if (!bound) {
        m_type->setCurrentIndex(-1);
        m_loading = false;
        return;
    }
    m_address->setText(toQString(m_device->network_address()));
    m_community->setText(toQString(m_device->read_community()));
    m_name->setText(toQString(m_device->name()));
    // A type this configuration does not hold selects nothing.
    m_type->setCurrentIndex(
        m_device->device_type() ? findComboObject(*m_type, m_device->device_type()) : -1);
    m_period->setValue(m_device->read_period());
    SetFormIcon(m_device->icon_index());
    m_loading = false;
}

bool CfrmDevice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_period && m_device) {
        const bool leaving = event->type() == QEvent::FocusOut;
        const bool entered = event->type() == QEvent::KeyPress &&
                             (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
        // Seen before the spin box puts its last good value back.
        if ((leaving || entered) && !m_period->hasAcceptableInput())
            explainRefusedPeriod();
    }
    return CBitmapFrm::eventFilter(watched, event);
}

void CfrmDevice::explainRefusedPeriod() {
    const QString typed = m_period->text();
    // The message waits until the spin box has restored its value and the focus has moved.
    QTimer::singleShot(0, this, [this, typed] {
        if (!m_device)
            return;
        GetDocument().prompter().showError(toQString(text::kReadPeriodRefused)
                                               .arg(typed)
                                               .arg(kMinReadPeriod)
                                               .arg(m_device->read_period()));
    });
}

void CfrmDevice::onPeriodChanged(int seconds) {
    if (m_loading || !m_device || seconds < kMinReadPeriod)
        return;
    m_device->set_read_period(seconds);
    reportObjectChanged(m_device);
}

void CfrmDevice::onTypeChosen(int index) {
    EditorDocument& doc = GetDocument();
    qlm_snmp_config* config = doc.config();
    if (!m_device || !config || index < 0)
        return;
    auto* type = dynamic_cast<qlm_snmp_device_type*>(comboObject(*m_type, index));
    if (!type)
        return;
    // What is typed (here or in a form of an item about to go) belongs to the model before
    // the items are rebuilt and the service is asked about the device.
    doc.commitPending();
    // The type replaces the name, the measures, the traps and the checks: not without a yes.
    const QString question = deviceReplacementQuestion(*m_device, type);
    if (!question.isEmpty() && !doc.prompter().confirm(question)) {
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(
            m_device->device_type() ? findComboObject(*m_type, m_device->device_type()) : -1);
        return;
    }
    qlm_snmp_device* device = m_device;
    releaseDeviceItems(doc.selection(), *device);
    device->set_device_type(type, *config);
    {
        CdlgWaitDeviceAsk wait(doc, device, DetectionMode::Define, this);
        wait.exec();
    }
    reportObjectChanged(device);
    // The device's items were rebuilt whatever the service answered: the navigation must
    // drop the old ones. The frame replaces this form afterwards.
    host().deviceTypeChanged(device);
}

void CfrmDevice::onDetect() {
    EditorDocument& doc = GetDocument();
    if (!m_device || !doc.config())
        return;
    doc.commitPending();
    const QString question = deviceReplacementQuestion(*m_device);
    if (!question.isEmpty() && !doc.prompter().confirm(question))
        return;
    bool defined = false;
    {
        CdlgWaitDeviceAsk wait(doc, m_device, DetectionMode::Detect, this);
        defined = wait.exec() == QDialog::Accepted;
    }
    if (!defined)
        return;
    loadControls();
    host().deviceTypeChanged(m_device);
}

}  // namespace ov::editor
