/*
 * Tests how a font's /Encoding value becomes a CMap decoder, and how every embedded CMap stream of
 * a document is scanned for CIDs above 65,535. DocumentFixture holds a document with default
 * SafetyLimits, a step budget and a predefined-CMap cache; a case builds objects through it, then
 * resolve finishes the document and hands the encoding to resolve_cmap_decoder. Encodings that are
 * unresolvable or of the wrong kind give an Unavailable decoder, while the size and
 * reference-depth limits give errors.
 */
#include "fonts/cmap_streams.h"

#include "support/cmap_text.h"
#include "support/doc_builder.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::hex;
using Cids = std::vector<uint16_t>;

// A document built in the test, its objects resolved under default limits.
struct DocumentFixture {
    pdf::Document document;
    SafetyLimits limits;
    // One budget of 1000 steps, shared by every resolution this fixture makes.
    StepBudget budget{1000};
    fontfile::predefined_cmaps::DecoderCache cache;

    // Builds an unnumbered stream object; add_object gives it a number when a case needs a
    // reference.
    pdf::Object stream(std::string_view data, std::initializer_list<pdf::DictionaryEntry> entries = {}) {
        const std::span<const pdf::DictionaryEntry> entry_span(entries.begin(), entries.size());
        return document.stream(document.make_dictionary(entry_span), document.store_bytes(data));
    }
    Result<fontfile::CmapDecoder, PdfError> resolve(pdf::Object encoding) {
        // Finishing happens here, so every object must be added before resolve is called.
        test_support::finish_document(document);
        return resolve_cmap_decoder(Resolver(document, limits, budget), encoding, cache);
    }
};

TEST(ResolveCmapDecoder, EncodingValues) {
    // A one-byte codespace and one range: codes 00 to FF map to CIDs 5 to 260, so code 01 decodes
    // to CID 6.
    const std::string ranges =
        "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <00> <FF> 5 endcidrange";
    struct Case {
        std::string_view name;
        std::function<pdf::Object(DocumentFixture&)> encoding;
        fontfile::CmapDecoder::Kind kind;
    };
    // Unknown names, non-name values and dangling references all yield Unavailable rather than an
    // error; a usecmap of Identity-H alone keeps the Identity kind, and any own range makes the
    // decoder Parsed.
    const Case cases[] = {
        {"Identity-H", [](auto& f) { return f.document.name("Identity-H"); }, fontfile::CmapDecoder::Kind::Identity},
        {"built-in name", [](auto& f) { return f.document.name("GBK-EUC-H"); }, fontfile::CmapDecoder::Kind::Parsed},
        {"unknown name", [](auto& f) { return f.document.name("Foo-H"); }, fontfile::CmapDecoder::Kind::Unavailable},
        {"integer", [](auto&) { return test_support::integer(1); }, fontfile::CmapDecoder::Kind::Unavailable},
        {"null", [](auto&) { return pdf::Object::null(); }, fontfile::CmapDecoder::Kind::Unavailable},
        {"dangling reference", [](auto&) { return test_support::ref(9); }, fontfile::CmapDecoder::Kind::Unavailable},
        {"referenced stream",
         [&](auto& f) { return test_support::add_object(f.document, 3, f.stream(ranges)); },
         fontfile::CmapDecoder::Kind::Parsed},
        {"flate stream",
         [&](auto& f) {
             return f.stream(test_support::flate_compress(ranges), {{"Filter", f.document.name("FlateDecode")}});
         },
         fontfile::CmapDecoder::Kind::Parsed},
        {"undecodable stream read as stored",
         [&](auto& f) { return f.stream(ranges, {{"Filter", f.document.name("NoSuchDecode")}}); },
         fontfile::CmapDecoder::Kind::Parsed},
        {"identity base only",
         [](auto& f) {
             return f.stream("1 begincodespacerange <0000> <FFFF> endcodespacerange /Identity-H usecmap");
         },
         fontfile::CmapDecoder::Kind::Identity},
        {"identity base with own ranges",
         [](auto& f) { return f.stream("/Identity-H usecmap 1 begincidrange <0000> <0001> 7 endcidrange"); },
         fontfile::CmapDecoder::Kind::Parsed},
        {"stream without mappings", [](auto& f) { return f.stream("begincmap endcmap"); },
         fontfile::CmapDecoder::Kind::Unavailable},
    };
    for (const auto& c : cases) {
        DocumentFixture fixture;
        const pdf::Object encoding = c.encoding(fixture);
        auto decoder = fixture.resolve(encoding);
        ASSERT_TRUE(decoder) << c.name;
        EXPECT_EQ(decoder->kind(), c.kind) << c.name;
        // Only the three cidrange streams are both Parsed and named with "stream"; the built-in
        // name case is left out of the decode check.
        if (c.kind == fontfile::CmapDecoder::Kind::Parsed && c.name.find("stream") != std::string_view::npos) {
            EXPECT_EQ(decoder->decode(hex("01")), (Cids{6})) << c.name;
        }
    }
}

