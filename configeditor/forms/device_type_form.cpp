/*
 * Builds the device type form and keeps its controls in step with the device type chosen in the
 * document's selection. OnInitialUpdate picks that device type only when the document holds a
 * configuration, enables the form body to match, and loads every control. Text fields write back
 * through bindText, and the icon and detection lists write when the user picks an item; each
 * accepted change is passed to reportObjectChanged. The identification grid shows the device
 * type's OID/text pairs one per row. m_filling keeps itemChanged from writing back while the form
 * fills cells itself. Adding or deleting a pair first commits any open cell editor and then
 * rebuilds the whole grid from the device type.
 */
#include "configeditor/forms/device_type_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/oid_input.h"
#include "configeditor/forms/code_page_guard.h"
#include "configeditor/forms/fill_combos.h"
#include "configeditor/forms/type_form_fields.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

namespace {

constexpr int kOidColumn = 0;
constexpr int kTextColumn = 1;
// The grid's fixed height leaves room for this many rows; more pairs than this scroll.
constexpr int kGridRows = 4;

// The identification grid: every cell is edited in place. A cell still open when the
// document asks for pending edits is written first.
class IdentificationGrid : public QTableWidget {
  public:
    using QTableWidget::QTableWidget;

    // Does nothing unless a cell editor is open. Otherwise it pushes the editor's text into the
    // item, which emits itemChanged and so reaches identificationEdited, and then closes the
    // editor.
    void commitEditing() {
        if (state() != EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

// A cell's editor refuses characters outside the code page as they are typed, as the form's
// other fields do.
class GuardedCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lets the base delegate build its usual editor and attaches guardCodePage only when that
    // editor is a QLineEdit; any other kind of editor is returned unchanged.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            guardCodePage(line);
        return editor;
    }
};

}  // namespace

// Every control is created as a child of body() in the initialiser list. The grid and its two
// buttons are moved into their own container further down.
CfrmDeviceType::CfrmDeviceType(FormHost& host, QWidget* parent)
    : CBitmapFrm(host, gui::toQString(text::kDeviceTypeCaption), parent),
      m_name(makeTextField(body(), "name", text::kHintDeviceTypeName)),
      m_vendor(makeTextField(body(), "vendor", text::kHintVendor)),
      m_icon(makeChoice(body(), "icon", text::kHintDeviceTypeIcon)),
      m_sysOid(makeTextField(body(), "sysOid", text::kHintSysOid)),
      m_grid(new IdentificationGrid(0, 2, body())),
      m_add(new QPushButton(gui::toQString(text::kAddRow), body())),
      m_delete(new QPushButton(gui::toQString(text::kDeleteRow), body())),
      m_detection(makeChoice(body(), "detection", text::kHintDetection)) {
    m_grid->setObjectName(QStringLiteral("identification"));
    // The delegate is parented to the grid, so it lives exactly as long as the grid.
    m_grid->setItemDelegate(new GuardedCellDelegate(m_grid));
    m_grid->setHorizontalHeaderLabels(
        {gui::toQString(text::kOidColumn), gui::toQString(text::kValueColumn)});
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double-click, F2, any typed key, or a click on a cell that is already
    // selected. Single row selection keeps currentRow meaningful for the delete button.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, kListBackground);
    m_grid->setPalette(palette);
    // The height is the header's hinted height, plus kGridRows default rows, plus 4 pixels. For
    // example, a 24-pixel header and 30-pixel rows give 24 + 4*30 + 4 = 148.
    m_grid->setFixedHeight(m_grid->horizontalHeader()->sizeHint().height() +
                           kGridRows * m_grid->verticalHeader()->defaultSectionSize() + 4);
    m_add->setObjectName(QStringLiteral("addIdentification"));
    m_delete->setObjectName(QStringLiteral("deleteIdentification"));
    // Each button is made as wide as its hinted height plus 8 pixels.
    for (QPushButton* button : {m_add, m_delete})
        button->setFixedWidth(button->sizeHint().height() + 8);
    // Captions are added in list order, so an item's index is the code that
    // set_detection_function_code stores.
    for (const char* name : text::kDetectionFunctions)
        m_detection->addItem(gui::toQString(name));

    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    addRow(grid, text::kDeviceTypeNameLabel, m_name);
    addRow(grid, text::kVendorLabel, m_vendor);
    addRow(grid, text::kDeviceIconLabel, m_icon);
    auto* identification = new QLabel(gui::toQString(text::kIdentificationLabel), body());
    QFont bold = identification->font();
    bold.setBold(true);
    identification->setFont(bold);
    // The bold heading takes a new row of its own and spans both columns.
    grid->addWidget(identification, grid->rowCount(), 0, 1, 2);
    addRow(grid, text::kSysOidLabel, m_sysOid);
    auto* more = new QWidget(body());
    auto* moreLayout = new QHBoxLayout(more);
    moreLayout->setContentsMargins(0, 0, 0, 0);
    // The grid and both buttons are reparented into one container so the whole block fills a
    // single label/field row of the outer grid.
    m_grid->setParent(more);
    moreLayout->addWidget(m_grid, 1);
    auto* buttons = new QVBoxLayout;
    m_add->setParent(more);
    m_delete->setParent(more);
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    moreLayout->addLayout(buttons);
    addRow(grid, text::kMoreIdentificationLabel, more);
    // The label of the row just added is top-aligned, so it lines up with the grid's top instead
    // of its vertical middle.
    grid->itemAtPosition(grid->rowCount() - 1, 0)->setAlignment(Qt::AlignTop);
    addRow(grid, text::kDetectionLabel, m_detection);
    // Stretch goes to an empty row after the last one, which keeps all rows packed at the top.
    grid->setRowStretch(grid->rowCount(), 1);

    // Each bound lambda returns the object it changed. It returns null when there is no device
    // type or the input was refused.
    bindText(m_name, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_type)
            return nullptr;
        m_type->set_name(gui::toStdString(text));
        return m_type;
    });
    bindText(m_vendor, [this](const QString& text) -> qlm_snmp_named_object* {
        if (!m_type)
            return nullptr;
        m_type->set_vendor(gui::toStdString(text));
        return m_type;
    });
    bindText(m_sysOid, [this](const QString&) -> qlm_snmp_named_object* {
        if (!m_type)
            return nullptr;
        // takeOid gets the stored OID as well as the field; an empty result means the input was
        // refused and nothing is written.
        const std::optional<snmp_oid> oid = takeOid(*this, m_sysOid, m_type->system_oid());
        if (!oid)
            return nullptr;
        m_type->set_system_oid(*oid);
        return m_type;
    });
    // activated is emitted only when the user picks an item, not by setCurrentIndex, so loading
    // the form does not write anything back.
    connect(m_icon, &QComboBox::activated, this, [this](int index) {
        if (!m_type)
            return;
        m_type->set_icon_index(index);
        reportObjectChanged(m_type);
    });
    connect(m_detection, &QComboBox::activated, this, [this](int index) {
        if (!m_type)
            return;
        m_type->set_detection_function_code(index);
        reportObjectChanged(m_type);
    });
    connect(m_grid, &QTableWidget::itemChanged, this, &CfrmDeviceType::identificationEdited);
    connect(m_add, &QPushButton::clicked, this, &CfrmDeviceType::OnAddIdentification);
    connect(m_delete, &QPushButton::clicked, this, &CfrmDeviceType::OnDeleteIdentification);
    // Before the document collects pending edits, a grid cell that is still open is committed, so
    // its text reaches the device type.
    connect(&GetDocument(), &EditorDocument::commitRequested, this, &CfrmDeviceType::commitGrid);
}

