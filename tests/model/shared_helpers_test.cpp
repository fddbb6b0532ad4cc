/*
 * Checks the module helpers: module_folder must equal the data folder, end in '/' and give the
 * same text on every call; get_module_version must pack the project version; unit_name must map
 * unit ids to symbols and give "" for any other id.
 */
#include "model/shared_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/data_folder.h"

namespace {

TEST(SharedHelpers, ModuleFolderIsTheDataFolderAndStable) {
    std::string first = module_folder();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '/');
    EXPECT_EQ(module_folder(), first);
    EXPECT_EQ(first, ov::platform::data_folder());
}

TEST(SharedHelpers, VersionWordsFromTheProjectVersion) {
    // The file high word packs major<<16 | minor and the low word patch<<16, and the product words
    // repeat them, so joining the three parts gives OV_VERSION_STRING.
    uint32_t fh = 0, fl = 1, ph = 0, pl = 1;
    get_module_version("OVRdr.so", fh, fl, ph, pl);
    EXPECT_EQ(fh >> 16, uint32_t{OV_VERSION_MAJOR});
    EXPECT_EQ(fh & 0xFFFF, uint32_t{OV_VERSION_MINOR});
    EXPECT_EQ(fl, uint32_t{OV_VERSION_PATCH} << 16);
    EXPECT_EQ(ph, fh);
    EXPECT_EQ(pl, fl);
    EXPECT_EQ(std::to_string(fh >> 16) + "." + std::to_string(fh & 0xFFFF) + "." +
                  std::to_string(fl >> 16),
              OV_VERSION_STRING);
}

TEST(SharedHelpers, UnitNames) {
    const std::pair<int32_t, const char*> table[] = {
        {10, "°C"}, {11, "%"}, {15, "%"},  {21, "%"}, {13, "V"}, {14, "A"},
        {19, "Hz"}, {20, "B"}, {22, "ms"}, {12, ""},  {16, ""},  {23, ""},
        {24, ""},   {25, ""},  {26, ""},   {0, ""},   {-1, ""},  {1000, ""}};
    for (const auto& [id, unit] : table)
        EXPECT_EQ(unit_name(id), unit) << id;
}

}  // namespace
