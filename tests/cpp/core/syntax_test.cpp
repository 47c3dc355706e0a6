/*
 * Tests the syntax scan `inspect`, which reads a PDF's raw bytes next to a loaded `pdf::Document`
 * and reports header, revision, object-spacing, stream-location and value-limit findings in a
 * `SyntaxSummary`. `RawFile` writes objects with a real cross-reference table and can copy the
 * same offsets into a `Document`, so a test controls exactly where each byte sits. `scan` and
 * `scan_file` run the inspection and record a test failure if it returns an error. Later tests
 * load the same bytes with and without the reader's recorded value facts and require both scans to
 * be equal. The keyword helpers `raw_stream_declared_length`,
 * `collect_object_reader_value_findings` and `find_stream_keywords` are also checked directly.
 */
#include "core/syntax.h"

#include "pdf/byte_classes.h"
#include "pdf/reader.h"
#include "support/doc_builder.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tessora::core::syntax {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::real;

// A file written object by object with a real cross-reference table, and the
// loaded document's cross-reference entries to go with it.
struct RawFile {
    // The whole file so far, starting with the header text passed to the constructor.
    std::string bytes;
    // Position of the first "%PDF-" in the header text, or 0 when there is none.
    size_t header_offset = 0;
    size_t origin = 0;  // where the offsets written count from
    // Pairs of object number and absolute byte position, in the order `add` was called; `origin`
    // is subtracted only when the table is written or filled.
    std::vector<std::pair<uint32_t, size_t>> offsets;

    // With `offsets_from_header` false, `origin` stays 0, so written offsets count from the first
    // byte even when junk comes before the header.
    explicit RawFile(std::string header = "%PDF-1.7\n", bool offsets_from_header = true) : bytes(std::move(header)) {
        header_offset = bytes.find("%PDF-");
        // Without a header, `header_offset` and `origin` are both 0, so `fill` tags the entries as
        // header-relative in either mode.
        if (header_offset == std::string::npos) header_offset = 0;
        if (offsets_from_header) origin = header_offset;
    }
    // The position is taken before the text is appended, so the entry points at the text's first
    // byte; the number is not checked against the text.
    void add(uint32_t number, const std::string& text) {
        offsets.emplace_back(number, bytes.size());
        bytes += text;
    }
    // xref with one subsection from 0, the trailer and startxref.
    void finish(const std::string& trailer = "<< /Size 1 >>", const std::string& xref_keyword = "xref\n",
                const std::string& subsection_separator = " ") {
        // The table covers 0 up to the highest number added, and at least one entry; objects 3, 1
        // and 2 give a size of 4.
        uint32_t size = 1;
        for (auto& [n, o] : offsets) size = std::max(size, n + 1);
        // Taken before the keyword is appended, so startxref points at the keyword itself.
        size_t xref_at = bytes.size();
        // The keyword and the separator between "0" and the size are parameters so the spacing
        // tests can vary them.
        bytes += xref_keyword + "0" + subsection_separator + std::to_string(size) + "\n";
        for (uint32_t n = 0; n < size; ++n) {
            // Each entry is 20 characters: ten digits, a space, five digits, a space, the flag and
            // CR LF; one more byte holds the terminator.
            char line[21];
            // Linear search per number; when a number was added twice, the first position wins.
            auto it = std::find_if(offsets.begin(), offsets.end(), [&](auto& e) { return e.first == n; });
            // Numbers with no object become free entries with offset 0 and generation 65535.
            if (it == offsets.end()) std::snprintf(line, sizeof line, "%010u 65535 f\r\n", 0u);
            else std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", it->second - origin);
            bytes += line;
        }
        // The startxref value is made relative to `origin`, like every entry.
        bytes += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref_at - origin) + "\n%%EOF\n";
    }
    // The cross-reference entries the reader would hold.
    void fill(pdf::Document& doc) const {
        std::vector<std::pair<uint32_t, pdf::XrefEntry>> entries;
        // Entries count from the header whenever `origin` equals `header_offset`, which includes a
        // header at byte 0 in both modes.
        const auto counted = origin == header_offset ? pdf::OffsetOrigin::Header : pdf::OffsetOrigin::FileStart;
        for (auto& [n, o] : offsets)
            entries.push_back({n, pdf::XrefEntry{pdf::XrefEntry::Type::InUse, o - origin, 0, counted}});
        // Sorted by number because objects may be added in any order, as the out-of-order stream
        // test does.
        std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.first < b.first; });
        // Every raw-offset file here passes false; only the object-stream test passes true.
        doc.set_xref_entries(std::move(entries), false);
    }
};

// EXPECT_TRUE records a failure without stopping, and the empty summary returned on error lets the
// caller's checks still run.
SyntaxSummary scan(const std::string& bytes, const pdf::Document& doc, const SafetyLimits& limits = {}) {
    auto summary = inspect(bytes, doc, limits);
    EXPECT_TRUE(summary);
    return summary ? std::move(*summary) : SyntaxSummary{};
}

// The document holds only cross-reference entries, no loaded objects, so every object is judged on
// its bytes.
SyntaxSummary scan_file(const RawFile& file) {
    pdf::Document doc;
    file.fill(doc);
    doc.finish_table();
    return scan(file.bytes, doc);
}

// --- header, binary comment, end of file -------------------------------------

TEST(ScanHeader, VersionLineCases) {
    // `offset` is where the scan says the header starts; `valid` is any version; `valid_1x` is a
    // 1.x version.
    struct Case {
        const char* name;
        std::string bytes;
        size_t offset;
        bool valid;
        bool valid_1x;
    };
    // The header is valid only as "%PDF-" plus one digit, a dot and one digit, followed directly
    // by an end of line; a header after junk is still located ("junk before" gives offset 3) but
    // is not valid; only 1.0 through 1.7 count as 1.x.
    const std::vector<Case> cases = {
        {"1.7 LF", "%PDF-1.7\n", 0, true, true},
        {"1.0 CR LF", "%PDF-1.0\r\n", 0, true, true},
        {"1.8", "%PDF-1.8\n", 0, true, false},
        {"2.0", "%PDF-2.0\n", 0, true, false},
        {"space before the EOL", "%PDF-1.4 \n", 0, false, false},
        {"three digits", "%PDF-1.45\n", 0, false, false},
        {"letter for a digit", "%PDF-1.x\n", 0, false, false},
        {"junk before", "abc%PDF-1.4\n", 3, false, false},
        {"no end of line", "%PDF-1.4", 0, false, false},
        {"no header", "hello\n", 0, false, false},
    };
    // One empty document serves every case because the header findings come from the bytes alone.
    pdf::Document doc;
    for (const Case& c : cases) {
        HeaderSummary header = scan(c.bytes, doc).header;
        EXPECT_EQ(header.header_offset, c.offset) << c.name;
        EXPECT_EQ(header.header_valid, c.valid) << c.name;
        EXPECT_EQ(header.header_1x_valid, c.valid_1x) << c.name;
    }
}

