// The schema script's walk into batches, and the script itself: the 17 tables in their
// order, then the function, each batch ended by a "go" line.
#include "sqlstore/schema_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::sqlstore {
namespace {

TEST(ScriptBatches, GoLinesInAnyCaseAndWithBlanksEndABatch) {
    const std::string script =
        "CREATE TABLE a (x int)\n"
        "GO\n"
        "CREATE TABLE b (\n"
        "  y int)\n"
        "\tgo  \r\n"
        "CREATE TABLE c (z int)\n"
        "Go\n"
        "goal\n"
        "gone\n"
        "go\n"
        "SELECT 'after the last go'";
    const std::vector<std::string> expected = {
        " CREATE TABLE a (x int)",
        " CREATE TABLE b (   y int)",
        " CREATE TABLE c (z int)",
        " goal gone",
    };
    EXPECT_EQ(script_batches(script), expected);
}

TEST(ScriptBatches, AScriptWithoutGoHasNoBatch) {
    EXPECT_TRUE(script_batches("CREATE TABLE a (x int)\n").empty());
    EXPECT_TRUE(script_batches("").empty());
}

TEST(SchemaScript, CreatesTheSeventeenTablesInOrderThenTheFunction) {
    const std::vector<std::string> batches = script_batches(schema_script());
    std::vector<std::string> created;
    for (const auto& batch : batches) {
        const size_t at = batch.find("CREATE TABLE \"");
        if (at == std::string::npos)
            continue;
        const size_t start = at + 14;
        created.push_back(batch.substr(start, batch.find('"', start) - start));
        // A line comment would swallow the rest of a batch whose lines are joined.
        EXPECT_EQ(batch.find("--"), std::string::npos) << batch;
    }
    EXPECT_EQ(created,
              std::vector<std::string>(std::begin(schema_tables), std::end(schema_tables)));
    ASSERT_GE(batches.size(), 2u);
    EXPECT_NE(batches[batches.size() - 2].find("DROP FUNCTION IF EXISTS \"GetDateTable\""),
              std::string::npos);
    EXPECT_NE(batches.back().find("CREATE FUNCTION \"GetDateTable\""), std::string::npos);
}

}  // namespace
}  // namespace ov::sqlstore
