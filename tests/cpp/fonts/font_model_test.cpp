/*
 * Checks that a Type 0 FontModel, given the text content kept for it, reports the same CIDs and
 * codes as its CMap decoder gives when each string is decoded on its own. Reference builds the
 * expected values straight from the decoder, and the table test compares the model's type0_text
 * against them for Identity-H, an unknown CMap and an embedded CMap stream. Each Identity case is
 * checked twice, once with the text kept whole and once after it is read into IdentityText, so
 * both forms must agree. A last test shows that a Type 0 font without /Encoding yields a null
 * text.
 */
#include "fonts/font_model.h"

#include "cpp/fonts/font_test_support.h"
#include "support/inspection_context.h"
#include "support/object_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;

using test_fonts::TextRun;

// What the Type 0 checks read, taken string by string from the decoder: the
// rendered texts joined into one sequence, and each operation alone.
struct Reference {
    // Left empty when the decoder cannot decode the joined texts; otherwise it holds the distinct
    // CIDs in ascending order, so the model's list must also be sorted and free of repeats to
    // compare equal.
    std::optional<std::vector<uint16_t>> rendered_cids;
    // Left empty when the joined texts give no codes.
    std::optional<std::set<std::string>> rendered_codes;
    // Set by any operation, whether it sits inside /ActualText or not.
    bool an_operation_shows_cid_0 = false;
    std::set<std::string> codes_outside_actual_text;
};

// Rebuilds the values with one decoder call per string, so it gives an answer independent of the
// model's single walk.
Reference reference(const fontfile::CmapDecoder& decoder, const std::vector<std::string>& texts,
                    const std::vector<TextRun>& runs) {
    Reference expected;
    // The texts are joined before decoding, so a code may take its bytes from two texts. With
    // Identity-H, the texts 00 01, 05 and 00 01 join as 00 01 05 00 01 and read as 0001, 0500 and
    // an odd last byte 01, so the same text pairs differently the second time it is shown.
    std::string rendered;
    for (const std::string& text : texts) rendered += text;
    if (auto cids = decoder.decode(rendered)) {
        // Sorting and then erasing the repeated tail leaves each CID once, in ascending order.
        std::sort(cids->begin(), cids->end());
        cids->erase(std::unique(cids->begin(), cids->end()), cids->end());
        expected.rendered_cids = *cids;
    }
    if (const auto codes = decoder.codes(rendered))
        expected.rendered_codes = std::set<std::string>(codes->begin(), codes->end());
    for (const TextRun& run : runs) {
        const auto cids = decoder.decode(run.bytes);
        // CID 0 is looked for before the /ActualText skip below, so an operation inside
        // /ActualText still sets the flag, as the fourth case checks.
        if (cids && std::find(cids->begin(), cids->end(), uint16_t{0}) != cids->end())
            expected.an_operation_shows_cid_0 = true;
        // Only the codes are limited to operations outside /ActualText.
        if (run.inside_actual_text) continue;
        if (const auto codes = decoder.codes(run.bytes))
            expected.codes_outside_actual_text.insert(codes->begin(), codes->end());
    }
    return expected;
}

// Builds an operation from its bytes and /ActualText flag alone; the two leading fields stay
// empty.
TextRun run(std::string bytes, bool inside_actual_text = false) {
    return TextRun{std::nullopt, std::nullopt, std::move(bytes), inside_actual_text};
}

// Each value becomes one char, so zero bytes and bytes from 0x80 up stay in the string instead of
// ending it, as they would in a C string literal.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) text.push_back(char(value));
    return text;
}

