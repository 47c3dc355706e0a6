// Type 3 fonts: the width a glyph procedure declares, and the font pass over
// rendered codes.
#include "fonts/type3_font.h"

#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;
using test_fonts::texts;

TEST(Type3CharprocWidth, OpeningMetrics) {
    const struct {
        const char* procedure;
        std::optional<double> width;
    } cases[] = {
        {"500 0 d0 0 0 m", 500},
        {"% glyph A\n750 0 0 0 700 700 d1\n0 0 m", 750},
        {"500 0 % advance\r0 0 %box\n700 700\n%\nd1", 500},
        {"+5 0 d0", 5},
        {"-.5 0 d0", -0.5},
        {"1e2 0 d0", 100},
        {"500 0 0 0 700 700 d0", std::nullopt},  // d0 counts only as the third token
        {"500 0 0 0 700 700 700 d1", std::nullopt},
        {"500 0d0", std::nullopt},  // one word: digits and an operator written together
        {"2550 0 d0/x0 Do", 2550},  // a delimiter ends a token
        {"500 0 0 0 500 500 d1[]0 d", 500},
        {"500 0 d0<</A 1>>BDC", 500},
        {"500(x)0 d0", std::nullopt},  // a string is a token of its own
        {"500 0 (% not a comment) d0", std::nullopt},
        {"nan 0 d0", std::nullopt},
        {"inf 0 d0", std::nullopt},
        {"-infinity 0 d0", std::nullopt},
        {"0x1p4 0 d0", std::nullopt},
        {"1e400 0 d0", std::nullopt},
        {". 0 d0", std::nullopt},
        {"5. 0 d0", 5},
        {"/w 0 d0", std::nullopt},
        {"% only a comment", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(type3_charproc_width(c.procedure), c.width) << c.procedure;
}

// Font 5 with glyph procedures /a (stream 10), /b (stream 11), /c (a number
// where a stream belongs), /n (.notdef, stream 12); /d has none.
pdf::Document type3_document(const std::string& widths) {
    pdf::Document doc;
    add_text_stream(doc, 10, "<< >>", "500 0 d0 0 0 m");
    add_text_stream(doc, 11, "<< >>", "% no metrics\n0 0 m 1 1 l S");
    add_text_stream(doc, 12, "<< >>", "250 0 0 0 10 10 d1");
    add_text_object(doc, 5,
                    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
                    " /CharProcs << /a 10 0 R /b 11 0 R /c 7 /.notdef 12 0 R >>"
                    " /Encoding << /Differences [97 /a /b /c /d 110 /.notdef] >> /FirstChar 97 " +
                        widths + " >>");
    test_support::finish_document(doc);
    return doc;
}


TEST(RenderedType3Glyphs, PresenceNotdefAndWidths) {
    // Widths from 97: a 520, b 0, c 0, d 600, then e to m, n 250.
    const pdf::Document doc = type3_document("/Widths [520 0 0 600 0 0 0 0 0 0 0 0 0 250.4]");
    // x (120) has no name and lies outside /Widths: nothing at all.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "dcbanaax")});
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->notdef_glyph),
              std::vector<std::string>{"references the .notdef glyph for a rendered byte"});
    EXPECT_EQ(texts(summary->type1_glyph_presence),
              std::vector<std::string>{"has no Type3 /CharProcs entry for rendered byte 100"});
    EXPECT_EQ(texts(summary->glyph_width),
              (std::vector<std::string>{"has rendered Type3 byte 97 width 500.000 in its /CharProc but 520.000 in /Widths",
                                        "has rendered Type3 byte 100 width 0.000 in its /CharProc but 600.000 in /Widths"}));
}

TEST(RenderedType3Glyphs, WidthsAreComparedOnlyWhereTheyAreNumbers) {
    for (const std::string& widths :
         {std::string("/Widths [500 0 0 0]"), std::string("/Widths [500.9 /x (s) null]"), std::string("/Widths [500]"),
          std::string("/Widths 3"), std::string("")}) {
        const pdf::Document doc = type3_document(widths);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, "abc")});
        ASSERT_TRUE(summary) << widths;
        EXPECT_TRUE(summary->glyph_width.empty()) << widths;
        EXPECT_TRUE(summary->type1_glyph_presence.empty()) << widths;
    }
}

TEST(RenderedType3Glyphs, AProcedurePastTheStreamLimitEndsTheInspection) {
    const pdf::Document doc = type3_document("/Widths [0]");
    // A procedure too large for the stream limit ends the inspection.
    SafetyLimits small;
    small.max_decoded_stream_size = 4;
    auto large = inspect_fonts(doc, {indirect_use(5, 0, "a")}, small);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(), PdfError::font_program_too_large(4));
}

}  // namespace
}  // namespace tessora::fonts
