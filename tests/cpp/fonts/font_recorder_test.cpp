/*
 * Checks FontRecorder::record_font, which keeps one FontModel per ResourceKey in fonts and writes
 * rule failures into a FontSummary. Only the first sight of a key runs checks; repeat sights add
 * what they showed and whether any use was outside mode 3. A Type 0 font's descendant is recorded
 * as a font of its own, under its object key or, when direct, under a key derived from its parent.
 * Some tests drive a recorder directly through Recording; others go through inspect_fonts, whose
 * reference depth limits end the whole inspection with an error when exceeded.
 */
#include "fonts/font_recorder.h"

#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_fonts::TextRun;
using test_support::add_text_object;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;
using test_support::parse_object;

// Builds the sight of indirect font object number 0, with the label that findings quote and the
// object key that fonts is indexed by.
FontSight selected(uint32_t number) {
    return FontSight{test_support::ref(number), "font object " + std::to_string(number) + " 0",
                        ResourceKey::object({number, 0})};
}

// A recorder with the resources and findings it fills.
struct Recording {
    // resources and findings are declared before recorder, so they are built first and already
    // exist when recorder receives references to them. Declaring recorder first would hand it
    // members that are not yet built.
    explicit Recording(const InspectionContext& context) : resources(context), recorder(resources, findings) {}
    FontResources resources;
    FontSummary findings;
    FontRecorder recorder;
};

// Lists the keys in the order fonts iterates them, so tests that compare against an expected list
// also check that order.
std::vector<ResourceKey> keys(const FontRecorder& recorder) {
    std::vector<ResourceKey> out;
    for (const auto& [key, use] : recorder.fonts) out.push_back(key);
    return out;
}

TEST(FontRecorder, ARepeatSightAddsWhatWasShownAndRunsNoCheck) {
    pdf::Document doc;
    add_text_object(doc, 5, "<< /Subtype /Type1 /BaseFont /Helvetica >>");  // no /Type: one finding per check run
    test_support::finish_document(doc);
    test_support::TestInspection inspection;
    Recording recording(inspection.context(doc));
    FontRecorder& recorder = recording.recorder;

    // Both of these operations are given by the second and the third sight, yet the expected codes
    // below hold each of them once.
    const std::vector<test_fonts::TextRun> later_runs = {{std::nullopt, std::nullopt, "cd", false}, {1, std::nullopt, "e", false}};
    // The modes are 3, 0, 3 and 2, so only the second and fourth sights render. Their texts "cde"
    // and "f" make the rendered "cdef", while "zz" from the third sight is left out.
    const std::vector<content::FontUse> sights = {indirect_use(5, 3, "", {{7, PdfObjectId{3, 0}, "ab", true}}),
                                                  indirect_use(5, 0, "cde", later_runs),
                                                  indirect_use(5, 3, "zz", later_runs), indirect_use(5, 2, "f")};
    // Every call succeeds. Success says nothing about findings, which go to recorder.findings.
    for (const content::FontUse& sight : sights) ASSERT_TRUE(recorder.record_font(selected(5), sight.render_mode, &sight));

    // All four sights share the key of object 5, so there is one model.
    ASSERT_EQ(recorder.fonts.size(), 1u);
    const FontModel& use = recorder.fonts.begin()->second;
    EXPECT_EQ(use.kind(), FontKind::Type1);
    EXPECT_EQ(use.label(), "font object 5 0");
    EXPECT_EQ(use.object_id(), (PdfObjectId{5, 0}));
    EXPECT_TRUE(use.visible);  // the first use was in rendering mode 3, the second was not
    EXPECT_FALSE(use.embedded);
    // Rendered codes come from the sights whose first use was rendered; every
    // operation counts, with its marked content and /ActualText.
    content::ShownCodes expected;
    expected.rendered.add("cdef");
    expected.add_operation("ab", 7, PdfObjectId{3, 0}, true);
    expected.add_operation("cd", std::nullopt, std::nullopt, false);
    expected.add_operation("e", 1, std::nullopt, false);
    EXPECT_EQ(use.codes(), expected);
    // A single /Type finding shows that the checks ran only for the first sight.
    EXPECT_EQ(recorder.findings.font_type.size(), 1u);
}

