// Trap variables: copies from a template and the texts a received variable appends.
#include <gtest/gtest.h>

#include "model/config_items.h"

namespace {

TEST(TrapVariables, CopiesAndTexts) {
    qlm_snmp_trap_value_common tmpl(5, "var", 11, snmp_oid{1, 3, 6, 1, 2, 1, 1, 5, 0});
    tmpl.set_check_filter_procedure_no(3);
    tmpl.set_value_source_code(value_source_value);
    qlm_snmp_trap trap(6, "trap", 11);
    // copy_value makes an item of the trap-value kind that carries the template's name, icon
    // index, OID, check-filter procedure and value source, but none of its filters, so
    // filter_count is 0.
    std::unique_ptr<qlm_snmp_trap_value> copy = trap.copy_value(tmpl);
    EXPECT_EQ(copy->kind(), kind_trap_value);
    EXPECT_EQ(copy->name(), "var");
    EXPECT_EQ(copy->icon_index(), 11);
    EXPECT_EQ(copy->oid(), tmpl.oid());
    EXPECT_EQ(copy->check_filter_procedure_no(), 3);
    EXPECT_EQ(copy->value_source_code(), value_source_value);
    EXPECT_EQ(copy->filter_count(), 0);
    EXPECT_EQ(trap.new_value()->kind(), kind_trap_value);
    EXPECT_EQ(qlm_snmp_trap_common().new_value()->kind(), kind_trap_value_common);
    // A filter built with no arguments holds eight zero bytes.
    EXPECT_EQ(qlm_snmp_trap_value_fiter().value(), std::vector<uint8_t>(8, 0));

    std::string text = "x=";
    // With the value source, the received value's text is appended and its length returned: "up"
    // adds 2 characters.
    EXPECT_EQ(copy->append_value_text({1, 3, 6}, snmp_value::octets("up"), text), 2);
    EXPECT_EQ(text, "x=up");
    copy->set_value_source_code(value_source_oid);
    // With the OID source, the variable's OID is appended in dotted form: "1.3.6" is 5 characters,
    // whatever the value.
    EXPECT_EQ(copy->append_value_text({1, 3, 6}, snmp_value::integer(1), text), 5);
    EXPECT_EQ(text, "x=up1.3.6");
    copy->set_value_source_code(value_source_all);
    EXPECT_EQ(copy->append_value_text({1}, snmp_value::integer(1), text), 1);
    // An unknown source code appends nothing and returns 0, as the unchanged text below shows.
    copy->set_value_source_code(7);
    EXPECT_EQ(copy->append_value_text({1}, snmp_value::integer(1), text), 0);
    EXPECT_EQ(text, "x=up1.3.6");
    // Positions 0 and -1 have entries with captions; position 2 has none.
    EXPECT_STREQ(value_source_entry(0)->caption, "Значение");
    EXPECT_STREQ(value_source_entry(-1)->caption, "Все");
    EXPECT_EQ(value_source_entry(2), nullptr);
}

}  // namespace
