/*
 * Checks the DER reading behind signature inspection, layer by layer, with table-driven cases.
 * der_tlv reads one tag-length-value element at a position, and der_children splits a byte range
 * into consecutive elements that must fill it exactly. read_signed_data accepts only the
 * signedData content type and reports whether certificates are present and how many signers there
 * are. SignatureReader decides from a dictionary's /Type whether it is a signature at all.
 * Refusals appear as std::nullopt or as an empty reading, except for a reference loop, which has
 * to surface as the depth error.
 */
#include "core/signatures.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"
#include "support/signed_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessora::core::signatures {
namespace {

using test_support::bytes_of;
using test_support::kSignedDataOid;
using test_support::signed_data;
using test_support::tlv;

// An expected element gives the tag, the offset where its content starts and the offset just past
// the content: for 04 02 a b at 0, the content runs from 2 to 4.
TEST(DerTlv, ReadsDefiniteLengthsAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t position;
        std::optional<DerElement> expected;
    };
    // Long-form lengths may use up to four length bytes and may begin with zero. The indefinite
    // form 0x80, a fifth length byte, a cut-off header, content past the input and a position at
    // or beyond the end are all refused.
    const std::vector<Case> cases = {
        {"short form", bytes_of({0x04, 0x02, 'a', 'b'}), 0, DerElement{0x04, 2, 4}},
        {"short form empty", bytes_of({0x05, 0x00}), 0, DerElement{0x05, 2, 2}},
        {"long form one byte", bytes_of({0x04, 0x81, 0x01, 'x'}), 0, DerElement{0x04, 3, 4}},
        {"long form leading zero", bytes_of({0x04, 0x82, 0x00, 0x01, 'x'}), 0, DerElement{0x04, 4, 5}},
        {"long form four bytes", bytes_of({0x04, 0x84, 0x00, 0x00, 0x00, 0x00}), 0, DerElement{0x04, 6, 6}},
        {"at an inner position", bytes_of({0xFF, 0x02, 0x00}), 1, DerElement{0x02, 3, 3}},
        {"indefinite length", bytes_of({0x30, 0x80, 0x00, 0x00}), 0, std::nullopt},
        {"five length bytes", bytes_of({0x04, 0x85, 0, 0, 0, 0, 1, 'x'}), 0, std::nullopt},
        {"length bytes cut off", bytes_of({0x04, 0x82, 0x01}), 0, std::nullopt},
        {"content beyond the end", bytes_of({0x04, 0x03, 'a', 'b'}), 0, std::nullopt},
        {"four-byte length beyond the end", bytes_of({0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x00}), 0, std::nullopt},
        {"only a tag", bytes_of({0x04}), 0, std::nullopt},
        {"position at the end", bytes_of({0x04, 0x00}), 2, std::nullopt},
        {"position far beyond", bytes_of({0x04, 0x00}), SIZE_MAX, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(der_tlv(c.bytes, c.position), c.expected) << c.name;
}

TEST(DerTlv, LongLengthAboveThirtyTwoBitsNeverWraps) {
    // 0x84 with four 0xFF bytes is 2^32 - 1: fits the accumulator, but lies
    // far beyond the input.
    std::string bytes = bytes_of({0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF});
    // The refusal must come from comparing the length with the six bytes of input, not from the
    // sum of the header end and the length wrapping round.
    EXPECT_EQ(der_tlv(bytes, 0), std::nullopt);
}

// Each child is listed by its start and end offsets. The children must meet end to end and stop
// exactly at the range's end, and an empty range gives an empty list rather than a failure.
TEST(DerChildren, TilesTheRangeExactlyOrFails) {
    std::string two = tlv(0x02, "a") + tlv(0x04, "bc");
    auto children = der_children(two, 0, two.size());
    ASSERT_TRUE(children);
    EXPECT_EQ(*children, (std::vector<std::pair<size_t, size_t>>{{0, 3}, {3, 7}}));

    EXPECT_EQ(der_children(two, 3, 3), (std::vector<std::pair<size_t, size_t>>{}));
    EXPECT_EQ(der_children(two, 4, 3), std::nullopt);         // start after end
    EXPECT_EQ(der_children(two, 0, 5), std::nullopt);         // second child overruns the range
    EXPECT_EQ(der_children(two, 0, 100), std::nullopt);       // range beyond the bytes
    EXPECT_EQ(der_children(two + "\x05", 0, 8), std::nullopt);  // trailing header byte alone
}

TEST(ReadSignedData, CountsCertificatesAndSigners) {
    struct Case {
        const char* name;
        std::string contents;
        std::optional<std::pair<bool, size_t>> expected;  // (certificates, signers)
    };
    std::string good = signed_data(true, 1);
    std::string indefinite = good;
    // Byte 1 is the outer length byte; setting it to 0x80 switches it to the indefinite form,
    // which the reader refuses.
    indefinite[1] = static_cast<char>(0x80);
    std::string other_oid = good;
    other_oid[good.find(kSignedDataOid) + 10] = 0x03;  // 1.2.840.113549.1.7.3, envelopedData
    // Zero bytes after the outer element are accepted, and so is a count of zero signers. Any
    // fault in the outer sequence, the content type or the [0] wrapper gives no result.
    const std::vector<Case> cases = {
        {"certificates and one signer", good, std::pair{true, size_t(1)}},
        {"zero padding after the structure", good + std::string(200, '\0'), std::pair{true, size_t(1)}},
        {"no certificates", signed_data(false, 1), std::pair{false, size_t(1)}},
        {"two signers", signed_data(true, 2), std::pair{true, size_t(2)}},
        {"empty signerInfos", signed_data(true, 0), std::pair{true, size_t(0)}},
        {"indefinite outer length", indefinite, std::nullopt},
        {"other content type", other_oid, std::nullopt},
        {"truncated", good.substr(0, good.size() - 5), std::nullopt},
        {"outer length beyond the string", bytes_of({0x30, 0x84, 0x00, 0x01, 0x00, 0x00}) + kSignedDataOid,
         std::nullopt},
        {"not a sequence", tlv(0x31, kSignedDataOid), std::nullopt},
        {"one byte", bytes_of({0x30}), std::nullopt},
        {"no [0] content", tlv(0x30, kSignedDataOid), std::nullopt},
        {"[0] without a SignedData sequence", tlv(0x30, kSignedDataOid + tlv(0xA0, tlv(0x04, "x"))), std::nullopt},
    };
    for (const Case& c : cases) {
        auto shape = read_signed_data(c.contents);
        // Refused cases are checked only for an empty result; accepted ones then compare both
        // counts.
        if (!c.expected) {
            EXPECT_FALSE(shape) << c.name;
            continue;
        }
        ASSERT_TRUE(shape) << c.name;
        EXPECT_EQ(shape->has_certificates, c.expected->first) << c.name;
        EXPECT_EQ(shape->signer_count, c.expected->second) << c.name;
    }
}

// Only a /Type that is /Sig, directly or through references, makes a
// signature dictionary; a looping /Type is the depth error, as for any lookup.
TEST(SignatureReader, ReadsOnlyDictionariesWhoseTypeResolvesToSig) {
    // Objects 10 and 11 reach the name Sig through one and two references, 12 refers to itself,
    // and 13 holds Sig as a string, which must not count.
    pdf::Document doc;
    test_support::add_object(doc, 10, doc.name("Sig"));
    test_support::add_object(doc, 11, test_support::ref(10));
    test_support::add_object(doc, 12, test_support::ref(12));
    test_support::add_object(doc, 13, doc.string("Sig"));
    struct Case {
        const char* name;
        pdf::Object type;  // null: no /Type
        bool read;
    };
    // A dangling reference leaves the dictionary unread rather than raising an error; only a loop
    // ends the reading.
    const std::vector<Case> cases = {
        {"no /Type", pdf::Object::null(), false},
        {"direct /Sig", doc.name("Sig"), true},
        {"direct other name", doc.name("Annot"), false},
        {"the string Sig", doc.string("Sig"), false},
        {"reference to /Sig", test_support::ref(10), true},
        {"chain to /Sig", test_support::ref(11), true},
        {"reference to the string Sig", test_support::ref(13), false},
        {"dangling reference", test_support::ref(99), false},
    };
    std::vector<pdf::Object> dictionaries;
    for (const Case& c : cases) {
        if (c.type.is_null()) {
            dictionaries.push_back(doc.dictionary({{"Contents", doc.string("x")}}));
        } else {
            dictionaries.push_back(doc.dictionary({{"Type", c.type}, {"Contents", doc.string("x")}}));
        }
    }
    const pdf::Object looping = doc.dictionary({{"Type", test_support::ref(12)}});
    test_support::finish_document(doc);

    const test_support::FreshResolver resolver(doc);
    const std::string input(100, ' ');
    SignatureReader reader(resolver, {input, {}, 0});
    for (size_t i = 0; i < cases.size(); ++i) {
        // The outer result is success or an error; the inner optional tells whether the dictionary
        // counted as a signature.
        auto reading = reader.read(PdfObjectId{1, 0}, *dictionaries[i].dictionary);
        ASSERT_TRUE(reading) << cases[i].name;
        EXPECT_EQ(reading->has_value(), cases[i].read) << cases[i].name;
    }
    // Object 12 keeps resolving to itself until the depth limit is passed, so the outcome is the
    // reference depth error rather than a skipped dictionary.
    auto loop = reader.read(PdfObjectId{1, 0}, *looping.dictionary);
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, PdfError::Kind::ReferenceDepthExceeded);
}

}  // namespace
}  // namespace tessora::core::signatures
