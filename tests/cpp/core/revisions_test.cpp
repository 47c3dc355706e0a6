/*
 * Tests for the revisions module. It finds the final startxref and walks cross-reference sections
 * backwards through /XRefStm and /Prev. Each section is reported as a Revision with its offset,
 * trailer, in-use entry count, offset origin and flags on table layout. Helpers build small files:
 * tail() writes the closing startxref block, file_with_section() puts one section after a
 * one-object body, chain() lays out several sections and patches their offsets into later
 * trailers, and offsets_read() lists offsets in walk order. Later tests cover the scanning helpers
 * behind the walk, and a fuzz test checks quick_stream_head against read_stream_head.
 */
#include "core/revisions.h"
#include "pdf/parser.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tessora::core::revisions {

using raw_parser::RawParser;
using raw_parser::RawValue;
namespace {

// The closing block: startxref, the offset on its own line, then %%EOF with a final newline.
std::string tail(size_t offset) { return "startxref\n" + std::to_string(offset) + "\n%%EOF\n"; }

// A one-object file whose table section is `section` (starting with xref);
// `offset_shift` moves the startxref value relative to the section.
std::string file_with_section(const std::string& section, long offset_shift = 0) {
    // Header plus object 1; its length is the section's offset, so with no shift startxref names
    // the section's first byte.
    std::string out = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
    size_t offset = out.size();
    out += section;
    // The cast through long lets a negative shift move the offset back before the section.
    return out + tail(static_cast<size_t>(static_cast<long>(offset) + offset_shift));
}

// Two 20-byte entries, one free and one in use, so every well-formed table built from them reports
// in_use_entries 1.
const std::string kEntries = "0000000000 65535 f \n0000000009 00000 n \n";

// Fails the test unless the walk gives exactly one revision; otherwise returns an empty Revision
// so callers can go on.
Revision only_revision(const std::string& bytes) {
    auto revisions = inspect_revisions(bytes, SafetyLimits{});
    EXPECT_TRUE(revisions);
    if (!revisions || revisions->size() != 1) {
        ADD_FAILURE() << "expected one revision";
        return {};
    }
    return (*revisions)[0];
}

TEST(Startxref, LocatesTheOffsetBeforeTheLastEofMarker) {
    struct Case {
        std::string text;
        std::optional<size_t> value;
    };
    // Only the block before the last %%EOF counts. In the second case the value is 2, not 1. In
    // the third, an unreadable last value gives none, and the earlier block is not tried. A
    // startxref with no %%EOF after it, or one after the last %%EOF, gives none; so does a value
    // too large to hold.
    const Case cases[] = {
        {"startxref\r\n  116\r\n%%EOF", 116},
        {"startxref 1\n%%EOF\nstartxref 2\n%%EOF\n", 2},
        {"startxref 1\n%%EOF\nstartxref\nabc\n%%EOF", std::nullopt},  // no earlier startxref is tried
        {"startxref 7", std::nullopt},
        {"%%EOF startxref 7", std::nullopt},
        {"startxref\n99999999999999999999999\n%%EOF", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parts = final_startxref_parts(c.text);
        ASSERT_EQ(parts.has_value(), c.value.has_value()) << c.text;
        if (parts) {
            EXPECT_EQ(parts->value, *c.value) << c.text;
        }
    }
    // "startxref" is 9 bytes, CR LF brings the count to 11, and two spaces to 13, so the digits
    // 116 span 13 to 16.
    auto parts = final_startxref_parts("startxref\r\n  116\r\n%%EOF");
    EXPECT_EQ(parts->digits_begin, 13u);
    EXPECT_EQ(parts->digits_end, 16u);

}

TEST(Startxref, AnUnreadableOffsetGivesNoRevisions) {
    std::string bytes = file_with_section("xref\n0 2\n" + kEntries + "trailer\n<< /Size 2 >>\n");
    // A second closing block is appended; being last, its unreadable offset is the one used, and
    // the result is success with no revisions.
    bytes += "startxref\nnot-a-number\n%%EOF\n";
    auto revisions = inspect_revisions(bytes, SafetyLimits{});
    ASSERT_TRUE(revisions);
    EXPECT_TRUE(revisions->empty());
}

TEST(Revisions, TableKeywordLineAndSubsectionSpacing) {
    struct Case {
        std::string section;
        bool eol_ok;
        bool spacing_ok;
    };
    // xref_eol_ok needs exactly one end of line (LF, CR LF or CR) right after the keyword. A blank
    // line, a space before or after it, or no break at all clear it. subsection_spacing_ok needs
    // one single space between the header's two numbers. Both are only flags: the entries and
    // trailer are still read.
    const Case cases[] = {
        {"xref\n0 2\n", true, true},
        {"xref\r\n0 2\r\n", true, true},
        {"xref\r0 2\n", true, true},
        {"xref\n\n0 2\n", false, true},
        {"xref \n0 2\n", false, true},
        {"xref\n 0 2\n", false, true},
        {"xref0 2\n", false, true},
        {"xref\n0  2\n", true, false},
        {"xref\n0\t2\n", true, false},
        // Blanks after the second number are passed over; only the spacing between the numbers counts.
        {"xref\n0 2 \n", true, true},
        {"xref\r0 2 \r", true, true},
        {"xref\n0 2\t \r\n", true, true},
        {"xref\n0  2 \n", true, false},
    };
    for (const auto& c : cases) {
        Revision r = only_revision(file_with_section(c.section + kEntries + "trailer\n<< /Size 2 >>\n"));
        EXPECT_EQ(r.xref_eol_ok, c.eol_ok) << c.section;
        EXPECT_EQ(r.subsection_spacing_ok, c.spacing_ok) << c.section;
        EXPECT_EQ(r.in_use_entries, 1u) << c.section;
        ASSERT_TRUE(r.trailer) << c.section;
        EXPECT_EQ(*r.trailer->dictionary_value("Size"), RawValue::integer(2));
    }
}

TEST(Revisions, TablesThatBreakOffEndTheWalk) {
    const std::string broken[] = {
        "xref\n0 2 x\n" + kEntries + "trailer\n<< >>\n",          // a byte after the header's numbers
        "xref\n0 3\n" + kEntries + "trailer\n<< >>\n",            // the trailer line is taken as an entry
        "xref\n0 2\n" + kEntries + "junk\ntrailer\n<< >>\n",       // a line that is no subsection header
        "xref\n0 2\n" + kEntries,                                 // no trailer before the end
    };
    // A table whose first line is no subsection header is no section at all:
    // the offset lands nowhere, and no trailer is read.
    for (const auto& section : broken) {
        auto revisions = inspect_revisions(file_with_section(section), SafetyLimits{});
        ASSERT_TRUE(revisions);
        // The walk may still list the offset as a revision, so the test only asks that none of
        // them has a trailer.
        EXPECT_TRUE(std::ranges::none_of(*revisions, [](const Revision& r) { return r.trailer.has_value(); })) << section;
    }
}

TEST(Revisions, CountsInUseEntriesAndReadsAnyTrailerValue) {
    // Subsection 0 3 holds f, n, n and subsection 5 2 holds n, f, giving 3 in use. Entries without
    // a trailing space and a blank line between subsections are both taken, and a comment may
    // follow the trailer keyword.
    Revision r = only_revision(file_with_section(
        "xref\n0 3\n0000000000 65535 f\n0000000017 00000 n\n0000000081 00000 n\n\n5 2\n0000000001 00000 n\n"
        "0000000002 00000 f\ntrailer % c\n<< /Size 7 /Prev -5 /Prev 1.5 /XRefStm 4294967296 >>\n"));
    EXPECT_EQ(r.in_use_entries, 3u);
    // Neither /Prev value (negative, then real) nor this /XRefStm value becomes an offset, so both
    // stay unset.
    EXPECT_FALSE(r.prev);
    EXPECT_FALSE(r.xref_stm);

    // Whatever value follows the trailer keyword is kept, even an array.
    Revision other = only_revision(file_with_section("xref\n0 2\n" + kEntries + "trailer\n[ 1 2 ]\n"));
    ASSERT_TRUE(other.trailer);
    EXPECT_EQ(other.trailer->kind, RawValue::Kind::Array);
    // An unterminated dictionary after the trailer keyword leaves no trailer.
    Revision none = only_revision(file_with_section("xref\n0 2\n" + kEntries + "trailer\n<< /A (x\n"));
    EXPECT_FALSE(none.trailer);
}

// An indirect object with the given dictionary and a two-byte stream body, to stand as a
// cross-reference stream.
std::string xref_stream(size_t number, const std::string& dict) {
    return std::to_string(number) + " 0 obj\n" + dict + "\nstream\nxx\nendstream\nendobj\n";
}

TEST(Revisions, CrossReferenceStreamsDeclareEntriesByIndexOrSize) {
    struct Case {
        std::string dict;
        size_t in_use;
        bool is_stream;
    };
    // The count follows the /Index pairs less object 0 when a range covers it: [0 5 10 2] gives 4
    // + 2 = 6, and [3 5 10 2 7] gives 5 + 2 = 7, with the odd trailing 7 ignored. In [0 5 1.0 2 -1
    // 4], the pairs with a real start and a negative start add nothing, giving 4. A non-array
    // /Index gives 0 rather than falling back to /Size, while /Size 8 alone gives 7. The later
    // /Type wins, so /Page makes the object no cross-reference stream.
    const Case cases[] = {
        {"<< /Type /XRef /Index [0 5 10 2] /Size 12 >>", 6, true},
        {"<< /Type /XRef /Index [3 5 10 2 7] >>", 7, true},
        {"<< /Type /XRef /Index [0 5 1.0 2 -1 4] >>", 4, true},
        {"<< /Type /XRef /Index [0 0] >>", 0, true},
        {"<< /Type /XRef /Index 5 /Size 8 >>", 0, true},
        {"<< /Type /XRef /Size 8 >>", 7, true},
        {"<< /Type /XRef /Size 0 >>", 0, true},
        {"<< /Type /XRef >>", 0, true},
        {"<< /Type /XRef /Type /Page /Size 8 >>", 0, false},
        {"<< /Size 8 >>", 0, false},
    };
    for (const auto& c : cases) {
        Revision r = only_revision(file_with_section(xref_stream(9, c.dict)));
        EXPECT_EQ(r.in_use_entries, c.in_use) << c.dict;
        EXPECT_EQ(r.trailer.has_value(), c.is_stream) << c.dict;
        // A stream section has no table lines, so both layout flags are always true for it.
        EXPECT_TRUE(r.xref_eol_ok && r.subsection_spacing_ok);
    }
    // A header with comments between its parts is none, to the object reader and here alike.
    EXPECT_FALSE(only_revision(file_with_section("9 %a\n0%b\nobj<< /Type /XRef /Size 3 >>")).trailer);
    // Nothing usable at the offset, or an offset beyond the input: an empty revision.
    EXPECT_FALSE(only_revision(file_with_section("x9 0 obj << /Type /XRef >>")).trailer);
    // The offset is far past the input's end; the revision is still listed with that offset but
    // has no trailer.
    Revision beyond = only_revision("%PDF-1.4\n" + tail(100000));
    EXPECT_EQ(beyond.offset, 100000u);
    EXPECT_FALSE(beyond.trailer);
}

TEST(Revisions, StartxrefAtTheBlankLineBeforeXref) {
    // startxref names the first of two newlines before the keyword; the walk steps over the blank
    // lines to the table.
    Revision r = only_revision(file_with_section("\n\nxref\n0 2\n" + kEntries + "trailer\n<< >>\n"));
    EXPECT_EQ(r.in_use_entries, 1u);
    EXPECT_TRUE(r.trailer);
}

// Sections laid out one after another; `trailers[i]` may name earlier offsets
// as {0}, {1} ... which are replaced by the positions of those sections.
struct Chain {
    std::string bytes;
    std::vector<size_t> offsets;
};

// Each section's marks are replaced before its own offset is recorded, so a section can name only
// earlier sections; start_index picks the section that startxref names.
Chain chain(const std::vector<std::string>& sections, size_t start_index) {
    Chain c;
    c.bytes = "%PDF-1.4\n";
    for (std::string s : sections) {
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            std::string mark = "{" + std::to_string(i) + "}";
            // Replaces every occurrence of the mark, not just the first.
            for (size_t at; (at = s.find(mark)) != std::string::npos;) s.replace(at, mark.size(), std::to_string(c.offsets[i]));
        }
        c.offsets.push_back(c.bytes.size());
        c.bytes += s;
    }
    c.bytes += tail(c.offsets[start_index]);
    return c;
}

// Offsets in the order the walk takes them, empty when the walk fails.
std::vector<size_t> offsets_read(const std::string& bytes, const SafetyLimits& limits = {}) {
    auto revisions = inspect_revisions(bytes, limits);
    EXPECT_TRUE(revisions);
    std::vector<size_t> out;
    if (revisions) {
        for (const auto& r : *revisions) out.push_back(r.offset);
    }
    return out;
}

TEST(Revisions, FollowsPrevAndReadsXRefStmFirst) {
    const std::string table = "xref\n0 2\n" + kEntries;
    // Section 2 is read first; its /XRefStm (section 1) is read before its /Prev (section 0),
    // giving the order 2, 1, 0.
    Chain c = chain({table + "trailer\n<< /Size 2 >>\n",                           // 0: oldest table
                     xref_stream(5, "<< /Type /XRef /Size 3 >>"),                    // 1: hidden stream
                     table + "trailer\n<< /Size 2 /Prev {0} /XRefStm {1} >>\n"},  // 2: newest, hybrid
                    2);
    EXPECT_EQ(offsets_read(c.bytes), (std::vector<size_t>{c.offsets[2], c.offsets[1], c.offsets[0]}));
    auto revisions = inspect_revisions(c.bytes, SafetyLimits{});
    EXPECT_EQ((*revisions)[0].prev, c.offsets[0]);
    EXPECT_EQ((*revisions)[0].xref_stm, c.offsets[1]);
    // The stream section declares no /XRefStm of its own.
    EXPECT_FALSE((*revisions)[1].xref_stm);

    // A section met again is passed over, as the object reader passes it
    // over: a /XRefStm naming its own table, and the /Prev still read.
    Chain loop = chain({table + "trailer\n<< /Size 2 >>\n", table + "trailer\n<< /Prev {0} /XRefStm 11 >>\n"}, 1);
    loop.bytes.replace(loop.bytes.find("/XRefStm 11"), 11, "/XRefStm " + std::to_string(loop.offsets[1]));
    // The /XRefStm back to section 1 is skipped as already taken, but its /Prev to section 0 is
    // still followed.
    EXPECT_EQ(offsets_read(loop.bytes), (std::vector<size_t>{loop.offsets[1], loop.offsets[0]}));

    // A /Prev naming its own table: the walk takes the table once and stops.
    std::string self = file_with_section("xref\n0 2\n" + kEntries + "trailer\n<< /Prev 0 >>\n");
    size_t own = self.find("xref");
    self.replace(self.find("/Prev 0"), 7, "/Prev " + std::to_string(own));
    EXPECT_EQ(offsets_read(self), (std::vector<size_t>{own}));
}

// The walk lands /Prev, /XRefStm and startxref as the object reader does:
// past white space before a table or a stream object, and counted from the
// header or from the first byte, so that it reads every section with its
// trailer.
TEST(Revisions, SectionOffsetsLandAsTheObjectReaderLandsThem) {
    using test_support::PdfWriter;
    // Fifty bytes before the header, so offsets counted from the header and from the first byte
    // differ by 50.
    const std::string junk = std::string(49, 'j') + "\n";
    enum class Kind { Table, Stream, Hybrid };
    // Two revisions of `kind`, the bytes before the header counted or not.
    auto two_revisions = [&](Kind first, Kind second, bool with_junk, bool from_header) {
        PdfWriter w(with_junk ? junk + "%PDF-1.7\n" : "%PDF-1.7\n");
        // Offsets are counted from the header only when there is junk and from_header is set;
        // otherwise from the first byte.
        if (with_junk && from_header) w.count_offsets_from(junk.size());
        uint32_t number = 1;
        for (Kind kind : {first, second}) {
            // The +10, +20 and +30 object numbers stay apart from each other and from the
            // revisions' own objects 1 and 2.
            if (kind == Kind::Hybrid) w.add_object_stream(number + 10, {{number + 20, "(packed)"}});
            w.add_object(number, "<< /N " + std::to_string(number) + " >>");
            if (kind == Kind::Table) w.finish_table("/ID [<01> <02>]");
            else if (kind == Kind::Stream) w.finish_stream(number + 30, "/ID [<01> <02>]");
            else w.finish_hybrid(number + 30, "/ID [<01> <02>]");
            ++number;
        }
        return w.bytes();
    };
    // `key`'s value moved back by one byte, onto the end of line before its section.
    auto one_early = [](std::string bytes, std::string_view key) {
        const size_t at = bytes.rfind(std::string(key)) + key.size();
        const size_t digits = bytes.find_first_of("0123456789", at);
        const size_t end = bytes.find_first_not_of("0123456789", digits);
        bytes.replace(digits, end - digits, std::to_string(std::stoul(bytes.substr(digits, end - digits)) - 1));
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        size_t sections;
        pdf::OffsetOrigin origin = pdf::OffsetOrigin::Header;
    };
    // A hybrid section is a table plus the stream its /XRefStm names, so it counts as two
    // revisions: one table and one hybrid give 3, and two hybrids give 4. The origin is FileStart
    // only where the junk is counted.
    const Case cases[] = {
        {"/Prev early before a stream", one_early(two_revisions(Kind::Stream, Kind::Table, false, true), "/Prev"), 2},
        {"/Prev early before a table", one_early(two_revisions(Kind::Table, Kind::Stream, false, true), "/Prev"), 2},
        {"startxref early before a stream", one_early(two_revisions(Kind::Table, Kind::Stream, false, true), "startxref"), 2},
        {"/XRefStm early", one_early(two_revisions(Kind::Table, Kind::Hybrid, false, true), "/XRefStm"), 3},
        {"tables counted from the header", two_revisions(Kind::Table, Kind::Table, true, true), 2},
        {"tables counted from the first byte", two_revisions(Kind::Table, Kind::Table, true, false), 2,
         pdf::OffsetOrigin::FileStart},
        {"streams counted from the header", two_revisions(Kind::Stream, Kind::Stream, true, true), 2},
        {"streams counted from the first byte", two_revisions(Kind::Stream, Kind::Stream, true, false), 2,
         pdf::OffsetOrigin::FileStart},
        {"hybrids counted from the first byte", two_revisions(Kind::Hybrid, Kind::Hybrid, true, false), 4,
         pdf::OffsetOrigin::FileStart},
    };
    for (const Case& c : cases) {
        auto revisions = inspect_revisions(c.bytes, SafetyLimits{});
        ASSERT_TRUE(revisions) << c.what;
        ASSERT_EQ(revisions->size(), c.sections) << c.what;
        // The newest section, which the trailer identifiers are read from.
        ASSERT_TRUE(revisions->front().trailer) << c.what;
        // The identifier is taken from the newest trailer's /ID array.
        EXPECT_EQ(trailer_id(*revisions->front().trailer), std::optional<std::string>("\x01\x02")) << c.what;
        for (const Revision& r : *revisions) {
            ASSERT_TRUE(r.trailer) << c.what << " at " << r.offset;
            EXPECT_EQ(r.origin, c.origin) << c.what;
            // Each revision's offset must rest on the xref keyword or on an object header, showing
            // that leading white space was passed over.
            const bool table = c.bytes.compare(r.offset, 4, "xref") == 0;
            EXPECT_TRUE(table || pdf::read_object_header(c.bytes, r.offset)) << c.what << " at " << r.offset;
        }
    }
}

TEST(Revisions, RevisionLimit) {
    const std::string table = "xref\n0 2\n" + kEntries;
    Chain c = chain({table + "trailer\n<< >>\n", table + "trailer\n<< /Prev {0} >>\n"}, 1);
    SafetyLimits one;
    one.max_xref_revisions = 1;
    auto failed = inspect_revisions(c.bytes, one);
    ASSERT_FALSE(failed);
    // One allowed section, but /Prev asks for a second, so the walk fails with the depth error
    // naming the limit 1.
    EXPECT_EQ(failed.error(), PdfError::reference_depth_exceeded(1));
    SafetyLimits two;
    two.max_xref_revisions = 2;
    EXPECT_TRUE(inspect_revisions(c.bytes, two));

    SafetyLimits zero;
    zero.max_xref_revisions = 0;
    EXPECT_FALSE(inspect_revisions(c.bytes, zero));
    // With no startxref no section is taken, so even a zero limit succeeds, with no revisions.
    EXPECT_TRUE(inspect_revisions("no startxref here", zero));

    // The test runs before a section is taken, even one taken before.
    std::string self = file_with_section(table + "trailer\n<< /Prev 0 >>\n");
    self.replace(self.find("/Prev 0"), 7, "/Prev " + std::to_string(self.find("xref")));
    // The first take counts 1; following /Prev back to the same table would be a second take,
    // which is over the limit of 1 before the repeat is noticed.
    EXPECT_FALSE(inspect_revisions(self, one));
    EXPECT_TRUE(inspect_revisions(self, two));
}

TEST(Revisions, TrailersAreReadUnderTheCallersLimits) {
    // The nested array makes the trailer deeper than one level and more than three values in all.
    std::string bytes = file_with_section("xref\n0 2\n" + kEntries + "trailer\n<< /Size 2 /A [[1]] >>\n");
    SafetyLimits shallow;
    shallow.max_reference_depth = 1;
    auto revisions = inspect_revisions(bytes, shallow);
    ASSERT_TRUE(revisions && revisions->size() == 1);
    // The revision is still listed; only its trailer is dropped under the tighter limits.
    EXPECT_FALSE((*revisions)[0].trailer);
    SafetyLimits few;
    few.max_object_count = 3;
    revisions = inspect_revisions(bytes, few);
    EXPECT_FALSE((*revisions)[0].trailer);
}

TEST(Revisions, NestedTablesShareOneBudget) {
    // Every table's entries run over all the later tables, so reading each in
    // full would cost the square of the input; the walk gives up instead.
    const size_t count = 3000;
    std::string bytes = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < count; ++i) {
        offsets.push_back(bytes.size());
        bytes += "xref\n0 " + std::to_string(4 * (count - 1 - i)) + "\n";
    }
    for (size_t i = count; i-- > 0;) {
        bytes += "trailer\n<< /Prev " + (i > 0 ? std::to_string(offsets[i - 1]) : std::string("x")) + " >>\n";
    }
    bytes += tail(offsets.back());
    SafetyLimits limits;
    // The revision limit sits above the section count, so it cannot be what stops the walk.
    limits.max_xref_revisions = count + 1;
    auto revisions = inspect_revisions(bytes, limits);
    ASSERT_TRUE(revisions);
    EXPECT_GT(revisions->size(), 0u);
    // The walk succeeds but stops short of every section once the shared budget is spent.
    EXPECT_LT(revisions->size(), count);
}

