#pragma once
// The scheme page of a measure window: the background picture, zoomed and scrolled, with the
// window's indicators on it. It draws what its layout (viewer/core/scheme_layout.h) holds and
// hands the mouse and the menu commands to it; the file and font choices and the messages go
// through a prompter, so the tests answer them without a person.
#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QString>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "viewer/core/scheme_layout.h"

class QMenu;

namespace ov::viewer {

class ViewerDocument;

class SchemePrompter {
  public:
    virtual ~SchemePrompter();
    // A picture file to open; empty when the user cancelled.
    virtual QString choosePicture(QWidget* parent, const QString& current) = 0;
    virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& current) = 0;
    virtual void showError(QWidget* parent, const QString& message) = 0;
};

// The program's own: the file and font dialogs and the shared error box.
class SchemeDialogPrompter final : public SchemePrompter {
  public:
    QString choosePicture(QWidget* parent, const QString& current) override;
    std::optional<QFont> chooseFont(QWidget* parent, const QFont& current) override;
    void showError(QWidget* parent, const QString& message) override;
};

// "defmap.jpg" beside the program.
QString defaultSchemePicturePath();

class SchemePage : public QAbstractScrollArea {
    Q_OBJECT
  public:
    using Clock = std::function<int64_t()>;

    // Starts on the default picture.
    explicit SchemePage(ViewerDocument& document, QWidget* parent = nullptr,
                        const QString& defaultPicture = defaultSchemePicturePath());
    ~SchemePage() override;

    SchemeLayout& layout() { return m_layout; }
    const SchemeLayout& layout() const { return m_layout; }

    // Brings the indicators in line with the document's columns and values (page shown,
    // refreshed, or data arrived).
    void UpdateMeters();
    // Reads a picture as the background; one that cannot be read keeps the picture shown
    // and is reported.
    bool LoadBackground(const QString& path);

    SchemeRecord toRecord() const { return m_layout.toRecord(); }
    // Takes a saved page; what cannot be read is reported once.
    void applyRecord(const SchemeRecord& record);

    // Not owned; null returns to the dialogs.
    void setPrompter(SchemePrompter* prompter);
    // The configuration's 64 x 64 icon list, the source of the standard icons.
    void setStandardIcons(QVector<QImage> icons);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // --- commands ----------------------------------------------------------------------
    void zoomTo(int percent);
    // Fits the picture into the window once.
    void zoomToWindowSize();
    void setFitToWindow(bool on);
    void showMeterOnSelected();
    void showStandardIconOnSelected();
    void chooseNormalPicture();
    void chooseAlarmPicture();
    void toggleValueShown();
    void toggleNameShown();
    void chooseNameFont();
    void chooseBackground();

    // The pop-up menu for a point of the viewport: an item there is selected first, as a
    // click selects it. The caller owns the menu.
    QMenu* makeContextMenu(QPoint viewportPos, QWidget* parent);

    // Where an item is drawn, in viewport coordinates.
    QRect itemViewportRect(int index) const;
    SchemeViewport viewportMapping() const;
    QFont nameFont() const { return fontFromLogFont(m_layout.font()); }

  signals:
    // The user chose the indicator of a measure column: the settings form and the device
    // tree follow.
    void columnChosen(int column);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // Selects the item under the point and tells the window; false when none is there.
    bool selectAt(QPoint viewportPos, SchemeLayout::Hit* hit = nullptr);
    void updateScrollRange();
    void reportErrors(const QStringList& errors);
    SchemePrompter& askUser();
    QImage itemImage(int index, QSize size) const;
    const QImage& glowFor(QSize size) const;
    void drawItem(QPainter& painter, int index) const;
    int64_t now() const;
    int rowWidth() const;

    ViewerDocument& m_document;
    SchemeLayout m_layout;
    SchemePrompter* m_prompter = nullptr;
    std::unique_ptr<SchemeDialogPrompter> m_dialogs;
    QVector<QImage> m_icons;
    Clock m_clock;
    mutable std::map<std::pair<int, int>, QImage> m_glows;  // by item size, drawn once
};

}  // namespace ov::viewer
