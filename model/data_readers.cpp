#include "model/data_readers.h"

// Defined here, in the model library, so the virtual tables and type information of the
// interfaces exist once in the process for every module that implements or uses them.
CQLMSNMPAlarmCommonReader::~CQLMSNMPAlarmCommonReader() = default;
CQLMCommonDataReader::~CQLMCommonDataReader() = default;
CQLMSNMPDataReader::~CQLMSNMPDataReader() = default;