TEST(FontModelType0Text, OneWalkReadsAsTheDecoderReadsEachString) {
    struct Case {
        const char* name;
        const char* encoding;
        std::vector<std::string> rendered;  // each text shown outside mode 3, in order
        std::vector<TextRun> runs;
    };
    // The embedded CMap: one-byte codes 00-7F, two-byte codes 8000-FFFF; CIDs
    // for 00-3F (CID 0 at 00) and for 8000-80FF only.
    const std::string mixed = "2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange "
                              "2 begincidrange <00> <3F> 0 <8000> <80FF> 100 endcidrange";
    // Each case gives its encoding, the texts rendered outside mode 3 and the operations. The
    // embedded cases use "7 0 R", which names the CMap stream added as object 7.
    const std::vector<Case> cases = {
        {"Identity, even", "/Identity-H", {bytes({0, 1, 0, 2, 0, 1})}, {run(bytes({0, 1})), run(bytes({0, 2}), true)}},
        {"Identity, an odd last byte is one more CID but no code", "/Identity-H", {bytes({0, 5, 0})},
         {run(bytes({1, 0, 7})), run(bytes({0}))}},
        {"Identity, a single byte has a CID and no code", "/Identity-H", {bytes({9})}, {run(bytes({9}), true)}},
        {"Identity, CID 0 inside /ActualText still counts", "/Identity-H", {bytes({0, 1})},
         {run(bytes({0, 0}), true), run(bytes({0, 3}))}},
        {"Identity, CID 0 among the codes of an operation outside /ActualText", "/Identity-H",
         {bytes({0, 1, 0, 0})}, {run(bytes({0, 1, 0, 0})), run(bytes({0, 1, 0, 0}), true)}},
        {"Identity, texts read by the sequence, by operations outside /ActualText, or by both", "/Identity-H",
         {bytes({0, 1, 0, 2}), bytes({7}), bytes({0, 1, 0, 2}), bytes({3, 4})},
         {run(bytes({0, 1, 0, 2})), run(bytes({3, 4}), true), run(bytes({5, 0, 0, 0}))}},
        {"an unknown CMap decodes nothing", "/Unknown-H", {bytes({0, 1})}, {run(bytes({0, 0}))}},
        {"embedded, every code mapped", "7 0 R", {bytes({1, 0x80, 0x10, 2, 1})},
         {run(bytes({1, 2})), run(bytes({0x80, 0x01, 0}))}},
        {"embedded, a code without a CID spoils the CIDs, not the codes", "7 0 R", {bytes({1, 0x50, 0x90, 0x00})},
         {run(bytes({0, 0x50})), run(bytes({0x41}))}},
        {"embedded, bytes that do not split give neither", "7 0 R", {bytes({1, 0x80})},
         {run(bytes({0x80})), run(bytes({0x3F, 0xFF})), run(bytes({2}))}},
        {"embedded, an operation joins codes the text splits apart", "7 0 R", {bytes({0x80, 0x00, 0x20})},
         {run(bytes({0x80})), run(bytes({0x00, 0x20}))}},
        {"Identity, texts shown again at an odd offset pair across the texts", "/Identity-H",
         {bytes({0, 1}), bytes({5}), bytes({0, 1}), bytes({0, 1}), bytes({0, 1})},
         {run(bytes({0, 1}), true), run(bytes({0, 1})), run(bytes({0, 0}), true), run(bytes({0, 0}))}},
        {"Identity, an empty text changes no offset", "/Identity-H", {bytes({7}), "", bytes({7, 0})}, {run("")}},
        {"Identity, a text shown again pairs by the odd byte before it, whichever it is", "/Identity-H",
         {bytes({7}), bytes({0, 1}), bytes({5}), bytes({9}), bytes({0, 1}), bytes({0, 1}), bytes({7}), bytes({0, 1})},
         {}},
        {"embedded, a text shown again, then one that splits only with the next", "7 0 R",
         {bytes({1, 2}), bytes({1, 2}), bytes({0x80}), bytes({0x05}), bytes({1, 2}), bytes({0x3F})},
         {run(bytes({0x80})), run(bytes({1, 0x80, 0x05})), run(bytes({1, 0x80, 0x05}), true)}},
        {"embedded, a text that never splits spoils the sequence", "7 0 R",
         {bytes({1}), bytes({0x80}), bytes({1})}, {}},
    };
    for (const Case& c : cases) {
        pdf::Document doc;
        // Object 7 is added in every case, even when the font names an Identity or unknown CMap,
        // so only /Encoding differs between cases.
        add_text_stream(doc, 7, "<< /Type /CMap /CMapName /Mixed >>", mixed);
        add_text_object(doc, 5, std::string("<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding ") + c.encoding +
                                    " >>");
        test_support::finish_document(doc);
        test_support::TestInspection inspection;
        FontResources resources(inspection.context(doc));
        content::FontUse kept;
        kept.kind = FontKind::Type0;
        test_fonts::keep_type0_text(kept, c.rendered, c.runs);
        // Content reads the text of a font with an Identity CMap as it is
        // shown, into its values: the model reads the same from those.
        content::FontUse read_as_shown;
        read_as_shown.kind = FontKind::Type0;
        // std::get needs kept to hold the KeptText form here. emplace replaces whatever
        // read_as_shown held with an empty IdentityText, which the read then fills.
        std::get<content::KeptText>(kept.type0_text)
            .read_into(read_as_shown.type0_text.emplace<content::IdentityText>(), true);
        const bool identity = std::string_view(c.encoding) == "/Identity-H";
        for (const content::FontUse* use : {&kept, &read_as_shown}) {
            // IdentityText is built only for the Identity CMap, so the embedded and unknown cases
            // run once, with the text kept whole.
            if (use == &read_as_shown && !identity) continue;
            SCOPED_TRACE(use == &kept ? "text kept whole" : "text read as shown");
            // Each form gets a fresh model, so nothing read for the kept text carries into the
            // read-as-shown check.
            FontModel model(*doc.find(PdfObjectId{5, 0})->as_dictionary(), FontKind::Type0, "font",
                            PdfObjectId{5, 0});
            model.shown = use;

            // The decoder comes from the model itself, so the reference decodes with the same CMap
            // the model resolved. An unknown CMap still yields a decoder, one that decodes
            // nothing.
            auto decoder = model.cmap_decoder(resources);
            ASSERT_TRUE(decoder && *decoder) << c.name;
            // The expected values come from this decoder, not from fixed literals, so each case
            // checks only that the two ways of reading agree.
            const Reference expected = reference(**decoder, c.rendered, c.runs);
            auto text = model.type0_text(resources);
            ASSERT_TRUE(text && *text) << c.name;
            EXPECT_EQ((*text)->rendered_cids, expected.rendered_cids) << c.name;
            ASSERT_EQ((*text)->rendered_codes.has_value(), expected.rendered_codes.has_value()) << c.name;
            if (expected.rendered_codes) {
                const auto& codes = *(*text)->rendered_codes;
                EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()), *expected.rendered_codes) << c.name;
                // The set comparison above ignores repeats; equal sizes also show that the model
                // holds each code once.
                EXPECT_EQ(codes.size(), expected.rendered_codes->size()) << c.name << ": codes kept once";
            }
            EXPECT_EQ((*text)->an_operation_shows_cid_0, expected.an_operation_shows_cid_0) << c.name;
            const auto& outside = (*text)->codes_outside_actual_text;
            EXPECT_EQ(std::set<std::string>(outside.begin(), outside.end()), expected.codes_outside_actual_text)
                << c.name;
            EXPECT_EQ(outside.size(), expected.codes_outside_actual_text.size()) << c.name << ": codes kept once";
        }
    }
}

// Without /Encoding no CMap can be resolved. type0_text still succeeds, but it gives a null text
// rather than an empty one.
TEST(FontModelType0Text, NoEncodingNoText) {
    pdf::Document doc;
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F >>");
    test_support::finish_document(doc);
    test_support::TestInspection inspection;
    FontResources resources(inspection.context(doc));
    FontModel model(*doc.find(PdfObjectId{5, 0})->as_dictionary(), FontKind::Type0, "font", PdfObjectId{5, 0});
    auto text = model.type0_text(resources);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, nullptr);
}

}  // namespace
}  // namespace tessora::fonts