TEST(ScanHeader, BinaryCommentCases) {
    struct Case {
        const char* name;
        std::string bytes;
        bool binary;
    };
    // The binary comment must be the line right after the header: '%' followed by four bytes of
    // 128 or more; a shifted header moves the line with it; a letter, a blank line first or
    // running out of bytes fails.
    const std::vector<Case> cases = {
        {"four high bytes", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", true},
        {"after CR LF", "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3", true},
        {"after a junk-shifted header", "xx%PDF-1.7\n%\x80\x80\x80\x80 more", true},
        {"three high bytes and a letter", "%PDF-1.7\n%\xE2\xE3\xCF" "a\n", false},
        {"only three bytes left", "%PDF-1.7\n%\xE2\xE3\xCF", false},
        {"blank line first", "%PDF-1.7\n\n%\xE2\xE3\xCF\xD3\n", false},
        {"no header line end", "%PDF-1.7", false},
    };
    pdf::Document doc;
    for (const Case& c : cases) EXPECT_EQ(scan(c.bytes, doc).header.binary_comment, c.binary) << c.name;
}

TEST(ScanHeader, DataAfterTheLastEofMarker) {
    struct Case {
        const char* name;
        std::string tail;
        bool post_eof;
    };
    // After the last "%%EOF" only one end of line (CR, LF or CR LF) may follow; no marker at all
    // counts as trailing data, and junk after an earlier marker is ignored when the last marker
    // ends the file cleanly.
    const std::vector<Case> cases = {
        {"nothing", "%%EOF", false},   {"CR LF", "%%EOF\r\n", false}, {"LF", "%%EOF\n", false},
        {"CR", "%%EOF\r", false},      {"LF LF", "%%EOF\n\n", true},  {"a space", "%%EOF ", true},
        {"missing", "", true},         {"earlier marker only counts if last", "%%EOF\nx\n%%EOF\n", false},
        {"junk after the last", "%%EOF\n%%EOF\nx", true},
    };
    pdf::Document doc;
    for (const Case& c : cases) {
        EXPECT_EQ(scan("%PDF-1.7\n" + c.tail, doc).header.post_eof_data, c.post_eof) << c.name;
    }
}

// --- linearization and trailer identifiers ----------------------------------

// A file whose first object is a linearization dictionary. /L is patched to
// the final length plus `length_error`.
std::string linearized_file(size_t padding_before, long length_error, const char* linearized_value = "1") {
    // The padding sits in a comment on the second line and moves object 1 later: a padding of 1080
    // puts the object at byte 1091, past the first kilobyte.
    std::string bytes = "%PDF-1.7\n%" + std::string(padding_before, 'p') + "\n";
    // The ten-zero placeholder is the same width as the digits written over it, so the size
    // measured before patching is the final size.
    bytes += "1 0 obj\n<< /Linearized " + std::string(linearized_value) + " /L 0000000000 >>\nendobj\n";
    bytes += "%%EOF\n";
    char digits[11];
    // The declared length is the final size plus `length_error`; the buffer holds ten digits and
    // the terminator.
    std::snprintf(digits, sizeof digits, "%010ld", static_cast<long>(bytes.size()) + length_error);
    // Finds the /L placeholder: it is the first run of ten zeros, since the padding is 'p'
    // characters.
    bytes.replace(bytes.find("0000000000"), 10, digits);
    return bytes;
}

TEST(Linearization, DictionaryWithinTheFirstKilobyteNamingTheFileLength) {
    struct Case {
        const char* name;
        std::string bytes;
        bool linearized;
    };
    // /L must equal the file length exactly in both directions; a null /Linearized value does not
    // count, while false does.
    const std::vector<Case> cases = {
        {"exact length", linearized_file(0, 0), true},
        {"length one off", linearized_file(0, 1), false},
        {"length one short", linearized_file(0, -1), false},
        {"object starts at byte 1100", linearized_file(1080, 0), false},
        {"/Linearized null", linearized_file(0, 0, "null"), false},
        {"/Linearized false still counts", linearized_file(0, 0, "false"), true},
        {"not an object first", "%PDF-1.7\nxref\n", false},
    };
    pdf::Document doc;
    for (const Case& c : cases) EXPECT_EQ(scan(c.bytes, doc).header.linearized, c.linearized) << c.name;
}

TEST(TrailerIds, LastRevisionAlwaysFirstOnlyWhenLinearized) {
    // Linearized layout: the first-page section at a low offset, whose /Prev
    // leads to the main section at the end.
    std::string bytes = "%PDF-1.7\n1 0 obj\n<< /Linearized 1 /L 0000000000 >>\nendobj\n";
    // Offset of the first-page section, which both startxref lines point at.
    size_t first_xref = bytes.size();
    // The /Prev placeholder is overwritten below with the main section's offset; the two /ID
    // strings are written in hexadecimal.
    bytes += "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 2 /ID [<AABB> <CC>] /Prev 0000000000 >>\n";
    bytes += "startxref\n" + std::to_string(first_xref) + "\n%%EOF\n";
    size_t main_xref = bytes.size();
    bytes += "xref\n0 2\n0000000000 65535 f\r\n0000000009 00000 n\r\ntrailer\n<< /Size 2 /ID [(main)] >>\n";
    // The last startxref also points to the low section, so the revision walk reaches the main
    // section through /Prev.
    bytes += "startxref\n" + std::to_string(first_xref) + "\n%%EOF\n";
    char digits[11];
    std::snprintf(digits, sizeof digits, "%010zu", main_xref);
    // Skips the six characters of "/Prev " to land on the digits; the same width keeps every later
    // position unchanged.
    bytes.replace(bytes.find("/Prev 0000000000") + 6, 10, digits);
    std::snprintf(digits, sizeof digits, "%010zu", bytes.size());
    // Patched last, once the file length is final; "/L " is three characters.
    bytes.replace(bytes.find("/L 0000000000") + 3, 10, digits);

    pdf::Document doc;
    HeaderSummary header = scan(bytes, doc).header;
    ASSERT_TRUE(header.linearized);
    // The first trailer's identifier joins both array strings: <AABB> and <CC> give three bytes.
    EXPECT_EQ(header.first_trailer_id, std::optional<std::string>("\xAA\xBB\xCC"));
    EXPECT_TRUE(header.first_trailer_has_id);
    // The last identifier comes from the main section, reached through the first section's /Prev.
    EXPECT_EQ(header.last_trailer_id, std::optional<std::string>("main"));

    // Not linearized: only the last identifier is read.
    RawFile plain;
    plain.add(1, "1 0 obj\n<< >>\nendobj\n");
    // An empty /ID array yields an empty identifier, not a missing one.
    plain.finish("<< /Size 2 /ID [] >>");
    HeaderSummary plain_header = scan_file(plain).header;
    EXPECT_FALSE(plain_header.linearized);
    EXPECT_EQ(plain_header.last_trailer_id, std::optional<std::string>(""));
    EXPECT_EQ(plain_header.first_trailer_id, std::nullopt);
    EXPECT_FALSE(plain_header.first_trailer_has_id);
}

TEST(ScanRevisions, LimitIsTheScansOnlyError) {
    RawFile file;
    file.add(1, "1 0 obj\n<< >>\nendobj\n");
    file.finish();
    pdf::Document doc;
    SafetyLimits limits;
    // With no revisions allowed, the first cross-reference section already exceeds the limit.
    limits.max_xref_revisions = 0;
    auto summary = inspect(file.bytes, doc, limits);
    ASSERT_FALSE(summary);
    // The error carries the configured limit, 0 here.
    EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(0));
}

