/*
 * Exercises the stream and signature checks of the stream-syntax inspection, first one helper at a
 * time and then end to end. Signature dictionaries are judged by whether /ByteRange covers the
 * input and by the certificates and signer count read from /Contents. Raw measurements find each
 * "stream" keyword's data, the delimited "endstream" after it and the end of line between them,
 * then compare the measured length with /Length. Filter walks flag LZWDecode and names outside the
 * PDF/A-2 list while staying within reference-depth and object-count limits. The last tests load
 * files built by PdfWriter, so the raw scan's locations and the reader's objects are fed in
 * together.
 */
#include "core/stream_syntax.h"

#include "base/depth_guard.h"

#include "pdf/reader.h"
#include "support/doc_builder.h"
#include "support/inspection_context.h"
#include "support/pdf_writer.h"
#include "support/signed_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessora::core::stream_syntax {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::real;
using test_support::ref;
using test_support::signed_data;

// --- signature dictionaries --------------------------------------------------

struct SignatureFindings {
    bool byte_range = false;
    bool without_certificate = false;
    bool signer_count = false;
    friend bool operator==(const SignatureFindings&, const SignatureFindings&) = default;
};

// Every signature case stores its dictionary as object 1 0, so the findings reduce to whether that
// id appears in each of the three lists.
SignatureFindings findings_for(const StreamSyntaxSummary& summary) {
    const PdfObjectId sig{1, 0};
    auto has = [&](const std::vector<PdfObjectId>& ids) {
        return std::find(ids.begin(), ids.end(), sig) != ids.end();
    };
    return {has(summary.signature_byte_ranges), has(summary.signatures_without_certificate),
            has(summary.signature_signer_counts)};
}

// A range [a b c d] must start at 0, keep b no larger than c and reach the input's end with c + d.
// Only a range falling short of the end is reported, not one running past it.
TEST(Signatures, ByteRangeMustCoverTheWholeFile) {
    struct Case {
        const char* name;
        std::vector<Object> range;
        size_t input_length;
        bool fails;
    };
    // Worked: [0 100 200 300] covers 0..100 and 200..500, so an input of 500 passes, 501 fails by
    // one byte and 400 passes. Object 7 holds 200, so the referenced element reads as 200, while a
    // dangling element or a real fails. INT64_MAX + INT64_MAX saturates instead of wrapping
    // negative, so it counts as reaching the end.
    const std::vector<Case> cases = {
        {"exact cover", {integer(0), integer(100), integer(200), integer(300)}, 500, false},
        {"one byte short", {integer(0), integer(100), integer(200), integer(300)}, 501, true},
        {"beyond the end", {integer(0), integer(100), integer(200), integer(300)}, 400, false},
        {"b greater than c", {integer(0), integer(200), integer(100), integer(50)}, 150, true},
        {"not starting at 0", {integer(1), integer(100), integer(200), integer(300)}, 500, true},
        {"negative", {integer(0), integer(-1), integer(200), integer(300)}, 500, true},
        {"five integers", {integer(0), integer(100), integer(200), integer(300), integer(0)}, 500, true},
        {"three integers", {integer(0), integer(100), integer(200)}, 100, true},
        {"element by reference", {integer(0), integer(100), ref(7), integer(300)}, 500, false},
        {"dangling element", {integer(0), integer(100), ref(99), integer(300)}, 500, true},
        {"a real", {integer(0), integer(100), real(200.0f), integer(300)}, 500, true},
        {"sum saturates", {integer(0), integer(1), integer(INT64_MAX), integer(INT64_MAX)}, 500, false},
    };
    for (const Case& c : cases) {
        pdf::Document case_doc;
        add_object(case_doc, 7, integer(200));
        add_object(case_doc, 1, case_doc.dictionary({{"Type", case_doc.name("Sig")},
                                                     {"ByteRange", case_doc.array(c.range)}}));
        finish_document(case_doc);
        auto summary = test_support::inspect_streams(case_doc, SafetyLimits{}, std::string(c.input_length, ' '), {});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(findings_for(*summary).byte_range, c.fails) << c.name;
    }
}

