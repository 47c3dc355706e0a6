// Type 3 glyph procedures run from the text that shows them: which
// procedures run, in which order, under which resources, and how nesting,
// cycles, decoding and the step budget are bounded.
#include "content/content.h"
#include "content/content_stream.h"
#include "content/nested_execution.h"

#include "support/object_text.h"
#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tessora::content {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_support::TestInspection;

// Pages built straight into a document; objects written as text.
struct Pages {
    pdf::Document doc;
    std::vector<core::page_tree::PageEntry> pages;

    void object(uint32_t number, std::string_view text) { add_text_object(doc, number, text); }
    void stream(uint32_t number, std::string_view data) { add_text_stream(doc, number, "<< >>", data); }
    // Page `number` with its content stream `number + 1`.
    void page(uint32_t number, std::string_view content, std::string_view resources) {
        stream(number + 1, content);
        const pdf::Object page = add_text_object(doc, number,
                                                 "<< /Type /Page /Resources " + std::string(resources) +
                                                     " /Contents " + std::to_string(number + 1) + " 0 R >>");
        pages.push_back(core::page_tree::PageEntry::indirect(page.reference));
    }
    Result<ContentExecutionSummary, PdfError> run(TestInspection& inspection) {
        test_support::finish_document(doc);
        inspection.pages = pages;
        return execute_content(inspection.context(doc), {});
    }
    Result<ContentExecutionSummary, PdfError> run(SafetyLimits limits = {}) {
        TestInspection inspection(limits);
        return run(inspection);
    }
};

// What each font showed, by label: a Type 0 font's bytes in order, the
// distinct codes of any other.
std::map<std::string, std::string> shown(const ContentExecutionSummary& summary) {
    std::map<std::string, std::string> out;
    for (const FontUse& use : summary.font_uses) {
        std::string& text = out[use.label];
        if (use.kind == FontKind::Type0) {
            const KeptText& kept = std::get<KeptText>(use.type0_text);
            for (const uint32_t shown_text : kept.rendered) text += kept.texts[shown_text];
        } else {
            for (uint8_t code : use.codes.rendered.codes()) text += char(code);
        }
    }
    return out;
}

constexpr std::string_view kPageResources = "<< /Font << /T3 20 0 R /F9 9 0 R /U3 30 0 R >> >>";

// Font 20: Type 3, a b c d named by /Differences, procedures for a b c
// (streams 21 to 23) that show their own letter with the Type 0 font F9 of
// the font's resources; d has no procedure. Font 30: Type 3 with procedure
// /x (stream 31), which `x_procedure` fills.
Pages type3_pages(std::string_view a_procedure = "0 0 d0 BT /F9 1 Tf (a) Tj ET",
                  std::string_view x_procedure = "0 0 d0 BT /F9 1 Tf (x) Tj ET") {
    Pages p;
    // A Type 0 font: content keeps its text as shown, in order.
    p.object(9, "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica >>");
    p.object(20, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 21 0 R /b 22 0 R /c 23 0 R >>"
                 " /Encoding << /Differences [97 /a /b /c /d] >>"
                 " /Resources << /Font << /F9 9 0 R /T3 20 0 R /U3 30 0 R >> >> >>");
    p.stream(21, a_procedure);
    p.stream(22, "0 0 d0 BT /F9 1 Tf (b) Tj ET");
    p.stream(23, "0 0 d0 BT /F9 1 Tf (c) Tj ET");
    p.object(30, "<< /Type /Font /Subtype /Type3 /CharProcs << /x 31 0 R >> /Encoding << /Differences [120 /x] >>"
                 " /Resources << /Font << /F9 9 0 R /T3 20 0 R >> >> >>");
    p.stream(31, x_procedure);
    return p;
}

TEST(Type3Glyphs, EachShownGlyphRunsOncePerShowInNameOrder) {
    const struct {
        const char* content;
        const char* glyphs;  // what the procedures showed with F9
    } cases[] = {
        {"BT /T3 1 Tf (abca) Tj ET", "abc"},
        {"BT /T3 1 Tf (cba) Tj ET", "abc"},
        {"BT /T3 1 Tf [(c) 5 (b)] TJ (a) ' ET", "bca"},
        {"BT /T3 1 Tf (dz) Tj ET", ""},  // d has no procedure, z no name
        {"BT /T3 1 Tf (a) Tj (ba) Tj ET", "aab"},  // once per text-showing operation
        {"BT /T3 1 Tf () Tj ET", ""},
    };
    for (const auto& c : cases) {
        Pages p = type3_pages();
        p.page(1, c.content, kPageResources);
        auto summary = p.run();
        ASSERT_TRUE(summary) << c.content;
        EXPECT_EQ(shown(*summary)["font object 9 0"], c.glyphs) << c.content;
    }
}

