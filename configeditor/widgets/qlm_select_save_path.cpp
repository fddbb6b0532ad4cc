#include "configeditor/widgets/qlm_select_save_path.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QStyle>
#include <QValidator>

#include "configeditor/core/editor_strings.h"

namespace ov::editor {

namespace {

QString pickWithFileDialog(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

}  // namespace

CQLMSelectSavePath::CQLMSelectSavePath(QWidget* parent)
    : QLineEdit(parent), m_picker(&pickWithFileDialog) {
    m_drop = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    m_drop->setToolTip(QString::fromUtf8(text::kChooseStorageFolder));
    connect(m_drop, &QAction::triggered, this, &CQLMSelectSavePath::chooseFolder);
}

void CQLMSelectSavePath::chooseFolder() {
    if (!m_picker || isReadOnly())
        return;
    const QString chosen = m_picker(this, QString::fromUtf8(text::kChooseStorageFolder),
                                    QString::fromUtf8(text::kStartFolder));
    if (chosen.isEmpty())
        return;
    QString folder = QDir::toNativeSeparators(chosen);
    if (folder == text())
        return;
    // A chosen folder passes the field's checks as a typed one does (a name the configuration
    // cannot keep is refused, and the field says why).
    int position = static_cast<int>(folder.size());
    if (validator() && validator()->validate(folder, position) == QValidator::Invalid)
        return;
    setText(folder);
    // The choice is the person's edit: the form marks it and commits it when the field
    // loses the focus, which it now has.
    setFocus(Qt::OtherFocusReason);
    emit textEdited(folder);
    emit folderChosen(folder);
}

}  // namespace ov::editor
