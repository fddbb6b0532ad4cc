#pragma once
// Measure types with every other kind of configuration item they work on; the types alone
// are in measure_type_items.h.
#include "model/config_items.h"
