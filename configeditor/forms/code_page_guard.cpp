#include "configeditor/forms/code_page_guard.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/forms/bitmap_form.h"
#include "desktop/common/qt_text.h"

namespace ov::editor {

namespace {

constexpr const char* kGuardedProperty = "ovCodePageGuarded";

// A multi-line field: typed characters outside the code page never reach the text (the key
// is refused); an insertion by other means (a paste, a drop) that brings one is taken back
// as a whole, which is one step of the field's undo history.
class MultiLineGuard : public QObject {
  public:
    template <typename TextField>
    explicit MultiLineGuard(TextField* field) : QObject(field), m_field(field) {
        field->installEventFilter(this);
        connect(field, &TextField::textChanged, this, [field] {
            QTextDocument* text = field->document();
            const QString now = field->toPlainText();
            // Text the program sets runs with undo switched off and always fits.
            if (gui::fitsCp1251(now) || !text->isUndoRedoEnabled() || !text->isUndoAvailable())
                return;
            field->undo();
            reportOutsideCodePage(field, now);
        });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_field)
            return false;
        QString typed;
        if (event->type() == QEvent::KeyPress)
            typed = static_cast<QKeyEvent*>(event)->text();
        else if (event->type() == QEvent::InputMethod)
            typed = static_cast<QInputMethodEvent*>(event)->commitString();
        if (typed.isEmpty() || gui::fitsCp1251(typed))
            return false;
        reportOutsideCodePage(m_field, typed);
        return true;
    }

  private:
    QWidget* m_field;
};

template <typename TextField>
void guardMultiLine(TextField* field) {
    if (field->property(kGuardedProperty).toBool())
        return;
    field->setProperty(kGuardedProperty, true);
    new MultiLineGuard(field);
}

}  // namespace

CodePageValidator::CodePageValidator(QLineEdit* field, const QValidator* inner)
    : gui::Cp1251Validator(field), m_inner(inner) {
    // Told once the field has finished handling the refused input.
    connect(
        this, &CodePageValidator::refused, field,
        [field](const QString& input) { reportOutsideCodePage(field, input); },
        Qt::QueuedConnection);
}

QValidator::State CodePageValidator::validate(QString& input, int& pos) const {
    const State state = gui::Cp1251Validator::validate(input, pos);
    if (state != Invalid) {
        m_lastRefused.clear();
        return m_inner ? m_inner->validate(input, pos) : state;
    }
    if (input != m_lastRefused) {
        m_lastRefused = input;
        emit const_cast<CodePageValidator*>(this)->refused(input);
    }
    return state;
}

void CodePageValidator::fixup(QString& input) const {
    if (m_inner)
        m_inner->fixup(input);
}

void guardCodePage(QLineEdit* field) {
    const QValidator* old = field->validator();
    if (qobject_cast<const CodePageValidator*>(old))
        return;
    // A plain code-page check is replaced; any other validator stays, behind this one.
    const bool plain = qobject_cast<const gui::Cp1251Validator*>(old) != nullptr;
    field->setValidator(new CodePageValidator(field, plain ? nullptr : old));
    if (plain && old->parent() == field)
        delete old;
}

void guardCodePage(QPlainTextEdit* field) {
    guardMultiLine(field);
}

void guardCodePage(QTextEdit* field) {
    guardMultiLine(field);
}

void reportOutsideCodePage(QWidget* field, const QString& text) {
    const QString message =
        gui::toQString(text::kNotInserted).arg(gui::charactersOutsideCp1251(text));
    for (QWidget* up = field; up; up = up->parentWidget()) {
        if (auto* form = qobject_cast<CBitmapFrm*>(up)) {
            form->GetDocument().showNote(message);
            return;
        }
    }
}

}  // namespace ov::editor