// Findings from /Contents appear only when the bytes read as signedData; garbage or a missing
// /Contents gives none. The range [0 10 20 80] covers the 100-byte input, so no range finding
// joins in.
TEST(Signatures, ContentsFindingsOnlyForReadableSignedData) {
    struct Case {
        const char* name;
        std::optional<std::string> contents;
        SignatureFindings expected;
    };
    // The signer finding is raised for any count other than one, zero included, and it combines
    // freely with the certificate finding.
    const std::vector<Case> cases = {
        {"good", signed_data(true, 1) + std::string(64, '\0'), {}},
        {"no certificates", signed_data(false, 1), {false, true, false}},
        {"two signers", signed_data(true, 2), {false, false, true}},
        {"empty signer set", signed_data(true, 0), {false, false, true}},
        {"no certificates and two signers", signed_data(false, 2), {false, true, true}},
        {"malformed", std::string("garbage"), {}},
        {"no /Contents", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        pdf::Document doc;
        std::vector<pdf::DictionaryEntry> entries = {
            {"Type", doc.name("Sig")},
            {"ByteRange", doc.array({integer(0), integer(10), integer(20), integer(80)})}};
        if (c.contents) entries.push_back({"Contents", doc.string(*c.contents)});
        add_object(doc, 1, doc.dictionary(entries));
        finish_document(doc);
        auto summary = test_support::inspect_streams(doc, SafetyLimits{}, std::string(100, ' '), {});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(findings_for(*summary), c.expected) << c.name;
    }
}

TEST(Signatures, WithoutByteRangeFailsAndNonSignaturesAreIgnored) {
    pdf::Document doc;
    // No /ByteRange: a finding. Not /Type /Sig, or a stream: not examined.
    add_object(doc, 1, doc.dictionary({{"Type", doc.name("Sig")}}));
    add_object(doc, 2, doc.dictionary({{"Type", doc.name("Annot")}}));
    add_object(doc, 3, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Type", doc.name("Sig")}}),
                                  ""));
    // /Type reached through a reference still counts.
    add_object(doc, 5, doc.name("Sig"));
    // Object 4 has no /ByteRange either, so it appears in both lists; results are listed in
    // object-number order.
    add_object(doc, 4, doc.dictionary({{"Type", ref(5)}, {"Contents", doc.string(signed_data(false, 1))}}));
    finish_document(doc);
    auto summary = test_support::inspect_streams(doc, SafetyLimits{}, "", {});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->signature_byte_ranges, (std::vector<PdfObjectId>{{1, 0}, {4, 0}}));
    EXPECT_EQ(summary->signatures_without_certificate, (std::vector<PdfObjectId>{{4, 0}}));
}

// Object 9 refers to itself, so resolving it in any of the three entries passes the depth limit,
// and the whole inspection fails with the depth error instead of recording a finding.
TEST(Signatures, LoopingEntriesEndTheInspection) {
    for (const char* key : {"Type", "ByteRange", "Contents"}) {
        pdf::Document doc;
        add_object(doc, 9, ref(9));
        std::vector<pdf::DictionaryEntry> entries = {{"Type", doc.name("Sig")}};
        // For /Type the loop replaces the name itself; for the other keys it is added beside a
        // genuine /Sig.
        if (std::string_view(key) == "Type") entries[0].value = ref(9);
        else entries.push_back({key, ref(9)});
        add_object(doc, 1, doc.dictionary(entries));
        finish_document(doc);
        auto summary = test_support::inspect_streams(doc, SafetyLimits{}, "", {});
        ASSERT_FALSE(summary) << key;
        EXPECT_EQ(summary.error().kind, PdfError::Kind::ReferenceDepthExceeded) << key;
    }
    // A looping /ByteRange element after a real already decided the outcome.
    pdf::Document doc;
    add_object(doc, 9, ref(9));
    add_object(doc, 1, doc.dictionary({{"Type", doc.name("Sig")},
                                       {"ByteRange", doc.array({real(0), ref(9)})}}));
    finish_document(doc);
    // The real at index 0 already makes a finding, yet the inspection still fails, so the looping
    // element after it is still resolved.
    EXPECT_FALSE(test_support::inspect_streams(doc, SafetyLimits{}, "", {}));
}

// --- raw stream measurements -------------------------------------------------

TEST(RawStreamDataStarts, FindsTheDataAfterEachDelimitedKeyword) {
    // A start is returned only where "stream" stands alone and is followed by CR LF, LF, a lone
    // CR, or spaces and tabs and then an end of line. The value is the offset just past that end
    // of line.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<size_t> expected;
    };
    // Worked: ">>stream\nxy" has the keyword at 2, its LF at 8 and its data at 9. In the
    // two-stream case the data starts at 7 and 27, and the "stream" inside "endstream" at 9 is
    // skipped. A CR at the very end still yields 7, the input's size.
    const std::vector<Case> cases = {
        {"CR LF", "stream\r\nxy", {8}},
        {"LF", ">>stream\nxy", {9}},
        {"lone CR", "stream\rxy", {7}},
        {"CR at the end", "stream\r", {7}},
        {"spaces then LF", "stream  \t\nxy", {10}},
        {"spaces to the end", "stream  ", {}},
        {"data right after", "stream xy", {}},
        {"keyword at the very end", "stream", {}},
        {"inside endstream", "endstream\n", {}},
        {"letter before", "xstream\n", {}},
        {"two streams", "stream\nA\nendstream stream\r\nB", {7, 27}},
    };
    for (const Case& c : cases) EXPECT_EQ(raw_stream_data_starts(c.bytes), c.expected) << c.name;
}

// A keyword counts only when no letter stands on either side of it. Here the matches are at 0 and
// at 33 inside the parentheses, while "xendstream" and "endstreamx" are skipped.
TEST(FindEndstream, OnlyDelimitedKeywordsFromTheStart) {
    std::string bytes = "endstream xendstream endstreamx (endstream)";
    EXPECT_EQ(find_endstream(bytes, 0), (std::vector<size_t>{0, 33}));
    EXPECT_EQ(find_endstream(bytes, 1), (std::vector<size_t>{33}));
    // A start beyond the input gives an empty list rather than a failure.
    EXPECT_EQ(find_endstream(bytes, bytes.size() + 5), std::vector<size_t>{});
}