void CfrmDeviceType::OnInitialUpdate() {
    m_type = GetDocument().config() ? GetDocument().selection().deviceType : nullptr;
    body()->setEnabled(m_type != nullptr);
    FillIconCombo(*m_icon, GetDocument());
    // Both lists are reset to no choice first, so a form without a device type shows nothing
    // selected.
    m_icon->setCurrentIndex(-1);
    m_detection->setCurrentIndex(-1);
    if (!m_type)
        return;
    m_name->setText(gui::toQString(m_type->name()));
    m_vendor->setText(gui::toQString(m_type->vendor()));
    m_icon->setCurrentIndex(m_type->icon_index());
    m_sysOid->setText(oidDisplayText(m_type->system_oid()));
    const int code = m_type->detection_function_code();
    // A stored code outside the list shows no choice rather than a wrong one. For example, code 7
    // with 5 functions gives index -1.
    m_detection->setCurrentIndex(code >= 0 && code < m_detection->count() ? code : -1);
    fillIdentification();
}

int CfrmDeviceType::designHeight() const {
    return sizeHint().height();
}

// Rebuilds the grid from nothing: row i shows pair i, so a row number is also the pair's index.
// Callers make sure m_type is non-null. m_filling stays true throughout, so the setItem calls
// never reach identificationEdited.
void CfrmDeviceType::fillIdentification() {
    m_filling = true;
    m_grid->setRowCount(0);
    for (int i = 0; i < m_type->oid_value_count(); ++i) {
        const qlm_snmp_oid_value* pair = m_type->oid_value_at(i);
        m_grid->insertRow(i);
        m_grid->setItem(i, kOidColumn, new QTableWidgetItem(oidDisplayText(pair->oid())));
        m_grid->setItem(i, kTextColumn, new QTableWidgetItem(gui::toQString(pair->text())));
    }
    m_filling = false;
}