TEST(ScanningHelpers, FindBoundedKeyword) {
    struct Case {
        std::string_view bytes;
        size_t start;
        std::optional<size_t> found;
    };
    // A match needs a boundary on both sides: a leading or trailing letter rules it out, while
    // delimiters such as parentheses count. A start offset past the first match, or past the
    // input, skips it.
    const Case cases[] = {
        {"endstream", 0, 0},
        {"xendstream endstream", 0, 11},
        {"endstreamx endstream>", 0, 11},
        {"(endstream)", 0, 1},
        {"endstream endstream", 1, 10},
        {"endstrea", 0, std::nullopt},
        {"endstream", 10, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_bounded_keyword(c.bytes, "endstream", c.start), c.found) << c.bytes;
    // A prefix bounds the search, and its end counts as a boundary.
    EXPECT_EQ(find_bounded_keyword(std::string_view("endstreamx").substr(0, 9), "endstream", 0), 0u);
}

TEST(ScanningHelpers, EndsOfEarlierRevisions) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t from_end;  // the position tried, counted back from the end
        bool ends;
    };
    const std::string tail = "trailer\n<< /Prev 9 >>\nstartxref\n116\n%%EOF";
    // True only when the position is right after %%EOF, or after one end of line following it (LF,
    // CR, or CR LF). The block must also be startxref, white space, an offset listed in prevs,
    // white space, then %%EOF. A blank line, a space, a comment, a missing or oversized offset, or
    // a break between CR and LF all give false.
    const Case cases[] = {
        {"right after the marker", tail, 0, true},
        {"after LF", tail + "\n", 0, true},
        {"after CR", tail + "\r", 0, true},
        {"after CR LF", tail + "\r\n", 0, true},
        {"right after the marker, an end of line following", tail + "\r\n", 2, true},
        {"between CR and LF", tail + "\r\n", 1, false},
        {"after a blank line", tail + "\n\n", 0, false},
        {"after a space", tail + " ", 0, false},
        {"inside the marker", tail, 1, false},
        {"spaces and tabs around the offset", "startxref \t 116 \r\n%%EOF", 0, true},
        {"an offset no /Prev names", "startxref\n117\n%%EOF", 0, false},
        {"a first-page trailer", "startxref\n0\n%%EOF", 0, false},
        {"no white space before the marker", "startxref\n116%%EOF", 0, false},
        {"no white space before the offset", "startxref116\n%%EOF", 0, false},
        {"no offset", "startxref\n\n%%EOF", 0, false},
        {"no startxref", "(116\n%%EOF", 0, false},
        {"a comment between", "startxref\n116 %x\n%%EOF", 0, false},
        {"an offset past every size", "startxref\n99999999999999999999999116\n%%EOF", 0, false},
        {"the marker alone", "%%EOF", 0, false},
        {"nothing", "", 0, false},
    };
    const std::vector<size_t> prevs = {9, 116, 400};
    for (const Case& c : cases) {
        EXPECT_EQ(ends_earlier_revision(c.bytes, c.bytes.size() - c.from_end, prevs), c.ends) << c.name;
    }
    // A position past the input's end, or an empty prevs list, always gives false.
    EXPECT_FALSE(ends_earlier_revision(tail, tail.size() + 1, prevs));
    EXPECT_FALSE(ends_earlier_revision(tail, tail.size(), {}));
}