// A Type 0 font first recorded without text, then shown first in mode 3:
// its sight adds the operations and no rendered text, whether content kept
// the text whole or read it as shown, and whether the repeat sight adds it
// to text kept whole or read as shown.
TEST(FontRecorder, ARepeatSightOfType0TextAddsItsOperationsAlone) {
    pdf::Document doc;
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H >>");
    test_support::finish_document(doc);
    test_support::TestInspection inspection;

    // The first operation's odd last byte 00 gives CID 0 and no code under Identity-H, which
    // leaves 0041 as its only code. The second operation is inside /ActualText, so it adds no
    // outside code.
    const std::vector<TextRun> runs = {{std::nullopt, std::nullopt, std::string("\x00\x41\x00", 3), false},
                                       {std::nullopt, std::nullopt, std::string("\x00\x42", 2), true}};
    // kept is shown in mode 3, so its text 0043 is never rendered.
    content::FontUse kept = indirect_use(5, 3, std::string("\x00\x43", 2), runs);
    kept.kind = FontKind::Type0;
    // The copy is taken before the read below, so it starts with the same mode and runs, and only
    // its text is replaced by the IdentityText form.
    content::FontUse read_as_shown = kept;
    std::get<content::KeptText>(kept.type0_text)
        .read_into(read_as_shown.type0_text.emplace<content::IdentityText>(), true);
    for (const content::FontUse* shown : {&kept, &read_as_shown}) {
        for (const bool first_read_as_shown : {false, true}) {
            SCOPED_TRACE(std::string(shown == &kept ? "kept whole" : "read as shown") +
                         (first_read_as_shown ? ", after text read as shown" : ""));
            Recording recording(inspection.context(doc));
            FontRecorder& recorder = recording.recorder;
            // The first sight, as a descendant is recorded, with no text.
            content::FontUse nothing;
            nothing.kind = FontKind::Type0;
            // With first_read_as_shown, the first sight carries an empty IdentityText; otherwise
            // there is no use at all. The repeat sight must therefore add to either form.
            if (first_read_as_shown) nothing.type0_text.emplace<content::IdentityText>();
            // Mode 0 makes the font visible but brings no text.
            ASSERT_TRUE(recorder.record_font(selected(5), 0, first_read_as_shown ? &nothing : nullptr));
            ASSERT_TRUE(recorder.record_font(selected(5), 3, shown));
            FontModel& model = recorder.fonts.at(ResourceKey::object({5, 0}));
            auto text = model.type0_text(recording.resources);
            ASSERT_TRUE(text && *text);
            // The mode 3 text 0043 adds no rendered CID. The list is empty but present, while the
            // rendered codes stay absent.
            EXPECT_EQ((*text)->rendered_cids, std::vector<uint16_t>{});
            EXPECT_FALSE((*text)->rendered_codes);
            EXPECT_TRUE((*text)->an_operation_shows_cid_0);  // the odd last byte 0
            // Only 0041 is expected: 0042 sits inside /ActualText, and the trailing 00 forms no
            // code.
            const std::vector<std::string_view> outside = {std::string_view("\x00\x41", 2)};
            EXPECT_EQ((*text)->codes_outside_actual_text, outside);
        }
    }
}

