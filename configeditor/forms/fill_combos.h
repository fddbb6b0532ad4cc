#pragma once
// The choice lists the forms share: device types, measure types, notification profiles,
// icons, value names, comparers and period units. Every list is filled afresh (a refill never
// duplicates items); an item carries its model object (objects) or its code (icons, comparers,
// units) as data, and objects show their icon from the document's small icon list.
#include <QVariant>
#include <cstdint>

#include "model/config_items.h"

class QComboBox;
class qlm_snmp_measure_type_array;

namespace ov::editor {

class EditorDocument;

// The role of an item's object pointer or code.
inline constexpr int kComboDataRole = Qt::UserRole;

// The configuration's device types, in list order.
void FillDeviceTypeCombo(QComboBox& combo, const EditorDocument& doc);
// The configuration's measure types, in list order.
void FillMeasureTypeCombo(QComboBox& combo, const EditorDocument& doc);
// The measure types with the ids 16, 30 and 33, in this order, each only when present.
void FillFixedTypeCombo(QComboBox& combo, const EditorDocument& doc);
// "*** Нет оповещения ***" (no object) first, then the notification profiles: a profile's
// position in the list is its position in the configuration plus 1.
void FillProfileCombo(QComboBox& combo, const EditorDocument& doc);
// One item per small icon: text and data the index.
void FillIconCombo(QComboBox& combo, const EditorDocument& doc);
// The value names of an array measure type, in list order.
void FillValueNameCombo(QComboBox& combo, const EditorDocument& doc,
                        const qlm_snmp_measure_type_array& type);
// The six comparer names in code order 0 to 5; data the code.
void FillComparerCombo(QComboBox& combo);
// The period units, year first; data the model's unit code (see time_units.h).
void FillTimeUnitCombo(QComboBox& combo);

// The object of the item at `index`; nullptr for an item without one or no such item.
qlm_snmp_named_object* comboObject(const QComboBox& combo, int index);
// The object of the current item.
qlm_snmp_named_object* currentComboObject(const QComboBox& combo);
// The position of the item carrying `object`, -1 when none does (nullptr finds the
// "no profile" item).
int findComboObject(const QComboBox& combo, const qlm_snmp_named_object* object);
// The position of the item carrying the code, -1 when none does.
int findComboCode(const QComboBox& combo, int32_t code);

}  // namespace ov::editor
