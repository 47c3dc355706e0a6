/*
 * Tests the three language-tag grammars, and inspect_dictionary_with, which reads a dictionary's
 * /Lang entry through a Resolver and checks it against a given grammar. A finding carries the
 * object id given to it and a message that starts with the caller's label. The dictionary test
 * builds a small document whose reference chain checks how the entry is resolved and how the depth
 * limit applies.
 */
#include "metadata/language.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::metadata::language {
namespace {

TEST(LanguageTags, Grammars) {
    struct Case {
        std::string tag;
        bool pdfa1, pdfa23, pdfua1;
    };
    // The empty tag passes the two PDF/A grammars but fails the PDF/UA-1 grammar. Tags such as
    // de-CH-1996 and en-12345678 pass only the two later grammars. Subtags may have at most eight
    // characters, and spaces, underscores and empty subtags fail every grammar.
    const Case cases[] = {
        {"", true, true, false},
        {"en", true, true, true},
        {"en-US", true, true, true},
        {"EN-us", true, true, true},
        {"de-CH-1996", false, true, true},
        {"1en", false, false, false},
        {"en-", false, false, false},
        {"-en", false, false, false},
        {"en--US", false, false, false},
        {"-", false, false, false},
        {"abcdefgh", true, true, true},
        {"abcdefghi", false, false, false},
        {"en-abcdefghi", false, false, false},
        {"en-12345678", false, true, true},
        {"x-klingon", true, true, true},
        {"fr-\xC3\xA9t\xC3\xA9", false, false, false},
        {"en US", false, false, false},
        {"en_US", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_language_tag(c.tag), c.pdfa1) << c.tag;
        EXPECT_EQ(is_language_tag_pdfa23(c.tag), c.pdfa23) << c.tag;
        EXPECT_EQ(is_language_tag_pdfua1(c.tag), c.pdfua1) << c.tag;
    }
}

TEST(LanguageTags, InspectDictionary) {
    using test_support::add_object;
    using test_support::ref;
    pdf::Document doc;
    // The length 6 is given explicitly because the literal contains NUL bytes, and constructing
    // from a bare char pointer would stop at the first one.
    const pdf::Object utf16_fr = doc.string(std::string("\xFE\xFF\x00" "f" "\x00" "r", 6));
    // Objects 3 to 2 to 1 form a chain of two references that ends at the tag string.
    add_object(doc, 1, doc.string("de-CH-1996"));
    add_object(doc, 2, ref(1));
    add_object(doc, 3, ref(2));
    test_support::finish_document(doc);

    auto dict = [&](pdf::Object lang) {
        return doc.dictionary({{"Lang", lang}}).as_dictionary();
    };
    const PdfObjectId id{7, 0};
    // A single budget of 100 steps is shared by both resolvers and by every call below.
    StepBudget budget(100);
    const SafetyLimits limits;
    const Resolver resolver(doc, limits, budget);
    // A limit of one reference hop is too short for the chain that starts at object 3.
    SafetyLimits one_hop;
    one_hop.max_reference_depth = 1;
    const Resolver short_resolver(doc, one_hop, budget);

    // A UTF-16BE string with a byte-order mark that decodes to "fr".
    EXPECT_FALSE(inspect_dictionary_with(resolver, *dict(utf16_fr), id, "catalog", is_language_tag_pdfua1));
    // Absent, a name, a dangling reference: nothing.
    EXPECT_FALSE(inspect_dictionary_with(resolver, *doc.dictionary({}).as_dictionary(), id, "x", is_language_tag));
    // A name is not a string, so it is treated as if /Lang were absent, even though 1x fails the
    // grammar.
    EXPECT_FALSE(inspect_dictionary_with(resolver, *dict(doc.name("1x")), id, "x", is_language_tag));
    EXPECT_FALSE(inspect_dictionary_with(resolver, *dict(ref(99)), id, "x", is_language_tag));

    // Through two references: refused by the PDF/A-1 grammar, with the id.
    auto finding = inspect_dictionary_with(resolver, *dict(ref(3)), id, "structure element 4 0", is_language_tag);
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->object_id, id);
    EXPECT_EQ(finding->message, "structure element 4 0 /Lang is not an RFC 1766 language identifier");
    // The same chain passes the PDF/A-2/3 grammar, so that call gives no finding.
    EXPECT_FALSE(inspect_dictionary_with(resolver, *dict(ref(3)), id, "x", is_language_tag_pdfa23));
    // A chain longer than the depth limit is dropped like an absent entry.
    EXPECT_FALSE(inspect_dictionary_with(short_resolver, *dict(ref(3)), id, "x", is_language_tag));

    // No object id given: the finding carries none.
    auto bare = inspect_dictionary_with(resolver, *dict(doc.string("")), std::nullopt, "catalog", is_language_tag_pdfua1);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->object_id, std::nullopt);
    EXPECT_EQ(bare->message, "catalog /Lang is not an RFC 1766 language identifier");
}

}  // namespace
}  // namespace tessora::metadata::language
