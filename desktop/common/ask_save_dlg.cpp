/*
 * Builds the save-before-closing question on the gradient dialog base: a wrapping question label
 * above Yes, No and Cancel buttons, each of which ends the dialog with its own answer code. An
 * empty question shows the stock text. Yes is the default button, so Enter answers save.
 */
#include "ask_save_dlg.h"

#include "gradient_colors.h"
#include "guicommon_strings.h"
#include "qt_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace ov::gui {

CAskSaveDlg::CAskSaveDlg(QWidget* parent, const QString& question)
    : CTransparentImageDialog(parent),
      m_question(new QLabel(
          question.isEmpty() ? strings::text(strings::ask_save_question) : question, this)),
      m_yes(new QPushButton(strings::text(strings::yes), this)),
      m_no(new QPushButton(strings::text(strings::no), this)),
      m_cancel(new QPushButton(strings::text(strings::cancel), this)) {
    setObjectName(latin("CAskSaveDlg"));
    setWindowTitle(strings::text(strings::ask_save_title));
    setGradient(Qt::white, inactiveCaptionGradient());
    setDialogIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));

    m_question->setObjectName(latin("question"));
    m_question->setWordWrap(true);
    // Word wrap with a 520-pixel cap makes a long question grow in height instead of widening the
    // dialog.
    m_question->setMaximumWidth(520);
    m_yes->setObjectName(latin("yes"));
    m_no->setObjectName(latin("no"));
    m_cancel->setObjectName(latin("cancel"));
    m_yes->setDefault(true);
    // done() makes exec() return the answer code itself, so callers compare the result with
    // answer_save, answer_discard and answer_cancel rather than with QDialog::Accepted.
    connect(m_yes, &QPushButton::clicked, this, [this] { done(answer_save); });
    connect(m_no, &QPushButton::clicked, this, [this] { done(answer_discard); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(answer_cancel); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(icon_margin + icon_size + 12, 14, 12, 10);
    layout->addWidget(m_question);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
}

QString CAskSaveDlg::question() const {
    return m_question->text();
}

void CAskSaveDlg::reject() {
    // Escape and the title bar's close button stay in the window, as "Отменить" does.
    done(answer_cancel);
}

}  // namespace ov::gui
