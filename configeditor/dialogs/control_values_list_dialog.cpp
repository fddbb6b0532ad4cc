/*
 * Lets the user pick an existing control value for the selected measure and then adds a check
 * against it. The dialog fills a grid with the control values of the measure's type and follows
 * the current row in m_chosen. OK is enabled only while that row yields a control value.
 * addCheckFromChooser opens the dialog modally and passes the chosen value to addCheckFromList.
 * The background gradient is painted by hand beneath the dialog's standard painting.
 */
#include "configeditor/dialogs/control_values_list_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/control_value_grid.h"
#include "configeditor/widgets/qlmox_grid_list.h"
#include "desktop/common/gradient_colors.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

namespace ov::editor {

namespace {

// Turns a UTF-8 text constant into a QString; every visible string of this dialog passes through
// here.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

CdialogControlValuesList::CdialogControlValuesList(const EditorDocument& doc, QWidget* parent)
    : QDialog(parent),
      m_grid(new CQLMOXGridList(this)),
      m_empty(new QLabel(this)),
      m_ok(new gui::CHyperButtonEx(u(text::kChooserOk), this)),
      m_cancel(new gui::CHyperButtonEx(u(text::kChooserCancel), this)) {
    setObjectName(QStringLiteral("CdialogControlValuesList"));
    setWindowTitle(u(text::kChooseControlValue));
    m_grid->setObjectName(QStringLiteral("controlValueGrid"));
    // Columns are inserted before the rows are filled, in the mode that lists the control values
    // by the selected measure's type.
    InsertControlValueColumns(*m_grid);
    FillControlValueList(ControlValueListMode::MeasureTypeOfMeasure, doc, *m_grid);
    // An empty list says why, and which command makes a control value for the measure.
    m_empty->setObjectName(QStringLiteral("emptyNote"));
    m_empty->setWordWrap(true);
    // With no selected measure, or a measure without a type, the note's first placeholder gets an
    // empty string instead.
    const qlm_snmp_measure* measure = doc.selection().measure;
    const qlm_snmp_measure_type* type = measure ? measure->measure_type() : nullptr;
    m_empty->setText(
        u(text::kNoControlValuesOfType)
            .arg(type ? gui::toQString(type->name()) : QString(), u(text::kCmdAddNewCheck)));
    // Decided once: the grid is filled only in the constructor, so the note's visibility does not
    // change while the dialog is open.
    m_empty->setVisible(m_grid->topLevelItemCount() == 0);

    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setFlat(true);
    m_ok->setPictures(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ok->SetTooltipText(u(text::kAddChosenControlValue));
    m_ok->setDefault(true);
    // Offered once there is a chosen control value to add.
    m_ok->setEnabled(false);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    m_cancel->setPictures(style()->standardIcon(QStyle::SP_DialogCancelButton));
    m_cancel->SetTooltipText(u(text::kCloseWindow));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_empty);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    resize(760, 320);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Whatever controlValueRowObject yields for the new current row, cast to a control value,
    // becomes m_chosen. OK then follows whether that pointer is null.
    connect(m_grid, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        m_chosen = static_cast<qlm_snmp_control_value*>(controlValueRowObject(current));
        m_ok->setEnabled(m_chosen != nullptr);
    });
    // A double-click accepts directly, with m_chosen as the last current-row change left it.
    connect(m_grid, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
}

void CdialogControlValuesList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The gradient goes first, so QDialog's own painting lands on top of it.
    gui::paintHorizontalGradient(painter, rect(), Qt::white, gui::inactiveCaptionGradient());
    QDialog::paintEvent(event);
}

// Without a loaded configuration or a selected measure, no dialog opens and an empty EditResult is
// returned; Cancel also returns an empty one.
EditResult addCheckFromChooser(EditorDocument& doc, QWidget* parent) {
    if (!doc.config() || !doc.selection().measure)
        return {};
    CdialogControlValuesList chooser(doc, parent);
    if (chooser.exec() != QDialog::Accepted)
        return {};
    return addCheckFromList(doc, chooser.chosenControlValue());
}

}  // namespace ov::editor