TEST(Type3Glyphs, NestedGlyphsRunAndCyclesAreCut) {
    // Glyph a shows x of font 30, whose procedure holds an operator PDF 1.4
    // does not define: its location names the inner font's label.
    Pages nested = type3_pages("0 0 d0 BT /U3 1 Tf (x) Tj ET", "0 0 d0 zz BT /F9 1 Tf (x) Tj ET");
    nested.page(1, "BT /T3 1 Tf (ab) Tj ET", kPageResources);
    auto summary = nested.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(shown(*summary)["font object 9 0"], "xb");
    EXPECT_EQ(summary->undefined_operators.at("zz"), "font object 30 0/CharProc /x");

    // Glyph a shows a and b of its own font: a is running and is cut, b runs.
    Pages self = type3_pages("0 0 d0 BT /T3 1 Tf (ab) Tj ET");
    self.page(1, "BT /T3 1 Tf (a) Tj ET", kPageResources);
    summary = self.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(shown(*summary)["font object 9 0"], "b");
    EXPECT_EQ(shown(*summary)["font object 20 0"], "ab");

    // a shows x of font 30, x shows a of font 20 again: cut there.
    Pages cycle = type3_pages("0 0 d0 BT /U3 1 Tf (x) Tj ET", "0 0 d0 BT /T3 1 Tf (ac) Tj ET");
    cycle.page(1, "BT /T3 1 Tf (a) Tj ET", kPageResources);
    summary = cycle.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(shown(*summary)["font object 9 0"], "c");
}

TEST(Type3Glyphs, OnlyType3FontsWithProcedureDictionariesRun) {
    for (const char* font : {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /CharProcs << /a 21 0 R >>"
                             " /Encoding << /Differences [97 /a] >> >>",
                             "<< /Type /Font /Subtype /Type3 /CharProcs 21 0 R /Encoding << /Differences [97 /a] >> >>",
                             "<< /Type /Font /Subtype /Type3 /CharProcs << /a 9 0 R /b 5 >>"
                             " /Encoding << /Differences [97 /a /b] >> >>"}) {
        Pages p = type3_pages();
        p.object(40, font);
        p.page(1, "BT /G 1 Tf (ab) Tj ET", "<< /Font << /G 40 0 R >> >>");
        auto summary = p.run();
        ASSERT_TRUE(summary) << font;
        EXPECT_EQ(shown(*summary).count("font object 9 0"), 0u) << font;
    }
}

