/*
 * Shows a modal wait box that starts a device detection the first time it appears and closes on
 * the answer. start builds a request from the document, device and mode, creates a DetectionWorker
 * and connects its finished signal as a queued call. onFinished applies the answer to the document
 * and closes with Accepted when applyDeviceDetection reports the device defined, Rejected
 * otherwise. Cancel, Escape and destruction abandon the worker and cut its connection, so a late
 * answer reaches nothing.
 */
#include "configeditor/dialogs/wait_device_ask_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "configeditor/core/editor_strings.h"
#include "desktop/common/gradient_colors.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

CdlgWaitDeviceAsk::CdlgWaitDeviceAsk(EditorDocument& doc, qlm_snmp_device* device,
                                     DetectionMode mode, QWidget* parent)
    : CTransparentImageDialog(parent),
      m_doc(doc),
      m_device(device),
      m_mode(mode),
      m_text(new QLabel(toQString(text::kWaitDeviceText), this)),
      m_cancel(new gui::CHyperButtonEx(toQString(text::kWaitDeviceCancel), this)) {
    setObjectName(latin("CdlgWaitDeviceAsk"));
    setWindowTitle(toQString(text::kWaitDeviceTitle));
    setModal(true);
    setGradient(Qt::white, gui::inactiveCaptionGradient());
    // The application's own window icon is preferred; the standard network-drive icon is used only
    // when none is set.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    setDialogIcon(icon);

    m_text->setObjectName(latin("text"));
    m_text->setWordWrap(true);
    auto* busy = new QProgressBar(this);
    busy->setObjectName(latin("busy"));
    // A 0 to 0 range turns the bar into an endless busy indicator, since detection reports no
    // progress.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(12);

    m_cancel->setObjectName(latin("cancel"));
    m_cancel->setFlat(true);
    m_cancel->setPictures(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_cancel->SetTooltipText(toQString(text::kWaitDeviceCancelTip));
    connect(m_cancel, &QPushButton::clicked, this, &CdlgWaitDeviceAsk::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(icon_margin + icon_size + 12, 14, 14, 8);
    layout->addWidget(m_text);
    layout->addWidget(busy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

CdlgWaitDeviceAsk::~CdlgWaitDeviceAsk() {
    // The worker goes on alone; nothing of this box may receive its answer.
    if (m_worker) {
        m_worker->abandon();
        disconnect(m_worker, nullptr, this, nullptr);
    }
}

void CdlgWaitDeviceAsk::showEvent(QShowEvent* event) {
    CTransparentImageDialog::showEvent(event);
    // Detection starts only on the first show, after the base class has handled it; m_started
    // keeps a later show from starting a second worker.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void CdlgWaitDeviceAsk::start() {
    if (!m_device || !m_doc.config()) {
        // Nothing to detect: close as soon as the box is up.
        QTimer::singleShot(0, this, &CdlgWaitDeviceAsk::reject);
        return;
    }
    // m_request is kept so that onFinished can pass the same request to applyDeviceDetection
    // together with the answer.
    m_request = makeDetectionRequest(m_doc, *m_device, m_mode);
    m_worker = DetectionWorker::create(m_doc.workerClientFactory(), m_request);
    // Queued, so the answer is handled in this dialog's event loop whichever thread emits
    // finished.
    connect(m_worker, &DetectionWorker::finished, this, &CdlgWaitDeviceAsk::onFinished,
            Qt::QueuedConnection);
    m_worker->start();
}

void CdlgWaitDeviceAsk::onFinished(const DetectionAnswer& answer) {
    // m_closed drops an answer that was already queued before a cancel cut the connection.
    if (m_closed)
        return;
    m_closed = true;
    // Once the worker has answered it is no longer tracked, so the destructor and reject will not
    // abandon it.
    m_worker = nullptr;
    // m_device is not null here, because a worker is created only when it was set.
    const bool defined = applyDeviceDetection(m_doc, *m_device, m_request, answer);
    done(defined ? QDialog::Accepted : QDialog::Rejected);
}

void CdlgWaitDeviceAsk::reject() {
    // Set first, so an answer already waiting in the event queue is ignored when it arrives.
    m_closed = true;
    if (m_worker) {
        m_worker->abandon();
        disconnect(m_worker, nullptr, this, nullptr);
        m_worker = nullptr;
    }
    CTransparentImageDialog::reject();
}

}  // namespace ov::editor
