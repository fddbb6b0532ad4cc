#pragma once
// The device list pane: the devices of a configuration as a tree with their groups, measures,
// checks and traps, check boxes on measures and traps, and a filter block above the list that
// narrows it to one measure type and a name text. The owning program fills the list and acts
// on the clicks, double-clicks and keys the pane reports.
#include "device_tree_filter.h"
#include "gradient_frm.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace ov::gui {

// One list item as its owner describes it.
struct DeviceTreeEntry {
    int32_t kind = 0;  // the model object's kind (object_kind)
    int32_t id = 0;    // the model object's id
    QString name;
    QIcon icon;
    std::optional<int32_t> measure_type_id;  // measures: their type, for the type filter
    std::optional<bool> checked;             // a check box, ticked or clear; none without
    std::optional<QColor> text_color;
};

// One entry of the type filter's list.
struct MeasureTypeEntry {
    int32_t id = 0;
    QString name;
    QIcon icon;
};

class CConfigDeviceTree : public CGradientFrm {
    Q_OBJECT
  public:
    // The filter block's height: the header row, then the two filter rows placed from its
    // bottom edge.
    static constexpr int filter_block_height = 120;

    explicit CConfigDeviceTree(QWidget* parent = nullptr);

    // Filling by the owner. A null parent adds a top-level item.
    QTreeWidgetItem* addItem(QTreeWidgetItem* parent, const DeviceTreeEntry& entry);
    void refreshItem(QTreeWidgetItem* item, const DeviceTreeEntry& entry);
    void clearItems();
    // The item of the object below the given item (anywhere when null), or null.
    QTreeWidgetItem* findItem(int32_t kind, int32_t id, QTreeWidgetItem* under = nullptr) const;
    // The measure types of the type filter, in the configuration's order.
    void setMeasureTypes(const std::vector<MeasureTypeEntry>& types);

    static int32_t itemKind(const QTreeWidgetItem* item);
    static int32_t itemId(const QTreeWidgetItem* item);

    QTreeWidget* list() const { return m_list; }
    QCheckBox* typeSwitch() const { return m_typeOn; }
    QCheckBox* nameSwitch() const { return m_nameOn; }
    QComboBox* typeCombo() const { return m_types; }
    QLineEdit* nameEdit() const { return m_name; }

    // Shows or hides the filter block. Hiding it keeps the last filter applied.
    void ShowFilter(bool show);
    bool isFilterShown() const { return m_filterShown; }
    // Reads the filter controls and hides what does not match (the owner calls it again after
    // refilling the list).
    void ApplyFilter();
    const DeviceTreeFilter& filter() const { return m_filter; }

  signals:
    // A click on an item; on_check_box when it hit the item's check box. The pane never
    // changes a check mark itself: the owner decides what a click means.
    void itemClicked(QTreeWidgetItem* item, bool on_check_box);
    void currentItemChanged(QTreeWidgetItem* item);
    void itemDoubleClicked(QTreeWidgetItem* item);
    // A key pressed in the list, with the current item (null when none).
    void keyPressed(QTreeWidgetItem* current, int key);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutControls();

    QTreeWidget* m_list;
    QLabel* m_header;
    QLabel* m_typeCaption;
    QCheckBox* m_typeOn;
    QComboBox* m_types;
    QLabel* m_nameCaption;
    QCheckBox* m_nameOn;
    QLineEdit* m_name;
    DeviceTreeFilter m_filter;
    bool m_filterShown = false;
    int m_redrawSuspended = 0;
};

}  // namespace ov::gui