TEST(Type3Glyphs, ProceduresUseTheirOwnResourcesThenTheFontsThenThePages) {
    Pages p = type3_pages();
    // Procedure 41 names F9 in its own resources; 42 finds F9 through the
    // font's resources; 43 finds /P only among the page's, as an inherited use.
    p.object(40, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 41 0 R /b 42 0 R /c 43 0 R >>"
                 " /Encoding << /Differences [97 /a /b /c] >> /Resources << /Font << /F9 9 0 R >> >> >>");
    add_text_stream(p.doc, 41, "<< /Resources << /Font << /F9 44 0 R >> >> >>", "BT /F9 1 Tf (a) Tj ET");
    p.object(44, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    p.stream(42, "BT /F9 1 Tf (b) Tj ET");
    p.stream(43, "BT /P 1 Tf (c) Tj ET");
    p.page(1, "BT /G 1 Tf (abc) Tj ET", "<< /Font << /G 40 0 R /P 9 0 R >> >>");
    auto summary = p.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(shown(*summary), (std::map<std::string, std::string>{
                                   {"font object 40 0", "abc"}, {"font object 44 0", "a"}, {"font object 9 0", "bc"}}));
}

TEST(Type3Glyphs, ADirectProcedureIsDecodedAndCountedOnce) {
    const std::string procedure = "0 0 d0" + std::string(100, ' ');
    const std::string content = "BT /T3 1 Tf (a) Tj ET";
    auto run = [&](size_t total_limit) {
        Pages p;
        const pdf::Object direct = p.doc.stream(p.doc.make_dictionary({}), p.doc.store_bytes(procedure));
        const pdf::Object font = test_support::parse_object(
            p.doc, "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [97 /a] >> >>");
        std::vector<pdf::DictionaryEntry> entries;
        for (const auto& [key, value] : *font.dictionary) entries.push_back({key, value});
        entries.push_back({"CharProcs", p.doc.dictionary({{"a", direct}})});
        test_support::add_object(p.doc, 20, p.doc.dictionary(entries));
        p.page(1, content, "<< /Font << /T3 20 0 R >> >>");
        SafetyLimits limits;
        limits.max_total_decoded_content_size = total_limit;
        return p.run(limits);
    };
    EXPECT_TRUE(run(content.size() + procedure.size()));
    EXPECT_EQ(run(content.size() + procedure.size() - 1).error(),
              PdfError::total_content_too_large(content.size() + procedure.size() - 1));
}

TEST(Type3Glyphs, DepthOfNestedGlyphsIsBounded) {
    // Forty Type 3 fonts, each glyph showing the next font's glyph.
    Pages p;
    std::string resources = "<< /Font << ";
    for (uint32_t i = 0; i < 40; ++i) {
        const uint32_t font = 100 + 2 * i;
        p.object(font, "<< /Type /Font /Subtype /Type3 /CharProcs << /g " + std::to_string(font + 1) +
                           " 0 R >> /Encoding << /Differences [103 /g] >> >>");
        p.stream(font + 1, "0 0 d0 BT /N" + std::to_string(i + 1) + " 1 Tf (g) Tj ET");
        resources += "/N" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
    }
    resources += ">> >>";
    p.page(1, "BT /N0 1 Tf (g) Tj ET", resources);
    SafetyLimits shallow;
    shallow.max_reference_depth = 20;
    EXPECT_EQ(p.run(shallow).error(), PdfError::reference_depth_exceeded(20));
}

TEST(Type3Glyphs, ABookSetInAType3FontStaysFarFromTheStepBudget) {
    // 2,000 pages of 30 lines, each line showing most of the alphabet. Glyph
    // procedures started by page content are bounded by the page bytes; a
    // charge per glyph run (1.2 million of them) would pass the budget.
    Pages book;
    std::string procedures, differences;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const uint32_t number = 200 + uint32_t(letter - 'a');
        procedures += "/" + std::string(1, letter) + " " + std::to_string(number) + " 0 R ";
        differences += "/" + std::string(1, letter) + " ";
        book.stream(number, "500 0 0 0 500 700 d1 0 0 m 500 0 l 250 700 l f");
    }
    book.object(20, "<< /Type /Font /Subtype /Type3 /CharProcs << " + procedures +
                        ">> /Encoding << /Differences [97 " + differences + "] >> >>");
    std::string page_content;
    for (int line = 0; line < 30; ++line) page_content += "BT /T3 10 Tf 72 700 Td (the quick brown fox jumps over) Tj ET\n";
    for (uint32_t page = 0; page < 2000; ++page)
        book.page(1000 + 2 * page, page_content, "<< /Font << /T3 20 0 R >> >>");
    TestInspection inspection;
    ASSERT_TRUE(book.run(inspection));
    EXPECT_LT(inspection.budget.used(), inspection.budget.limit() / 100);
}

TEST(Type3Glyphs, GlyphsFanningOutThroughManyFontsSpendTheStepBudget) {
    // Twelve fonts of ten glyphs, each glyph showing all ten glyphs of the
    // next font: 10^12 glyph runs unless repeated starts are charged.
    // Replayed, each glyph runs once. What a record carries of a Type 3
    // font's text is its codes, the same size at every level, so the run
    // ends; a Type 0 font's text is kept as shown, and when the last level
    // shows one, the bytes grow tenfold per level and the records that carry
    // them are charged by their size.
    for (const bool type0_at_the_end : {false, true}) {
        SCOPED_TRACE(type0_at_the_end);
        Pages p;
        std::string resources = "<< /Font << ";
        for (uint32_t level = 0; level < 12; ++level) {
            const uint32_t font = 100 + 20 * level;
            std::string procedures;
            for (uint32_t g = 0; g < 10; ++g) {
                procedures += "/g" + std::to_string(g) + " " + std::to_string(font + 1 + g) + " 0 R ";
                p.stream(font + 1 + g, "0 0 d0 BT /N" + std::to_string(level + 1) + " 1 Tf (0123456789) Tj ET");
            }
            p.object(font, "<< /Type /Font /Subtype /Type3 /CharProcs << " + procedures +
                               ">> /Encoding << /Differences [48 /g0 /g1 /g2 /g3 /g4 /g5 /g6 /g7 /g8 /g9] >> >>");
            resources += "/N" + std::to_string(level) + " " + std::to_string(font) + " 0 R ";
        }
        if (type0_at_the_end) {
            p.object(400, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H >>");
            resources += "/N12 400 0 R ";
        }
        resources += ">> >>";
        p.page(1, "BT /N0 1 Tf (0123456789) Tj ET", resources);
        SafetyLimits limits;
        limits.max_object_count = 10000;
        TestInspection inspection(limits);
        auto summary = p.run(inspection);
        if (!type0_at_the_end) {
            ASSERT_TRUE(summary);
            EXPECT_EQ(summary->font_uses.size(), 12u);
            continue;
        }
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error().kind, PdfError::Kind::ObjectCountExceeded);
    }
}

