#pragma once
// The notification-area icon the minimised viewer leaves behind: a double click restores the
// main window; its menu restores it, opens the about box or ends the program.
#include <QSystemTrayIcon>

class QMenu;

namespace ov::viewer {

class ViewerTrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit ViewerTrayIcon(const QIcon& icon, QObject* parent = nullptr);
    ~ViewerTrayIcon() override;

    // Shown only while the main window is minimised to it.
    void showIcon();
    void hideIcon();
    bool isShown() const { return m_shown; }

    QMenu* menu() const { return m_menu; }
    QSystemTrayIcon& icon() { return m_icon; }

  signals:
    void restoreRequested();
    void aboutRequested();
    void exitRequested();

  private:
    QSystemTrayIcon m_icon;
    QMenu* m_menu;
    bool m_shown = false;
};

}  // namespace ov::viewer
