// The reader interface keeps one order of virtual functions in every module: a plug-in built
// against one order and a host built against another would call the wrong function. The
// positions below are those of this compiler's ABI (the destructors take two entries).
#include "model/data_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The vtable entry a pointer to a virtual member function names: the Itanium ABI stores the
// entry's byte offset plus one.
template <class Member>
int64_t entry_of(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    if ((words[0] & 1) == 0)
        return -1;  // not virtual
    return static_cast<int64_t>((words[0] - 1) / sizeof(void*));
}

TEST(ReaderInterface, CommonEntries) {
    EXPECT_EQ(entry_of(&CQLMSNMPCommonDataReader::GetCount), 0);
    EXPECT_EQ(entry_of(&CQLMSNMPCommonDataReader::Read), 1);
    EXPECT_EQ(entry_of(&CQLMSNMPCommonDataReader::ReadAsync), 2);
    EXPECT_EQ(entry_of(&CQLMSNMPCommonDataReader::SetRecords), 3);
    EXPECT_EQ(entry_of(&CQLMSNMPCommonDataReader::SetTable), 4);
    EXPECT_EQ(entry_of(&CQLMSNMPAlarmCommonReader::GetRecord), 5);
}

TEST(ReaderInterface, DataReaderEntries) {
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::SetPeriod), 5);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::GetDeviceCount), 6);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::AddMeasure), 7);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::RemoveMeasure), 8);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::GetValues), 9);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::FindValues), 10);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::GetTimes), 11);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::GetStart), 12);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::GetStop), 13);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::GetMeasureCount), 14);
    EXPECT_EQ(entry_of(&CQLMCommonDataReader::FindColumn), 15);
    // 16 and 17: the destructor.
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetIntervalType), 18);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetInterval), 19);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetDevice), 20);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetMeasure), 21);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetSourceMeasureId), 22);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetMax), 23);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetMin), 24);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::SetMax), 25);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::SetMin), 26);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::UpdateMax), 27);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::UpdateMin), 28);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetScaleType), 29);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::SetScaleType), 30);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetColor), 31);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::SetColor), 32);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::SetCurrentValue), 33);
    EXPECT_EQ(entry_of(&CQLMSNMPDataReader::GetCurrentValue), 34);
}

}  // namespace