TEST(FontRecorder, FontsThatAreNotRecorded) {
    pdf::Document doc;
    add_text_object(doc, 1, "<< /Type /Font /Subtype /OpenType >>");
    add_text_object(doc, 2, "<< /Type /Font /Subtype /Type2 >>");
    add_text_object(doc, 3, "<< /Type /Font >>");
    add_text_object(doc, 4, "<< /Type /Font /Subtype (Type1) >>");
    add_text_object(doc, 5, "/Type1");
    test_support::add_text_stream(doc, 6, "<< /Type /Font /Subtype /Type1 >>", "");
    add_text_object(doc, 7, "<< /Type /Font /Subtype /type1 >>");
    test_support::finish_document(doc);
    test_support::TestInspection inspection;
    Recording recording(inspection.context(doc));
    FontRecorder& recorder = recording.recorder;
    // Objects 5 and 6 are a name and a stream, 99 is not in the document, and 1 comes twice. The
    // findings below thus also show that a missing object is passed over and that a repeat is not
    // reported again.
    for (uint32_t number : {1, 2, 3, 4, 5, 6, 7, 99, 1}) {
        const content::FontUse sight = indirect_use(number, 0, "x");
        // record_font returns true even when it records nothing, so a rejected font is not an
        // error.
        ASSERT_TRUE(recorder.record_font(selected(number), 0, &sight));
    }
    EXPECT_TRUE(recorder.fonts.empty());
    // A dictionary without a recognised /Subtype is reported once, whatever
    // else is wrong with it; what is no dictionary is passed over.
    FontSummary expected;
    // /Subtype must be a name spelled exactly as known: the string (Type1) in 4 and the lower-case
    // /type1 in 7 are reported just like the unknown names in 1 and 2.
    for (uint32_t number : {1, 2, 3, 4, 7})
        expected.font_subtype.push_back(
            {PdfObjectId{number, 0}, "font object " + std::to_string(number) + " 0 has a missing or unknown /Subtype"});
    EXPECT_EQ(recorder.findings, expected);
}

TEST(FontRecorder, ADescendantWithoutARecognisedSubtypeIsReportedUnderItsLabel) {
    pdf::Document doc;
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                            "/DescendantFonts [6 0 R] >>");
    add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType3 /BaseFont /F >>");
    // This font's descendant has no /Subtype and no object number, so its finding carries no id,
    // and its label is built from the parent's.
    const pdf::Object direct = parse_object(doc, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                                                 "/DescendantFonts [<< /Type /Font /BaseFont /G >>] >>");
    test_support::finish_document(doc);
    // Font 5 is sighted twice, yet its descendant's finding appears once, because the repeat runs
    // no check.
    auto summary = inspect_fonts(doc, {indirect_use(5), test_fonts::direct_use(direct, "F1"), indirect_use(5)});
    ASSERT_TRUE(summary);
    const std::vector<RuleFailure> expected = {
        {PdfObjectId{6, 0}, "descendant font object 6 0 has a missing or unknown /Subtype"},
        {std::nullopt, "direct descendant font of direct font /F1 in page 1 has a missing or unknown /Subtype"}};
    EXPECT_EQ(summary->font_subtype, expected);
    // Neither descendant gets any other check: no embedding finding.
    EXPECT_TRUE(summary->unembedded_fonts.empty());
}