// What is kept of a Type 3 font from one text to the next (its glyphs and
// their procedures, per font dictionary) and the records its glyphs replay
// must give what running every glyph gives: fonts sharing /CharProcs under
// other /Differences, one font under two labels, glyphs drawn where the
// state or the page resources differ, and more fonts than are kept.
TEST(Type3Glyphs, WhatIsKeptOfAFontAndItsGlyphsChangesNothing) {
    std::string many_fonts, many_shows;
    for (int i = 0; i < 1030; ++i) {
        many_fonts += "/T" + std::to_string(i) + " " + std::to_string(1000 + i) + " 0 R ";
        many_shows += "/T" + std::to_string(i) + " 1 Tf (ab) Tj ";
    }
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pages;  // content and resources of each
        std::function<void(Pages&)> objects;
        std::string expected;
    } cases[] = {
        {"fonts sharing /CharProcs, each code naming another glyph",
         {{"0 g BT /A 1 Tf (a) Tj /B 1 Tf (a) Tj /A 1 Tf (aa) Tj ET", "<< /Font << /A 40 0 R /B 41 0 R >> >>"},
          {"0 g BT /B 1 Tf (a) Tj /A 1 Tf (a) Tj ET", "<< /Font << /A 40 0 R /B 41 0 R >> >>"}},
         [](Pages& p) {
             p.object(40, "<< /Type /Font /Subtype /Type3 /CharProcs 45 0 R /Encoding << /Differences [97 /a] >>"
                          " /Resources << /Font << /F9 9 0 R >> >> >>");
             p.object(41, "<< /Type /Font /Subtype /Type3 /CharProcs 45 0 R /Encoding << /Differences [97 /b] >>"
                          " /Resources << /Font << /F9 9 0 R >> >> >>");
             p.object(45, "<< /a 21 0 R /b 22 0 R >>");
         },
         "font object 40 0: a\nfont object 41 0: a\nfont object 9 0: ababa\n"},
        {"one font dictionary under two labels",
         {{"0 g BT /A 1 Tf (a) Tj /C 1 Tf (a) Tj /A 1 Tf (a) Tj ET", "<< /Font << /A 40 0 R /C 42 0 R >> >>"}},
         [](Pages& p) {
             p.object(40, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 46 0 R >> /Encoding << /Differences [97 /a] >> >>");
             p.object(42, "40 0 R");
             std::string procedure = "0 0 d0";
             for (int i = 0; i < 29; ++i) procedure += " q";
             p.stream(46, procedure);
         },
         "font object 40 0: a\nfont object 42 0: a\n"
         "nesting: font object 40 0/CharProc /a reaches graphics-state nesting depth 29\n"
         "nesting: font object 42 0/CharProc /a reaches graphics-state nesting depth 29\n"},
        {"a glyph that strokes in the colour of the text, set on one page and not on the next",
         {{"0 G 0 g BT /D 1 Tf (a) Tj (a) Tj ET", "<< /Font << /D 40 0 R >> >>"},
          {"0 g BT /D 1 Tf (a) Tj ET", "<< /Font << /D 40 0 R >> >>"}},
         [](Pages& p) {
             p.object(40, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 47 0 R >> /Encoding << /Differences [97 /a] >> >>");
             p.stream(47, "0 0 d0 0 0 m 1 1 l S");
         },
         "font object 40 0: a\ndefault colour\n"},
        {"a glyph that strokes in the initial colour, under a page /DefaultGray on one page and none on the next",
         {{"0 g BT /D 1 Tf (a) Tj (a) Tj ET", "<< /Font << /D 40 0 R >> /ColorSpace << /DefaultGray [/CalGray << >>] >> >>"},
          {"0 g BT /D 1 Tf (a) Tj ET", "<< /Font << /D 40 0 R >> >>"}},
         [](Pages& p) {
             p.object(40, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 47 0 R >> /Encoding << /Differences [97 /a] >> >>");
             p.stream(47, "0 0 d0 0 0 m 1 1 l S");
         },
         "font object 40 0: a\ndefault colour\n"},
        {"a glyph that finds its graphics state among the page resources, which differ by page",
         {{"0 g BT /D 1 Tf (a) Tj (a) Tj ET", "<< /Font << /D 40 0 R >> /ExtGState << /G << /CA 1 >> >> >>"},
          {"0 g BT /D 1 Tf (a) Tj ET", "<< /Font << /D 40 0 R >> /ExtGState << /G << /CA 0.5 >> >> >>"}},
         [](Pages& p) {
             p.object(40, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 48 0 R >> /Encoding << /Differences [97 /a] >> >>");
             p.stream(48, "0 0 d0 /G gs");
         },
         "font object 40 0: a\ntransparent page 2\n"},
        {"more fonts than are kept, each showing two glyphs",
         {{"0 g BT " + many_shows + "/T1029 1 Tf (ba) Tj /T0 1 Tf (b) Tj ET", "<< /Font << " + many_fonts + ">> >>"}},
         [](Pages& p) {
             for (uint32_t i = 0; i < 1030; ++i)
                 p.object(1000 + i, "<< /Type /Font /Subtype /Type3 /CharProcs 45 0 R /Encoding << /Differences [97 /a /b] >>"
                                    " /Resources << /Font << /F9 9 0 R >> >> >>");
             p.object(45, "<< /a 21 0 R /b 22 0 R >>");
         },
         [] {
             std::string out;
             std::map<std::string, std::string> fonts;
             for (int i = 0; i < 1030; ++i) fonts["font object " + std::to_string(1000 + i) + " 0"] = "ab";
             for (const auto& [label, text] : fonts) out += label + ": " + text + "\n";
             std::string f9;
             for (int i = 0; i < 1031; ++i) f9 += "ab";
             return out + "font object 9 0: " + f9 + "b\n";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ContentReplay replay : {ContentReplay::On, ContentReplay::Off}) {
            Pages p = type3_pages();
            c.objects(p);
            for (size_t i = 0; i < c.pages.size(); ++i) p.page(uint32_t(5000 + 2 * i), c.pages[i].first, c.pages[i].second);
            test_support::finish_document(p.doc);
            TestInspection inspection({}, p.pages);
            auto summary = execute_content(inspection.context(p.doc), {}, {replay});
            ASSERT_TRUE(summary) << summary.error().to_string();
            std::string out;
            for (const auto& [label, text] : shown(*summary)) out += label + ": " + text + "\n";
            for (const RuleFailure& f : summary->graphics_state_nesting) out += "nesting: " + f.message + "\n";
            if (summary->uses_default_colour) out += "default colour\n";
            for (uint64_t page : summary->transparent_pages) out += "transparent page " + std::to_string(page) + "\n";
            EXPECT_EQ(out, c.expected) << (replay == ContentReplay::On ? "replayed" : "run");
        }
    }
}

TEST(UncolouredGlyphs, SixNumbersAndD1Open) {
    const struct {
        const char* content;
        bool uncoloured;
    } cases[] = {
        {"500 0 0 0 700 700 d1 0 0 1 rg", true},
        {"% metrics\n500 0 0 0 700 700\nd1", true},
        {"-5.5 +0 .0 0. 1e2 700 d1", true},
        {"500 0 d0 0 0 1 rg", false},
        {"500 0 0 0 700 d1", false},          // five numbers
        {"500 0 0 0 700 700 700 d1", false},  // seven
        {"500 0 0 0 700 nan d1", false},
        {"500 0 0 0 700 /n d1", false},
        {"500 0 0 0 700 (7) d1", false},
        {"500 0 0 0 700 700", false},
        {"q 500 0 0 0 700 700 d1", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(opens_uncoloured_glyph(c.content), c.uncoloured) << c.content;
    // The prepared content keeps the answer, though d1 itself never reaches the interpreter.
    EXPECT_TRUE(prepare_content(std::make_shared<const pdf::ByteBuffer>(pdf::ByteBuffer::copy_of("1 0 0 0 1 1 d1 0 g")))->opens_uncoloured_glyph);
}

}  // namespace
}  // namespace tessora::content