// An EOL error is expected when "stream" lacks a clean end of line, or when the keyword chosen to
// end the data has none before it or none is found. A length mismatch is expected when /Length is
// missing, or when its end is not followed by exactly one end of line and a delimited keyword;
// empty data is the exception. The two lists fill independently.
TEST(RawStreamMeasurements, EndOfLineAndLengthCases) {
    struct Case {
        const char* name;
        std::string bytes;        // the data starts right after the first "stream" EOL
        std::optional<size_t> declared;
        // Offset of a later delimited keyword; it is measured only when the declared end misses.
        std::optional<size_t> hint;
        bool eol_error;
        bool length_mismatch;
    };
    // Worked, with data at 7: in "stream\nA\nendstream B\nendstream" a /Length of 13 ends at 20,
    // where an LF precedes the keyword at 21, so the keyword at 9 is data. In
    // "stream\nDATA\nendstream\nendstream" a /Length of 3 ends at 10 before "A", so hint 22 is
    // measured and the lengths disagree. A /Length of 4 ends at 11 and the hint is ignored. A
    // SIZE_MAX length must not wrap.
    const std::vector<Case> cases = {
        {"CR LF, data, LF", "stream\r\nDATA\nendstream", 4, {}, false, false},
        {"LF, data, CR LF", "stream\nDATA\r\nendstream", 4, {}, false, false},
        {"lone CR after stream", "stream\rDATA\nendstream", 4, {}, true, false},
        {"space before the EOL", "stream \nDATA\nendstream", 4, {}, true, false},
        {"no EOL before endstream", "stream\r\nDATAendstream", 4, {}, true, true},
        // The raw scan hints the next delimited keyword, a later stream's.
        {"no EOL before endstream, another stream after",
         "stream\r\nDATAendstream\nendobj\n2 0 obj\n<< /Length 2 >>\nstream\nXY\nendstream", 4, 63, true, true},
        {"data running into a keyword that runs on", "stream\nDATAendstreamX\nendstream", 4, 22, false, true},
        {"length one short", "stream\nDATA\nendstream", 3, {}, false, true},
        {"length one long", "stream\nDATA\nendstream", 5, {}, false, true},
        // Data ending in CR, then LF: /Length may count that CR or read CR LF
        // as the end of line (the bytes are the same), but not count the LF.
        {"NUL CR counted in /Length", std::string("stream\nAB\0\r\nendstream", 21), 4, {}, false, false},
        {"other byte then CR counted in /Length", "stream\nABX\r\nendstream", 4, {}, false, false},
        {"CR LF read as the end of line", "stream\nABX\r\nendstream", 3, {}, false, false},
        {"CR LF both counted in /Length", "stream\nABX\r\nendstream", 5, {}, false, true},
        {"/Length ending inside the data", "stream\nABX\r\nendstream", 2, {}, false, true},
        {"data CR then two end of lines", "stream\nABX\r\n\nendstream", 4, {}, false, true},
        {"no endstream, no /Length", "stream\nDATA", {}, {}, true, false},
        {"no /Length, endstream found", "stream\nDATA\nendstream", {}, {}, false, true},
        {"declared end inside the data", "stream\nDA\nTA\nendstream", 2, {}, false, true},
        {"declared end skips an earlier keyword", "stream\nA\nendstream B\nendstream", 13, {}, false, false},
        {"hint used when the declared end misses", "stream\nDATA\nendstream\nendstream", 3, 22, false, true},
        {"declared end beats a later hint", "stream\nDATA\nendstream\nendstream", 4, 22, false, false},
        {"data holding the keyword, declared end beats the first one", "stream\nabc\nendstream\ndef\nendstream", 17,
         11, false, false},
        {"data holding the keyword, no /Length", "stream\nabc\nendstream\ndef\nendstream", {}, 11, false, true},
        {"hint not after an EOL", "stream\nDATA\nendstream", 3, 17, true, true},
        {"hint past the input", "stream\nDATA\n", 4, 500, true, true},
        {"declared length overflows", "stream\nDATA\nendstream", SIZE_MAX, {}, false, true},
        {"overflowing length picks a keyword without EOL", "stream\nDATA\nendstream endstream", SIZE_MAX, {}, true,
         true},
        {"keyword not delimited at the declared end", "stream\nDATA\nendstreamX\nendstream", 4, {}, false, true},
        // The keyword's own EOL also ends empty data.
        {"empty data", "stream\nendstream", 0, {}, false, false},
    };
    // The data start is taken past the first CR or LF, counting CR LF as one end of line. A space
    // before it, as in "stream \n", is skipped here, and the measurement must still flag it.
    for (const Case& c : cases) {
        size_t first_eol = c.bytes.find_first_of("\r\n");
        size_t data_start = first_eol + ((c.bytes.compare(first_eol, 2, "\r\n") == 0) ? 2 : 1);
        StreamSyntaxSummary summary;
        // The id {3, 0} only labels the findings, and every case starts from an empty summary.
        inspect_raw_stream_measurements({3, 0}, data_start, c.declared, c.bytes, c.hint, summary);
        EXPECT_EQ(!summary.eol_errors.empty(), c.eol_error) << c.name;
        EXPECT_EQ(!summary.length_mismatches.empty(), c.length_mismatch) << c.name;
    }
}

