/*
 * Tests the top-level font inspection: the cmap-only mode, the order in which findings are
 * recorded, how the visibility of uses decides the embedding check, and the decoded-size limits on
 * font streams. Most cases run inspect_fonts on a list of content::FontUse; the first and last
 * tests call inspect and FontResources directly with a TestInspection context. The size tests show
 * that a program past max_decoded_stream_size, or a running total past
 * max_total_decoded_content_size, ends the inspection with an error, while a program shared by
 * many fonts is counted only once.
 */
#include "fonts/font_inspection.h"

#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "fonts/font_resources.h"
#include "support/pdf_writer.h"
#include "support/sfnt_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

TEST(FontInspection, TheCmapOnlyModeRecordsNoFont) {
    pdf::Document doc;
    add_text_object(doc, 5, "<< /Subtype /Type1 >>");
    test_support::finish_document(doc);
    test_support::TestInspection inspection;
    content::ContentExecutionSummary content;
    content.font_uses = {indirect_use(5)};

    // In cmap-only mode, font 5's missing /Type and missing program both go unreported;
    // font_subtype is empty in both modes.
    for (bool cmap_check_only : {true, false}) {
        auto summary = inspect(inspection.context(doc), content, cmap_check_only);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->font_type.size(), cmap_check_only ? 0u : 1u);
        EXPECT_EQ(summary->unembedded_fonts.size(), cmap_check_only ? 0u : 1u);
        EXPECT_TRUE(summary->font_subtype.empty());
    }
}

TEST(FontInspection, RecordingFollowsUseOrderAndLaterPassesKeyOrder) {
    pdf::Document doc;
    add_text_object(doc, 9, "<< /Subtype /TrueType /BaseFont /A >>");
    add_text_object(doc, 4, "<< /Subtype /TrueType /BaseFont /B >>");
    add_text_object(doc, 6, "<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [1] >>");
    add_text_object(doc, 7, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [] >>");
    add_text_object(doc, 8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    test_support::finish_document(doc);
    // font_type follows the order of uses, 9 then 4, while unembedded_fonts comes out in
    // object-number order.
    auto summary = inspect_fonts(doc, {indirect_use(9), indirect_use(4), indirect_use(6), indirect_use(7),
                                       indirect_use(8, 3)});
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->font_type.size(), 2u);
    EXPECT_EQ(summary->font_type[0].object_id, (PdfObjectId{9, 0}));
    EXPECT_EQ(summary->font_type[1].object_id, (PdfObjectId{4, 0}));
    // Type 3 and Type 0 fonts carry no program; font 8 is used invisibly only.
    const std::vector<RuleFailure> unembedded = {{PdfObjectId{4, 0}, "font object 4 0"},
                                                 {PdfObjectId{9, 0}, "font object 9 0"}};
    EXPECT_EQ(summary->unembedded_fonts, unembedded);
}

TEST(FontInspection, AFontIsVisibleWhenAnyUseIsVisible) {
    pdf::Document doc;
    // 8: an unembedded Type 1 font; 5: a Type 0 font whose descendant 6 has no program.
    add_text_object(doc, 8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                            "/DescendantFonts [6 0 R] >>");
    add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F >>");
    test_support::finish_document(doc);
    // Expected whenever both fonts are used visibly: 6 is labelled as a descendant because it is
    // reached through 5.
    const std::vector<RuleFailure> both = {{PdfObjectId{6, 0}, "descendant font object 6 0"},
                                           {PdfObjectId{8, 0}, "font object 8 0"}};
    struct Case {
        const char* name;
        std::vector<content::FontUse> uses;
        std::vector<RuleFailure> unembedded;
    };
    const std::vector<Case> cases = {
        {"invisible, then visible", {indirect_use(8, 3), indirect_use(5, 3), indirect_use(8, 0), indirect_use(5, 0)},
         both},
        {"visible, then invisible", {indirect_use(8, 0), indirect_use(5, 0), indirect_use(8, 3), indirect_use(5, 3)},
         both},
        {"invisible only", {indirect_use(8, 3), indirect_use(5, 3), indirect_use(8, 3)}, {}},
        // Content records one use per font: the mode of the first, the bytes shown outside mode 3.
        {"first invisible, with bytes shown visibly", {indirect_use(8, 3, "A"), indirect_use(5, 3, "\x01")}, both},
        // The descendant shows what its parent shows, and is seen first where it is first used.
        {"a descendant used directly and invisibly first", {indirect_use(6, 3), indirect_use(5, 0)},
         {{PdfObjectId{6, 0}, "font object 6 0"}}},
    };
    for (const Case& c : cases) {
        auto summary = inspect_fonts(doc, c.uses);
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->unembedded_fonts, c.unembedded) << c.name;
    }
}