TEST(ScanRevisions, CrossReferenceSpacingFlags) {
    struct Case {
        const char* name;
        std::string keyword;
        std::string separator;
        bool eol_invalid;
        bool spacing_invalid;
    };
    // The keyword line must end in exactly one end of line, LF or CR LF, with nothing before it;
    // the subsection header must use a single space, so two spaces or a tab set the second flag
    // only.
    const std::vector<Case> cases = {
        {"well formed", "xref\n", " ", false, false},
        {"CR LF after xref", "xref\r\n", " ", false, false},
        {"two line ends after xref", "xref\n\n", " ", true, false},
        {"space before the line end", "xref \n", " ", true, false},
        {"two spaces in the subsection header", "xref\n", "  ", false, true},
        {"tab in the subsection header", "xref\n", "\t", false, true},
    };
    for (const Case& c : cases) {
        RawFile file;
        file.add(1, "1 0 obj\n<< >>\nendobj\n");
        file.finish("<< /Size 2 >>", c.keyword, c.separator);
        SyntaxSummary summary = scan_file(file);
        EXPECT_EQ(summary.xref_eol_invalid, c.eol_invalid) << c.name;
        EXPECT_EQ(summary.xref_subsection_spacing_invalid, c.spacing_invalid) << c.name;
    }
}

// --- object headers, endobj and stream keywords -----------------------------

TEST(ObjectSpacing, HeaderAndEndobjCases) {
    struct Case {
        const char* name;
        std::string object;  // starts exactly at the cross-reference offset
        bool invalid;
    };
    // The header must start exactly at the table offset and end its own line, with one whitespace
    // byte between the fields (a tab passes, two spaces do not); endobj must be followed directly
    // by an end of line, and a missing header or endobj is invalid.
    const std::vector<Case> cases = {
        {"own lines", "12 0 obj\n<< /A 1 >>\nendobj\n", false},
        {"CR line ends", "12 0 obj\r<< /A 1 >>\rendobj\r", false},
        {"two spaces", "12  0 obj\n<< /A 1 >>\nendobj\n", true},
        {"tab between the numbers", "12\t0 obj\n<< /A 1 >>\nendobj\n", false},
        {"dictionary on the header line", "12 0 obj << /A 1 >>\nendobj\n", true},
        {"space before the header", " 12 0 obj\n<< /A 1 >>\nendobj\n", true},
        {"endobj after >>", "12 0 obj\n<< /A 1 >>endobj\n", true},
        {"endobj with a trailing space", "12 0 obj\n<< /A 1 >>\nendobj \n", true},
        {"no endobj", "12 0 obj\n<< /A 1 >>\n", true},
        {"no header", "<< /A 1 >>\nendobj\n", true},
    };
    for (const Case& c : cases) {
        RawFile file;
        // Object 12 makes the trailer's /Size 13 match the table.
        file.add(12, c.object);
        file.finish("<< /Size 13 >>");
        EXPECT_EQ(scan_file(file).indirect_object_syntax_invalid, c.invalid) << c.name;
    }
}

TEST(ObjectSpacing, EndobjSearchedAfterTheLoadedStreamData) {
    // The stream's data holds a badly spaced "endobj"; the reader's data
    // position makes the search start after the data, at the real keyword.
    RawFile file;
    file.add(1, "1 0 obj\n<< /Length 10 >>\nstream\nx endobj y\nendstream\nendobj\n");
    file.finish("<< /Size 2 >>");
    // A document holding only the table entries gives the scan no stream data to skip, so it meets
    // the "endobj" inside the data and flags the object.
    pdf::Document without_stream;
    file.fill(without_stream);
    without_stream.finish_table();
    EXPECT_TRUE(scan(file.bytes, without_stream).indirect_object_syntax_invalid);

    pdf::Document doc;
    file.fill(doc);
    // Absolute position of the ten data bytes "x endobj y", matching /Length 10.
    size_t data = file.bytes.find("x endobj");
    // The loaded stream is given the data's position in the file, which is where the scan resumes
    // its endobj search after the data.
    add_object(doc, 1, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Length", integer(10)}}),
                                  std::string_view(file.bytes).substr(data, 10), static_cast<int64_t>(data)));
    finish_document(doc);
    EXPECT_FALSE(scan(file.bytes, doc).indirect_object_syntax_invalid);
}

