// Every rule identifier of the rule tables is reachable from some row, and
// the rows hold no identifier outside that list.
#include "rules/feature_rules.h"
#include "rules/font_rules.h"
#include "rules/info_rules.h"
#include "rules/output_intent_rules.h"
#include "rules/pdfa_driver.h"
#include "rules/pdfua_driver.h"
#include "rules/pdfua_structure_rules.h"
#include "rules/syntax_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace tessora {
namespace {

std::set<std::string> listed_identifiers() {
    std::ifstream in(std::string(TESSORA_SOURCE_DIR) + "/tests/cpp/rules/rule_identifiers.txt");
    std::set<std::string> ids;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) ids.insert(line);
    }
    return ids;
}

TEST(RuleIdentifiers, RowsHoldExactlyTheListedIdentifiers) {
    std::vector<std::string_view> rows;
    rules::syntax_rules::append_rule_identifiers(rows);
    rules::info_rules::append_rule_identifiers(rows);
    rules::output_intent_rules::append_rule_identifiers(rows);
    rules::feature_rules::append_rule_identifiers(rows);
    rules::font_rules::append_rule_identifiers(rows);
    rules::pdfa_driver::append_rule_identifiers(rows);
    rules::pdfua_driver::append_rule_identifiers(rows);
    rules::pdfua_structure_rules::append_rule_identifiers(rows);
    const std::set<std::string> from_rows(rows.begin(), rows.end());
    const std::set<std::string> listed = listed_identifiers();
    ASSERT_FALSE(listed.empty());

    std::vector<std::string> unreachable, unlisted;
    std::set_difference(listed.begin(), listed.end(), from_rows.begin(), from_rows.end(),
                        std::back_inserter(unreachable));
    std::set_difference(from_rows.begin(), from_rows.end(), listed.begin(), listed.end(),
                        std::back_inserter(unlisted));
    EXPECT_TRUE(unreachable.empty()) << ::testing::PrintToString(unreachable);
    EXPECT_TRUE(unlisted.empty()) << ::testing::PrintToString(unlisted);
}

}  // namespace
}  // namespace tessora
