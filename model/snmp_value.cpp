#include "model/snmp_value.h"
