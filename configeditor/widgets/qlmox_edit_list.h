#pragma once
// A list of text lines edited in place (the recipients of a notification profile), with a
// small tool bar strip of its own above it: a new line, delete, move up, move down. A line
// already in the list may be refused (the duplicate check, on unless the owner switches it
// off); the refusal is told to the person through the injected notice. The lines go into the
// configuration: the line being typed takes only characters of its code page.
#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QLineEdit;
class QListView;
class QToolBar;

namespace ov::editor {

class LineListModel;

class CQLMOXEditList : public QWidget {
    Q_OBJECT

  public:
    static constexpr QColor kBackground{230, 240, 255};
    // The strip's placement codes: hidden, or above the list.
    static constexpr int kToolbarHidden = -1;
    static constexpr int kToolbarTop = 2;

    // How a refused line is told (a message box unless a test injects its own).
    using RefusalNotice = std::function<void(QWidget* parent, const QString& message)>;

    explicit CQLMOXEditList(QWidget* parent = nullptr);
    ~CQLMOXEditList() override;

    // The lines as stored (no blank line of a new entry being typed).
    QStringList lines() const;
    // Loads the lines; the program's own setting says nothing through `edited`.
    void setLines(const QStringList& lines);

    bool duplicateCheck() const;
    void setDuplicateCheck(bool on);
    void setRefusalNotice(RefusalNotice notice) { m_notice = std::move(notice); }

    // kToolbarHidden hides the strip; kToolbarTop shows it directly above the list.
    void PlaceToolbar(int code);
    int toolbarPlacement() const { return m_placement; }

    // Finishes an in-place edit still open (the person typed a line and went straight to a
    // save or another object): the line is taken or refused as if Enter had been pressed.
    void commitEdit();

    // The tool bar's commands; each acts on the current line.
    void newLine();
    void deleteLine();
    void moveUp();
    void moveDown();

    QListView* listView() const;
    QWidget* strip() const { return m_strip; }
    QToolBar* toolBar() const { return m_toolBar; }
    LineListModel* model() const { return m_model; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // The person changed the lines (typed, deleted or moved one).
    void edited();
    // The field a line is typed in has just been made (it refuses characters outside the
    // code page); the owner may put its own checks on it.
    void lineEditorOpened(QLineEdit* editor);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void layoutStrip();
    void updateActions();
    void showRefusal(const QString& text);
    int stripHeight() const;

    class LineView;
    class LineDelegate;

    LineListModel* m_model;
    LineView* m_view;
    QWidget* m_strip;
    QToolBar* m_toolBar;
    QAction* m_new;
    QAction* m_delete;
    QAction* m_up;
    QAction* m_down;
    int m_placement = kToolbarTop;
    RefusalNotice m_notice;
};

}  // namespace ov::editor
