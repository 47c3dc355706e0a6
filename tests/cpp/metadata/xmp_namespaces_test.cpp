/*
 * Checks each namespace URI constant against an embedded tab-separated table. The table's first
 * two columns are read into a multimap from prefix to URI, and every constant must equal one of
 * the URIs listed under its prefix. A multimap is needed because one prefix may list several URIs;
 * both Dublin Core constants are looked up under dc.
 */
#include "metadata/xmp_namespaces.h"

#include "core/embedded_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tessora::metadata {
namespace {

// The constants agree with the sourced table of namespace URIs.
TEST(XmpNamespaces, MatchTheSourcedTable) {
    const auto tsv = embedded_data("xmp/namespaces.tsv");
    ASSERT_TRUE(tsv);
    std::multimap<std::string, std::string> table;
    // Reading starts after the first newline, which skips the header row. When a row has only one
    // tab, tab2 is npos, so the URI runs to the end of the line.
    size_t line_start = tsv->find('\n') + 1;  // after the header
    while (line_start < tsv->size()) {
        const size_t line_end = tsv->find('\n', line_start);
        const std::string_view line = tsv->substr(line_start, line_end - line_start);
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        table.emplace(std::string(line.substr(0, tab1)), std::string(line.substr(tab1 + 1, tab2 - tab1 - 1)));
        // The last row may lack a newline. line_end is then npos, so the loop stops instead of
        // wrapping npos + 1 round to zero and starting over.
        line_start = line_end == std::string_view::npos ? tsv->size() : line_end + 1;
    }
    const std::pair<const char*, std::string_view> constants[] = {
        {"rdf", ns::kRdf},         {"xml", ns::kXml},
        {"x", ns::kX},             {"iX", ns::kIx},
        {"dc", ns::kDc},           {"dc", ns::kDcOld},
        {"xmp", ns::kXmp},         {"xmpMM", ns::kXmpMM},
        {"xmpRights", ns::kXmpRights}, {"xmpBJ", ns::kXmpBJ},
        {"xmpTPg", ns::kXmpTPg},   {"xmpDM", ns::kXmpDM},
        {"xapG", ns::kXapG},       {"xapGImg", ns::kXapGImg},
        {"stJob", ns::kStJob},     {"stFnt", ns::kStFnt},
        {"stVer", ns::kStVer},     {"stDim", ns::kStDim},
        {"stRef", ns::kStRef},     {"stEvt", ns::kStEvt},
        {"pdf", ns::kPdf},         {"photoshop", ns::kPhotoshop},
        {"tiff", ns::kTiff},       {"exif", ns::kExif},
        {"aux", ns::kAux},         {"crs", ns::kCrs},
        {"pdfaid", ns::kPdfaId},   {"pdfaExtension", ns::kPdfaExtension},
        {"pdfaSchema", ns::kPdfaSchema}, {"pdfaProperty", ns::kPdfaProperty},
        {"pdfaType", ns::kPdfaType}, {"pdfaField", ns::kPdfaField},
        {"pdfuaid", ns::kPdfuaId},
    };
    for (const auto& [prefix, uri] : constants) {
        const auto [begin, end] = table.equal_range(prefix);
        bool found = false;
        // Any one matching row under the prefix is enough, so duplicate rows or extra URIs for a
        // prefix do no harm.
        for (auto it = begin; it != end; ++it) found = found || it->second == uri;
        EXPECT_TRUE(found) << prefix << " " << uri;
    }
    // Both Dublin Core URIs pass the table check under the same prefix, so their lengths keep the
    // two constants apart.
    EXPECT_EQ(ns::kDc.size(), 32u);
    EXPECT_EQ(ns::kDcOld.size(), 23u);
}

}  // namespace
}  // namespace tessora::metadata
