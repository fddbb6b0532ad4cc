/*
 * Tests SharedLibrary. A missing file gives a handle that tests false, names the path in the error
 * and finds no symbols. A loaded library resolves exports by name, a move empties its source, and
 * a found function stays callable after every handle is gone.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>

using ov::platform::SharedLibrary;

namespace {

using CosPtr = double (*)(double);

TEST(SharedLibrary, AMissingLibraryLeavesAnEmptyHandleAndSaysWhy) {
    std::string error;
    SharedLibrary library = SharedLibrary::open("/nonexistent/OVNone.so", &error);
    EXPECT_FALSE(library);
    EXPECT_NE(error.find("/nonexistent/OVNone.so"), std::string::npos) << error;
    EXPECT_EQ(library.symbol("cos"), nullptr);
}

// Symbols stay callable once the handle is gone: the library is never unmapped.
TEST(SharedLibrary, SymbolsOutliveTheHandleThatFoundThem) {
    CosPtr cosine = nullptr;
    {
        std::string error;
        // A bare name, so the dynamic loader searches its usual paths.
        SharedLibrary library = SharedLibrary::open("libm.so.6", &error);
        ASSERT_TRUE(library) << error;
        EXPECT_EQ(library.symbol("no_such_export_here"), nullptr);
        SharedLibrary moved = std::move(library);
        EXPECT_FALSE(library);
        cosine = moved.get<CosPtr>("cos");
        ASSERT_NE(cosine, nullptr);
    }
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

}  // namespace