TEST(ScanningHelpers, SubsectionHeaders) {
    struct Case {
        std::string_view line;
        std::optional<size_t> count;
        bool single_space = false;
    };
    // Only the count is kept: an oversized first number is accepted but an oversized count is not.
    // Any single non-digit between the numbers, such as x or a tab, still parses, with
    // single_space false. A third number or trailing letters reject the line.
    const Case cases[] = {
        {"0 6", 6, true},     {"12 3", 3, true},    {"0  6", 6, false}, {"0\t6", 6, false},
        {"0x6", 6, false},    {" 0 6", std::nullopt}, {"06", std::nullopt},
        {"0 ", std::nullopt}, {"", std::nullopt},   {"0 6a", std::nullopt},
        // SPACE and TAB after the second number are passed over.
        {"0 6 ", 6, true},    {"0 6\t ", 6, true}, {"0\t6 ", 6, false}, {"0 6 7", std::nullopt},
        {"99999999999999999999999 1", 1, true},   {"0 99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        auto header = parse_subsection_header(c.line);
        ASSERT_EQ(header.has_value(), c.count.has_value()) << c.line;
        if (!header) continue;
        EXPECT_EQ(header->entry_count, *c.count) << c.line;
        EXPECT_EQ(header->single_space, c.single_space) << c.line;
    }
}

TEST(ScanningHelpers, StreamAfterObject) {
    struct Case {
        std::string bytes;
        std::optional<size_t> end;
    };
    const std::string data = "<< /Length 4 >>\nstream\nabcd\nendstream\nendobj";
    const std::string short_data = "<< /Length 2 >>\nstream\nendstream\nendstream";
    // The end is just past endstream. /Length is used only when it lands on endstream; otherwise
    // the search starts at the data. The keyword must be followed by an end of line, and with no
    // endstream the end is the given end position.
    const Case cases[] = {
        {data, data.find("endstream") + 9},
        {"<< /Length 4 >> stream \t\r\nabcd\nendstream", 40},
        {"<< /Length 4 >>\nstream\rabcd endstream", 37},
        // /Length pointing past every endstream: searched from the data start.
        {"<< /Length 50 >>\nstream\nab\nendstream", 36},
        // /Length skips an endstream that is part of the data.
        {"<< /Length 10 >>\nstream\nendstream\n\nendstream", 44},
        // /Length that stops short of any endstream: searched from the data start.
        {short_data, short_data.find("endstream") + 9},
        // A reference that the caller does not resolve.
        {"<< /Length 2 0 R >>\nstream\nab\nendstream", 39},
        {"<< >>\nstream\nno end", 19},
        {"<< >> stream abc", std::nullopt},
        {"<< >>\nstreamx\n", std::nullopt},
        {"<< >>\nendobj", std::nullopt},
        {"[ 1 ]\nstream\n", std::nullopt},
        {"<< /A (unterminated\nstream\n", std::nullopt},
    };
    // Calls stream_after_object with a start of 0, no resolver object, and an optional indirect
    // length, and checks that the reported keyword position really holds "stream".
    auto end_of = [](std::string_view bytes, size_t end, const IndirectLength& length = {}) -> std::optional<size_t> {
        auto stream = stream_after_object(bytes, end, 0, nullptr, length);
        if (!stream) return std::nullopt;
        EXPECT_EQ(bytes.substr(stream->keyword, 6), "stream") << bytes;
        return stream->end;
    };
    for (const auto& c : cases) EXPECT_EQ(end_of(c.bytes, c.bytes.size()), c.end) << c.bytes;

    // Only the bytes before the end position are read.
    const std::string two = "<< >>\nstream\nab\nendstream";
    // The dictionary, keyword and line break fit before 20, but 20 cuts into endstream, so the end
    // is 20 itself; cutting at 3 breaks the dictionary, giving none.
    EXPECT_EQ(end_of(two, 20), 20u);
    EXPECT_EQ(end_of(two, 3), std::nullopt);

    // An indirect /Length that resolves steps over endstream bytes in the data
    // as a direct one does; one that resolves to no length, or to a length
    // that does not end at endstream, leaves the first endstream.
    const std::string data_with_keyword = "<< /Length 7 0 R >>\nstream\nx endstream y\nendstream";
    // The data begins at byte 27, and 13 bytes take it to 40, right before the final end of line
    // and endstream, so the whole input is the stream.
    const auto seven = [](PdfObjectId id) -> std::optional<uint64_t> {
        if (id == PdfObjectId{7, 0}) return 13;
        return std::nullopt;
    };
    const auto three = [](PdfObjectId) -> std::optional<uint64_t> { return 3; };
    EXPECT_EQ(end_of(data_with_keyword, data_with_keyword.size(), seven), data_with_keyword.size());
    EXPECT_EQ(end_of(data_with_keyword, data_with_keyword.size(), three), data_with_keyword.find("endstream") + 9);
    const std::string other_reference = "<< /Length 8 0 R >>\nstream\nx endstream y\nendstream";
    // The resolver answers only for object 7, so the length of object 8 stays unknown and the
    // first endstream ends the stream.
    EXPECT_EQ(end_of(other_reference, other_reference.size(), seven), other_reference.find("endstream") + 9);
}

TEST(ScanningHelpers, TrailerIdentifiers) {
    // Parses a single value from the text. Failure gives the marker "unparsed", so it is not
    // confused with none from trailer_id.
    auto id_of = [](std::string_view text) -> std::optional<std::string> {
        RawParser p{.bytes = text, .position = 0, .max_depth = 8, .values = StepBudget(100)};
        auto v = p.parse_value(0);
        if (!v) return std::string("unparsed");
        return trailer_id(*v);
    };
    // The string elements of /ID are joined in order and other elements are skipped. The later /ID
    // wins. An /ID that is not an array, a reference, no /ID, or a value that is not a dictionary
    // gives none.
    EXPECT_EQ(id_of("<< /ID [<01AB> (x)] >>"), std::string("\x01\xAB" "x"));
    EXPECT_EQ(id_of("<< /ID [<01> 7 /N (y)] >>"), std::string("\x01y"));
    EXPECT_EQ(id_of("<< /ID [] >>"), std::string());
    EXPECT_EQ(id_of("<< /ID [(a)] /ID [(b)] >>"), std::string("b"));
    EXPECT_EQ(id_of("<< /ID <01> >>"), std::nullopt);
    EXPECT_EQ(id_of("<< /ID 3 0 R >>"), std::nullopt);
    EXPECT_EQ(id_of("<< >>"), std::nullopt);
    EXPECT_EQ(id_of("[ /ID [(a)] ]"), std::nullopt);
}

// The quick read of a stream's head gives what the raw parser's read gives,
// wherever it answers: where the read stops, the keyword, the data and the
// /Length, for heads writers write, for heads cut anywhere or by a scan
// limit, and for random changes of them. It must answer for the common heads,
// or it would spare nothing.
TEST(StreamHead, QuickReadAgreesWithTheParser) {
    // Heads of the kinds writers produce; the quick read must answer for each of them.
    const std::vector<std::string> common = {
        "<< /Length 12 >>\nstream\nabc",
        "<</Length 7 0 R/Filter/FlateDecode>>stream\r\nxyz",
        "  << /Type /XObject /Subtype /Form /BBox [0 0 612.5 -792] /Resources << /Font << /F1 5 0 R >> "
        "/ProcSet [/PDF /Text] >> /Length 44 /PTEX.InfoDict << /Author (\\376\\377\\000D) /T (a (b) c\\)) "
        "/K <FEFF00> /On true /Off false /N null >> >>\nstream\n",
        "<< /Length 3 >> \t stream \t\r\n",
        "<< /Type /Page /Parent 2 0 R >>\nendobj\n",
        "12 0 R endobj\n",
        "[1 2 3] endobj\n",
    };
    // Edge cases: lengths at and past integer bounds, signed and real lengths, a name with an
    // escape, repeated keys, malformed references and tokens, comments, unbalanced delimiters, and
    // deep nesting.
    const std::vector<std::string> tricky = {
        "<< /Length 4294967295 >>\nstream\n", "<< /Length 4294967296 >>\nstream\n",
        "<< /Length 99999999999999999999 >>\nstream\n", "<< /Length +5 >>\nstream\n", "<< /Length -1 >>\nstream\n",
        "<< /Length 5.0 >>\nstream\n", "<< /Len#67th 5 >>\nstream\n", "<< /Length 1 /Length 2 >>\nstream\n",
        "<< /Length 1 0 R /Length 9 >>\nstream\n", "<< /Length 9 /Length /X >>\nstream\n",
        "<< /Length 70000 0 R >>\nstream\n", "<< /Length 5000000000 0 R >>\nstream\n",
        "<< /Length 1 0 Rx >>\nstream\n", "<< /Length 1 0 % c\nR >>\nstream\n", "<< % c\n/Length 1 >>\nstream\n",
        "<< /K >>\nstream\n", "<< /K 1.2.3 >>\nstream\n", "<< /K 12abc >>\nstream\n", "<< /K [12abc ) ] >>\nstream\n",
        "<< /K -5 0 R /L [1 2 R 3] >>\nstream\n", "<< /K (a\\\r\nb\\051) >>\nstream\n", "<< /K <a>b> >>\nstream\n",
        "<< /K > >>\nstream\n", "<< K 1 >>\nstream\n", "<< /K { } >>\nstream\n", "<< >>stream\n", "<< >>streamx\n",
        "<< >> stream", "<< >>\nstream x\n", "<<>>\nendstream", "<", "", "   ",
        std::string(40, '[') + std::string(40, ']'), "<< /K " + std::string(70, '(') + std::string(70, ')') + " >>\nstream\n",
    };
    const size_t kNoLimit = std::numeric_limits<size_t>::max();
    size_t answered = 0;
    // The quick read may decline; only when it answers must it equal the parser's read for the
    // same bytes and scan limit.
    auto agree = [&](std::string_view bytes, size_t scan_limit) {
        const auto quick = quick_stream_head(bytes, 0, scan_limit);
        if (!quick) return;
        ++answered;
        EXPECT_EQ(*quick, read_stream_head(bytes, 0, scan_limit)) << bytes << " limit " << scan_limit;
    };
    for (const std::string& head : common) EXPECT_TRUE(quick_stream_head(head, 0, kNoLimit).has_value()) << head;
    std::vector<std::string> all = common;
    all.insert(all.end(), tricky.begin(), tricky.end());
    for (const std::string& head : all) {
        // Every prefix of the head is tried with no scan limit, and the whole head is tried with
        // each scan limit up to its length.
        for (size_t cut = 0; cut <= head.size(); ++cut) {
            const std::string_view bytes = std::string_view(head).substr(0, cut);
            agree(bytes, kNoLimit);
            agree(head, cut);
        }
    }
    // A fixed seed makes the random changes the same on every run.
    std::mt19937 random(7);
    const std::string_view alphabet = "<<>>[]()/\\%#0123456789.+-R \n\r\tLengthstream";
    for (int round = 0; round < 20000; ++round) {
        std::string head = all[random() % all.size()];
        // One to three changes per round, each an insert, replace or erase of a byte from the
        // alphabet.
        for (int change = 0, changes = 1 + int(random() % 3); change < changes; ++change) {
            const size_t at = head.empty() ? 0 : random() % (head.size() + 1);
            const char byte = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: head.insert(head.begin() + ptrdiff_t(at), byte); break;
                case 1: if (at < head.size()) head[at] = byte; break;
                default: if (at < head.size()) head.erase(at, 1);
            }
        }
        agree(head, kNoLimit);
        // The scan limit ranges from 0 to one past the head's length.
        agree(head, random() % (head.size() + 2));
    }
    // The quick read must answer in more than 10000 of the checks, or it would spare the parser
    // little.
    EXPECT_GT(answered, 10000u);
}

}  // namespace
}  // namespace tessora::core::revisions
