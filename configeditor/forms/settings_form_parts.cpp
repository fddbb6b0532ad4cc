/*
 * Builds the widgets the settings forms share and places them in a grid. The field factories give
 * each control its tooltip, and configEdit also guards the code page. addRow and addSeparator lay
 * a form out row by row, with Caption letting long captions wrap in a narrow pane.
 * configTextCommit makes the commit that writes a field's text into the document's configuration.
 */
#include "configeditor/forms/settings_form_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "configeditor/core/editor_document.h"
#include "configeditor/forms/bitmap_form.h"
#include "configeditor/forms/code_page_guard.h"
#include "desktop/common/cp1251_text.h"
#include "desktop/common/hyper_button_ex.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"

namespace ov::editor::formparts {

namespace {

// A field's caption: on one line where the pane has room, on two where it has not, so a long
// caption never pushes the fields out of a narrow pane.
class Caption : public QLabel {
  public:
    explicit Caption(const QString& text) : QLabel(text) { setWordWrap(true); }

    // The width is the text's one-line advance plus margins and 2 pixels of slack, and the height
    // is what word wrap needs at that width. The layout therefore prefers one line but may narrow
    // the caption, which then grows taller.
    QSize sizeHint() const override {
        const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 * margin() + 2;
        return {oneLine, heightForWidth(oneLine)};
    }
};

// Minimum width in pixels a choice list shrinks to in a narrow pane.
constexpr int kNarrowListWidth = 70;

}  // namespace

QLineEdit* configEdit(QWidget* parent, const QString& hint, bool password) {
    auto* edit = new QLineEdit(parent);
    guardCodePage(edit);
    edit->setToolTip(hint);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QComboBox* choiceList(QWidget* parent, const QString& hint) {
    auto* list = new QComboBox(parent);
    list->setToolTip(hint);
    // As wide as its longest entry where the pane has room, narrower where it has not; the
    // open list shows every entry whole.
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->setMinimumWidth(kNarrowListWidth);
    return list;
}

QCheckBox* checkBox(QWidget* parent, const QString& hint) {
    auto* box = new QCheckBox(parent);
    box->setToolTip(hint);
    return box;
}

gui::CHyperButtonEx* linkButton(QWidget* parent, const QString& text,
                                QStyle::StandardPixmap picture, const QString& hint) {
    auto* button = new gui::CHyperButtonEx(text, parent);
    button->setPictures(parent->style()->standardIcon(picture));
    button->SetTooltipText(hint);
    return button;
}

QLabel* addSeparator(QGridLayout* grid, int row, const QString& title) {
    // The holder has no parent until addWidget puts it into the grid's widget.
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 8, 0, 2);
    auto* label = new QLabel(title, holder);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* rule = new QFrame(holder);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    line->addWidget(label);
    line->addWidget(rule, 1);
    // Spans every column the grid has, and at least 3; a grid with only columns 0 and 1 so far
    // gets a span of 3.
    grid->addWidget(holder, row, 0, 1, grid->columnCount() > 2 ? grid->columnCount() : 3);
    return label;
}

QLabel* addRow(QGridLayout* grid, int row, const QString& label, QWidget* control) {
    auto* caption = new Caption(label);
    // The buddy lets the caption's mnemonic move focus to the control.
    caption->setBuddy(control);
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row, 1);
    return caption;
}

// Only the end is trimmed: "ab \t" gives "ab", " ab" stays " ab", and an all-blank text gives an
// empty one.
QString withoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

CBitmapFrm::TextCommit configTextCommit(EditorDocument& document,
                                        void (qlm_snmp_config::*set)(std::string)) {
    // The document is captured by reference and must outlive the field's binding. Without a loaded
    // configuration the typed text is dropped.
    return [&document, set](const QString& typed) -> qlm_snmp_named_object* {
        if (qlm_snmp_config* c = document.config())
            (c->*set)(gui::toStdString(typed));
        return nullptr;
    };
}

}  // namespace ov::editor::formparts
