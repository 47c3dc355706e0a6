#include "core/icc_header.h"
#include "core/output_intents.h"
#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessora {
namespace {

using namespace model;

using test_support::add_object;
using test_support::integer;
using test_support::ref;

// A 20-byte header prefix: version bytes at 8 and 9, class at 12, colour space at 16.
std::string icc_prefix(std::string_view device_class, std::string_view color_space, uint8_t major, uint8_t minor_byte) {
    std::string bytes(20, '\0');
    bytes[8] = char(major);
    bytes[9] = char(minor_byte);
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, color_space);
    return bytes;
}

TEST(IccHeader, ParsesTheFirstTwentyBytesOnly) {
    EXPECT_FALSE(IccHeader::parse(std::string(19, 'x')).has_value());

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
    size_t limit;
    // nullopt: no result (filter does not apply); else bytes or error text
    std::optional<std::string> bytes;
    std::optional<std::string> error;
};

TEST(AsciiHexStream, DecodesTheStoredData) {
    const HexCase cases[] = {
        {"odd digit count completes with zero", "ASCIIHexDecode", "30 31 3>", 100, std::string("010"), {}},
        {"white space skipped, both cases", "ASCIIHexDecode", "4\t1\r\n6a\f6A >", 100, std::string("Ajj"), {}},
        {"end of data without marker", "ASCIIHexDecode", "4142", 100, std::string("AB"), {}},
        {"bytes after the marker ignored", "ASCIIHexDecode", "41>zz", 100, std::string("A"), {}},
        {"empty", "ASCIIHexDecode", "", 0, std::string(), {}},
        {"non-hex byte", "ASCIIHexDecode", "41G2", 100, {}, std::string("invalid ASCII hexadecimal stream")},
        {"NUL is not white space", "ASCIIHexDecode", std::string("41\0 42", 5), 100, {},
         std::string("invalid ASCII hexadecimal stream")},
        {"limit reached before the second byte", "ASCIIHexDecode", "4142>", 1, {},
         std::string("decoded stream exceeds configured limit of 1 bytes")},
        {"exactly the limit", "ASCIIHexDecode", "4142>", 2, std::string("AB"), {}},
        {"completed digit counts against the limit", "ASCIIHexDecode", "4", 0, {},
         std::string("decoded stream exceeds configured limit of 0 bytes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::Document doc;
        const pdf::Dictionary* dict =
            c.filter ? doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Filter", doc.name(*c.filter)}})
                     : doc.make_dictionary({});
        pdf::Object stream = doc.stream(dict, doc.store_bytes(c.data));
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

}  // namespace
}  // namespace tessora
