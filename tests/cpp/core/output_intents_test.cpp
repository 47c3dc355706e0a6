/*
 * Checks how summarize_output_intents reads a catalog's /OutputIntents into an
 * OutputIntentsSummary, together with the two helpers it relies on: IccHeader::parse, which reads
 * the first 20 bytes of a destination profile, and decode_ascii_hex_stream, which applies to
 * streams whose /Filter is the ASCIIHexDecode name. IntentsFixture owns a document and
 * SafetyLimits; each test adds its objects first and then calls summarize, which builds the
 * catalog, finishes the object table and runs the summary. A problem inside one intent is recorded
 * in that intent's OutputIntentSummary. A reader size breach, or a reference chain past the depth
 * limit, fails the whole summary.
 */
#include "core/icc_header.h"
#include "core/output_intents.h"
#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessora {
namespace {

using namespace core::output_intents;

using test_support::add_object;
using test_support::integer;
using test_support::ref;

// A 20-byte header prefix: version bytes at 8 and 9, class at 12, colour space at 16.
std::string icc_prefix(std::string_view device_class, std::string_view color_space, uint8_t major, uint8_t minor_byte) {
    // Zero bytes fill every position not set here; callers pass exactly four bytes for each
    // signature, so the result stays 20 bytes long.
    std::string bytes(20, '\0');
    bytes[8] = char(major);
    bytes[9] = char(minor_byte);
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, color_space);
    return bytes;
}

TEST(IccHeader, ParsesTheFirstTwentyBytesOnly) {
    // Nineteen bytes is one short of the header, so parse gives no value.
    EXPECT_FALSE(IccHeader::parse(std::string(19, 'x')).has_value());

    // The minor version comes from the high four bits of byte 9: 0x40 gives 4 here, and 0x2F below
    // gives 2.
    auto header = IccHeader::parse(icc_prefix("mntr", "RGB ", 2, 0x40) + "rest of the profile");
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->device_class, "mntr");
    EXPECT_EQ(header->color_space, "RGB ");
    EXPECT_EQ(header->major, 2);
    EXPECT_EQ(header->minor, 4);

    // Signature bytes above 0x7F are characters of the same value (UTF-8 in the text).
    auto latin = IccHeader::parse(icc_prefix("A\xE9" "bc", "\xFF\x01\x02\x03", 4, 0x2F));
    ASSERT_TRUE(latin.has_value());
    EXPECT_EQ(latin->device_class, "A\xC3\xA9" "bc");
    EXPECT_EQ(latin->color_space, "\xC3\xBF\x01\x02\x03");
    EXPECT_EQ(latin->minor, 2);
}

TEST(IccHeader, InputProfileTests) {
    struct Case {
        const char* device_class;
        const char* color_space;
        uint8_t major;
        bool pdfa1;
        bool pdfa2;
    };
    // As these cases show, both checks need one of the classes mntr, prtr, scnr or spac and one of
    // the colour spaces RGB, CMYK, GRAY or Lab, compared byte for byte with the trailing space
    // included; the PDF/A-1 check also needs a major version of at most 2, and the PDF/A-2 check
    // at most 4.
    const Case cases[] = {
        {"mntr", "RGB ", 2, true, true},
        {"prtr", "CMYK", 2, true, true},
        {"scnr", "GRAY", 0, true, true},
        {"spac", "Lab ", 2, true, true},
        {"mntr", "RGB ", 3, false, true},
        {"prtr", "CMYK", 4, false, true},
        {"prtr", "CMYK", 5, false, false},
        {"link", "RGB ", 2, false, false},
        {"abst", "Lab ", 2, false, false},
        {"mntr", "rgb ", 2, false, false},
        {"mntr", "RGB\0", 2, false, false},
        {"mntr", "XYZ ", 2, false, false},
    };
    for (const auto& c : cases) {
        // The braced pairs take exactly four bytes, so the NUL inside "RGB\0" is kept as part of
        // the signature rather than ending it.
        auto header = IccHeader::parse(icc_prefix({c.device_class, 4}, {c.color_space, 4}, c.major, 0));
        ASSERT_TRUE(header.has_value());
        SCOPED_TRACE(std::string(c.device_class) + "/" + std::string(c.color_space, 4) + " v" + std::to_string(c.major));
        EXPECT_EQ(header->conforms_to_pdfa_1_input_profile(), c.pdfa1);
        EXPECT_EQ(header->conforms_to_pdfa_2_input_profile(), c.pdfa2);
    }
}

struct HexCase {
    const char* name;
    std::optional<const char*> filter;  // a /Filter name, when any
    std::string data;
    // Largest number of decoded bytes the decode may produce.
    size_t limit;
    // nullopt: no result (filter does not apply); else bytes or error
    std::optional<std::string> bytes;
    std::optional<AsciiHexError> error;
};