TEST(StreamLocation, KeywordEndOfLineAndDeclaredLength) {
    struct Case {
        const char* name;
        std::string object;
        std::optional<RawStreamLocation> expected;  // positions relative to the object
    };
    // `d` is 24: the 8-byte object header line plus the 16-byte dictionary line.
    const std::string dict = "1 0 obj\n<< /Length 4 >>\n";
    const size_t d = dict.size();
    // Locations are endstream position, declared length and data start: after "stream\n" data
    // starts at d+7 and "DATA\n" puts endstream at d+12; CR LF and a space before CR LF shift both
    // by one and two; data on the keyword line records nothing; a missing endstream keeps the
    // entry without its position; the /Length1 cases have data at 43 and endstream at 48 with
    // /Length 10 taken from the dictionary.
    const std::vector<Case> cases = {
        {"LF", dict + "stream\nDATA\nendstream\nendobj\n", RawStreamLocation{d + 12, 4, d + 7}},
        {"CR LF", dict + "stream\r\nDATA\nendstream\nendobj\n", RawStreamLocation{d + 13, 4, d + 8}},
        {"space then CR LF", dict + "stream \r\nDATA\nendstream\nendobj\n", RawStreamLocation{d + 14, 4, d + 9}},
        {"lone CR", dict + "stream\rDATA\nendstream\nendobj\n", RawStreamLocation{d + 12, 4, d + 7}},
        {"data right after the keyword", dict + "stream DATA\nendstream\nendobj\n", std::nullopt},
        {"no endobj", dict + "stream\nDATA\nendstream\n", std::nullopt},
        {"no endstream", dict + "stream\nDATA\nendobj\n", RawStreamLocation{std::nullopt, 4, d + 7}},
        {"not a stream", "1 0 obj\n<< /Length 4 >>\nendobj\n", std::nullopt},
        {"/Length1 before /Length", "1 0 obj\n<< /Length1 2 /Length 10 >>\nstream\nDATA\nendstream\nendobj\n",
         RawStreamLocation{48, 10, 43}},
        {"/Length before /Length1", "1 0 obj\n<< /Length 10 /Length1 2 >>\nstream\nDATA\nendstream\nendobj\n",
         RawStreamLocation{48, 10, 43}},
    };
    for (const Case& c : cases) {
        RawFile file;
        file.add(1, c.object);
        file.finish("<< /Size 2 >>");
        SyntaxSummary summary = scan_file(file);
        auto it = summary.raw_streams.find({1, 0});
        if (!c.expected) {
            EXPECT_EQ(it, summary.raw_streams.end()) << c.name;
            continue;
        }
        ASSERT_NE(it, summary.raw_streams.end()) << c.name;
        RawStreamLocation expected = *c.expected;
        // Expected positions are relative to the object, so each is shifted by the object's
        // absolute offset.
        const size_t base = file.offsets[0].second;
        expected.data_start += base;
        if (expected.endstream_position) *expected.endstream_position += base;
        EXPECT_EQ(it->second, expected) << c.name;
    }
}

// The scan asks its keyword indexes in the order of object numbers; objects
// written in another order make it ask for positions before its last answers,
// which must be found as if asked first.
TEST(StreamLocation, ObjectsWrittenOutOfNumberOrder) {
    // The second pass spaces only object 3's endobj badly; that must set the invalid flag while
    // leaving both stream locations unchanged.
    for (bool third_badly_spaced : {false, true}) {
        RawFile file;
        file.add(3, std::string("3 0 obj\n<< /Length 5 >>\nstream\nTHREE\nendstream\n") +
                        (third_badly_spaced ? "endobj \n" : "endobj\n"));
        file.add(1, "1 0 obj\n<< /A 1 >>\nendobj\n");
        file.add(2, "2 0 obj\n<< /Length 3 >>\nstream\nTWO\nendstream\nendobj\n");
        file.finish("<< /Size 4 >>");
        const SyntaxSummary summary = scan_file(file);
        EXPECT_EQ(summary.indirect_object_syntax_invalid, third_badly_spaced);
        ASSERT_EQ(summary.raw_streams.size(), 2u);
        for (const auto& [number, data, length] : {std::tuple<uint32_t, std::string, size_t>{2, "TWO", 3}, {3, "THREE", 5}}) {
            const size_t at = file.bytes.find(data);
            // The expectation comes from a plain search of the file: the data text, then the next
            // "endstream" after it.
            const RawStreamLocation expected{file.bytes.find("endstream", at), length, at};
            EXPECT_EQ(summary.raw_streams.at({number, 0}), expected) << "object " << number;
        }
    }
}

