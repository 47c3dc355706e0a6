/*
 * Checks the exact text of every error constructor, the default SafetyLimits, the ordering of
 * object ids and resource keys, and how rule failures are sorted and deduplicated. Every check
 * compares against literal values, so changing a message or a default means updating the matching
 * case here.
 */
#include "core/error.h"
#include "core/ids.h"
#include "core/limits.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

TEST(Errors, EveryTextRendersExactly) {
    struct Case {
        ValidationError error;
        const char* text;
    };
    // Each case pairs an error with its full to_string text. The two encrypted_document cases show
    // that an empty reason drops both the colon and the suffix.
    const Case cases[] = {
        {PdfError::input_too_large(268435457, 268435456), "input is 268435457 bytes, exceeding the 268435456-byte limit"},
        {PdfError::parse("bad xref"), "PDF parser rejected the input: bad xref"},
        {PdfError::object_count_exceeded(11, 10), "PDF contains 11 objects, exceeding the 10-object limit"},
        {PdfError::pdfa1_object_limit(8388608, 8388607), "PDF contains 8388608 indirect objects, exceeding the PDF/A-1 limit of 8388607"},
        {PdfError::reference_depth_exceeded(256), "reference chain exceeds the configured depth of 256"},
        {PdfError::unexpected_type(kMissingIndirectObject), "required object has an unexpected type: missing indirect object"},
        {PdfError::xmp_too_large("limit"), "XMP metadata stream exceeds the decoded-size limit: limit"},
        {PdfError::icc_too_large("limit"), "ICC profile stream exceeds the decoded-size limit: limit"},
        {PdfError::content_stream_too_large(5), "a content stream exceeds the decoded-size limit of 5 bytes"},
        {PdfError::total_content_too_large(6), "content streams exceed the total decoded-size limit of 6 bytes"},
        {PdfError::font_program_too_large(7), "embedded font program exceeds the decoded-size limit of 7 bytes"},
        {PdfError::xfa_too_large(8), "an XFA stream exceeds the decoded-size limit of 8 bytes"},
        {PdfError::total_font_too_large(9), "font streams exceed the total decoded-size limit of 9 bytes"},
        {PdfError::total_other_streams_too_large(10),
         "streams other than content and fonts exceed the total decoded-size limit of 10 bytes"},
        {ValidationError::io("No such file or directory"), "could not read input: No such file or directory"},
        {ValidationError::missing_profile(),
         "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile"},
        {ValidationError::invalid_profile_declaration("x"), "document has an invalid validation profile declaration: x"},
        {ValidationError::unsupported_profile(ValidationProfile::PdfUa2), "validation profile PDF/UA-2 is not implemented yet"},
        {ValidationError::unsupported_profile(ValidationProfile::PdfA4), "validation profile PDF/A-4 is not implemented yet"},
        {ValidationError::encrypted_document("a user password is required"),
         "document is encrypted and cannot be read: a user password is required"},
        {ValidationError::encrypted_document(""), "document is encrypted and cannot be read"},
    };
    // EXPECT_EQ continues past a mismatch, so every wrong text is reported in one run.
    for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

// These are 256 MiB of input, 32 MiB per decoded stream, 256 MiB of decoded content in total, one
// million objects, a reference depth of 256 and 1024 cross-reference revisions.
TEST(Limits, Defaults) {
    SafetyLimits l;
    EXPECT_EQ(l.max_input_size, 268435456u);
    EXPECT_EQ(l.max_decoded_stream_size, 33554432u);
    EXPECT_EQ(l.max_total_decoded_content_size, 268435456u);
    EXPECT_EQ(l.max_object_count, 1000000u);
    // This depth of 256 is the value the catalog test expects from a self-referencing /Root under
    // default limits.
    EXPECT_EQ(l.max_reference_depth, 256u);
    EXPECT_EQ(l.max_xref_revisions, 1024u);
}

TEST(Ids, ObjectIdAndResourceKeyOrder) {
    // Ids compare by object number first, then by generation: {2, 1} precedes {10, 0} because 2 <
    // 10.
    EXPECT_LT((PdfObjectId{2, 0}), (PdfObjectId{2, 1}));
    EXPECT_LT((PdfObjectId{2, 1}), (PdfObjectId{10, 0}));
    // Any object key sorts before any text key, even one with object number 999.
    EXPECT_LT(ResourceKey::object({999, 0}), ResourceKey::text("direct/A"));
    // Text keys compare byte by byte, so F1 precedes F10 as its prefix.
    EXPECT_LT(ResourceKey::text("direct/F1"), ResourceKey::text("direct/F10"));
    // 0x7f sorts before 0xc3, so bytes compare as unsigned; a signed char comparison would put
    // 0xc3 first.
    EXPECT_LT(ResourceKey::text("direct/\x7f"), ResourceKey::text("direct/\xc3"));
}

TEST(Ids, FindingsSortAndDedup) {
    // Sorting puts failures without an id before those with one, then orders by text. Duplicates
    // survive sorting.
    std::vector<RuleFailure> f = {{std::nullopt, "b"}, {PdfObjectId{3, 0}, "a"}, {std::nullopt, "a"}, {std::nullopt, "a"}};
    sort_rule_failures(f);
    std::vector<RuleFailure> sorted = {{std::nullopt, "a"}, {std::nullopt, "a"}, {std::nullopt, "b"}, {PdfObjectId{3, 0}, "a"}};
    EXPECT_EQ(f, sorted);
    // Dedup runs on the already sorted vector and keeps a single copy of each equal id and text
    // pair.
    sort_and_dedup_rule_failures(f);
    std::vector<RuleFailure> clean = {{std::nullopt, "a"}, {std::nullopt, "b"}, {PdfObjectId{3, 0}, "a"}};
    EXPECT_EQ(f, clean);
}

}  // namespace
}  // namespace tessora