// For every start, including SIZE_MAX, where adding to it would overflow, the two calls together
// record two EOL errors over the three bytes "abc".
TEST(RawStreamMeasurements, DataStartsOutsideTheInputAreHarmless) {
    for (size_t start : {size_t(0), size_t(3), size_t(100), SIZE_MAX}) {
        StreamSyntaxSummary summary;
        inspect_raw_stream_measurements({1, 0}, start, size_t(5), "abc", std::nullopt, summary);
        inspect_raw_stream_measurements({1, 0}, start, std::nullopt, "abc", size_t(2), summary);
        EXPECT_EQ(summary.eol_errors.size(), 2u);
    }
}

// Worked on "xxDATA\r\nendstream" with the data at 2 and the keyword at 8: length 4 ends at 6
// before CR LF and length 5 ends at 7 before LF, both matches. Length 3 leaves three bytes
// between, and a length of SIZE_MAX must fail rather than wrap.
TEST(DeclaredStreamEnd, MatchesOnlyTheKeywordAfterAnOptionalEol) {
    std::string bytes = "xxDATA\r\nendstream";
    EXPECT_TRUE(declared_stream_end_matches(bytes, 2, 4, 8));   // CR LF between
    EXPECT_TRUE(declared_stream_end_matches(bytes, 2, 5, 8));   // LF between
    EXPECT_FALSE(declared_stream_end_matches(bytes, 2, 3, 8));  // three bytes between
    EXPECT_FALSE(declared_stream_end_matches(bytes, 2, 6, 7));  // keyword not at 7
    EXPECT_FALSE(declared_stream_end_matches(bytes, 2, SIZE_MAX, 8));
    EXPECT_FALSE(declared_stream_end_matches(bytes, 2, 4, 9));
}

// --- filters -----------------------------------------------------------------

TEST(Filters, LzwAndThePdfA2List) {
    // Both walks resolve references through the given resolver. The PDF/A-2 walk also takes
    // /DecodeParms, matched to a filter array by index, and a single dictionary stands only for
    // the first filter.
    struct Case {
        const char* name;
        Object filter;
        std::optional<Object> parms;
        bool lzw;
        bool invalid;
    };
    pdf::Document doc;
    // Object 20 makes LZWDecode reachable by reference, 22 supplies Crypt parameters by reference,
    // and 23 puts the name Identity behind a reference that /Name must not follow.
    add_object(doc, 20, doc.name("LZWDecode"));
    // add_object returns the stored array, whose second element refers back to object 21, so a
    // walk must stop on an array it has already visited.
    Object self_array = add_object(doc, 21, doc.array({doc.name("FlateDecode"), ref(21)}));
    add_object(doc, 22, doc.dictionary({{"Name", doc.name("Identity")}}));
    add_object(doc, 23, doc.name("Identity"));
    // The PDF/A-2 check flags abbreviations, numbers, dangling references and LZWDecode, and it
    // accepts an empty array. It accepts Crypt only when its parameters give /Name /Identity; the
    // parameters may sit behind a reference, but /Name's value may not.
    const std::vector<Case> cases = {
        {"Flate", doc.name("FlateDecode"), {}, false, false},
        {"Flate then LZW", doc.array({doc.name("FlateDecode"), doc.name("LZWDecode")}), {}, true, true},
        {"LZW by reference", ref(20), {}, true, true},
        {"abbreviation Fl", doc.name("Fl"), {}, false, true},
        {"abbreviation AHx", doc.name("AHx"), {}, false, true},
        {"dangling reference", ref(99), {}, false, true},
        {"empty array", doc.array({}), {}, false, false},
        {"a number", integer(3), {}, false, true},
        {"Crypt without parameters", doc.name("Crypt"), {}, false, true},
        {"Crypt Standard", doc.name("Crypt"), doc.dictionary({{"Name", doc.name("Standard")}}), false, true},
        {"Crypt Identity", doc.name("Crypt"), doc.dictionary({{"Name", doc.name("Identity")}}), false, false},
        {"Crypt Identity parameters by reference", doc.name("Crypt"), ref(22), false, false},
        {"Crypt /Name not followed", doc.name("Crypt"), doc.dictionary({{"Name", ref(23)}}), false, true},
        {"Crypt in an array with matching parameters",
         doc.array({doc.name("Crypt"), doc.name("FlateDecode")}),
         doc.array({doc.dictionary({{"Name", doc.name("Identity")}}), Object::null()}), false, false},
        {"Crypt second with a single parameter dictionary",
         doc.array({doc.name("FlateDecode"), doc.name("Crypt")}),
         doc.dictionary({{"Name", doc.name("Identity")}}), false, true},
        {"Crypt first with a single parameter dictionary",
         doc.array({doc.name("Crypt"), doc.name("FlateDecode")}),
         doc.dictionary({{"Name", doc.name("Identity")}}), false, false},
        {"Crypt with a short parameter array", doc.array({doc.name("FlateDecode"), doc.name("Crypt")}),
         doc.array({Object::null()}), false, true},
        {"nested arrays", doc.array({doc.array({doc.name("LZWDecode")})}), {}, true, true},
        {"array containing itself", self_array, {}, false, false},
    };
    finish_document(doc);
    // A depth of 32 would allow the self-referencing array to be followed many times, so its
    // success depends on stopping at an array already walked.
    const test_support::FreshResolver resolver(doc, SafetyLimits{.max_reference_depth = 32});
    for (const Case& c : cases) {
        auto lzw = filter_contains_lzw_decode(resolver, c.filter);
        ASSERT_TRUE(lzw) << c.name;
        EXPECT_EQ(*lzw, c.lzw) << c.name;
        auto invalid = filter_contains_invalid_pdfa2_filter(resolver, c.filter, c.parms ? &*c.parms : nullptr);
        ASSERT_TRUE(invalid) << c.name;
        EXPECT_EQ(*invalid, c.invalid) << c.name;
    }
}