TEST(ResolveCmapDecoder, Errors) {
    {
        DocumentFixture fixture;
        // The 64 spaces inflate past the 16-byte limit, which is an error rather than an
        // Unavailable decoder.
        fixture.limits.max_decoded_stream_size = 16;
        const std::string data(64, ' ');
        const pdf::Object encoding =
            fixture.stream(test_support::flate_compress(data), {{"Filter", fixture.document.name("FlateDecode")}});
        auto decoder = fixture.resolve(encoding);
        ASSERT_FALSE(decoder);
        EXPECT_EQ(decoder.error(), PdfError::font_program_too_large(16));
    }
    {
        DocumentFixture fixture;
        // Objects 1 and 2 refer to each other, so resolution goes on until max_reference_depth.
        test_support::add_object(fixture.document, 1, test_support::ref(2));
        test_support::add_object(fixture.document, 2, test_support::ref(1));
        auto decoder = fixture.resolve(test_support::ref(1));
        ASSERT_FALSE(decoder);
        EXPECT_EQ(decoder.error(), PdfError::reference_depth_exceeded(fixture.limits.max_reference_depth));
    }
}

TEST(EmbeddedCmapScan, EveryCmapStreamWithALargeCid) {
    DocumentFixture fixture;
    pdf::Document& document = fixture.document;
    // The range from <0000> to <FFFF> starting at CID 1 ends at 1 + 65535 = 65536, one past the
    // limit; narrow_range ends at exactly 65535 and is not reported.
    const std::string wide_range = "1 begincidrange <0000> <FFFF> 1 endcidrange";
    const std::string wide_char = "1 begincidchar <41> 70000 endcidchar";
    const std::string narrow_range = "1 begincidrange <0000> <FFFE> 1 endcidrange";
    auto add = [&](uint32_t number, pdf::Object object, uint16_t generation = 0) {
        test_support::add_object(document, number, object, generation);
    };
    // Added out of order: the scan goes by object number.
    add(9, fixture.stream(wide_char, {{"CMapName", document.name("Identity-H")}}));
    add(7, fixture.stream(wide_range, {{"CMapName", document.name("Custom")}}));
    add(8, fixture.stream(wide_range, {{"Type", document.name("CMap")}}));  // no /CMapName
    add(10, fixture.stream(narrow_range, {{"CMapName", pdf::Object::null()}}));
    add(11, document.dictionary({{"CMapName", document.name("NotAStream")}}));
    add(12,
        fixture.stream(test_support::flate_compress(wide_char),
                       {{"CMapName", document.name("Packed")}, {"Filter", document.name("FlateDecode")}}),
        3);
    test_support::finish_document(document);

    // Expected findings are 7, 9 and 12 in object order. Stream 8 is skipped despite its wide
    // range, having no /CMapName; 9 is reported though named Identity-H; 11 is a dictionary; 12 is
    // inflated first and reported with generation 3.
    auto findings = inspect_all_embedded_cmap_cids(document, 1 << 20);
    ASSERT_TRUE(findings);
    EXPECT_EQ(*findings,
              (std::vector<RuleFailure>{
                  {PdfObjectId{7, 0}, "embedded CMap stream 7 0 contains a CID greater than 65,535"},
                  {PdfObjectId{9, 0}, "embedded CMap stream 9 0 contains a CID greater than 65,535"},
                  {PdfObjectId{12, 3}, "embedded CMap stream 12 3 contains a CID greater than 65,535"},
              }));

    // With a 16-byte limit, decoding a stream fails and ends the whole scan with an error instead
    // of skipping that stream.
    auto too_large = inspect_all_embedded_cmap_cids(document, 16);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error(), PdfError::font_program_too_large(16));
}

}  // namespace
}  // namespace tessora::fonts