TEST(AsciiHexStream, DecodesTheStoredData) {
    // An odd final digit is completed with 0, so "3>" ends with the same byte as "30"; tab, CR, LF
    // and form feed are skipped, but NUL is not; anything after ">" is ignored; and the limit is
    // checked as each byte is produced, so even a completed single digit fails a limit of 0.
    const HexCase cases[] = {
        {"odd digit count completes with zero", "ASCIIHexDecode", "30 31 3>", 100, std::string("010"), {}},
        {"white space skipped, both cases", "ASCIIHexDecode", "4\t1\r\n6a\f6A >", 100, std::string("Ajj"), {}},
        {"end of data without marker", "ASCIIHexDecode", "4142", 100, std::string("AB"), {}},
        {"bytes after the marker ignored", "ASCIIHexDecode", "41>zz", 100, std::string("A"), {}},
        {"empty", "ASCIIHexDecode", "", 0, std::string(), {}},
        {"non-hex byte", "ASCIIHexDecode", "41G2", 100, {}, AsciiHexError{AsciiHexErrorKind::InvalidDigit, "invalid ASCII hexadecimal stream"}},
        {"NUL is not white space", "ASCIIHexDecode", std::string("41\0 42", 5), 100, {},
         AsciiHexError{AsciiHexErrorKind::InvalidDigit, "invalid ASCII hexadecimal stream"}},
        {"limit reached before the second byte", "ASCIIHexDecode", "4142>", 1, {},
         AsciiHexError{AsciiHexErrorKind::LimitExceeded, "decoded stream exceeds configured limit of 1 bytes"}},
        {"exactly the limit", "ASCIIHexDecode", "4142>", 2, std::string("AB"), {}},
        {"completed digit counts against the limit", "ASCIIHexDecode", "4", 0, {},
         AsciiHexError{AsciiHexErrorKind::LimitExceeded, "decoded stream exceeds configured limit of 0 bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::Document doc;
        const pdf::Dictionary* dict =
            c.filter ? doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Filter", doc.name(*c.filter)}})
                     : doc.make_dictionary({});
        pdf::Object stream = doc.stream(dict, doc.store_bytes(c.data));
        // The outer result fails only on a decode error; its inner optional is empty when the
        // filter does not apply.
        auto result = decode_ascii_hex_stream(*stream.stream, c.limit);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), *c.error);
        } else {
            ASSERT_TRUE(result.has_value());
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ(**result, *c.bytes);
        }
    }
}

// Only a /Filter whose value is directly the ASCIIHexDecode name applies: an array holding that
// name, another name, a string, a reference and a missing filter each give an empty inner result
// instead of decoded bytes.
TEST(AsciiHexStream, AppliesOnlyToADirectAsciiHexFilterName) {
    pdf::Document doc;
    const std::vector<pdf::Object> filters = {
        doc.array({doc.name("ASCIIHexDecode")}),
        doc.name("FlateDecode"),
        doc.string("ASCIIHexDecode"),
        ref(4),
    };
    for (const auto& filter : filters) {
        pdf::Object stream =
            doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Filter", filter}}), doc.store_bytes("41>"));
        auto result = decode_ascii_hex_stream(*stream.stream, 100);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->has_value());
    }
    pdf::Object bare = doc.stream(doc.make_dictionary({}), doc.store_bytes("41>"));
    auto result = decode_ascii_hex_stream(*bare.stream, 100);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

// Builds a document with one catalog whose /OutputIntents is given by the test.
struct IntentsFixture {
    pdf::Document doc;
    SafetyLimits limits;

    // Builds a profile stream whose dictionary holds /N 3 and, when given, a /Filter entry.
    pdf::Object profile_stream(std::string_view data, std::optional<pdf::Object> filter = std::nullopt) {
        std::vector<pdf::DictionaryEntry> entries = {{"N", integer(3)}};
        if (filter) entries.push_back({"Filter", *filter});
        return doc.stream(doc.make_dictionary(entries), doc.store_bytes(data));
    }
    pdf::Object intent(std::vector<pdf::DictionaryEntry> entries) { return doc.dictionary(entries); }

    // finish_table runs after the test's own objects and the catalog are added and before the
    // summary reads them; passing nullopt leaves /OutputIntents out of the catalog.
    Result<OutputIntentsSummary, PdfError> summarize(std::optional<pdf::Object> output_intents) {
        std::vector<pdf::DictionaryEntry> entries = {{"Type", doc.name("Catalog")}};
        if (output_intents) entries.push_back({"OutputIntents", *output_intents});
        const pdf::Dictionary* catalog = doc.make_dictionary(entries);
        doc.finish_table();
        return summarize_output_intents(doc, *catalog, limits);
    }
};