TEST(Filters, ManyPathsToOneArrayStayLinear) {
    // Each array holds its successor twice: walking every path would take
    // 2^60 steps; walking each array once takes 60.
    pdf::Document doc;
    for (uint32_t n = 1; n < 60; ++n) add_object(doc, n, doc.array({ref(n + 1), ref(n + 1)}));
    add_object(doc, 60, doc.array({doc.name("FlateDecode")}));
    finish_document(doc);
    // A limit of 256 exceeds the 60 arrays, so the test turns on walking each array once, not on
    // the depth limit.
    const test_support::FreshResolver resolver(doc, SafetyLimits{.max_reference_depth = 256});
    auto lzw = filter_contains_lzw_decode(resolver, ref(1));
    ASSERT_TRUE(lzw);
    EXPECT_FALSE(*lzw);
    auto invalid = filter_contains_invalid_pdfa2_filter(resolver, ref(1), nullptr);
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(*invalid);
}

TEST(Filters, ArraysNestedPastTheFixedCapAreTheReferenceDepthError) {
    // Object n holds [n+1 0 R]; the last holds the filter name. Each array
    // is one more frame of the walk, the name the last one.
    const auto chain = [](uint32_t arrays) {
        pdf::Document doc;
        for (uint32_t n = 1; n < arrays; ++n) add_object(doc, n, doc.array({ref(n + 1)}));
        add_object(doc, arrays, doc.array({doc.name("LZWDecode")}));
        finish_document(doc);
        return doc;
    };
    const SafetyLimits limits{.max_reference_depth = 8};
    // Cap minus one arrays is the deepest nesting the walk accepts. Each reference there resolves
    // in a single step, so the limit of 8 on reference chains never stops it.
    const pdf::Document within = chain(uint32_t(kNativeRecursionCap) - 1);
    const test_support::FreshResolver within_resolver(within, limits);
    EXPECT_EQ(filter_contains_lzw_decode(within_resolver, ref(1)).value(), true);
    EXPECT_EQ(filter_contains_invalid_pdfa2_filter(within_resolver, ref(1), nullptr).value(), true);

    // The error names the caller's depth limit, however far the fixed cap lies from it.
    const pdf::Document beyond = chain(uint32_t(kNativeRecursionCap));
    const test_support::FreshResolver beyond_resolver(beyond, limits);
    const PdfError depth = PdfError::reference_depth_exceeded(8);
    EXPECT_EQ(filter_contains_lzw_decode(beyond_resolver, ref(1)).error(), depth);
    EXPECT_EQ(filter_contains_invalid_pdfa2_filter(beyond_resolver, ref(1), nullptr).error(), depth);
}

