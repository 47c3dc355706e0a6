// Raw scans that hostile layouts could make quadratic.
#include "core/syntax.h"

#include "pdf/document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tessora::core::syntax {
namespace {

// Objects that lack endobj all reach the same stream keyword: each one's
// dictionary text runs from its own value to that keyword. The declared
// lengths must match a direct reading of each text while the scan stays
// linear (it once searched each text backwards for /Length).
TEST(LinearSyntaxScan, ObjectsWithoutEndobjShareOneStreamKeyword) {
    constexpr uint32_t kObjects = 20000;
    std::string bytes = "%PDF-1.7\n";
    std::vector<std::pair<uint32_t, pdf::XrefEntry>> entries;
    std::vector<size_t> value_starts(kObjects + 1);
    for (uint32_t n = 1; n <= kObjects; ++n) {
        entries.push_back({n, pdf::XrefEntry{pdf::XrefEntry::Type::InUse, bytes.size(), 0}});
        bytes += std::to_string(n) + " 0 obj\n";
        value_starts[n] = bytes.size();
        // One early object holds a /Length in a string; the stream dictionary has none.
        if (n == 2) bytes += "(/Length 9)\n";
        else if (n == kObjects) bytes += "<< /Filter /FlateDecode >>\n";
        else bytes += "(" + std::string(40, 'x') + ")\n";
    }
    const size_t stream_keyword = bytes.size();
    bytes += "stream\nabc\nendstream\nendobj\n";

    pdf::Document doc;
    doc.set_xref_entries(std::move(entries), false);
    doc.finish_table();
    auto summary = inspect(bytes, doc, SafetyLimits{});
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->raw_streams.size(), size_t(kObjects));
    for (uint32_t n : {1u, 2u, 3u, kObjects / 2, kObjects}) {
        const auto& location = summary->raw_streams.at(PdfObjectId{n, 0});
        const auto direct =
            raw_stream_declared_length(std::string_view(bytes).substr(value_starts[n], stream_keyword - value_starts[n]), doc);
        EXPECT_EQ(location.declared_length, direct) << n;
        EXPECT_EQ(location.declared_length, n <= 2 ? std::optional<size_t>(9) : std::nullopt) << n;
        EXPECT_EQ(location.data_start, stream_keyword + 7) << n;
    }
}

TEST(LinearSyntaxScan, DeclaredLengthIsTheLastKeyBeforeEachKeyword) {
    // Two streams: each reads the last delimited /Length before its own keyword, not a /Length1.
    std::string bytes = "%PDF-1.7\n";
    std::vector<std::pair<uint32_t, pdf::XrefEntry>> entries;
    entries.push_back({1, pdf::XrefEntry{pdf::XrefEntry::Type::InUse, bytes.size(), 0}});
    bytes += "1 0 obj\n<< /Length 3 /Length1 7 >>\nstream\nabc\nendstream\nendobj\n";
    entries.push_back({2, pdf::XrefEntry{pdf::XrefEntry::Type::InUse, bytes.size(), 0}});
    bytes += "2 0 obj\n<< /Length1 5 >>\nstream\nabcde\nendstream\nendobj\n";
    entries.push_back({3, pdf::XrefEntry{pdf::XrefEntry::Type::InUse, bytes.size(), 0}});
    bytes += "3 0 obj\n<< /Length 4 0 R >>\nstream\nabcd\nendstream\nendobj\n";
    entries.push_back({4, pdf::XrefEntry{pdf::XrefEntry::Type::InUse, bytes.size(), 0}});
    bytes += "4 0 obj\n4\nendobj\n";

    pdf::Document doc;
    doc.set_object({4, 0}, pdf::Object::make_integer(4));
    doc.set_xref_entries(std::move(entries), false);
    doc.finish_table();
    auto summary = inspect(bytes, doc, SafetyLimits{});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->raw_streams.at(PdfObjectId{1, 0}).declared_length, std::optional<size_t>(3));
    EXPECT_EQ(summary->raw_streams.at(PdfObjectId{2, 0}).declared_length, std::nullopt);
    EXPECT_EQ(summary->raw_streams.at(PdfObjectId{3, 0}).declared_length, std::optional<size_t>(4));
}

}  // namespace
}  // namespace tessora::core::syntax