// An absent entry gives a default summary; a dictionary or a dangling reference is marked present
// but not an array, and yields no intents.
TEST(OutputIntents, AbsentOrNotAnArray) {
    {
        IntentsFixture f;
        auto summary = f.summarize(std::nullopt);
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(*summary, OutputIntentsSummary{});
    }
    {
        IntentsFixture f;
        auto summary = f.summarize(f.intent({{"S", f.doc.name("GTS_PDFA1")}}));
        ASSERT_TRUE(summary.has_value());
        EXPECT_TRUE(summary->present);
        EXPECT_FALSE(summary->is_array);
        EXPECT_TRUE(summary->intents.empty());
    }
    {
        // A dangling /OutputIntents reference is present but not an array.
        IntentsFixture f;
        auto summary = f.summarize(ref(40));
        ASSERT_TRUE(summary.has_value());
        EXPECT_TRUE(summary->present);
        EXPECT_FALSE(summary->is_array);
    }
}

// Every element gets a summary, in array order: a dangling reference and a reference to a number
// keep only their object id, while a direct number gives a default summary.
TEST(OutputIntents, ElementsThatAreNotDictionaries) {
    IntentsFixture f;
    add_object(f.doc, 8, integer(1));
    auto summary = f.summarize(f.doc.array({ref(7), ref(8), integer(5)}));
    ASSERT_TRUE(summary.has_value());
    ASSERT_TRUE(summary->is_array);
    ASSERT_EQ(summary->intents.size(), 3u);
    OutputIntentSummary dangling;
    dangling.intent_id = PdfObjectId{7, 0};
    EXPECT_EQ(summary->intents[0], dangling);
    OutputIntentSummary number;
    number.intent_id = PdfObjectId{8, 0};
    EXPECT_EQ(summary->intents[1], number);
    EXPECT_EQ(summary->intents[2], OutputIntentSummary{});
}

// A /S reached through a reference is read as a name; a string /S or a dangling reference counts
// as present with no value; a name byte above 0x7F becomes two UTF-8 bytes, as in signature. A
// null /DestOutputProfileRef counts as absent, a dangling reference as present.
TEST(OutputIntents, SubtypeForms) {
    IntentsFixture f;
    add_object(f.doc, 3, f.doc.name("GTS_PDFA1"));
    auto summary = f.summarize(f.doc.array({
        f.intent({{"S", ref(3)}}),
        f.intent({{"S", f.doc.string("GTS_PDFA1")}}),
        f.intent({{"S", f.doc.name("GTS_\xE9")}}),
        f.intent({{"S", ref(99)}}),
        f.intent({{"DestOutputProfileRef", pdf::Object::null()}}),
        f.intent({{"DestOutputProfileRef", ref(99)}}),
    }));
    ASSERT_TRUE(summary.has_value());
    const auto& intents = summary->intents;
    ASSERT_EQ(intents.size(), 6u);
    EXPECT_EQ(intents[0].subtype, std::optional<std::string>("GTS_PDFA1"));
    EXPECT_TRUE(intents[1].has_subtype);
    EXPECT_FALSE(intents[1].subtype.has_value());
    EXPECT_EQ(intents[2].subtype, std::optional<std::string>("GTS_\xC3\xA9"));
    EXPECT_TRUE(intents[3].has_subtype);
    EXPECT_FALSE(intents[3].subtype.has_value());
    for (const auto& intent : intents) EXPECT_TRUE(intent.is_dictionary);
    EXPECT_FALSE(intents[4].has_subtype);
    EXPECT_FALSE(intents[4].has_dest_output_profile_ref);
    EXPECT_TRUE(intents[5].has_dest_output_profile_ref);
}

TEST(OutputIntents, DestinationProfiles) {
    IntentsFixture f;
    const std::string header = icc_prefix("prtr", "CMYK", 2, 0x10);
    add_object(f.doc, 9, f.profile_stream(header));
    add_object(f.doc, 10, f.profile_stream("30 31 3>", f.doc.name("ASCIIHexDecode")));
    add_object(f.doc, 11, f.doc.dictionary({{"N", integer(3)}}));
    // Object 9 holds a bare header; object 10 decodes to three bytes through ASCIIHexDecode;
    // object 11 is a plain dictionary; the fourth profile is a direct stream with no id; and
    // object 12 does not exist, but its id is still recorded.
    auto summary = f.summarize(f.doc.array({
        f.intent({{"S", f.doc.name("GTS_PDFA1")}, {"DestOutputProfile", ref(9)}}),
        f.intent({{"DestOutputProfile", ref(10)}}),
        f.intent({{"DestOutputProfile", ref(11)}}),
        f.intent({{"DestOutputProfile", f.profile_stream(header)}}),
        f.intent({{"DestOutputProfile", ref(12)}}),
    }));
    ASSERT_TRUE(summary.has_value());
    const auto& intents = summary->intents;
    ASSERT_EQ(intents.size(), 5u);

    EXPECT_EQ(intents[0].dest_profile_id, (PdfObjectId{9, 0}));
    EXPECT_TRUE(intents[0].has_dest_output_profile);
    EXPECT_TRUE(intents[0].dest_profile_is_stream);
    EXPECT_EQ(intents[0].icc_header, IccHeader::parse(header));
    EXPECT_FALSE(intents[0].icc_error.has_value());

    // Three decoded bytes: shorter than a header, and not an error either.
    EXPECT_TRUE(intents[1].dest_profile_is_stream);
    EXPECT_FALSE(intents[1].icc_header.has_value());
    EXPECT_FALSE(intents[1].icc_error.has_value());

    EXPECT_TRUE(intents[2].has_dest_output_profile);
    EXPECT_FALSE(intents[2].dest_profile_is_stream);

    EXPECT_FALSE(intents[3].dest_profile_id.has_value());
    EXPECT_TRUE(intents[3].icc_header.has_value());

    EXPECT_EQ(intents[4].dest_profile_id, (PdfObjectId{12, 0}));
    EXPECT_FALSE(intents[4].dest_profile_is_stream);
}

