#pragma once
// The viewer's docking control bar "Панель управления": a group list with the settings
// form, the measure display form and the device list, in which a check mark adds a measure
// or a trap to the active measure window and clearing it takes it out again.
#include <QDockWidget>
#include <QIcon>
#include <QImage>
#include <QVector>
#include <map>
#include <memory>

#include "viewer/main_setup.h"

class QAction;
class QMenu;
class QToolBox;
class QTreeWidgetItem;
class qlm_snmp_config;

namespace ov::gui {
class CConfigDeviceTree;
}

namespace ov::viewer {

class ChartWindow;
class CFrmMeasureSetup;

class CViewerControlBar : public QDockWidget {
    Q_OBJECT
  public:
    // The group list's groups, in order.
    enum Group { SetupGroup = 0, MeasureGroup = 1, DeviceGroup = 2 };

    CViewerControlBar(MainFrame& frame, CMainSetup::Connector connect, FramePrompter& prompter,
                      QWidget* parent = nullptr);

    // Rebuilds the device list from the configuration (empty without one); the pictures are
    // the connection's small icon list, or the program's own art where it has none.
    void FillDeviceList(std::shared_ptr<const qlm_snmp_config> config,
                        const QVector<QImage>& icons);
    // Check marks after the view's readers (all clear without a view); binds the measure
    // display form to the view.
    void UpdateCheckMarks(ChartWindow* view);
    void ClearCheckMarks();
    // Adds the item's measure or trap to the active window, or removes it, and reloads the
    // window's data. Devices and groups are left alone.
    void ToggleMeasure(QTreeWidgetItem* item);
    // The current-value list or the scheme page of `window` chose a column or a trap.
    void SelectColumnItem(ChartWindow* window, int column);
    void SelectTrapItem(ChartWindow* window, int trapIndex);
    // Follows what the window's pages choose.
    void watchWindow(ChartWindow* window);
    // The filter command: shows the filter block when hidden, hides it when shown.
    void toggleFilter();

    QToolBox* groups() const { return m_groups; }
    CMainSetup* mainSetup() const { return m_mainSetup; }
    CFrmMeasureSetup* measureSetup() const { return m_measureSetup; }
    ov::gui::CConfigDeviceTree* deviceTree() const { return m_deviceTree; }
    QAction* filterAction() const { return m_filter; }
    // The context menu as it would open now (the caller owns it).
    QMenu* makeContextMenu(QWidget* parent);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void OnTreeClick(QTreeWidgetItem* item, bool onCheckBox);
    void OnTreeKeyDown(QTreeWidgetItem* item, int key);
    void selectItem(int32_t kind, int32_t deviceId, int32_t id);
    void fillFilterTypes();
    // The icon of a picture of the icon list (the program's art without one).
    QIcon iconAt(int32_t index);

    MainFrame& m_frame;
    QToolBox* m_groups;
    CMainSetup* m_mainSetup;
    CFrmMeasureSetup* m_measureSetup;
    ov::gui::CConfigDeviceTree* m_deviceTree;
    QAction* m_filter;
    std::shared_ptr<const qlm_snmp_config> m_config;  // the frame's, kept alive while listed
    QVector<QImage> m_icons;
    std::map<int32_t, QIcon> m_iconCache;  // of m_icons, by index
};

}  // namespace ov::viewer
