/*
 * Shows a change-log text in a read-only, unwrapped view with a fixed font. CR LF and lone CR line
 * ends are turned into LF first, and leading blank lines are dropped. When only whitespace
 * remains, a centred note takes the view's place and the window opens smaller. showConfigChangeLog
 * fetches the log from the document and runs the viewer modally.
 */
#include "configeditor/dialogs/config_log_viewer.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

using gui::latin;
using gui::toQString;

CConfigLogViewer::CConfigLogViewer(const QString& text, QWidget* parent)
    : QDialog(parent),
      m_text(new QPlainTextEdit(this)),
      m_empty(new QLabel(toQString(text::kChangeLogEmpty), this)),
      m_close(new QPushButton(toQString(text::kChangeLogClose), this)) {
    setObjectName(latin("CConfigLogViewer"));
    setWindowTitle(toQString(text::kChangeLogTitle));
    setSizeGripEnabled(true);
    m_text->setObjectName(latin("changeLog"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The log's lines begin with CR LF; a CR alone would show as a stray mark.
    QString shown = text;
    // CR LF pairs must be replaced before lone CRs. In that order, "\r\nA\r\nB" becomes "\nA\nB",
    // and after the leading newline is stripped, "A\nB". Replacing lone CRs first would turn each
    // pair into two line breaks.
    shown.replace(latin("\r\n"), latin("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (shown.startsWith(QLatin1Char('\n')))
        shown.remove(0, 1);
    m_text->setPlainText(shown);
    m_empty->setObjectName(latin("emptyNote"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_close->setObjectName(latin("close"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // An empty log would be a blank box: it says so instead.
    const bool empty = shown.trimmed().isEmpty();
    // Only one of the two widgets is ever visible, so the layout below holds both without leaving
    // a gap.
    m_text->setVisible(!empty);
    m_empty->setVisible(empty);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_empty, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // The smaller size fits the short note; the larger one gives room to log lines that are never
    // wrapped.
    if (empty)
        resize(420, 160);
    else
        resize(760, 520);
}

// Returns false only when the document gives no log. The viewer's own result is ignored, so
// closing it any way still returns true.
bool showConfigChangeLog(EditorDocument& doc, QWidget* parent) {
    const std::optional<QString> log = doc.changeLog();
    if (!log)
        return false;
    CConfigLogViewer viewer(*log, parent);
    viewer.exec();
    return true;
}

}  // namespace ov::editor
