/*
 * Wraps a notification-area icon whose context menu and double click become restore, about and
 * exit signals for the owner to connect; showIcon and hideIcon switch its visibility and record it
 * for isShown.
 */
#include "viewer/viewer_tray_icon.h"

#include <QMenu>

#include "viewer/viewer_strings.h"

namespace ov::viewer {

ViewerTrayIcon::ViewerTrayIcon(const QIcon& icon, QObject* parent)
    : QObject(parent), m_icon(icon), m_menu(new QMenu()) {
    m_icon.setToolTip(text::trayTip());
    m_menu->addAction(text::restore(), this, &ViewerTrayIcon::restoreRequested);
    m_menu->addAction(text::trayAbout(), this, &ViewerTrayIcon::aboutRequested);
    m_menu->addSeparator();
    m_menu->addAction(text::trayExit(), this, &ViewerTrayIcon::exitRequested);
    m_icon.setContextMenu(m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Single clicks and other activation reasons do nothing.
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit restoreRequested();
            });
}

ViewerTrayIcon::~ViewerTrayIcon() {
    // The icon is hidden before its context menu is deleted.
    m_icon.hide();
    delete m_menu;
}

void ViewerTrayIcon::showIcon() {
    m_icon.show();  // shows the one icon again rather than adding a second
    m_shown = true;
}

void ViewerTrayIcon::hideIcon() {
    m_icon.hide();
    m_shown = false;
}

}  // namespace ov::viewer
