/*
 * Tests the model helpers: extract_trailer_id accepts only exactly two strings, and
 * summarize_fonts counts font objects and those whose descriptor names a font file. Also covered
 * are check_pdfa1_object_limit at its boundary and count_in_use_xref_entries. Documents are built
 * object by object with the shared builder helpers and finished before being read.
 */
#include "core/model.h"
#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora {
namespace {

using namespace model;

using test_support::add_object;
using test_support::integer;
using test_support::ref;

TEST(TrailerId, OnlyTwoStringsMakeAnIdentifier) {
    pdf::Document doc;
    using Ids = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::vector<pdf::Object> elements;
        Ids expected;
    };
    // Strings keep their raw bytes, including an embedded zero byte, and two empty strings still
    // make an identifier.
    const Case cases[] = {
        {"two strings", {doc.string("\x01"), doc.string(std::string("a\0b", 3))},
         Ids({"\x01", std::string("a\0b", 3)})},
        {"two empty strings", {doc.string(""), doc.string("")}, Ids({"", ""})},
        {"string and integer", {doc.string("\x01"), integer(7)}, std::nullopt},
        {"string and reference", {doc.string("\x01"), ref(3)}, std::nullopt},
        {"three strings", {doc.string("\x01"), doc.string("\x02"), doc.string("\x03")}, std::nullopt},
        {"one string", {doc.string("\x01")}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_trailer_id(c.elements), c.expected);
    }
}

TEST(FontSummary, CountsFontsAndEmbeddedPrograms) {
    pdf::Document doc;
    auto font = [&](std::vector<pdf::DictionaryEntry> extra) {
        extra.insert(extra.begin(), {"Type", doc.name("Font")});
        return doc.dictionary(extra);
    };
    add_object(doc, 1, font({{"FontDescriptor", ref(2)}}));
    add_object(doc, 2, doc.dictionary({{"FontFile2", ref(50)}}));  // presence alone counts
    add_object(doc, 3, font({{"FontDescriptor", doc.dictionary({{"FontFile3", pdf::Object::null()}})}}));
    add_object(doc, 4, font({{"FontDescriptor", doc.dictionary({{"FontName", doc.name("X")}})}}));
    add_object(doc, 5, font({{"FontDescriptor", ref(60)}}));  // dangling
    add_object(doc, 6, font({{"FontDescriptor", ref(7)}}));
    add_object(doc, 7, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"FontFile", integer(1)}}),
                                  doc.store_bytes("")));  // a stream descriptor is not a dictionary
    add_object(doc, 8, font({}));
    add_object(doc, 9, ref(10));
    add_object(doc, 10, doc.name("Font"));
    add_object(doc, 11, doc.dictionary({{"Type", ref(10)}}));  // an indirect /Type does not count
    add_object(doc, 12, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Type", doc.name("Font")}}),
                                   doc.store_bytes("")));
    add_object(doc, 13, doc.dictionary({{"Type", doc.string("Font")}}));
    test_support::finish_document(doc);

    // 256 is the depth limit for following descriptor references.
    auto counts = summarize_fonts(doc, 256);
    ASSERT_TRUE(counts.has_value());
    // Fonts are objects 1, 3, 4, 5, 6, 8 and 12, each a dictionary or stream whose /Type is the
    // direct name Font. Object 9 is a reference, 11 has an indirect /Type and 13 a string /Type,
    // so none of them count.
    EXPECT_EQ(counts->font_count, 7u);
    // Objects 1 and 3 count as embedded, since the presence of a font file key counts even when
    // its value is dangling or null. Object 6 does not count, because its descriptor is a stream.
    EXPECT_EQ(counts->embedded_font_count, 2u);
}

TEST(FontSummary, DescriptorChainErrorEndsTheCount) {
    pdf::Document doc;
    add_object(doc, 1, doc.dictionary({{"Type", doc.name("Font")}, {"FontDescriptor", ref(2)}}));
    add_object(doc, 2, ref(3));
    add_object(doc, 3, doc.dictionary({{"FontFile", integer(1)}}));
    test_support::finish_document(doc);
    // Font 1's descriptor 2 refers on to object 3. With depth 1 the chain fails and the whole
    // summary returns the error instead of a partial count, while depth 2 reaches object 3.
    auto counts = summarize_fonts(doc, 1);
    ASSERT_FALSE(counts.has_value());
    EXPECT_EQ(counts.error(), PdfError::reference_depth_exceeded(1));
    EXPECT_TRUE(summarize_fonts(doc, 2).has_value());
}

TEST(PdfA1ObjectLimit, BoundaryAndCounting) {
    // 8388607 is the largest count allowed; one more fails, reporting both the count and the
    // limit.
    EXPECT_FALSE(check_pdfa1_object_limit(8388607).has_value());
    EXPECT_EQ(check_pdfa1_object_limit(8388608), PdfError::pdfa1_object_limit(8388608, 8388607));
    EXPECT_EQ(check_pdfa1_object_limit(8388608)->to_string(),
              "PDF contains 8388608 indirect objects, exceeding the PDF/A-1 limit of 8388607");

    pdf::Document doc;
    using T = pdf::XrefEntry::Type;
    // In-use counting takes InUse and Compressed entries, so objects 1, 2 and 5 give 3, while free
    // entries 0 and 3 are left out.
    doc.set_xref_entries({{0, {T::Free, 0, 65535}}, {1, {T::InUse, 15, 0}}, {2, {T::Compressed, 5, 0}},
                          {3, {T::Free, 0, 1}}, {5, {T::InUse, 90, 0}}},
                         true);
    EXPECT_EQ(count_in_use_xref_entries(doc), 3u);
}

}  // namespace
}  // namespace tessora