TEST(FontRecorder, Type0DescendantsAreRecordedAsFontsOfTheirOwn) {
    pdf::Document doc;
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [6 0 R] >>");
    add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F >>");
    add_text_object(doc, 7, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts 8 0 R >>");
    // This array is 7's /DescendantFonts, reached through a reference. Its first element is a
    // direct font with no /Type; its second is font 6.
    add_text_object(doc, 8, "[<< /Subtype /CIDFontType0 /BaseFont /G >> 6 0 R]");
    add_text_object(doc, 9, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [] >>");
    add_text_object(doc, 10, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts 6 0 R >>");
    const pdf::Object direct = parse_object(
        doc, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>");
    test_support::finish_document(doc);

    // Object 6 is shown both through Type 0 font 5 and directly: the later
    // sight is a repeat and runs no check.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "\x01\x02"), indirect_use(6, 0, "x"), indirect_use(7, 3),
                                       indirect_use(9), indirect_use(10), test_fonts::direct_use(direct, "F1")});
    ASSERT_TRUE(summary);
    // The direct descendant of 7 has /BaseFont /G but no /Type, so it appears here and not under
    // base_font.
    const std::vector<RuleFailure> font_type = {
        {std::nullopt, "direct descendant font of font object 7 0 has a missing or invalid /Type instead of /Font"},
        {std::nullopt, "direct descendant font of direct font /F1 in page 1 has a missing or invalid /Type instead of /Font"},
    };
    EXPECT_EQ(summary->font_type, font_type);
    const std::vector<RuleFailure> base_font = {
        {std::nullopt, "direct descendant font of direct font /F1 in page 1 has a missing or invalid /BaseFont"}};
    EXPECT_EQ(summary->base_font, base_font);
    // Descendants without programs are listed under their own labels; the
    // descendant of a font first used in mode 3 is not visible.
    const std::vector<RuleFailure> unembedded = {
        {PdfObjectId{6, 0}, "descendant font object 6 0"},
        {std::nullopt, "direct descendant font of direct font /F1 in page 1"},
    };
    EXPECT_EQ(summary->unembedded_fonts, unembedded);

    test_support::TestInspection inspection;
    Recording recording(inspection.context(doc));
    FontRecorder& recorder = recording.recorder;
    // This use is paired with the sight of the direct font /F1, so object 1 named in it is not the
    // font that gets recorded.
    const content::FontUse shown_ab = indirect_use(1, 0, "ab");
    ASSERT_TRUE(recorder.record_font(FontSight{direct, "direct font /F1 in page 1", test_fonts::direct_key(direct)},
                                    0, &shown_ab));
    // Font 7 is recorded with no use at all.
    ASSERT_TRUE(recorder.record_font(selected(7), 0, nullptr));
    // The first element of the direct font's /DescendantFonts, taken to build the key under which
    // its descendant is expected.
    const pdf::Object direct_descendant = (*direct.dictionary->find("DescendantFonts")->array)[0];
    // Object 6, the second element of array 8, is not among the keys. 7's direct descendant is
    // keyed by a text built from its parent's object and its index, and F1's descendant by a
    // direct key built with 0 and 1.
    const std::vector<ResourceKey> expected_keys = {
        ResourceKey::object({7, 0}),
        ResourceKey::text("direct/object 7 0/descendant 0"),
        test_fonts::direct_key(direct),
        test_fonts::direct_key(direct_descendant, 0, 1),
    };
    EXPECT_EQ(keys(recorder), expected_keys);
    const FontModel& descendant = recorder.fonts.at(test_fonts::direct_key(direct_descendant, 0, 1));
    EXPECT_EQ(descendant.object_id(), std::nullopt);
    EXPECT_EQ(descendant.kind(), FontKind::CIDFontType2);
    // The bytes "ab" shown through the parent do not become rendered codes of the descendant.
    EXPECT_TRUE(descendant.codes().rendered.empty());
    EXPECT_TRUE(descendant.visible);
    // The set of Type 0 fonts being walked is empty once the calls return.
    EXPECT_EQ(recorder.type0_in_progress.size(), 0u);
}

TEST(FontRecorder, TheDirectDescendantsOfTwoFontsThatReadAlikeAreTwo) {
    // Two equal direct Type 0 fonts under one label (names that are not
    // UTF-8 read alike): the keys content gave them keep them, and their
    // descendants, apart.
    pdf::Document doc;
    const std::string text = "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                             "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F >>] >>";
    const pdf::Object fonts[] = {parse_object(doc, text), parse_object(doc, text)};
    test_support::finish_document(doc);
    test_support::TestInspection inspection;
    Recording recording(inspection.context(doc));
    FontRecorder& recorder = recording.recorder;
    // Both sights share this one label, so only the keys passed in can tell the fonts apart.
    const std::string label = "direct font /\xEF\xBF\xBD in page 1";
    // Two sights of equal font objects, keyed with first uses 0 and 1.
    for (uint64_t first_use : {0, 1})
        ASSERT_TRUE(recorder.record_font(
            FontSight{fonts[first_use], label, test_fonts::direct_key(fonts[first_use], first_use)}, 0, nullptr));
    // Each descendant's key is built with its parent's first use, so the equal descendants of the
    // two parents get different keys.
    auto descendant = [&](uint64_t first_use) {
        return test_fonts::direct_key((*fonts[first_use].dictionary->find("DescendantFonts")->array)[0], first_use, 1);
    };
    const std::vector<ResourceKey> expected_keys = {
        test_fonts::direct_key(fonts[0], 0), descendant(0),
        test_fonts::direct_key(fonts[1], 1), descendant(1),
    };
    EXPECT_EQ(keys(recorder), expected_keys);
}

TEST(FontRecorder, ChainsAndLoopsOfType0Fonts) {
    // Type 0 fonts 1 -> 2 -> ... -> n, each the descendant of the one before.
    auto chain = [](uint32_t length) {
        pdf::Document doc;
        for (uint32_t i = 1; i <= length; ++i) {
            const uint32_t next = i == length ? 1 : i + 1;  // the last names the first again
            add_text_object(doc, i,
                            "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [" + std::to_string(next) +
                                " 0 R] >>");
        }
        test_support::finish_document(doc);
        return doc;
    };

    // The two fonts name each other. The walk comes back to font 1, yet the inspection still
    // succeeds with no findings.
    const pdf::Document loop = chain(2);
    auto looped = inspect_fonts(loop, {indirect_use(1)});
    ASSERT_TRUE(looped);
    EXPECT_EQ(looped->font_type, std::vector<RuleFailure>{});

    // Every chain closes into a loop. chain(40) passing at a limit of 40 while chain(41) fails
    // therefore shows that depth, not the loop, ends the longer walk.
    SafetyLimits limits;
    limits.max_reference_depth = 40;
    const pdf::Document short_chain = chain(40);
    EXPECT_TRUE(inspect_fonts(short_chain, {indirect_use(1)}, limits));
    const pdf::Document long_chain = chain(41);
    auto too_deep = inspect_fonts(long_chain, {indirect_use(1)}, limits);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), PdfError::reference_depth_exceeded(40));

    // A caller's depth limit never lets the recursion pass the fixed cap.
    limits.max_reference_depth = 1u << 20;
    // Ten fonts past kNativeRecursionCap stay far below the caller's limit; the error still
    // reports that limit.
    const pdf::Document past_cap = chain(uint32_t(kNativeRecursionCap) + 10);
    auto capped = inspect_fonts(past_cap, {indirect_use(1)}, limits);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), PdfError::reference_depth_exceeded(1u << 20));
}

TEST(FontRecorder, ReferenceLoopsEndTheInspection) {
    // Each font reaches object 1 through a different entry: /FontDescriptor, /BaseFont, /Subtype,
    // /DescendantFonts, or /FontFile inside a direct descriptor. Objects 1 and 2 refer to each
    // other endlessly, so resolving them ends in a depth error rather than a finding.
    for (const char* font : {"<< /Type /Font /Subtype /TrueType /FontDescriptor 1 0 R >>",
                             "<< /Type /Font /Subtype /Type1 /BaseFont 1 0 R >>",
                             "<< /Type /Font /Subtype 1 0 R >>", "<< /Type /Font /Subtype /Type0 /DescendantFonts 1 0 R >>",
                             "<< /Type /Font /Subtype /Type1 /FontDescriptor << /FontFile 1 0 R >> >>"}) {
        pdf::Document doc;
        add_text_object(doc, 1, "2 0 R");
        add_text_object(doc, 2, "1 0 R");
        add_text_object(doc, 5, font);
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5)});
        ASSERT_FALSE(summary) << font;
        // The error names the default SafetyLimits depth, since inspect_fonts is called here
        // without limits.
        EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth)) << font;
    }
}

}  // namespace
}  // namespace tessora::fonts
