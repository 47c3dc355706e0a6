/*
 * Builds small documents around a Type 0 font at object 5, with an optional CIDFont at object 6
 * and an optional embedded CMap stream at object 7. It runs the font inspection over an indirect
 * use of font 5 and compares the CMap findings it reports. EncodingRules walks predefined,
 * unknown, malformed and embedded /Encoding values through one table of cases. The other tests
 * cover the scan of every CMap stream in the document, that scan's share of the decoded-size
 * total, and how a /UseCMap entry yields a CMap name.
 */
#include "fonts/type0_cmap_checks.h"

#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::finding_lines;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

// Every CMap finding of the Type 0 font 5 as "<list>: <text after the label>".
std::vector<std::string> cmap_findings(const FontSummary& summary) {
    // The expected vectors below list cid_system_info lines before cmap_embedding lines, and
    // EXPECT_EQ on vectors is order-sensitive, so each case's findings must follow the order in
    // which finding_lines returns them.
    return finding_lines(summary, {"cid_system_info", "cmap_embedding", "cmap_wmode", "cmap_cid_range", "cmap_reference"},
                         "font object 5 0 ");
}

// Message texts after the font label. kOrdering is the PDF/A-1 wording, which names only Registry
// and Ordering, while kSupplement also names Supplement.
const std::string kNotEmbedded = "uses a non-Identity CMap that is not embedded";
const std::string kOrdering = "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap";
const std::string kSupplement =
    "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and CMap";
// A collection mismatch appears in all three lists. kSupplementOnly, used when the CMap's
// supplement is too low, leaves out the PDF/A-1 list, whose message names no Supplement.
const std::vector<std::string> kAllThree = {"cid_system_info_pdfa1: " + kOrdering, "cid_system_info: " + kSupplement,
                                            "cid_system_info_pdfua1: " + kSupplement};
const std::vector<std::string> kSupplementOnly = {"cid_system_info: " + kSupplement,
                                                  "cid_system_info_pdfua1: " + kSupplement};

// For example system_info("Japan1", 4) gives "/CIDSystemInfo << /Registry (Adobe) /Ordering
// (Japan1) /Supplement 4 >>"; the registry is always the string Adobe.
std::string system_info(const std::string& ordering, int supplement) {
    return "/CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering + ") /Supplement " +
           std::to_string(supplement) + " >>";
}

// Takes a by value and appends b after it, so joined(kSupplementOnly, {x}) gives the two
// supplement lines followed by x, in the order the findings are compared.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of EncodingRules: the pieces of text type0_document pastes into objects 5, 6 and 7, and
// the findings expected back.
struct Case {
    const char* name;
    std::string encoding;    // the /Encoding entry of the Type 0 font, or empty for none
    std::string descendant;  // the CIDFont's CIDSystemInfo entry, or "none" for no descendant
    std::string cmap_dictionary;  // object 7, a CMap stream, when not empty
    // The content of stream 7; ignored when cmap_dictionary is empty.
    std::string cmap_text;
    std::vector<std::string> findings;
};

// Object 7 is written only when the case gives a CMap dictionary, and object 6 unless descendant
// is "none". An empty descendant still writes a CIDFont, just one without CIDSystemInfo. The
// encoding text goes in verbatim, so an empty one leaves the font with no /Encoding entry.
pdf::Document type0_document(const Case& c) {
    pdf::Document doc;
    if (!c.cmap_dictionary.empty()) add_text_stream(doc, 7, c.cmap_dictionary, c.cmap_text);
    std::string font = "<< /Type /Font /Subtype /Type0 /BaseFont /F " + c.encoding;
    if (c.descendant != "none") {
        add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F " + c.descendant + " >>");
        font += " /DescendantFonts [6 0 R]";
    }
    add_text_object(doc, 5, font + " >>");
    test_support::finish_document(doc);
    return doc;
}