TEST(DeclaredLength, DirectAndIndirectForms) {
    pdf::Document doc;
    // Objects for indirect lengths: a good integer, a real, a negative, one past 32 bits, and
    // object 9 under generation 3 only.
    add_object(doc, 5, integer(1234));
    add_object(doc, 6, real(12.0f));
    add_object(doc, 7, integer(-1));
    add_object(doc, 8, integer(4294967296));
    add_object(doc, 9, integer(77), 3);
    finish_document(doc);
    struct Case {
        const char* text;
        std::optional<size_t> expected;
    };
    // A reference resolves through the document and must be a non-negative integer within 32 bits
    // with the exact generation; an integer not followed by R reads as a direct length, so "5 0
    // >>" gives 5; the last of repeated /Length keys wins; /Length1 never matches; the text needs
    // no dictionary brackets and line breaks before the value are skipped.
    const std::vector<Case> cases = {
        {"<< /Length 10 >>", 10},
        {"<< /Length 5 0 R >>", 1234},
        {"<< /Length 9 3 R >>", 77},
        {"<< /Length 9 0 R >>", std::nullopt},  // no object 9 0
        {"<< /Length 6 0 R >>", std::nullopt},  // a real
        {"<< /Length 7 0 R >>", std::nullopt},  // negative
        {"<< /Length 8 0 R >>", std::nullopt},  // beyond 32 bits
        {"<< /Length 5 70000 R >>", std::nullopt},
        {"<< /Length 5 0 >>", 5},
        {"<< /Length 5 0 obj", 5},
        {"<< /Length1 2 /Length 10 >>", 10},
        {"<< /Length 10 /Length1 2 >>", 10},
        {"<< /Length 3 /Length 4 >>", 4},
        {"<< /Length /X >>", std::nullopt},
        {"<< /Length 99999999999999999999999 >>", std::nullopt},
        {"<< /Length", std::nullopt},
        {"<< /Type /XObject >>", std::nullopt},
        {"/Length\n\n12", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(raw_stream_declared_length(c.text, doc), c.expected) << c.text;
}

TEST(StreamLocation, IndirectLengthReadFromTheObjectTable) {
    RawFile file;
    file.add(1, "1 0 obj\n<< /Length 5 0 R >>\nstream\nDATA\nendstream\nendobj\n");
    file.add(5, "5 0 obj\n1234\nendobj\n");
    file.finish("<< /Size 6 >>");
    pdf::Document doc;
    file.fill(doc);
    // The loaded object 5 gives the declared length 1234.
    add_object(doc, 5, integer(1234));
    finish_document(doc);
    SyntaxSummary summary = scan(file.bytes, doc);
    ASSERT_TRUE(summary.raw_streams.count({1, 0}));
    EXPECT_EQ(summary.raw_streams.at({1, 0}).declared_length, std::optional<size_t>(1234));
}

// Bytes before the header: the objects are scanned where the reader read
// them, the offsets counting from the header or from the first byte, and the
// revision walk finds the trailer the reader found.
TEST(HeaderOffset, ObjectsAreScannedWhereTheirSectionsOffsetsCount) {
    for (const bool from_header : {true, false}) {
        SCOPED_TRACE(from_header ? "from the header" : "from the first byte");
        // Three junk bytes come before the header; the loop writes offsets counting from the
        // header and then from byte 0.
        RawFile file("abc%PDF-1.4\n", from_header);
        file.add(1, "1 0 obj\n<< /Length 4 >>\nstream\nDATA\nendstream\nendobj\n");
        file.finish("<< /Size 2 /ID [<01> <02>] >>");
        // The real reader's result and a document built from the same table must give the same
        // scan.
        auto loaded = pdf::load(std::make_shared<const std::string>(file.bytes));
        ASSERT_TRUE(loaded) << loaded.error().message;
        pdf::Document built;
        file.fill(built);
        built.finish_table();
        for (const pdf::Document* doc : {&*loaded, &built}) {
            SyntaxSummary summary = scan(file.bytes, *doc);
            EXPECT_EQ(summary.header.header_offset, 3u);
            EXPECT_FALSE(summary.indirect_object_syntax_invalid);
            ASSERT_TRUE(summary.raw_streams.count({1, 0}));
            EXPECT_EQ(summary.raw_streams.at({1, 0}).data_start, file.bytes.find("DATA"));
            EXPECT_EQ(summary.header.last_trailer_id, std::optional<std::string>("\x01\x02"));
        }
    }
}

// --- value limits ----------------------------------------------------------------

TEST(ValueLimits, RawValuesOfScannedObjectsAndTrailers) {
    using Ids = std::vector<PdfObjectId>;
    const PdfObjectId one{1, 0};
    // Findings from the trailer are listed under object 0 0.
    const PdfObjectId trailer{0, 0};
    // 4095 keys plus one with a null value make 4096 entries, yet the dictionary list stays empty
    // below, so the null entry is not counted.
    std::string dictionary_4096 = "<<";
    for (int i = 0; i < 4095; ++i) dictionary_4096 += " /K" + std::to_string(i) + " 1";
    dictionary_4096 += " /Null null >>";
    // 5000 copies of one key count as a single key.
    std::string same_key = "<<";
    for (int i = 0; i < 5000; ++i) same_key += " /K 1";
    same_key += " >>";
    // 8192 elements, one past the 8191 limit.
    std::string wide_array = "[";
    for (int i = 0; i < 8192; ++i) wide_array += "0 ";
    wide_array += "]";

    RawFile file;
    // Each value tests a limit and its neighbour: strings of 70000 and 40000 bytes, a real over
    // the full range, 40000.0 over the PDF/A-1 range only, a real below the minimum, -2147483649
    // beside 2147483647, names of 128 and 127 bytes, and an odd hexadecimal string.
    file.add(1, "1 0 obj\n[ (" + std::string(70000, 's') + ") (" + std::string(40000, 't') +
                    ") 400000000000000000000000000000000000000.0 40000.0 0.00000000000000000000000000000000000000001 "
                    "-2147483649 2147483647 /" + std::string(128, 'n') + " /" + std::string(127, 'm') + " " +
                    dictionary_4096 + " " + same_key + " " + wide_array + " <ABC> ]\nendobj\n");
    // A trailer integer above 32 bits adds a trailer finding.
    file.finish("<< /Size 2 /Big 3000000000 >>");
    SyntaxSummary summary = scan_file(file);
    const core::object_limits::ObjectLimitsSummary& limits = summary.object_limits;
    EXPECT_EQ(limits.strings_over_65535, Ids{one});
    // One entry per offending value, so the two long strings list object 1 twice.
    EXPECT_EQ(limits.strings_over_32767, (Ids{one, one}));
    EXPECT_EQ(limits.reals_out_of_range, Ids{one});
    EXPECT_EQ(limits.reals_out_of_pdfa1_range, (Ids{one, one}));
    EXPECT_EQ(limits.reals_below_minimum, Ids{one});
    // The object's finding comes before the trailer's.
    EXPECT_EQ(limits.integers_out_of_range, (Ids{one, trailer}));
    EXPECT_EQ(limits.names_over_127, Ids{one});
    EXPECT_EQ(limits.arrays_over_8191, Ids{one});
    EXPECT_TRUE(limits.dictionaries_over_4095.empty());
    EXPECT_TRUE(summary.hex_string_odd_length);
    EXPECT_FALSE(summary.hex_string_invalid_character);
    EXPECT_FALSE(limits.indirect_object_count_exceeded);
}

TEST(ValueLimits, HexStringFlags) {
    // Whitespace inside hexadecimal strings is ignored when counting digits, so "<4 1 4>" has
    // three digits and is odd; a non-hex letter sets only the invalid flag.
    for (auto [text, odd, invalid] : {std::tuple{"<4142>", false, false}, std::tuple{"<414>", true, false},
                                      std::tuple{"<4G>", false, true}, std::tuple{"<4 1 4>", true, false}}) {
        RawFile file;
        file.add(1, std::string("1 0 obj\n") + text + "\nendobj\n");
        file.finish("<< /Size 2 >>");
        SyntaxSummary summary = scan_file(file);
        EXPECT_EQ(summary.hex_string_odd_length, odd) << text;
        EXPECT_EQ(summary.hex_string_invalid_character, invalid) << text;
    }
}

TEST(ValueLimits, LoadedObjectsNotScannedRaw) {
    // Objects held in object streams never appear at an offset: their loaded
    // values are checked instead.
    pdf::Document doc;
    std::string big(70000, 'x');
    // One over-limit value of each kind: a 70000-byte string, an infinite real, a real below the
    // minimum, an integer below -2^31 and a 200-byte name.
    add_object(doc, 3, doc.array({doc.string(big), real(std::numeric_limits<float>::infinity()),
                                  real(1e-39f), integer(INT64_C(-3000000000)), doc.name(std::string(200, 'n'))}));
    std::vector<pdf::DictionaryEntry> entries;
    std::vector<std::string> keys;
    for (int i = 0; i < 4096; ++i) keys.push_back("K" + std::to_string(i));
    for (auto& k : keys) entries.push_back({k, integer(1)});
    // Object 4 is a stream whose dictionary has 4096 entries.
    add_object(doc, 4, doc.stream(doc.make_dictionary(entries), ""));
    // Object 5 reuses the entries with the last value null, leaving 4095 non-null entries, so it
    // does not appear in the dictionary list.
    entries.back().value = Object::null();
    add_object(doc, 5, doc.dictionary(entries));
    // All three objects live in object stream 9 at indexes 0, 1 and 2.
    doc.set_xref_entries({{3, {pdf::XrefEntry::Type::Compressed, 9, 0}},
                          {4, {pdf::XrefEntry::Type::Compressed, 9, 1}},
                          {5, {pdf::XrefEntry::Type::Compressed, 9, 2}}},
                         true);
    finish_document(doc);
    using Ids = std::vector<PdfObjectId>;
    // The bytes hold only a header, so every finding must come from the loaded values.
    SyntaxSummary summary = scan("%PDF-1.7\n", doc);
    const core::object_limits::ObjectLimitsSummary& limits = summary.object_limits;
    EXPECT_EQ(limits.strings_over_65535, (Ids{{3, 0}}));
    EXPECT_EQ(limits.strings_over_32767, (Ids{{3, 0}}));
    EXPECT_EQ(limits.reals_out_of_range, (Ids{{3, 0}}));
    EXPECT_EQ(limits.reals_out_of_pdfa1_range, (Ids{{3, 0}}));
    EXPECT_EQ(limits.reals_below_minimum, (Ids{{3, 0}}));
    EXPECT_EQ(limits.integers_out_of_range, (Ids{{3, 0}}));
    EXPECT_EQ(limits.names_over_127, (Ids{{3, 0}}));
    EXPECT_EQ(limits.dictionaries_over_4095, (Ids{{4, 0}}));  // a stream counts as its dictionary
}

// The reader keeps reals in single precision, which rounds 32767.0009 to
// 32767, turns 3.4029e38 into an infinity and 1e-50 into zero; an object
// stream member must be judged as the same object written at an offset is,
// whether the reader recorded the member's facts or the scan reads its text.
TEST(ValueLimits, ObjectStreamRealsAreJudgedOnTheirText) {
    struct Case {
        std::string real;
        bool pdfa1_range;
        bool range;
        bool minimum;
    };
    // 3.4029e38 is outside the PDF/A-1 range only; -3.4039e38 is also outside the full range;
    // 32767.0009 is just above the PDF/A-1 bound though single precision rounds it to 32767; a 1
    // after 49 zeros is below the minimum; 1.5 breaks nothing.
    const Case cases[] = {
        {"340290000000000000000000000000000000000.0", true, false, false},
        {"-340390000000000000000000000000000000000.0", true, true, false},
        {"32767.0009", true, false, false},
        {"0." + std::string(49, '0') + "1", false, false, true},
        {"1.5", false, false, false},
    };
    // Loading with these options makes the reader record value facts while parsing.
    pdf::LoadOptions recording;
    recording.value_limits = value_limits();
    using Ids = std::vector<PdfObjectId>;
    // A set flag expects object 5 listed `count` times; otherwise the list is empty.
    auto expected = [](bool set, int count) { return set ? Ids(count, PdfObjectId{5, 0}) : Ids{}; };
    for (const Case& c : cases) {
        // Twice in one object, once under a duplicate key that a loaded dictionary drops.
        const std::string body = "<< /Dup 0.5 /Dup " + c.real + " /Array [" + c.real + "] >>";
        // Three layouts: member with recorded facts, member without, and the same object at an
        // offset.
        for (auto [in_object_stream, recorded] : {std::pair{true, true}, {true, false}, {false, true}}) {
            test_support::PdfWriter writer;
            writer.add_object(1, "<< /Type /Catalog >>");
            if (in_object_stream) {
                writer.add_object_stream(4, {{5, body}});
                writer.finish_stream(7, "/Root 1 0 R");
            } else {
                writer.add_object(5, body);
                writer.finish_table("/Root 1 0 R");
            }
            auto input = writer.shared();
            auto loaded = pdf::load(input, recorded ? recording : pdf::LoadOptions{});
            ASSERT_TRUE(loaded) << loaded.error().message;
            const core::object_limits::ObjectLimitsSummary limits = scan(*input, *loaded).object_limits;
            const std::string name = c.real + (in_object_stream ? " in an object stream" : " at an offset") +
                                     (recorded ? ", recorded" : "");
            // Confirms the recorded branch really has member facts; the check is skipped for 1.5.
            if (in_object_stream && recorded && c.real != "1.5") {
                EXPECT_NE(loaded->member_value_facts(5), nullptr) << name;
            }
            EXPECT_EQ(limits.reals_out_of_pdfa1_range, expected(c.pdfa1_range, 2)) << name;
            EXPECT_EQ(limits.reals_out_of_range, expected(c.range, 2)) << name;
            EXPECT_EQ(limits.reals_below_minimum, expected(c.minimum, 2)) << name;
        }
    }
}

TEST(ValueLimits, DeepLoadedNestingIsWalkedWithoutRecursion) {
    pdf::Document doc;
    Object value = integer(INT64_C(5000000000));
    // Builds 200000 nested one-element arrays around an integer above 32 bits.
    for (int i = 0; i < 200000; ++i) value = doc.array({value});
    add_object(doc, 1, value);
    finish_document(doc);
    SyntaxSummary summary;
    // Called directly on the value, so the deep nesting is walked without going through the scan.
    collect_object_reader_value_findings(value, {1, 0}, summary);
    EXPECT_EQ(summary.object_limits.integers_out_of_range, (std::vector<PdfObjectId>{{1, 0}}));
}

TEST(ValueLimits, RawIdsScannedOnceAndOtherGenerationsFromTheTable) {
    // The table holds 1 0 (scanned raw) and 1 1 (listed under no entry).
    RawFile file;
    file.add(1, "1 0 obj\n3000000000\nendobj\n");
    file.finish("<< /Size 2 >>");
    pdf::Document doc;
    file.fill(doc);
    // Object 1 0 is both at an offset and loaded, yet is listed once; 1 1 exists only as a loaded
    // value and is listed from it.
    add_object(doc, 1, integer(INT64_C(3000000000)));
    add_object(doc, 1, integer(INT64_C(4000000000)), 1);
    finish_document(doc);
    EXPECT_EQ(scan(file.bytes, doc).object_limits.integers_out_of_range,
              (std::vector<PdfObjectId>{{1, 0}, {1, 1}}));
}

TEST(ScanRobustness, HostileBytesNeverFailTheScan) {
    // Empty input, truncated headers and comments, a huge startxref, a bare keyword, repeated
    // markers, 5000 brackets before the header and 100000 unclosed parentheses.
    const std::vector<std::string> inputs = {
        "", "%PDF-", "%PDF-1.7\n%", "startxref\n999999999999\n%%EOF", "stream\r", "%%EOF%%EOF",
        std::string(5000, '[') + "%PDF-1.7\n", "%PDF-1.7\n1 0 obj\n" + std::string(100000, '('),
    };
    pdf::Document doc;
    // One entry points at byte 9 and one at the largest possible offset, beyond every input.
    doc.set_xref_entries({{1, {pdf::XrefEntry::Type::InUse, 9, 0}},
                          {2, {pdf::XrefEntry::Type::InUse, std::numeric_limits<uint64_t>::max(), 0}}},
                         false);
    // Each input must scan without an error; the input's size labels a failure.
    for (const std::string& input : inputs) EXPECT_TRUE(inspect(input, doc, SafetyLimits{})) << input.size();
}

// --- facts the reader recorded while loading ---------------------------------------

// The scan over a document loaded with the reader's facts, and over the same
// bytes loaded without them (every value parsed raw), must agree exactly.
struct BothScans {
    SyntaxSummary with_facts;
    SyntaxSummary raw;
    // Number of in-use objects whose offset has recorded value facts.
    size_t objects_with_facts = 0;
};

BothScans scan_both(const std::string& text, const SafetyLimits& limits = {}) {
    // Both loads share one buffer, so both scans see identical bytes.
    auto bytes = std::make_shared<const std::string>(text);
    pdf::LoadOptions recording;
    recording.value_limits = value_limits();
    auto with_facts = pdf::load(bytes, recording);
    auto without = pdf::load(bytes);
    EXPECT_TRUE(with_facts && without) << (with_facts ? "" : with_facts.error().message);
    // Returns empty summaries after recording the failure, so callers compare nothing more.
    if (!with_facts || !without) return {};
    BothScans both{scan(*bytes, *with_facts, limits), scan(*bytes, *without, limits), 0};
    // For in-use entries, `field2` is used as the byte offset when looking up facts.
    for (const auto& [number, entry] : with_facts->xref_entries())
        if (entry.type == pdf::XrefEntry::Type::InUse && with_facts->value_facts_at(size_t(entry.field2)))
            ++both.objects_with_facts;
    return both;
}

// Numbers the bodies 1, 2, 3 in order; the default trailer makes object 1 the root.
std::string file_of(const std::vector<std::string>& bodies, const std::string& trailer = "/Root 1 0 R") {
    test_support::PdfWriter w;
    for (size_t i = 0; i < bodies.size(); ++i) w.add_object(uint32_t(i + 1), bodies[i]);
    w.finish_table(trailer);
    return w.bytes();
}

TEST(ReaderFacts, FindingsAsARawParseOfTheSameBytes) {
    std::string dictionary_4096 = "<<";
    for (int i = 0; i < 4095; ++i) dictionary_4096 += " /K" + std::to_string(i) + " 1";
    std::string wide_array = "[";
    for (int i = 0; i < 8192; ++i) wide_array += "0 ";
    wide_array += "]";
    // The first case hits every limit, including a name whose escape makes its decoded length 128;
    // the others cover numbers past 64 and 128 bits, repeated keys where only the last value
    // counts, and nested references, streams and escaped strings.
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"limits of every kind",
         {"<< /Type /Catalog >>",
          "[ (" + std::string(70000, 's') + ") <" + std::string(80001, 'a') + "> 400000000000000000000000000000000000000.0 "
          "40000.0 -0.00000000000000000000000000000000000000001 -2147483649 2147483648 2147483647 /" +
          std::string(128, 'n') + " /N#41" + std::string(126, 'm') + " " + wide_array + " ]",
          dictionary_4096 + " /Last null >>", dictionary_4096 + " /Last 1 >>"}},
        {"numbers past 64 and 128 bits, signs and dots",
         {"<< /Type /Catalog >>",
          "[ 99999999999999999999 -99999999999999999999 1234567890123456789012345678901234567890123 +5 -.5 5. "
          "+3000000000 -0 ]"}},
        {"repeated keys: only the last value counts",
         {"<< /Type /Catalog >>", "<< /A 3000000000 /A 1 /B 2 /B 4000000000 /C [ /" + std::string(200, 'x') + " ] /C null >>",
          "<< /K1 1 /K2 2 /K3 3 /K4 4 /K5 5 /K6 6 /K7 7 /K8 8 /K9 9 /K10 10 /K11 11 /K12 12 /K13 13 /K1 5000000000 /K2 "
          "<414> >>"}},
        {"references, streams and nesting",
         {"<< /Type /Catalog /Pages 2 0 R >>", "[ [ [ [ [ (a(b(c(d)c)b)a) 3000000000 ] ] ] ] ]", "3 0 R",
          "3000000000", "<< /Length 5 >>\nstream\nabcde\nendstream", "(esc\\(aped \\) \\\\ \\101\r\nline)"}},
    };
    SafetyLimits narrow;
    // Narrow limits check that agreement holds when the reference depth and object count are
    // capped.
    narrow.max_reference_depth = 3;
    narrow.max_object_count = 40;
    for (const auto& [label, bodies] : cases) {
        const std::string bytes = file_of(bodies);
        for (const SafetyLimits& limits : {SafetyLimits{}, narrow}) {
            BothScans both = scan_both(bytes, limits);
            // Every object, stream included, must carry recorded facts.
            EXPECT_EQ(both.objects_with_facts, bodies.size()) << label;
            // The whole summaries must be equal under either set of limits.
            EXPECT_TRUE(both.with_facts == both.raw) << label << " under depth " << limits.max_reference_depth;
        }
    }
    // Not vacuous: the first case finds something in every list.
    const SyntaxSummary first = scan_both(file_of(cases[0].second)).with_facts;
    const core::object_limits::ObjectLimitsSummary& found = first.object_limits;
    for (const auto* list : {&found.integers_out_of_range, &found.reals_out_of_pdfa1_range, &found.reals_out_of_range,
                             &found.reals_below_minimum, &found.strings_over_65535, &found.strings_over_32767,
                             &found.names_over_127, &found.arrays_over_8191, &found.dictionaries_over_4095})
        EXPECT_FALSE(list->empty());
    EXPECT_TRUE(first.hex_string_odd_length);
}