TEST(Filters, OneArrayNamedByManyStreamsCountsAgainstTheObjectCount) {
    // Five streams name one array of three filters: every walk counts its
    // three elements, and the fourth passes a limit of ten.
    pdf::Document doc;
    for (uint32_t n = 1; n <= 5; ++n)
        add_object(doc, n, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Filter", ref(9)}}), ""));
    add_object(doc, 9, doc.array({doc.name("FlateDecode"), doc.name("ASCIIHexDecode"), doc.name("RunLengthDecode")}));
    finish_document(doc);
    SafetyLimits limits;
    limits.max_object_count = 10;
    // Each walk counts three elements, so after four walks the count is 12, above 10, and that 12
    // is what the error reports. Five walks reach exactly 15, which a limit of 15 allows.
    EXPECT_EQ(test_support::inspect_streams(doc, limits, "", {}).error(), PdfError::object_count_exceeded(12, 10));
    limits.max_object_count = 15;
    EXPECT_TRUE(test_support::inspect_streams(doc, limits, "", {}));

    // An array written directly inside the shared one is walked as often: every
    // walk counts the one element and the three inside it.
    pdf::Document nested;
    for (uint32_t n = 1; n <= 5; ++n)
        add_object(nested, n,
                   nested.stream(nested.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Filter", ref(9)}}), ""));
    add_object(nested, 9,
               nested.array({nested.array(
                   {nested.name("FlateDecode"), nested.name("ASCIIHexDecode"), nested.name("RunLengthDecode")})}));
    finish_document(nested);
    limits.max_object_count = 10;
    // Each walk now counts four, the inner array and its three names, so the third walk reaches
    // 12, above 10. Five walks make 20, which a limit of 20 allows.
    EXPECT_EQ(test_support::inspect_streams(nested, limits, "", {}).error(), PdfError::object_count_exceeded(12, 10));
    limits.max_object_count = 20;
    EXPECT_TRUE(test_support::inspect_streams(nested, limits, "", {}));
}

// --- the whole inspection ----------------------------------------------------

// A stream object at its real place in `bytes`, with the dictionary given.
Object stream_at(pdf::Document& doc, const std::string& bytes, std::string_view data,
                 std::vector<pdf::DictionaryEntry> entries) {
    // The first occurrence of the data gives the position, so each test keeps its data text unique
    // within the bytes.
    size_t position = bytes.find(data);
    return doc.stream(doc.make_dictionary(entries), data, static_cast<int64_t>(position));
}

// Object 1 is a stream with external-file keys. Object 2 is a /Type /XRef stream using LZW with a
// lone CR after "stream". Object 3 is a /Type /XRef dictionary that is not a stream.
TEST(Inspect, StreamChecksInObjectTableOrder) {
    const std::string bytes =
        "%PDF-1.7\n"
        "1 0 obj\n<< /Length 4 /F (x) /FDecodeParms null /FFilter 1 >>\nstream\r\nAAAA\nendstream\nendobj\n"
        "2 0 obj\n<< /Length 4 /Filter /LZWDecode /Type /XRef >>\nstream\rBBBB\nendstream\nendobj\n"
        "3 0 obj\n<< /Type /XRef >>\nendobj\n";
    pdf::Document doc;
    add_object(doc, 1, stream_at(doc, bytes, "AAAA",
                                 {{"Length", integer(4)}, {"F", doc.string("x")},
                                  {"FDecodeParms", Object::null()}, {"FFilter", integer(1)}}));
    add_object(doc, 2, stream_at(doc, bytes, "BBBB",
                                 {{"Length", integer(4)}, {"Filter", doc.name("LZWDecode")},
                                  {"Type", doc.name("XRef")}}));
    add_object(doc, 3, doc.dictionary({{"Type", doc.name("XRef")}}));
    finish_document(doc);

    core::syntax::SyntaxSummary syntax;
    // These two flags come from the raw syntax scan and must reach the stream summary unchanged.
    syntax.hex_string_odd_length = true;
    syntax.xref_eol_invalid = true;
    auto summary = test_support::inspect_streams(doc, SafetyLimits{}, bytes, syntax);
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->external_data.size(), 1u);
    // /FDecodeParms, whose value is null, is not named among the keys.
    EXPECT_EQ(summary->external_data[0],
              (StreamFailure{{"F", "FFilter"}, 1, 0}));
    EXPECT_EQ(summary->lzw_streams, (std::vector<PdfObjectId>{{2, 0}}));
    EXPECT_EQ(summary->invalid_pdfa2_filters, (std::vector<PdfObjectId>{{2, 0}}));
    // Only the stream is listed, although object 3 carries the same /Type.
    EXPECT_EQ(summary->xref_streams, (std::vector<PdfObjectId>{{2, 0}}));
    EXPECT_EQ(summary->eol_errors, (std::vector<PdfObjectId>{{2, 0}}));  // lone CR after "stream"
    EXPECT_TRUE(summary->length_mismatches.empty());
    EXPECT_TRUE(summary->hex_string_odd_length);
    EXPECT_TRUE(summary->xref_eol_invalid);
    EXPECT_FALSE(summary->hex_string_invalid_character);
    // Stays false even though object 2 is listed as an xref stream.
    EXPECT_FALSE(summary->cross_reference_stream);
}

TEST(Inspect, RawLocationsLeadAndUnloadedStreamsFollow) {
    const std::string bytes = "1 0 obj\n<< /Length 9 >>\nstream\nDATA\nendstream\nendobj\n"
                              "5 0 obj\n<< /Length 2 >>\nstream\nXYZ\nendstream\nendobj\n";
    pdf::Document doc;
    // The reader's position is wrong on purpose: the raw location is used.
    add_object(doc, 1, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Length", integer(9)}}),
                                  "DATA", 0));
    add_object(doc, 5, doc.dictionary({}));
    finish_document(doc);

    core::syntax::SyntaxSummary syntax;
    size_t first = bytes.find("DATA");
    size_t second = bytes.find("XYZ");
    // Each raw entry gives the offset of the "endstream" after the data, the length declared in
    // the raw text and the data's offset. The outcome shows these override the reader's position 0
    // and its /Length 9.
    syntax.raw_streams[{1, 0}] = {bytes.find("endstream", first), size_t(4), first};
    syntax.raw_streams[{5, 0}] = {bytes.find("endstream", second), size_t(2), second};
    auto summary = test_support::inspect_streams(doc, SafetyLimits{}, bytes, syntax);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->eol_errors.empty());
    // Object 1 measures 4 as declared by the raw text; object 5 is measured
    // from its raw location although the reader holds a plain dictionary.
    EXPECT_EQ(summary->length_mismatches, (std::vector<PdfObjectId>{{5, 0}}));
}

// Neither stream has a position, so its data is found by content. Object 1's "RRR" lies second in
// the bytes and object 2's "QQ" first, which shows the match does not go by order. "QQ" is two
// bytes against a /Length of 3.
TEST(Inspect, DataFoundByContentWhenNoPositionIsKnown) {
    const std::string bytes = "stream\nQQ\nendstream stream\r\nRRR\nendstream";
    pdf::Document doc;
    add_object(doc, 1, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Length", integer(3)}}),
                                  "RRR"));
    add_object(doc, 2, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Length", integer(3)}}),
                                  "QQ"));
    finish_document(doc);
    auto summary = test_support::inspect_streams(doc, SafetyLimits{}, bytes, {});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->length_mismatches, (std::vector<PdfObjectId>{{2, 0}}));
}

