// Data readers that make no readers.
#include "stub_loaded.h"

class CQLMCommonDataReader;
class CQLMSNMPAlarmCommonReader;

STUB_EXPORT CQLMCommonDataReader* dllfGetDataReader() {
    return nullptr;
}
STUB_EXPORT CQLMSNMPAlarmCommonReader* dllfGetDataAlarmReader() {
    return nullptr;
}
