/*
 * Fills the shared choice lists and maps their items back to model objects or codes. Every Fill
 * function first calls startFill, which clears the list and, given a document, sizes the icons to
 * its first non-null small icon. Object items then store the object as a void* under
 * kComboDataRole, and code items store an int. comboObject and findComboObject accept only void*
 * data, and findComboCode accepts only int data, so an object item and a code item never match
 * each other.
 */
#include "configeditor/forms/fill_combos.h"

#include <QComboBox>
#include <QIcon>
#include <QPixmap>

#include "configeditor/core/editor_document.h"
#include "configeditor/core/editor_strings.h"
#include "configeditor/core/time_units.h"
#include "desktop/common/qt_text.h"
#include "model/config.h"
#include "model/measure_types.h"

namespace ov::editor {

namespace {

// const is cast away so the pointer fits a void* QVariant; comboObject later hands it back
// non-const.
QVariant objectData(const qlm_snmp_named_object* object) {
    return QVariant::fromValue(const_cast<void*>(static_cast<const void*>(object)));
}

// An index that is negative or out of range, or an empty image, gives an empty icon. For example,
// an object whose icon index is -1 shows no icon.
QIcon smallIcon(const EditorDocument& doc, int index) {
    const QVector<QImage>& icons = doc.smallIcons();
    if (index < 0 || index >= icons.size() || icons[index].isNull())
        return {};
    return QIcon(QPixmap::fromImage(icons[index]));
}

// Starts a fill: an empty list whose icons show at the small icon list's size.
void startFill(QComboBox& combo, const EditorDocument* doc) {
    combo.clear();
    if (doc == nullptr)
        return;
    // Only the first non-null icon sets the size. With no such icon, the list keeps its current
    // icon size.
    for (const QImage& icon : doc->smallIcons())
        if (!icon.isNull()) {
            combo.setIconSize(icon.size());
            break;
        }
}

void addObject(QComboBox& combo, const EditorDocument& doc, const qlm_snmp_named_object* object) {
    combo.addItem(smallIcon(doc, object->icon_index()), gui::toQString(object->name()),
                  objectData(object));
}

template <typename List>
void addObjects(QComboBox& combo, const EditorDocument& doc, const List& list) {
    for (const qlm_snmp_named_object* object : list)
        addObject(combo, doc, object);
}

}  // namespace

void FillDeviceTypeCombo(QComboBox& combo, const EditorDocument& doc) {
    startFill(combo, &doc);
    // Without a configuration the list stays empty.
    if (const qlm_snmp_config* config = doc.config())
        addObjects(combo, doc, config->device_types());
}

void FillMeasureTypeCombo(QComboBox& combo, const EditorDocument& doc) {
    startFill(combo, &doc);
    if (const qlm_snmp_config* config = doc.config())
        addObjects(combo, doc, config->measure_types());
}

void FillFixedTypeCombo(QComboBox& combo, const EditorDocument& doc) {
    startFill(combo, &doc);
    const qlm_snmp_config* config = doc.config();
    if (config == nullptr)
        return;
    // Ids with no measure type are skipped, so the list can hold fewer than three items.
    for (int32_t id : {16, 30, 33})
        if (const qlm_snmp_measure_type* type = config->find_measure_type(id))
            addObject(combo, doc, type);
}

void FillProfileCombo(QComboBox& combo, const EditorDocument& doc) {
    startFill(combo, &doc);
    // This item carries a null void*, so comboObject gives nullptr for it and
    // findComboObject(nullptr) finds it at position 0.
    combo.addItem(QString::fromUtf8(text::kNoProfile), objectData(nullptr));
    if (const qlm_snmp_config* config = doc.config())
        addObjects(combo, doc, config->alarms());
}

void FillIconCombo(QComboBox& combo, const EditorDocument& doc) {
    startFill(combo, &doc);
    const QVector<QImage>& icons = doc.smallIcons();
    // The data is the int index, so comboObject gives nullptr for these items and findComboCode
    // finds them.
    for (int i = 0; i < icons.size(); ++i)
        combo.addItem(smallIcon(doc, i), QString::number(i), i);
}

void FillValueNameCombo(QComboBox& combo, const EditorDocument& doc,
                        const qlm_snmp_measure_type_array& type) {
    startFill(combo, &doc);
    // Null value names are skipped, so an item's position can differ from its value-name index.
    for (int i = 0; i < type.value_name_count(); ++i)
        if (const qlm_snmp_named_object* name = type.value_name_at(i))
            addObject(combo, doc, name);
}

void FillComparerCombo(QComboBox& combo) {
    // With no document the list is only cleared; the icon size is left as it was.
    startFill(combo, nullptr);
    // Both ends are included.
    for (int32_t code = comparer_equal; code <= comparer_less_or_equal; ++code)
        combo.addItem(QString::fromUtf8(comparer_name(code)), code);
}

void FillTimeUnitCombo(QComboBox& combo) {
    startFill(combo, nullptr);
    const QStringList names = timeUnitNames();
    // The text comes from the unit's position in the names list, and the data is that position's
    // model code.
    for (int position = 0; position < names.size(); ++position)
        combo.addItem(names[position], timeUnitCode(position));
}

qlm_snmp_named_object* comboObject(const QComboBox& combo, int index) {
    if (index < 0 || index >= combo.count())
        return nullptr;
    const QVariant data = combo.itemData(index, kComboDataRole);
    // Items holding other data, such as icon indexes or codes, give nullptr here.
    if (data.metaType() != QMetaType::fromType<void*>())
        return nullptr;
    return static_cast<qlm_snmp_named_object*>(data.value<void*>());
}

qlm_snmp_named_object* currentComboObject(const QComboBox& combo) {
    return comboObject(combo, combo.currentIndex());
}

int findComboObject(const QComboBox& combo, const qlm_snmp_named_object* object) {
    for (int i = 0; i < combo.count(); ++i) {
        const QVariant data = combo.itemData(i, kComboDataRole);
        // Addresses are compared, and the first matching item wins.
        if (data.metaType() == QMetaType::fromType<void*>() &&
            data.value<void*>() == static_cast<const void*>(object))
            return i;
    }
    return -1;
}

int findComboCode(const QComboBox& combo, int32_t code) {
    for (int i = 0; i < combo.count(); ++i) {
        const QVariant data = combo.itemData(i, kComboDataRole);
        // Only int data counts, so object items never match a code.
        if (data.metaType() == QMetaType::fromType<int>() && data.toInt() == code)
            return i;
    }
    return -1;
}

}  // namespace ov::editor
