#pragma once
// Every kind of configuration item, for code that works with several of them. Each kind has
// a header of its own, over the blob codec and the owned list:
//   named_object.h          the root of the family and the item kind codes
//   measure_type_items.h    measure types, the value model of a measure
//   notification_profiles.h notification profiles
//   control_values.h        control values (alarm conditions on a measure type)
//   item_templates.h        the measure and trap templates of device types
//   device_traps.h          the traps of devices, with their variables
//   devices.h               device types and devices, with measures and checks
//   access_entries.h        access entries
//
// Ownership: the configuration owns every item through the lists; a list hands out raw
// pointers, and a removed item stays alive until its list is destroyed (owned_list.h).
#include "model/access_entries.h"
#include "model/control_values.h"
#include "model/device_traps.h"
#include "model/devices.h"
#include "model/item_templates.h"
#include "model/measure_type_items.h"
#include "model/named_object.h"
#include "model/notification_profiles.h"

class qlm_snmp_config;