// A Type 1 program that inflates from a few bytes to `size`.
std::string compressed_type1_program(size_t size) {
    // The eexec header makes it count as an embedded Type 1 program; because spaces pad it, it
    // compresses to a few bytes however large size is.
    std::string program = "%!PS-AdobeFont-1.0: F\ncurrentfile eexec\n";
    program.resize(size, ' ');
    return test_support::flate_compress(program);
}

// Uses the object numbers font and font + 1, so callers space fonts two apart.
void add_type1_font(pdf::Document& doc, uint32_t font, uint32_t program) {
    add_text_object(doc, font + 1, "<< /Type /FontDescriptor /FontFile " + std::to_string(program) + " 0 R >>");
    add_text_object(doc, font,
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor " + std::to_string(font + 1) +
                        " 0 R >>");
}

TEST(FontInspection, AProgramPastTheStreamLimitEndsTheInspection) {
    pdf::Document doc;
    // A program of 1001 bytes is tried against a limit of 1000 and then of 1001: a size equal to
    // the limit is allowed.
    add_text_stream(doc, 20, "<< /Filter /FlateDecode >>", compressed_type1_program(1001));
    add_type1_font(doc, 5, 20);
    test_support::finish_document(doc);
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    auto summary = inspect_fonts(doc, {indirect_use(5)}, limits);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), PdfError::font_program_too_large(1000));

    limits.max_decoded_stream_size = 1001;
    summary = inspect_fonts(doc, {indirect_use(5)}, limits);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->unembedded_fonts.empty());
}

// Font streams are counted apart from content, once per stream: distinct
// programs add up to the total, one program shared by many fonts counts once.
TEST(FontInspection, FontStreamsShareOneTotal) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1000;
    limits.max_total_decoded_content_size = 2500;
    struct Case {
        const char* name;
        std::vector<uint32_t> programs;  // the program of each font, by object number
        bool ends;
    };
    // Each program inflates to 1000 bytes: two make 2000, within 2500, and three make 3000, past
    // it; five fonts on program 20 count 1000, and six fonts on 20 and 21 count 2000.
    const Case cases[] = {
        {"two programs within the total", {20, 21}, false},
        {"three programs past the total", {20, 21, 22}, true},
        {"one program shared by five fonts", {20, 20, 20, 20, 20}, false},
        {"two programs shared by six fonts", {20, 21, 20, 21, 20, 21}, false},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        for (uint32_t program : {20, 21, 22})
            add_text_stream(doc, program, "<< /Filter /FlateDecode >>", compressed_type1_program(1000));
        std::vector<content::FontUse> uses;
        uint32_t font = 30;
        for (uint32_t program : c.programs) {
            add_type1_font(doc, font, program);
            uses.push_back(indirect_use(font));
            font += 2;
        }
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, uses, limits);
        EXPECT_EQ(!summary, c.ends) << c.name;
        if (!summary) {
            EXPECT_EQ(summary.error(), PdfError::total_font_too_large(2500)) << c.name;
            EXPECT_EQ(summary.error().to_string(), "font streams exceed the total decoded-size limit of 2500 bytes");
        }
    }
}

TEST(FontInspection, FontStreamDecodingForLaterChecks) {
    pdf::Document doc;
    const std::string face = test_support::minimal_face();
    add_text_stream(doc, 20, "<< /Filter /FlateDecode >>", test_support::flate_compress(face));
    // Not valid flate data; decode_font_stream gives back its stored bytes.
    add_text_stream(doc, 21, "<< /Filter /FlateDecode >>", "not flate");
    // Inflates to 5000 bytes, past the 4000-byte limit.
    add_text_stream(doc, 22, "<< /Filter /FlateDecode >>", compressed_type1_program(5000));
    test_support::finish_document(doc);
    SafetyLimits limits;
    limits.max_decoded_stream_size = 4000;
    test_support::TestInspection inspection(limits);
    FontResources resources(inspection.context(doc));
    // The document's own stream records, as the resolver answers them: their
    // identity is the stream's.
    auto stream = [&](uint32_t number) -> const pdf::Stream& { return *doc.find({number, 0})->stream; };

    EXPECT_EQ(*resources.decode_font_stream(stream(20)), face);
    EXPECT_EQ(*resources.decode_font_stream(stream(21)), "not flate");  // the stored bytes
    EXPECT_EQ(resources.decode_font_stream(stream(22)).error(), PdfError::font_program_too_large(4000));
    // Only stream 20 is counted: neither the stored bytes of 21 nor the failed 22 add to the
    // total.
    EXPECT_EQ(resources.streams.total(), face.size());
    // Decoding 20 again returns the same bytes and leaves the total unchanged, since streams are
    // counted once by identity.
    EXPECT_EQ(*resources.decode_font_stream(stream(20)), face);
    EXPECT_EQ(resources.streams.total(), face.size());
}

}  // namespace
}  // namespace tessora::fonts