void CfrmDeviceType::identificationEdited(QTableWidgetItem* item) {
    // Ignores cells the form writes itself, edits made with no device type, and rows past the
    // device type's pair count.
    if (m_filling || !m_type || item->row() >= m_type->oid_value_count())
        return;
    qlm_snmp_oid_value* pair = m_type->oid_value_at(item->row());
    // Whatever is refused, the cell shows what the device type holds.
    m_filling = true;
    if (item->column() == kOidColumn) {
        OidInput input = parseOidInput(item->text());
        // A pair is a question to the device: without an OID it asks nothing.
        if (input.oid && input.oid->empty()) {
            input.oid.reset();
            input.error = gui::toQString(text::kOidInvalid).arg(item->text().trimmed());
        }
        if (input.oid) {
            pair->set_oid(*input.oid);
            item->setText(oidDisplayText(*input.oid));
        } else {
            item->setText(oidDisplayText(pair->oid()));
        }
        // m_filling is cleared on each path before an error is shown or a change is reported.
        m_filling = false;
        if (!input.oid) {
            GetDocument().prompter().showError(input.error);
            return;
        }
    } else {
        // Text is accepted only when fitsCp1251 holds. Otherwise the cell goes back to the stored
        // text. typed is read before that setText, so the error quotes what was refused.
        const bool fits = gui::fitsCp1251(item->text());
        const QString typed = item->text();
        if (fits)
            pair->set_text(gui::toStdString(typed));
        else
            item->setText(gui::toQString(pair->text()));
        m_filling = false;
        if (!fits) {
            GetDocument().prompter().showError(
                gui::toQString(text::kTextOutsideCodePage).arg(typed));
            return;
        }
    }
    reportObjectChanged(m_type);
}

// The open edit is committed first, so it lands on its own pair before the rebuild throws the
// editor away.
void CfrmDeviceType::OnAddIdentification() {
    if (!m_type)
        return;
    commitGrid();
    // A new pair starts at the root of the OID tree; the person types the rest.
    m_type->append_oid_value(std::make_unique<qlm_snmp_oid_value>(snmp_oid{1}, std::string()));
    reportObjectChanged(m_type);
    fillIdentification();
    // The appended pair is the last row, because the rebuild keeps pair order.
    const int row = m_grid->rowCount() - 1;
    m_grid->setCurrentCell(row, kOidColumn);
    m_grid->editItem(m_grid->item(row, kOidColumn));
}

void CfrmDeviceType::OnDeleteIdentification() {
    if (!m_type)
        return;
    commitGrid();
    // Deletes only when there is a current row, that row is selected, and remove_oid_value_at
    // reports success. Otherwise nothing changes and nothing is reported.
    const int row = m_grid->currentRow();
    if (row < 0 || !m_grid->selectionModel()->isRowSelected(row, {}) ||
        !m_type->remove_oid_value_at(row))
        return;
    reportObjectChanged(m_type);
    fillIdentification();
}

// The cast is valid because the constructor creates m_grid as an IdentificationGrid.
void CfrmDeviceType::commitGrid() {
    static_cast<IdentificationGrid*>(m_grid)->commitEditing();
}

}  // namespace ov::editor