// Object-stream members are judged on the counts the reader recorded while
// parsing them rather than by a walk of their loaded values, and must come
// out exactly as the walk does: the walk cannot see odd hexadecimal strings,
// integers past 64 bits load as reals, and single precision may misjudge a
// real near a threshold.
TEST(ReaderFacts, MemberCountsAsAWalkOfTheLoadedValues) {
    std::string dictionary_4096 = "<<";
    for (int i = 0; i < 4096; ++i) dictionary_4096 += " /K" + std::to_string(i) + " 1";
    dictionary_4096 += " >>";
    std::string wide_array = "[";
    for (int i = 0; i < 8192; ++i) wide_array += "0 ";
    wide_array += "]";
    struct Member {
        std::string body;
        bool as_loaded;  // the scan takes the recorded counts
    };
    // `as_loaded` is false for an integer past 64 bits and for 32767.0009, where the loaded value
    // would judge differently than the text.
    const std::vector<Member> members = {
        {"[ (" + std::string(70000, 's') + ") /" + std::string(128, 'n') + " 2147483648 40000.0 ]", true},
        {"<< /A <abc> /B <" + std::string(80001, 'a') + "> >>", true},
        {"[ 99999999999999999999 1 ]", false},
        {"[ 32767.0009 ]", false},
        {"<< /Dup 3000000000 /Dup 1 /C [ [ " + wide_array + " ] ] >>", true},
        {dictionary_4096, true},
        {"[ 1 0 R /short (short) ]", true},
    };
    test_support::PdfWriter writer;
    writer.add_object(1, "<< /Type /Catalog >>");
    std::vector<std::pair<uint32_t, std::string>> stream_members;
    // Members are numbered from 10 in order.
    for (size_t i = 0; i < members.size(); ++i) stream_members.push_back({uint32_t(10 + i), members[i].body});
    writer.add_object_stream(4, stream_members);
    writer.finish_stream(5, "/Root 1 0 R");
    auto input = writer.shared();
    pdf::LoadOptions recording;
    recording.value_limits = value_limits();
    auto recorded = pdf::load(input, recording);
    auto walked = pdf::load(input);
    ASSERT_TRUE(recorded && walked);
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(recorded->member_tally(uint32_t(10 + i)) != nullptr, members[i].as_loaded) << members[i].body.substr(0, 40);
    // Loading without recording leaves no member counts at all.
    EXPECT_EQ(walked->member_tally(10), nullptr);

    const SyntaxSummary from_counts = scan(*input, *recorded);
    // The counted and walked scans must be equal.
    EXPECT_TRUE(from_counts == scan(*input, *walked));
    const core::object_limits::ObjectLimitsSummary& found = from_counts.object_limits;
    for (const auto* list : {&found.integers_out_of_range, &found.reals_out_of_pdfa1_range, &found.strings_over_65535,
                             &found.strings_over_32767, &found.names_over_127, &found.arrays_over_8191,
                             &found.dictionaries_over_4095})
        EXPECT_FALSE(list->empty());
    // Members 11 holds odd hexadecimal strings, yet the flag stays false, matching the walk, which
    // cannot see them.
    EXPECT_FALSE(from_counts.hex_string_odd_length);
}

