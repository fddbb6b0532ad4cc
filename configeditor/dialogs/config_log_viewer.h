#pragma once
// The service's configuration change log, read-only, in a window the user may resize. The
// text is shown as the service sends it: the service masks the secrets in it.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ov::editor {

class EditorDocument;

class CConfigLogViewer : public QDialog {
    Q_OBJECT

  public:
    explicit CConfigLogViewer(const QString& text, QWidget* parent = nullptr);

    QPlainTextEdit* textView() const { return m_text; }
    // Shown instead of the text when the log holds nothing.
    QLabel* emptyNote() const { return m_empty; }
    QPushButton* closeButton() const { return m_close; }

  private:
    QPlainTextEdit* m_text;
    QLabel* m_empty;
    QPushButton* m_close;
};

// The change-log command: reads the log from the service and shows it modally; a failed
// read is told by the document and shows nothing. False when nothing was shown.
bool showConfigChangeLog(EditorDocument& doc, QWidget* parent);

}  // namespace ov::editor