// The /Length chain from 2 to 3 to 4 takes three references to reach the integer 4. With a depth
// limit of 2 that fails the whole inspection, even though the raw scan already declares a length
// of 4.
TEST(Inspect, LengthChainTooLongEndsTheInspectionEvenWithARawLength) {
    const std::string bytes = "1 0 obj\n<< /Length 2 0 R >>\nstream\nDATA\nendstream\nendobj\n";
    pdf::Document doc;
    add_object(doc, 1, stream_at(doc, bytes, "DATA", {{"Length", ref(2)}}));
    add_object(doc, 2, ref(3));
    add_object(doc, 3, ref(4));
    add_object(doc, 4, integer(4));
    finish_document(doc);
    core::syntax::SyntaxSummary syntax;
    syntax.raw_streams[{1, 0}] = {bytes.find("endstream"), size_t(4), bytes.find("DATA")};

    SafetyLimits tight;
    tight.max_reference_depth = 2;
    auto failed = test_support::inspect_streams(doc, tight, bytes, syntax);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), PdfError::reference_depth_exceeded(2));

    // With the default limits the chain resolves to 4, which equals the four bytes of DATA.
    auto passed = test_support::inspect_streams(doc, SafetyLimits{}, bytes, syntax);
    ASSERT_TRUE(passed);
    EXPECT_TRUE(passed->length_mismatches.empty());
}

// Object 8 does not exist, so /Length has no value and the four bytes measured before "endstream"
// count as a mismatch; the LF after "stream" raises no EOL error.
TEST(Inspect, DanglingLengthAgainstAMeasuredLengthIsAMismatch) {
    const std::string bytes = "1 0 obj\n<< /Length 8 0 R >>\nstream\nDATA\nendstream\nendobj\n";
    pdf::Document doc;
    add_object(doc, 1, stream_at(doc, bytes, "DATA", {{"Length", ref(8)}}));
    finish_document(doc);
    auto summary = test_support::inspect_streams(doc, SafetyLimits{}, bytes, {});
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->length_mismatches, (std::vector<PdfObjectId>{{1, 0}}));
    EXPECT_TRUE(summary->eol_errors.empty());
}

}  // namespace
}  // namespace tessora::core::stream_syntax

// --- with the object reader and the raw scan -----------------------------------

namespace tessora::core::stream_syntax {
namespace {

// PdfWriter builds a real file in which object 3 uses LZW, objects 5 and 6 sit in object stream 4,
// and object 7 ends the file as a cross-reference stream.
TEST(WithTheReader, WrittenFileWithObjectAndCrossReferenceStreams) {
    test_support::PdfWriter writer;
    writer.add_object(1, "<< /Type /Catalog >>");
    writer.add_stream(2, "/Filter /FlateDecode", test_support::flate_compress("q Q"));
    writer.add_stream(3, "/Filter /LZWDecode", "raw");
    writer.add_object_stream(4, {{5, "(" + std::string(70000, 's') + ")"}, {6, "[1 2 3]"}});
    writer.finish_stream(7, "/Root 1 0 R");
    auto input = writer.shared();
    auto loaded = pdf::load(input);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const pdf::Document& doc = *loaded;

    auto scan = core::syntax::inspect(*input, doc, SafetyLimits{});
    ASSERT_TRUE(scan);
    EXPECT_FALSE(scan->indirect_object_syntax_invalid);
    // The 70000-character string inside the object stream is reported as object 5, since it
    // exceeds 65535.
    EXPECT_EQ(scan->object_limits.strings_over_65535, (std::vector<PdfObjectId>{{5, 0}}));
    // For every stream, including the object stream and the cross-reference stream, the raw scan's
    // data offset and declared length must agree with what the reader loaded.
    for (uint32_t number : {2u, 3u, 4u, 7u}) {
        ASSERT_TRUE(scan->raw_streams.count({number, 0})) << number;
        const core::syntax::RawStreamLocation& location = scan->raw_streams.at({number, 0});
        const pdf::Object* stream = doc.find({number, 0});
        ASSERT_TRUE(stream && stream->is_stream());
        EXPECT_EQ(location.data_start, size_t(stream->stream->data_position)) << number;
        EXPECT_EQ(location.declared_length, stream->stream->data.size()) << number;
    }

    auto summary = test_support::inspect_streams(doc, SafetyLimits{}, *input, *scan);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->length_mismatches.empty());
    EXPECT_TRUE(summary->eol_errors.empty());
    EXPECT_EQ(summary->lzw_streams, (std::vector<PdfObjectId>{{3, 0}}));
    EXPECT_EQ(summary->invalid_pdfa2_filters, (std::vector<PdfObjectId>{{3, 0}}));
    EXPECT_EQ(summary->xref_streams, (std::vector<PdfObjectId>{{7, 0}}));
    // The file ends in a cross-reference stream, unlike the table-ended file of the next test,
    // which leaves this false.
    EXPECT_TRUE(summary->cross_reference_stream);
}

// A /Length of 5 against the four bytes of DATA is caught from the raw bytes. The CR LF after
// "stream" is a clean end of line, so only the mismatch appears.
TEST(WithTheReader, LengthOffByOneIsFoundInTheRawBytes) {
    test_support::PdfWriter writer;
    writer.add_object(1, "<< /Type /Catalog >>");
    writer.add_object(2, "<< /Length 5 >>\nstream\r\nDATA\nendstream");
    writer.finish_table("/Root 1 0 R");
    auto input = writer.shared();
    auto loaded = pdf::load(input);
    ASSERT_TRUE(loaded) << loaded.error().message;
    auto scan = core::syntax::inspect(*input, *loaded, SafetyLimits{});
    ASSERT_TRUE(scan);
    auto summary = test_support::inspect_streams(*loaded, SafetyLimits{}, *input, *scan);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->length_mismatches, (std::vector<PdfObjectId>{{2, 0}}));
    EXPECT_TRUE(summary->eol_errors.empty());
    EXPECT_FALSE(summary->cross_reference_stream);
}