// Every delimited stream and endstream keyword, as a search of each keyword
// on its own finds them.
TEST(StreamKeywordPositions, OnePassFindsWhatSeparateSearchesFind) {
    // Reference search: a match counts only when neither neighbouring byte is a regular character,
    // so "stream" inside "endstream" or "streamx" is skipped.
    auto searched = [](std::string_view bytes, std::string_view keyword) {
        std::vector<size_t> found;
        for (size_t p = bytes.find(keyword); p != std::string_view::npos; p = bytes.find(keyword, p + 1)) {
            const size_t after = p + keyword.size();
            if (p > 0 && pdf::is_pdf_regular(static_cast<unsigned char>(bytes[p - 1]))) continue;
            if (after < bytes.size() && pdf::is_pdf_regular(static_cast<unsigned char>(bytes[after]))) continue;
            found.push_back(p);
        }
        return found;
    };
    // Keywords joined to each other, to letters, to delimiters, inside strings, names and
    // comments, at both ends of the input, and an empty input.
    const std::string cases[] = {
        "stream",
        "endstream",
        "stream\r\ndata\nendstream\nendobj",
        "endstreamendstream endstream stream(stream)<endstream>",
        "xstream streamx xendstream endstreamx end stream endend stream",
        "nd stream\nen stream\nd stream",
        ">>stream\ndata containing endstream and stream\nendstream",
        "/stream/endstream[stream]{endstream}%stream\n",
        "enstream ndstream mendstream",
        "",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        // One pass must return both lists in the same order as the separate searches.
        const StreamKeywords found = find_stream_keywords(bytes);
        EXPECT_EQ(found.streams, searched(bytes, "stream"));
        EXPECT_EQ(found.endstreams, searched(bytes, "endstream"));
    }
}

}  // namespace
}  // namespace tessora::core::syntax