// Identity-H and a missing /Encoding pass. A predefined name fails only the PDF/A-1 embedding
// check, and an unknown name, a number or a dangling reference fails both. A CMap supplement above
// the CIDFont's passes but a lower one does not: Japan1 6 over a Japan1 4 font passes, while
// Japan1 2 gives the supplement findings. The range <0000> <FFFF> starting at CID 1 ends at 1 +
// 65535 = 65536, one past the 16-bit limit.
TEST(Type0Cmap, EncodingRules) {
    // Outside the predefined set a CMap fails under every profile.
    const std::vector<std::string> kBoth = {"cmap_embedding: " + kNotEmbedded, "cmap_embedding_pdfa1: " + kNotEmbedded};
    const std::string japan1_4 = system_info("Japan1", 4);
    const std::vector<Case> cases = {
        {"no /Encoding", "", japan1_4, "", "", {}},
        {"Identity-H", "/Encoding /Identity-H", system_info("GB1", 0), "", "", {}},
        {"predefined of Table 118 covering the CIDFont", "/Encoding /UniJIS-UCS2-H", japan1_4, "", "",
         {"cmap_embedding_pdfa1: " + kNotEmbedded}},
        {"predefined of a lower supplement", "/Encoding /UniJIS-UCS2-H", system_info("Japan1", 5), "", "",
         joined(kSupplementOnly, {"cmap_embedding_pdfa1: " + kNotEmbedded})},
        {"built-in data outside Table 118, other collection", "/Encoding /UniGB-UTF8-H", japan1_4, "", "",
         joined(kAllThree, kBoth)},
        {"unknown name: no comparison", "/Encoding /Foo-H", japan1_4, "", "", kBoth},
        {"built-in name without a descendant", "/Encoding /UniGB-UTF8-H", "none", "", "", kBoth},
        {"neither name nor stream", "/Encoding 12", japan1_4, "", "", kBoth},
        {"dangling reference", "/Encoding 40 0 R", japan1_4, "", "", kBoth},
        {"CIDFont without CIDSystemInfo", "/Encoding /UniJIS-UCS2-H", "", "", "",
         joined(kAllThree, {"cmap_embedding_pdfa1: " + kNotEmbedded})},
        {"embedded, WMode disagrees", "/Encoding 7 0 R", "none", "<< /CMapName /X /WMode 1 >>", "/WMode 0 def", 
         {"cmap_wmode: has embedded CMap WMode 0 but dictionary /WMode 1"}},
        {"embedded, WMode written nowhere", "/Encoding 7 0 R", "none", "<< /CMapName /X >>", "", {}},
        {"embedded, base outside Table 118", "/Encoding 7 0 R", "none", "<< /CMapName /X >>",
         "/UniGB-UTF8-H usecmap",
         {"cmap_reference: references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set"}},
        {"embedded, base inside Table 118", "/Encoding 7 0 R", "none", "<< /CMapName /X >>", "/UniGB-UCS2-H usecmap",
         {}},
        {"embedded, dictionary base outside", "/Encoding 7 0 R", "none", "<< /CMapName /X /UseCMap /Foo >>",
         "/UniGB-UCS2-H usecmap",
         {"cmap_reference: references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set"}},
        {"embedded, CID past 16 bits", "/Encoding 7 0 R", "none", "<< /CMapName /X >>",
         "1 begincidrange <0000> <FFFF> 1 endcidrange",
         {"cmap_cid_range: uses an embedded CMap with a CID greater than 65,535"}},
        {"embedded Identity by name is exempt", "/Encoding 7 0 R", system_info("GB1", 0),
         "<< /CMapName /Identity-H /WMode 1 >>", "1 begincidrange <0000> <FFFF> 1 endcidrange", {}},
        {"embedded, later supplement than the CIDFont", "/Encoding 7 0 R", japan1_4,
         "<< /CMapName /X " + system_info("Japan1", 6) + " >>", "", {}},
        {"embedded, earlier supplement", "/Encoding 7 0 R", japan1_4,
         "<< /CMapName /X " + system_info("Japan1", 2) + " >>", "", kSupplementOnly},
        {"embedded, other collection", "/Encoding 7 0 R", japan1_4, "<< /CMapName /X " + system_info("GB1", 6) + " >>",
         "", kAllThree},
        {"embedded, CIDFont without supplement", "/Encoding 7 0 R",
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >>", "<< /CMapName /X " + japan1_4 + " >>", "",
         kSupplementOnly},
        {"embedded, registry written as a name", "/Encoding 7 0 R",
         "/CIDSystemInfo << /Registry /Adobe /Ordering (Japan1) /Supplement 4 >>",
         "<< /CMapName /X " + japan1_4 + " >>", "", kAllThree},
    };
    // Every case gets a fresh document, and c.name is streamed into each assertion so a failure
    // names its row.
    for (const Case& c : cases) {
        const pdf::Document doc = type0_document(c);
        auto summary = inspect_fonts(doc, {indirect_use(5)});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(cmap_findings(*summary), c.findings) << c.name;
    }
}