TEST(WithTheReader, DataHoldingTheKeywordMeasuresToTheDeclaredEnd) {
    // The last row writes the keyword delimited at the very start of the data.
    for (std::string_view data : {"abc\nendstream\ndef", "abc\r\nendstream\r\n", "endstream\n1 0 obj\nendobj"}) {
        test_support::PdfWriter writer;
        writer.add_object(1, "<< /Type /Catalog >>");
        // add_stream supplies /Length, and the loaded data must equal the input exactly, so the
        // reader took the declared end rather than the first keyword.
        writer.add_stream(2, "", data);
        writer.finish_table("/Root 1 0 R");
        auto input = writer.shared();
        auto loaded = pdf::load(input);
        ASSERT_TRUE(loaded) << loaded.error().message;
        ASSERT_EQ(loaded->find({2, 0})->stream->data, data);
        auto scan = core::syntax::inspect(*input, *loaded, SafetyLimits{});
        ASSERT_TRUE(scan);
        auto summary = test_support::inspect_streams(*loaded, SafetyLimits{}, *input, *scan);
        ASSERT_TRUE(summary);
        // The declared end must win over the keyword inside the data, so neither list gains object
        // 2.
        EXPECT_TRUE(summary->length_mismatches.empty()) << data;
        EXPECT_TRUE(summary->eol_errors.empty()) << data;
    }
}

// A range that ends where the first revision ends covers the dictionaries
// that revision holds, a member of an object stream by where its stream
// stands; not one an update adds or rewrites, though all share one
// /ByteRange array and are read in the order of their numbers.
TEST(WithTheReader, ARangeEndingAtAnEarlierRevisionCoversOnlyItsDictionaries) {
    // Ten zero digits reserve room for the range's last number, which is known only once the file
    // is written. Replacing them with a zero-padded number of the same width keeps every offset
    // unchanged.
    const std::string placeholder = "0000000000";
    test_support::PdfWriter writer;
    writer.add_object(1, "<< /Type /Catalog >>");
    writer.add_object(3, "<< /Type /Sig /ByteRange 5 0 R >>");
    writer.add_object(4, "<< /Type /Sig /ByteRange 5 0 R >>");
    writer.add_object(5, "[0 10 20 " + placeholder + "]");
    writer.add_object_stream(6, {{7, "<< /Type /Sig /ByteRange 5 0 R >>"}});
    writer.finish_stream(9, "/Root 1 0 R");
    // The file's size before the update marks where the first revision ends.
    const size_t first_revision_end = writer.size();
    writer.add_object(2, "<< /Type /Sig /ByteRange 5 0 R >>");
    writer.add_object(4, "<< /Type /Sig /ByteRange 5 0 R /Reason (changed) >>");
    writer.finish_stream(10, "/Root 1 0 R");

    // The range [0 10 20 end-20] reaches exactly end. The first pass ends at the first revision,
    // and the second ends ten bytes short of it.
    for (const size_t end : {first_revision_end, first_revision_end - 10}) {
        std::string bytes = writer.bytes();
        const std::string d = std::to_string(end - 20);
        bytes.replace(bytes.find(placeholder), placeholder.size(), std::string(placeholder.size() - d.size(), '0') + d);
        auto input = std::make_shared<const std::string>(std::move(bytes));
        auto loaded = pdf::load(input);
        ASSERT_TRUE(loaded) << loaded.error().message;
        auto scan = core::syntax::inspect(*input, *loaded, SafetyLimits{});
        ASSERT_TRUE(scan);
        auto summary = test_support::inspect_streams(*loaded, SafetyLimits{}, *input, *scan);
        ASSERT_TRUE(summary);
        // At the revision's end, objects 3 and 7 are covered and only 2, added later, and 4,
        // rewritten later, are reported. Ten bytes short, every signature dictionary is reported.
        const std::vector<PdfObjectId> expected =
            end == first_revision_end ? std::vector<PdfObjectId>{{2, 0}, {4, 0}}
                                      : std::vector<PdfObjectId>{{2, 0}, {3, 0}, {4, 0}, {7, 0}};
        EXPECT_EQ(summary->signature_byte_ranges, expected) << end;
    }
}

}  // namespace
}  // namespace tessora::core::stream_syntax