TEST(OutputIntents, AsciiHexLimitBreachIsRecordedNotEnding) {
    IntentsFixture f;
    // Decoding "4142>" would produce two bytes against a limit of 1; the decoder's error is stored
    // on the intent behind a fixed prefix, and the summary still succeeds.
    f.limits.max_decoded_stream_size = 1;
    add_object(f.doc, 10, f.profile_stream("4142>", f.doc.name("ASCIIHexDecode")));
    auto summary = f.summarize(f.doc.array({f.intent({{"DestOutputProfile", ref(10)}})}));
    ASSERT_TRUE(summary.has_value());
    ASSERT_EQ(summary->intents.size(), 1u);
    EXPECT_EQ(summary->intents[0].icc_error,
              std::optional<std::string>("could not decode ICC output profile stream: decoded stream exceeds "
                                         "configured limit of 1 bytes"));
    EXPECT_FALSE(summary->intents[0].icc_header.has_value());
}

TEST(OutputIntents, ReaderDecodeFailures) {
    {
        // The reader's own limit breach ends the summary.
        IntentsFixture f;
        // The unfiltered 20-byte profile is one byte over this limit, and the reader's own breach
        // fails the whole summary with IccTooLarge.
        f.limits.max_decoded_stream_size = 19;
        add_object(f.doc, 9, f.profile_stream(icc_prefix("prtr", "CMYK", 2, 0)));
        auto summary = f.summarize(f.doc.array({f.intent({{"DestOutputProfile", ref(9)}})}));
        ASSERT_FALSE(summary.has_value());
        EXPECT_EQ(summary.error().kind, PdfError::Kind::IccTooLarge);
    }
    {
        // Any other reader failure is recorded with the reader's text.
        IntentsFixture f;
        // An unknown filter name makes the reader fail; only the prefix of the stored text is
        // fixed, followed by the reader's message.
        add_object(f.doc, 9, f.profile_stream("garbage", f.doc.name("NoSuchDecode")));
        auto summary = f.summarize(f.doc.array({f.intent({{"DestOutputProfile", ref(9)}})}));
        ASSERT_TRUE(summary.has_value());
        const auto& error = summary->intents[0].icc_error;
        ASSERT_TRUE(error.has_value());
        const std::string prefix = "could not decode ICC output profile stream: ";
        EXPECT_EQ(error->substr(0, prefix.size()), prefix);
        EXPECT_GT(error->size(), prefix.size());
    }
}

TEST(OutputIntents, ReferenceChainsEndTheSummary) {
    struct Case {
        const char* name;
        std::function<pdf::Object(IntentsFixture&)> output_intents;
    };
    // Object 20 refers to itself, so resolving it at any of these four places never reaches a
    // value, and the whole summary fails with the depth error for the configured limit.
    const Case cases[] = {
        {"the array", [](IntentsFixture& f) { add_object(f.doc, 20, ref(20)); return ref(20); }},
        {"an element", [](IntentsFixture& f) { add_object(f.doc, 20, ref(20)); return f.doc.array({ref(20)}); }},
        {"the subtype",
         [](IntentsFixture& f) {
             add_object(f.doc, 20, ref(20));
             return f.doc.array({f.intent({{"S", ref(20)}})});
         }},
        {"the profile",
         [](IntentsFixture& f) {
             add_object(f.doc, 20, ref(20));
             return f.doc.array({f.intent({{"DestOutputProfile", ref(20)}})});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntentsFixture f;
        auto summary = f.summarize(c.output_intents(f));
        ASSERT_FALSE(summary.has_value());
        EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(f.limits.max_reference_depth));
    }
}

}  // namespace
}  // namespace tessora
