// Walks over objects that many streams or signatures share.
#include "core/stream_syntax.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::core::stream_syntax {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::ref;

enum class FilterForm { Shared, WrappedShared, Direct };

// Forty streams whose /Filter reaches fifty permitted names: through one
// shared array, through a direct array holding a reference to it, or through
// an array of their own.
pdf::Document forty_streams(FilterForm form) {
    pdf::Document doc;
    std::vector<Object> names(50, doc.name("FlateDecode"));
    add_object(doc, 1, doc.array(names));
    for (uint32_t n = 2; n < 42; ++n) {
        Object filter = form == FilterForm::Shared          ? ref(1)
                        : form == FilterForm::WrappedShared ? doc.array({ref(1)})
                                                            : doc.array(names);
        add_object(doc, n, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Filter", filter}}), ""));
    }
    finish_document(doc);
    return doc;
}

TEST(SharedFilterArrays, SharedArraysCountTowardsTheObjectLimit) {
    // Each stream's walks started afresh, so N streams sharing an array of M
    // names cost N * M steps: a few megabytes of file ran for hours.
    SafetyLimits tight;
    tight.max_object_count = 1000;
    for (FilterForm form : {FilterForm::Shared, FilterForm::WrappedShared}) {
        pdf::Document doc = forty_streams(form);
        auto refused = test_support::inspect_streams(doc, tight, "", core::syntax::SyntaxSummary{});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, PdfError::Kind::ObjectCountExceeded);

        auto roomy = test_support::inspect_streams(doc, SafetyLimits{}, "", core::syntax::SyntaxSummary{});
        ASSERT_TRUE(roomy) << roomy.error().to_string();
        EXPECT_TRUE(roomy->lzw_streams.empty());
        EXPECT_TRUE(roomy->invalid_pdfa2_filters.empty());
    }
}

TEST(SharedFilterArrays, ArraysOfTheStreamsOwnAreNotCounted) {
    SafetyLimits tight;
    tight.max_object_count = 1000;
    pdf::Document doc = forty_streams(FilterForm::Direct);
    auto summary = test_support::inspect_streams(doc, tight, "", core::syntax::SyntaxSummary{});
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_TRUE(summary->invalid_pdfa2_filters.empty());
}

// The smallest signedData this reading accepts: no certificates, no signers.
std::string empty_signed_data() {
    const std::string fields("\x02\x01\x01\x31\x00\x30\x00\x31\x00", 9);
    const std::string oid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
    const std::string signed_data = std::string("\x30\x09", 2) + fields;
    const std::string explicit_content = std::string("\xA0\x0B", 2) + signed_data;
    return std::string("\x30\x18", 2) + oid + explicit_content;
}

TEST(SharedSignatureValues, SharedByteRangesAndContentsAreReadOncePerSignature) {
    // Each signature dictionary once reread a shared /Contents string and
    // resolved every element of a shared /ByteRange array: a thousand
    // dictionaries naming a one-megabyte string took seconds. Sharing must
    // still give every dictionary its own findings.
    pdf::Document doc;
    add_object(doc, 1, doc.string(empty_signed_data()));
    add_object(doc, 2, doc.array({test_support::integer(0), test_support::integer(1), test_support::integer(2),
                                  test_support::integer(3)}));
    std::string not_signed_data = empty_signed_data();
    not_signed_data[3] = '\x07';  // same length, another OID
    add_object(doc, 3, doc.string(not_signed_data));
    add_object(doc, 4, doc.array({test_support::integer(0), test_support::integer(1), test_support::integer(2),
                                  test_support::integer(100)}));
    auto signature = [&](uint32_t contents, uint32_t byte_range) {
        return doc.dictionary({{"Type", doc.name("Sig")}, {"Contents", ref(contents)}, {"ByteRange", ref(byte_range)}});
    };
    add_object(doc, 10, signature(1, 2));
    add_object(doc, 11, signature(1, 2));
    add_object(doc, 12, signature(3, 4));
    add_object(doc, 13, signature(1, 4));
    finish_document(doc);

    auto summary = test_support::inspect_streams(doc, SafetyLimits{}, std::string(50, ' '), core::syntax::SyntaxSummary{});
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_EQ(summary->signature_byte_ranges, (std::vector<PdfObjectId>{{10, 0}, {11, 0}}));
    EXPECT_EQ(summary->signatures_without_certificate, (std::vector<PdfObjectId>{{10, 0}, {11, 0}, {13, 0}}));
    EXPECT_EQ(summary->signature_signer_counts, (std::vector<PdfObjectId>{{10, 0}, {11, 0}, {13, 0}}));
}

}  // namespace
}  // namespace tessora::core::stream_syntax
