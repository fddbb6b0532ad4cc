#pragma once
// The base of every form of the editor's right pane: the caption strip, the object's big icon,
// the gradient background, and the protocol by which typed text reaches the model.
//
// Typed text is held in the field until the field loses the focus or the document asks for
// pending edits (before a save, a test, a reconnect, a selection change or closing), so a
// half-typed name never reaches the model character by character, and no typed text is lost.
// Choices and check boxes write at once in the form's own handlers.
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>

#include "desktop/common/gradient_frm.h"
#include "model/config_items.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace ov::editor {

class EditorDocument;
class FormHost;

class CBitmapFrm : public gui::CGradientFrm {
    Q_OBJECT

  public:
    // Commits a field's text to the model; returns the object it changed (so the navigation
    // refreshes it), nullptr when nothing was written (no bound object, or the text refused).
    using TextCommit = std::function<qlm_snmp_named_object*(const QString& text)>;

    // The background of the forms' lists and trees.
    static constexpr QColor kListBackground{230, 230, 255};
    static constexpr int kCaptionHeight = 35;
    static constexpr QPoint kIconPosition{25, 35};
    static constexpr int kIconSize = 64;

    CBitmapFrm(FormHost& host, const QString& caption, QWidget* parent = nullptr);
    ~CBitmapFrm() override;

    EditorDocument& GetDocument() const;
    FormHost& host() const { return m_host; }

    // The form's mode switch (1 inside a device layout, 0 alone); the frame sets it before
    // OnInitialUpdate. Forms without a mode ignore it.
    virtual void setMode(int mode);
    // Reads the form's object from the document and loads the controls; the frame calls it
    // once, after creating the form and setting its mode.
    virtual void OnInitialUpdate();
    // The height the form asks for when it is not the last row of a nested layout.
    virtual int designHeight() const;

    QString caption() const;
    // Shows the document's big icon at `index`; -1 shows none.
    void SetFormIcon(int index);
    int formIconIndex() const { return m_iconIndex; }
    // The icon as painted: white is transparent. Null when no icon is shown.
    const QImage& formIcon() const { return m_icon; }

    // Binds a text field to its commit: user edits mark the form and the document modified;
    // the text is committed when the field loses the focus or on commitTypedText. Text set by
    // the program (loading) marks nothing.
    void bindText(QLineEdit* edit, TextCommit commit);
    void bindText(QPlainTextEdit* edit, TextCommit commit);
    void bindText(QTextEdit* edit, TextCommit commit);
    // A user edit in `field`: the pending edit and the document's modified mark, when the
    // document holds a configuration.
    void OnEditChange(QWidget* field);
    bool editPending() const { return m_pendingField != nullptr; }
    // Writes the pending text to the model now, and finishes a line still being typed in
    // an edit list of the form (the list then tells its owner as usual).
    void commitTypedText();

    // Tells the document (and through it the navigation) that the object changed; marks the
    // document modified.
    void reportObjectChanged(qlm_snmp_named_object* object);

    // The role of a tree item's model object.
    static constexpr int kObjectRole = Qt::UserRole;
    // Shows the object in `item` of the form's tree: its name, its small icon and the object
    // as the item's data; with `repaint` the tree repaints at once.
    void SetObjectTreeItem(const qlm_snmp_named_object* object, QTreeWidget& tree,
                           QTreeWidgetItem* item, bool repaint = false) const;
    // Appends an item for the object under `parent` (the root when null); returns it.
    QTreeWidgetItem* InsertObjectTreeItem(QTreeWidgetItem* parent, QTreeWidget& tree,
                                          const qlm_snmp_named_object* object) const;
    // The object a tree item shows; nullptr for an item without one.
    static qlm_snmp_named_object* treeItemObject(const QTreeWidgetItem* item);

  protected:
    // Where the form puts its controls: under the caption, right of the icon.
    QWidget* body() const { return m_body; }
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Binding {
        QPointer<QWidget> field;
        TextCommit commit;
        std::function<QString()> text;
    };
    template <typename TextField>
    void bindTextField(TextField* edit, TextCommit commit);
    Binding* bindingOf(QObject* field);
    void commitField(QObject* field);

    FormHost& m_host;
    QLabel* m_caption;
    QWidget* m_body;
    int m_iconIndex = -1;
    QImage m_icon;
    std::vector<Binding> m_bindings;
    // The field whose text the model does not have yet; null when nothing is pending.
    QPointer<QWidget> m_pendingField;
};

// The right pane when nothing editable is selected: the gradient alone.
class CfrmEmpty : public gui::CGradientFrm {
    Q_OBJECT
  public:
    explicit CfrmEmpty(QWidget* parent = nullptr);
};

// The icon of an icon list as the forms paint it: scaled to the form's icon size, with pure
// white made transparent. Null for an index outside the list.
QImage formIconImage(const QVector<QImage>& icons, int index);

}  // namespace ov::editor