// The document scan reports every stream with a /CMapName and a CID above 65,535: stream 7 even
// though it is named Identity-H, and stream 9 even though no font uses it. Stream 8 stops at
// exactly 65,535 and stream 10 has no /CMapName, so neither appears.
TEST(Type0Cmap, TheDocumentScanReportsEveryCmapStreamWithLargeCids) {
    pdf::Document doc;
    const std::string large = "1 begincidrange <0000> <FFFF> 1 endcidrange";
    add_text_stream(doc, 7, "<< /CMapName /Identity-H >>", large);    // used, named Identity
    add_text_stream(doc, 9, "<< /CMapName /Unused >>", "1 begincidchar <01> 70000 endcidchar");  // used by no font
    add_text_stream(doc, 8, "<< /CMapName /Small >>", "1 begincidchar <01> 65535 endcidchar");
    add_text_stream(doc, 10, "<< /Type /CMap >>", large);  // no /CMapName: not a CMap stream here
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 7 0 R >>");
    test_support::finish_document(doc);
    const std::vector<RuleFailure> expected = {
        {PdfObjectId{7, 0}, "embedded CMap stream 7 0 contains a CID greater than 65,535"},
        {PdfObjectId{9, 0}, "embedded CMap stream 9 0 contains a CID greater than 65,535"}};
    // The third argument to inspect is flipped to show the scan gives the same list either way.
    // The per-font cmap_cid_range stays empty because stream 7 is named Identity-H.
    for (bool cmap_check_only : {false, true}) {
        test_support::TestInspection inspection;
        content::ContentExecutionSummary content;
        content.font_uses = {indirect_use(5)};
        auto summary = inspect(inspection.context(doc), content, cmap_check_only);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->cmap_max_cid, expected);
        EXPECT_TRUE(summary->cmap_cid_range.empty());
    }
}

// No font uses either stream, yet both count toward max_total_decoded_content_size. One stream's
// 60 bytes fit under 100, but 60 + 60 = 120 exceeds it, so the inspection fails with
// total_font_too_large(100).
TEST(Type0Cmap, TheDocumentScanCountsTowardsTheFontTotal) {
    pdf::Document doc;
    add_text_stream(doc, 7, "<< /CMapName /A >>", std::string(60, ' '));
    add_text_stream(doc, 8, "<< /CMapName /B >>", std::string(60, ' '));
    test_support::finish_document(doc);
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 100;
    auto summary = test_support::inspect_in_fresh_context(
        doc,
        [](const InspectionContext& context) { return inspect(context, content::ContentExecutionSummary{}, true); },
        limits);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), PdfError::total_font_too_large(100));
}

// A /UseCMap name comes back as written, and a referenced stream or a direct dictionary gives its
// /CMapName. A dictionary without /CMapName, a string, or an absent entry gives nullopt. In every
// row the call itself succeeds.
TEST(Type0Cmap, ReferenceNameOfAUseCMapEntry) {
    pdf::Document doc;
    add_text_stream(doc, 7, "<< /CMapName /Base-H >>", "");
    test_support::finish_document(doc);
    const test_support::FreshResolver resolver(doc);
    struct Case {
        std::string dictionary;
        std::optional<std::string_view> name;
    };
    const std::vector<Case> cases = {{"<< /UseCMap /GB-EUC-H >>", "GB-EUC-H"},
                                     {"<< /UseCMap 7 0 R >>", "Base-H"},
                                     {"<< /UseCMap << /CMapName /Direct-V >> >>", "Direct-V"},
                                     {"<< /UseCMap << >> >>", std::nullopt},
                                     {"<< /UseCMap (GB-EUC-H) >>", std::nullopt},
                                     {"<< >>", std::nullopt}};
    for (const Case& c : cases) {
        // Parsed against doc so that the reference 7 0 R in one row resolves to the stream named
        // Base-H.
        const pdf::Object dictionary = test_support::parse_object(doc, c.dictionary);
        auto name = resolved_cmap_reference_name(resolver, *dictionary.as_dictionary());
        ASSERT_TRUE(name) << c.dictionary;
        EXPECT_EQ(*name, c.name) << c.dictionary;
    }
}

}  // namespace
}  // namespace tessora::fonts
