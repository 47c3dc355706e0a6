// The catalogue of rule rows is gathered from the tables the drivers report;
// these tests tie it to the identifiers written in the sources, so that a
// grep for a reported identifier lands on every row that reports it.
#include "rules/rule_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace tessora {
namespace {

using Counts = std::map<std::string, int>;

const std::regex kIdentifierLiteral("\"((?:PDFA1[AB]|PDFUA1)-[A-Za-z0-9-]+)\"");

// How often each identifier is written as a quoted literal in src/rules/*.cpp.
Counts identifiers_written_in_sources() {
    Counts written;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TESSORA_SOURCE_DIR) + "/src/rules")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), kIdentifierLiteral), end; it != end; ++it)
            ++written[(*it)[1].str()];
    }
    return written;
}

Counts catalogued_rows_by_identifier() {
    Counts rows;
    for (const rules::rule_row::CataloguedRow& row : rules::rule_driver::rule_catalogue())
        ++rows[std::string(row.rule_id)];
    return rows;
}

// Each identifier written in the rule sources is one catalogued row: a table
// no function reports, or an identifier not spelled out where its row is,
// shows up here.
TEST(RuleCatalogue, EveryRowIsWrittenOutOnceInTheSources) {
    const Counts written = identifiers_written_in_sources();
    const Counts catalogued = catalogued_rows_by_identifier();
    ASSERT_FALSE(written.empty());
    const auto count = [](const Counts& counts, const std::string& id) {
        const auto found = counts.find(id);
        return found == counts.end() ? 0 : found->second;
    };
    for (const auto& [id, rows] : catalogued) EXPECT_EQ(rows, count(written, id)) << id << " rows, written";
    for (const auto& [id, times] : written) EXPECT_EQ(count(catalogued, id), times) << id << " rows, written";
}

TEST(RuleCatalogue, IdentifiersTakeTheReportedForm) {
    const std::regex form("(PDFA1[AB]|PDFUA1)-[A-Za-z0-9]+(-[A-Za-z0-9]+)*-[0-9]{3}");
    for (const rules::rule_row::CataloguedRow& row : rules::rule_driver::rule_catalogue())
        EXPECT_TRUE(std::regex_match(std::string(row.rule_id), form)) << row.rule_id;
}

}  // namespace
}  // namespace tessora
