/*
 * Tests rules::validation::declared_profile, which picks a validation profile from the
 * identification values held in a document summary's XMP. The helper `declared` fills an
 * XmpMetadata straight from a Declaration, so no XMP text is parsed and only the choice of profile
 * is exercised. One test lists declarations that map to each profile. Another lists declarations
 * that are rejected, together with their exact error text. The last covers a summary with no XMP,
 * with XMP lacking both schemas, and with XMP that failed to parse.
 */
#include "rules/validation.h"

#include "metadata/xmp.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessora {

using inspection::DocumentSummary;
namespace {

using enum ValidationProfile;

// One identification as the XMP reader would record it. The name labels the case, the vectors hold
// every value found for each property, and the two flags say whether the pdfaid and pdfuaid
// schemas were seen.
struct Declaration {
    const char* name;
    std::vector<std::string> pdfa_part;
    std::vector<std::string> pdfa_conformance;
    std::vector<std::string> pdfua_part;
    bool pdfaid = false;
    bool pdfuaid = false;
};

// Only the xmp field of the summary is set; everything else keeps its default.
Result<ValidationProfile, ValidationError> declared(const Declaration& c) {
    auto xmp = std::make_shared<metadata::XmpMetadata>();
    xmp->has_pdfaid_schema = c.pdfaid;
    xmp->has_pdfuaid_schema = c.pdfuaid;
    xmp->pdfaid_part_values = c.pdfa_part;
    xmp->pdfaid_conformance_values = c.pdfa_conformance;
    xmp->pdfuaid_part_values = c.pdfua_part;
    DocumentSummary d;
    d.xmp = xmp;
    return rules::validation::declared_profile(d);
}

// The part is read as an integer, so "+1" and "01" both give part 1. Part 4 needs no conformance
// letter and also takes E or F. A PDF/UA declaration needs only its part.
TEST(DeclaredProfile, ProfilesThatMatch) {
    const struct {
        Declaration declaration;
        ValidationProfile expected;
    } cases[] = {
        {{"1 A", {"1"}, {"A"}, {}, true}, PdfA1a},
        {{"1 B", {"1"}, {"B"}, {}, true}, PdfA1b},
        {{"+1 B", {"+1"}, {"B"}, {}, true}, PdfA1b},
        {{"01 B", {"01"}, {"B"}, {}, true}, PdfA1b},
        {{"2 B", {"2"}, {"B"}, {}, true}, PdfA2b},
        {{"2 A", {"2"}, {"A"}, {}, true}, PdfA2a},
        {{"2 U", {"2"}, {"U"}, {}, true}, PdfA2u},
        {{"3 B", {"3"}, {"B"}, {}, true}, PdfA3b},
        {{"3 A", {"3"}, {"A"}, {}, true}, PdfA3a},
        {{"3 U", {"3"}, {"U"}, {}, true}, PdfA3u},
        {{"4 none", {"4"}, {}, {}, true}, PdfA4},
        {{"4 E", {"4"}, {"E"}, {}, true}, PdfA4e},
        {{"4 F", {"4"}, {"F"}, {}, true}, PdfA4f},
        {{"ua 1", {}, {}, {"1"}, false, true}, PdfUa1},
        {{"ua 2", {}, {}, {"2"}, false, true}, PdfUa2},
    };
    for (const auto& c : cases) {
        const auto r = declared(c.declaration);
        // An ASSERT, so the first failing case stops the loop and prints its error text.
        ASSERT_TRUE(r) << c.declaration.name << ": " << r.error().to_string();
        EXPECT_EQ(*r, c.expected) << c.declaration.name;
    }
}

// Each rejection carries kind InvalidProfileDeclaration and a text that quotes the values. The
// "+2" case shows the part printed as the parsed integer 2, while the conformance keeps its
// written form "BB".
TEST(DeclaredProfile, InvalidDeclarations) {
    const struct {
        Declaration declaration;
        const char* text;
    } cases[] = {
        {{"lower case", {"1"}, {"a"}, {}, true},
         "pdfaid:part 1 and pdfaid:conformance Some(\"a\") do not identify a known PDF/A profile"},
        {{"2 without conformance", {"2"}, {}, {}, true},
         "pdfaid:part 2 and pdfaid:conformance None do not identify a known PDF/A profile"},
        {{"4 with B", {"4"}, {"B"}, {}, true},
         "pdfaid:part 4 and pdfaid:conformance Some(\"B\") do not identify a known PDF/A profile"},
        {{"1 with U", {"1"}, {"U"}, {}, true},
         "pdfaid:part 1 and pdfaid:conformance Some(\"U\") do not identify a known PDF/A profile"},
        {{"longer letter", {"+2"}, {"BB"}, {}, true},
         "pdfaid:part 2 and pdfaid:conformance Some(\"BB\") do not identify a known PDF/A profile"},
        {{"empty letter", {"4"}, {""}, {}, true},
         "pdfaid:part 4 and pdfaid:conformance Some(\"\") do not identify a known PDF/A profile"},
        {{"part 5", {"5"}, {"B"}, {}, true},
         "pdfaid:part 5 and pdfaid:conformance Some(\"B\") do not identify a known PDF/A profile"},
        {{"1.0", {"1.0"}, {"B"}, {}, true}, "pdfaid:part value \"1.0\" is not an integer"},
        {{"no part", {}, {"B"}, {}, true}, "expected exactly one pdfaid:part value, found []"},
        {{"two parts", {"1", "2"}, {"B"}, {}, true}, "expected exactly one pdfaid:part value, found [\"1\", \"2\"]"},
        {{"two conformances", {"1"}, {"A", "B"}, {}, true},
         "expected at most one pdfaid:conformance value, found [\"A\", \"B\"]"},
        {{"both schemas", {"1"}, {"B"}, {"1"}, true, true}, "both PDF/A and PDF/UA identification schemas are present"},
        {{"ua 3", {}, {}, {"3"}, false, true}, "pdfuaid:part 3 does not identify a known PDF/UA profile"},
        {{"ua x", {}, {}, {"x"}, false, true}, "pdfuaid:part value \"x\" is not an integer"},
        {{"ua none", {}, {}, {}, false, true}, "expected exactly one pdfuaid:part value, found []"},
    };
    for (const auto& c : cases) {
        const auto r = declared(c.declaration);
        ASSERT_FALSE(r) << c.declaration.name;
        EXPECT_EQ(r.error().kind, ValidationError::Kind::InvalidProfileDeclaration) << c.declaration.name;
        EXPECT_EQ(r.error().text, c.text) << c.declaration.name;
        // to_string puts a fixed prefix before the same text.
        EXPECT_EQ(r.error().to_string(), std::string("document has an invalid validation profile declaration: ") + c.text);
    }
}

TEST(DeclaredProfile, MissingOrUnparsedXmp) {
    DocumentSummary without;
    // No XMP at all gives missing_profile.
    EXPECT_EQ(rules::validation::declared_profile(without).error(), ValidationError::missing_profile());

    DocumentSummary neither;
    neither.xmp = std::make_shared<metadata::XmpMetadata>();
    // XMP present but with neither identification schema also gives missing_profile, not an
    // invalid declaration.
    EXPECT_EQ(rules::validation::declared_profile(neither).error(), ValidationError::missing_profile());

    DocumentSummary broken;
    broken.xmp_error = "no element found";
    // A recorded parser error is reported with the parser's own message appended.
    EXPECT_EQ(rules::validation::declared_profile(broken).error().text, "XMP metadata could not be parsed: no element found");
}

}  // namespace
}  // namespace tessora
