/*
 * Builds a non-modal alert window with a warning picture, a bold title, three wrapping and
 * selectable lines for device, measure and alarm, and a flat, link-styled close button that
 * accepts the dialog. ShowAlarm fills the lines from alarmPopupLines, starts the sound, sizes the
 * window to its text, then shows and raises it and emits alarmShown. paintEvent covers the whole
 * window with a left-to-right gradient, and changeEvent stops the sound only when the window loses
 * activation after having been active.
 */
#include "viewer/alarm_popup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "viewer/core/alarm_sound.h"
#include "viewer/viewer_strings.h"

namespace ov::viewer {

namespace {

// The gradient runs from a warning red at the left edge to the pale blue of an inactive
// title bar at the right.
const QColor kGradientLeft{255, 128, 128};
const QColor kGradientRight{215, 228, 242};
constexpr int kPictureSize = 48;

QLabel* transparentLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The background is translucent so the gradient painted by the dialog shows through behind the
    // text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

CAlarmFoundDialog::CAlarmFoundDialog(AlarmSound& sound, QWidget* parent)
    : QDialog(parent), m_sound(sound) {
    setObjectName(QStringLiteral("alarmPopup"));
    setWindowTitle(text::alarmPopupCaption());
    // Non-modal, so the main window stays usable while the alert is on screen.
    setModal(false);

    auto* picture = new QLabel(this);
    picture->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kPictureSize, kPictureSize));
    picture->setAttribute(Qt::WA_TranslucentBackground);
    auto* title = transparentLabel(text::alarmPopupTitle(), this);
    QFont bold = title->font();
    bold.setBold(true);
    // The title is 1.2 times the label's size: a 9-point font becomes 10.8 points.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    m_device = transparentLabel({}, this);
    m_measure = transparentLabel({}, this);
    m_alarm = transparentLabel({}, this);
    for (QLabel* l : {m_device, m_measure, m_alarm}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
    }

    m_close = new QPushButton(text::alarmPopupClose(), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(text::alarmPopupCloseTip());
    m_close->setStyleSheet(
        QStringLiteral("QPushButton { color: #7a0000; text-decoration: underline; border: none; "
                       "font-weight: bold; padding: 4px 12px; }"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto* lines = new QVBoxLayout;
    lines->addWidget(title);
    lines->addSpacing(6);
    lines->addWidget(m_device);
    lines->addWidget(m_measure);
    lines->addWidget(m_alarm);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(lines, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    // The width is held between 420 and 560 pixels, so a long name wraps onto more rows instead of
    // widening the window past 560.
    setMinimumWidth(420);
    setMaximumWidth(560);
}

void CAlarmFoundDialog::ShowAlarm(const AlarmPopupNames& names, const QString& soundFile) {
    const AlarmPopupLines lines = alarmPopupLines(names);
    m_device->setText(lines.device);
    m_measure->setText(lines.measure);
    m_alarm->setText(lines.alarm);
    m_sound.play(soundFile);
    // Resizing after the text is set lets the height follow however many rows the wrapped lines
    // now need.
    adjustSize();
    show();
    raise();
    update();
    emit alarmShown();
}

QString CAlarmFoundDialog::deviceLine() const {
    return m_device->text();
}
QString CAlarmFoundDialog::measureLine() const {
    return m_measure->text();
}
QString CAlarmFoundDialog::alarmLine() const {
    return m_alarm->text();
}

void CAlarmFoundDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, kGradientLeft);
    gradient.setColorAt(1, kGradientRight);
    // The gradient is painted after the base dialog paint and covers the whole rectangle; the
    // child widgets are drawn on top of it afterwards.
    painter.fillRect(rect(), gradient);
}

void CAlarmFoundDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // The sound is for getting attention: once the user has looked and turned away, it ends.
    if (isActiveWindow()) {
        // This flag records that the window has been active, so a popup that never gained focus
        // keeps playing its sound; the sound stops only on a change from active to inactive.
        m_active = true;
    } else if (m_active) {
        m_active = false;
        m_sound.stop();
    }
}

}  // namespace ov::viewer
