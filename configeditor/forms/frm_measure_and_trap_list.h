#pragma once
// The measures and traps of a device (device mode 1) or of a device type (mode 0) as two
// trees, groups with their items below them. A selection in a tree becomes the document's
// selection; a double-click opens the item through the frame; a right-click opens the
// commands for the item under the cursor.
#include "configeditor/forms/bitmap_form.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ov::editor {

class CfrmMeasureAndTrapList : public CBitmapFrm {
    Q_OBJECT
  public:
    explicit CfrmMeasureAndTrapList(FormHost& host, QWidget* parent = nullptr);

    // 1: the device's lists, 0: the device type's.
    void setMode(int mode) override { m_deviceMode = mode != 0; }
    bool deviceMode() const { return m_deviceMode; }
    void OnInitialUpdate() override;

    qlm_snmp_device_common* owner() const { return m_owner; }
    QTreeWidget* measureTree() const { return m_measures; }
    QTreeWidget* trapTree() const { return m_traps; }

    // Removes the tree item that holds the object (measures searched first); false when
    // neither tree holds it.
    bool RemoveObjectItem(const qlm_snmp_named_object* object);

    // The object a tree item holds.
    static qlm_snmp_named_item* itemObject(const QTreeWidgetItem* item);

    // "Выбрать показатель(датчик)" and "Выбрать ловушку": the current item of the measure or
    // trap tree is opened as a double-click opens it.
    Q_INVOKABLE bool onFrameCommand(int id);

  private:
    void fillTree(QTreeWidget* tree, const OwnedList<qlm_snmp_named_item>& items);
    void onSelected(QTreeWidget* tree, QTreeWidgetItem* item);
    void onOpened(QTreeWidget* tree, QTreeWidgetItem* item);
    void onContextMenu(QTreeWidget* tree, const QPoint& position);

    QTreeWidget* m_measures;
    QTreeWidget* m_traps;
    bool m_deviceMode = true;
    qlm_snmp_device_common* m_owner = nullptr;
};

}  // namespace ov::editor
