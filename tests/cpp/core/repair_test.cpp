#include "core/repair.h"

#include "core/revisions.h"
#include "pdf/reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tessora::core::repair {

using file_map::FileMap;
using file_map::ListedObject;
using file_map::TableEntryLine;
using revisions::inspect_revisions;
namespace {

std::string ten(size_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%010zu", value);
    return buffer;
}

struct Built {
    std::string bytes;
    std::vector<size_t> offsets;  // of objects 1, 2, ...
    size_t xref = 0;
};

// A classic file: the objects numbered from 1, one table, a trailer, startxref.
Built classic(const std::vector<std::string>& bodies, const std::string& trailer_extra = "",
              const std::string& header = "%PDF-1.4\n") {
    Built b;
    b.bytes = header + "%\xE2\xE3\xCF\xD3\n";
    for (size_t i = 0; i < bodies.size(); ++i) {
        b.offsets.push_back(b.bytes.size());
        b.bytes += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    b.xref = b.bytes.size();
    b.bytes += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : b.offsets) b.bytes += ten(offset) + " 00000 n \n";
    b.bytes += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + trailer_extra +
               " >>\nstartxref\n" + std::to_string(b.xref) + "\n%%EOF\n";
    return b;
}

const std::vector<std::string> kBodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                                          "<< /Length 8 >>\nstream\nBT ET q\nendstream"};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::optional<std::string> load_error(const std::string& bytes, pdf::HeaderMode mode) {
    pdf::LoadOptions options;
    options.header_mode = mode;
    auto document = pdf::load(std::make_shared<const std::string>(bytes), options);
    if (document) return std::nullopt;
    return document.error().message;
}

// The bytes the object reader reads after the recovery, as a copy of the
// file would hold them: the recovery's copy, or the input, with the mended
// entries' digits written in; none when the recovery mends nothing.
std::optional<std::string> recovered(const std::string& bytes) {
    const Recovery recovery = recover_for_object_reader(bytes, FileMap::of(bytes));
    if (!recovery.mends_anything()) return std::nullopt;
    std::string read = recovery.bytes ? *recovery.bytes : bytes;
    for (const pdf::MendedEntry& entry : recovery.entries) read.replace(entry.line_start, 10, ten(entry.offset));
    return read;
}

// Writes the entries that the recovery mends of `copy` into it; whether there were any.
bool mend_entries_in(std::string& copy) {
    const auto mended = mended_entries(copy, FileMap::of(copy));
    for (const pdf::MendedEntry& entry : mended) copy.replace(entry.line_start, 10, ten(entry.offset));
    return !mended.empty();
}

// The error of loading what the recovery hands the reader, as the loading
// hands it: the entries mended in memory, over its copy or the input.
std::optional<std::string> recovered_load_error(const std::string& bytes, pdf::HeaderMode mode) {
    const Recovery recovery = recover_for_object_reader(bytes, FileMap::of(bytes));
    pdf::LoadOptions options;
    options.header_mode = mode;
    options.mended_entries = recovery.entries;
    options.object_headers = recovery.object_headers;
    auto document = pdf::load(std::make_shared<const std::string>(recovery.bytes ? *recovery.bytes : bytes), options);
    if (!document) return document.error().message;
    EXPECT_EQ(document->entries_mended(), !recovery.entries.empty());
    return std::nullopt;
}

// The listed objects whose header the walk found nowhere, ascending.
std::vector<ListedObject> without_header(const FileMap& headers) {
    std::vector<ListedObject> absent;
    for (const TableEntryLine& entry : headers.entries())
        if (!headers.position(entry.object)) absent.push_back(entry.object);
    std::sort(absent.begin(), absent.end());
    absent.erase(std::unique(absent.begin(), absent.end()), absent.end());
    return absent;
}

// Adds `delta` to startxref and to every in-use offset of the classic file,
// as a producer that counted bytes before the header writes them.
std::string counting_from_file_start(const Built& b, size_t delta, std::string bytes = "") {
    if (bytes.empty()) bytes = b.bytes;
    for (size_t offset : b.offsets) bytes = replaced(bytes, ten(offset) + " 00000 n", ten(offset + delta) + " 00000 n");
    return replaced(bytes, "startxref\n" + std::to_string(b.xref), "startxref\n" + std::to_string(b.xref + delta));
}

// ---------------------------------------------------------------- preflight

SafetyLimits with_count(size_t count) {
    SafetyLimits limits;
    limits.max_object_count = count;
    return limits;
}

// A table that declares `in_use` entries, in a file with `headers` objects.
std::string declaring(size_t in_use, size_t headers, const std::string& trailer_extra = "") {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < headers; ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n<< >>\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(in_use + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < in_use; ++i) out += ten(i < offsets.size() ? offsets[i] : 9) + " 00000 n \n";
    out += "trailer\n<< /Size " + std::to_string(in_use + 1) + trailer_extra + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

TEST(Preflight, DeclaredAndFoundObjectsAgainstTheLimit) {
    struct Case {
        std::string bytes;
        std::optional<PdfError> error;
    };
    const Case cases[] = {
        {declaring(10, 10), std::nullopt},
        {declaring(12, 3), PdfError::object_count_exceeded(12, 10)},
        {declaring(3, 11), PdfError::object_count_exceeded(11, 10)},
        // The header count stops one past the limit.
        {declaring(3, 40), PdfError::object_count_exceeded(11, 10)},
        {declaring(12, 40), PdfError::object_count_exceeded(12, 10)},
        // Naming /Encrypt does not escape the count.
        {declaring(12, 3, " /Encrypt 9 0 R"), PdfError::object_count_exceeded(12, 10)},
        {declaring(3, 11, " /Encrypt << /Filter /Standard >>"), PdfError::object_count_exceeded(11, 10)},
    };
    for (const auto& c : cases) {
        auto result = preflight_object_limit(c.bytes, with_count(10));
        ASSERT_EQ(result.has_value(), !c.error.has_value());
        if (!result) {
            EXPECT_EQ(result.error(), *c.error);
        }
    }
}

TEST(Preflight, HeadersOutsideStreamDataCount) {
    std::string bytes = "%PDF-1.4\n";
    for (int i = 1; i <= 10; ++i) bytes += std::to_string(i) + " 0 obj\n<< >>\nendobj\n";
    const std::string tail = "startxref\n0\n%%EOF\n";
    EXPECT_TRUE(preflight_object_limit(bytes + tail, with_count(10)));
    // Counted wherever the header stands on its line, as the object reader
    // reads one; not counted inside stream data that /Length delimits.
    const std::string counted[] = {
        " 11 0 obj\n<< >>\nendobj\n",
        "11 0 obj << >>\nendobj\n",
        "endobj 11 0 obj<< >>\nendobj\n",
        "%%EOF11 0 obj\n<< >>\nendobj\n",
    };
    for (const auto& extra : counted) {
        auto result = preflight_object_limit(bytes + extra + tail, with_count(10));
        ASSERT_FALSE(result) << extra;
        EXPECT_EQ(result.error(), PdfError::object_count_exceeded(11, 10)) << extra;
    }
    const std::string not_counted[] = {
        "11 0 objx\n",
        "(11 0) obj\n",
        "11 0 obj\n<< /Length 20 >>\nstream\n12 0 obj\n<< >>\nendobj\nendstream\nendobj\n",
        "11 0 obj\n<< /Length 99 >>\nstream\n12 0 obj\n<< >>\nendobj\nendstream\nendobj\n",
    };
    for (const auto& extra : not_counted) {
        auto result = preflight_object_limit(bytes + extra + tail, with_count(10));
        bool counted_only_stream_object = extra.find("stream") != std::string::npos;
        if (counted_only_stream_object) {
            ASSERT_FALSE(result) << extra;
            EXPECT_EQ(result.error(), PdfError::object_count_exceeded(11, 10)) << extra;
            EXPECT_TRUE(preflight_object_limit(bytes + extra + tail, with_count(11))) << extra;
        } else {
            EXPECT_TRUE(result) << extra;
        }
    }
    // Stream data that no endstream closes hides everything after it.
    EXPECT_TRUE(preflight_object_limit(bytes + "11 0 obj\n<< >>\nstream\n12 0 obj\n" + tail, with_count(11)));
}

TEST(Preflight, RevisionErrorsAndSmallLimits) {
    std::string older = declaring(6, 0);
    // A newer section whose trailer needs more values than the object limit
    // still chains to the older one.
    size_t older_xref = older.find("xref");
    std::string bytes = older;
    size_t newer_xref = bytes.size();
    bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Prev " + std::to_string(older_xref) + " /A [";
    for (int i = 0; i < 50; ++i) bytes += " 0";
    bytes += "] >>\nstartxref\n" + std::to_string(newer_xref) + "\n%%EOF\n";
    auto result = preflight_object_limit(bytes, with_count(5));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), PdfError::object_count_exceeded(6, 5));

    SafetyLimits one_revision;
    one_revision.max_xref_revisions = 1;
    auto revisions_error = preflight_object_limit(bytes, one_revision);
    ASSERT_FALSE(revisions_error);
    EXPECT_EQ(revisions_error.error(), PdfError::reference_depth_exceeded(1));
}

TEST(Preflight, OverlappingStreamDictionariesStayLinear) {
    // Every header starts a dictionary whose string runs to the end of the
    // file; reading each in full would cost the square of the input. The walk
    // still counts every header.
    std::string bytes = "%PDF-1.4\n";
    const int count = 20000;
    for (int i = 1; i <= count; ++i) bytes += std::to_string(i) + " 0 obj\n<< /A <\n";
    EXPECT_TRUE(preflight_object_limit(bytes, with_count(count)));
    auto result = preflight_object_limit(bytes, with_count(count - 1));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), PdfError::object_count_exceeded(count, count - 1));
}

// ------------------------------------------------------------------- repair

TEST(Repair, NothingToMendGivesNothing) {
    EXPECT_FALSE(recovered(classic(kBodies).bytes));
    EXPECT_FALSE(recovered(""));
    EXPECT_FALSE(recovered("not a pdf at all"));
    // Comments, literal strings and stream data may hold anything.
    EXPECT_FALSE(recovered(classic({"<< /S (a <zz> b) >> % <qq>", "<< /Length 4 >>\nstream\n<zz>\nendstream"}).bytes));
}

// The reader takes offsets counted from the header or from the first byte,
// so bytes before the header stay and no offset is rebased; an entry that
// the repair mends is written as its table's offsets count.
TEST(Repair, BytesBeforeTheHeaderStay) {
    Built b = classic(kBodies);
    const std::string junk = "0123456789";
    const std::string from_header = junk + b.bytes;
    const std::string from_start = junk + counting_from_file_start(b, junk.size());
    for (const std::string* file : {&from_header, &from_start}) {
        EXPECT_FALSE(recovered(*file));
        EXPECT_EQ(load_error(*file, pdf::HeaderMode::Strict), std::nullopt);
    }
    // Object 3's entry points into its dictionary, in either count.
    const size_t third = b.offsets[2];
    for (size_t origin : {size_t(0), junk.size()}) {
        const std::string good = origin == 0 ? from_header : from_start;
        const std::string broken = replaced(good, ten(third + origin) + " 00000 n", ten(third + origin + 12) + " 00000 n");
        EXPECT_EQ(recovered(broken), good) << "origin " << origin;
    }
}

TEST(Repair, HeaderLine) {
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"%PDF-x.4\n", "%PDF-1.4\n"},
        {"%PDF-1.4  \n", "%PDF-1.4\n \n"},
        {"%PDF-1.4 \t \r\n", "%PDF-1.4\n\t \r\n"},
        {"%PDF-x.4 \n", "%PDF-1.4\n\n"},
        {"%PDF-1.4 x\n", "%PDF-1.4 x\n"},
        {"%PDF-1.4 \n", "%PDF-1.4\n\n"},
        {"%PDF-\n.4\n", "%PDF-\n.4\n"},
        {"%PDF-x.y\n", "%PDF-x.y\n"},
        {"%PDF-1.4", "%PDF-1.4"},
        // Mended where the header stands, the bytes before it kept.
        {"ab\n%PDF-x.4 \n", "ab\n%PDF-1.4\n\n"},
    };
    for (const auto& c : cases) {
        std::string copy = c.before;
        repair_header(copy);
        EXPECT_EQ(copy, c.after) << c.before;
    }
}

TEST(Repair, TableLinesLieBetweenAnXrefLineAndATrailerLine) {
    // Entry lines are listed only inside a table: from a line that is exactly
    // xref (at the start, or after any CR or LF), or endobj, white space and
    // xref, to a line that starts with the trailer keyword.
    const std::string entry = "7 1\n0000000015 00000 n ";
    struct Case {
        std::string bytes;
        size_t listed;
    };
    std::vector<Case> cases = {
        {"xref\n" + entry + "\n", 1},
        {"%PDF-1.4\rxref\r" + entry + "\rtrailer\r" + entry, 1},
        {"a\r\nxref\r\n" + entry + "\r\n", 1},
        {"sxref\n" + entry + "\n", 0},
        {"xrefs\n" + entry + "\n xref\n" + entry, 0},
        {"xref\nxref\n" + entry + "\ntrailer\n" + entry + "\nxref\n" + entry, 2},
        {"xref\n" + entry + "\ntrailers\n" + entry, 2},
        {entry + "\nxref", 0},
        // iText writes the keyword on the line of the last endobj.
        {"endobj xref\n" + entry + "\n", 1},
        {"a\nendobj \t\f xref\r\n" + entry + "\r\n", 1},
        {"1 0 obj 5 endobj xref\n" + entry + "\n", 0},
        {"xendobj xref\n" + entry + "\n", 0},
        {"endobjxref\n" + entry + "\n", 0},
        {"endobj xref \n" + entry + "\n", 0},
        // Wherever it stands on its line, the table that startxref names.
        {"%PDF-1.4\n  xref\n" + entry + "\ntrailer\n<< >>\nstartxref\n11\n%%EOF\n", 1},
        {"%PDF-1.4\n  xref\n" + entry + "\ntrailer\n<< >>\nstartxref\n12\n%%EOF\n", 0},
    };
    // Long lines end where they end, whichever marker comes first, at and across the search's windows.
    for (size_t length : {250, 251, 252, 507, 600}) {
        for (std::string_view marker : {"\r", "\n", "\r\n", "\n\r"}) {
            const std::string head = "xref" + std::string(marker) + std::string(length, 'y') + std::string(marker);
            cases.push_back({head + entry + std::string(marker), 1});
        }
    }
    for (const Case& c : cases) EXPECT_EQ(FileMap::of(c.bytes).entries().size(), c.listed) << c.bytes;
}

// The reader lands a startxref on white space itself: nothing to mend.
TEST(Repair, StartxrefPointingAtWhiteSpace) {
    Built b = classic(kBodies);
    const std::string before = replaced(b.bytes, "xref\n0 5", "\nxref\n0 5");
    EXPECT_FALSE(recovered(before));
    EXPECT_EQ(load_error(before, pdf::HeaderMode::Strict), std::nullopt);
}

TEST(Repair, EntryEndOfLineMarkers) {
    Built b = classic(kBodies);
    // Entries written as 19 bytes ending in a bare LF, and one ending in CR,
    // in a table that startxref reaches over two blank lines.
    std::string before = b.bytes;
    for (size_t offset : b.offsets) before = replaced(before, ten(offset) + " 00000 n \n", ten(offset) + " 00000 n\n");
    before = replaced(before, "0000000000 65535 f \n", "0000000000 65535 f\r");
    before = replaced(before, "\nxref\n", "\n\n\nxref\n");
    std::string expected = replaced(b.bytes, "\nxref\n", "\n\n\nxref\n");
    expected = replaced(expected, "0000000000 65535 f \n", "0000000000 65535 f \r");
    expected = replaced(expected, "startxref\n" + std::to_string(b.xref), "startxref\n" + std::to_string(b.xref + 2));
    EXPECT_EQ(recovered(before), expected);

    // CR LF markers and entries already ending in a SPACE stay as they are.
    std::string crlf = "%PDF-1.4\nxref\r\n0 1\r\n0000000000 65535 f\r\ntrailer\r\n<< >>\r\nstartxref\n9\n%%EOF\n";
    EXPECT_FALSE(repair_xref_entry_eols(crlf));
}

TEST(Repair, CrossReferenceLayout) {
    struct Case {
        std::string before;
        std::string after;
    };
    const std::string entry = "0000000000 65535 f \n";
    const Case cases[] = {
        {"xref\n\n0 1\n" + entry, "xref \n0 1\n" + entry},
        {"xref\n12\t\t3\n" + entry + entry + entry, "xref\n012 3\n" + entry + entry + entry},
        {"xref\r\n12\t\t3\r\n" + entry + entry + entry, "xref\r\n012 3\r\n" + entry + entry + entry},
        {"xref\n  0 1\n" + entry, "xref\n000 1\n" + entry},
        {"xref\n0 1\n" + entry + "\t5  1\n" + entry, "xref\n0 1\n" + entry + "005 1\n" + entry},
        // Blanks after a header's second number are passed over, so the chain reads on.
        {"xref\n12\t\t3 \n" + entry + entry + entry, "xref\n012 3 \n" + entry + entry + entry},
        {"xref\n0 1 \n" + entry + "5\t1\n" + entry, "xref\n0 1 \n" + entry + "5 1\n" + entry},
    };
    for (const auto& c : cases) {
        std::string copy = "%PDF-1.4\n" + c.before + "trailer\n<< >>\nstartxref\n9\n%%EOF\n";
        std::string expected = "%PDF-1.4\n" + c.after + "trailer\n<< >>\nstartxref\n9\n%%EOF\n";
        EXPECT_TRUE(repair_xref_layout(copy)) << c.before;
        EXPECT_EQ(copy, expected) << c.before;
        // The mended subsection headers now read as single-spaced.
        auto revisions = inspect_revisions(copy, SafetyLimits{});
        ASSERT_TRUE(revisions && revisions->size() == 1) << c.before;
        EXPECT_TRUE((*revisions)[0].subsection_spacing_ok) << c.before;
    }
}

TEST(Repair, CrossReferenceLayoutFollowsPrev) {
    std::string bytes = "%PDF-1.4\n";
    size_t older = bytes.size();
    bytes += "xref\n0\t\t1\n0000000000 65535 f \ntrailer\n<< /Prev " + std::to_string(0) + " >>\n";
    size_t newer = bytes.size();
    bytes += "xref\n\n3  1\n0000000009 00000 n \ntrailer\n<< /Prev " + std::to_string(older) + " >>\nstartxref\n" +
             std::to_string(newer) + "\n%%EOF\n";
    EXPECT_TRUE(repair_xref_layout(bytes));
    EXPECT_NE(bytes.find("xref\n00 1\n"), std::string::npos);
    EXPECT_NE(bytes.find("xref \n03 1\n"), std::string::npos);
}

TEST(Repair, EntryOffsetsPointAtTheirHeaders) {
    Built b = classic(kBodies);
    // Object 3's entry points into the middle of its dictionary; object 2's
    // names a position past the end.
    std::string before = replaced(b.bytes, ten(b.offsets[2]) + " 00000 n", ten(b.offsets[2] + 12) + " 00000 n");
    before = replaced(before, ten(b.offsets[1]) + " 00000 n", "9999999999 00000 n");
    auto repaired = recovered(before);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(*repaired, b.bytes);

    // An entry for an object that has no header, or another generation, stays.
    std::string missing = replaced(b.bytes, "2 0 obj", "2 1 obj");
    missing = replaced(missing, ten(b.offsets[1]) + " 00000 n", ten(b.offsets[1] + 3) + " 00000 n");
    std::string copy = missing;
    EXPECT_FALSE(mend_entries_in(copy));
    EXPECT_EQ(copy, missing);
}

// An incremental update lists its object at its own header: that entry, and
// the older table's entry at the older header, are right and stay, wherever
// the headers stand on their lines. An entry at no header of its object is
// rewritten to the object's last header.
TEST(Repair, EntriesAtTheirObjectsHeadersStay) {
    for (const std::string header : {"1 0 obj\n", "1 0 obj ", "1 0 obj"}) {
        Built b = classic({"<< /A 1 >>", "<< /B 2 >>"});
        std::string updated = b.bytes;
        size_t again = updated.size();
        updated += header + "<< /A 3 >>\nendobj\n";
        size_t xref = updated.size();
        const std::string update_table = "xref\n1 1\n" + ten(again) + " 00000 n \ntrailer\n<< /Prev " +
                                         std::to_string(b.xref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        std::string copy = updated + update_table;
        EXPECT_FALSE(mend_entries_in(copy)) << header;
        EXPECT_EQ(copy, updated + update_table) << header;

        // The update's entry three bytes into its object: mended.
        const std::string off_by_three = "xref\n1 1\n" + ten(again + 3) + " 00000 n \ntrailer\n<< /Prev " +
                                         std::to_string(b.xref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        copy = updated + off_by_three;
        EXPECT_TRUE(mend_entries_in(copy)) << header;
        EXPECT_EQ(copy, updated + update_table) << header;
    }
}

// An entry on its own object's header text inside another object's string
// is no right entry: the object reader refuses it as starting inside that
// object, so it is mended to the object's header outside.
TEST(Repair, EntriesOnHeaderTextInsideAStringAreMended) {
    const Built b = classic({"<< /Type /Catalog >>", "<< /Marker true >>", "<< /Title (x 2 0 obj << >> endobj) >>"});
    std::string copy = b.bytes;
    const size_t text = copy.find("2 0 obj << >>");
    copy.replace(copy.find(ten(b.offsets[1]) + " 00000 n"), 10, ten(text));
    EXPECT_TRUE(mend_entries_in(copy));
    EXPECT_EQ(copy, b.bytes);
}

TEST(Repair, ObjectsListedInUseWithoutAHeaderAnywhere) {
    Built b = classic({"<< /A 1 >>", "<< /Length 17 >>\nstream\n5 0 obj\n(x)\nendobj\nendstream", "<< /B 2 >>"});
    // Listed in use: 1 to 3 (written), 5 (its header only inside stream data),
    // 6 generation 0 (written as generation 1), 7 (written nowhere); 8 free.
    std::string bytes = replaced(b.bytes, "xref\n0 4\n", "6 1 obj\n1\nendobj\nxref\n0 4\n");
    bytes = replaced(bytes, "trailer", "5 3\n0000000000 00000 n \n0000000000 00000 n \n0000000000 00000 n \n"
                                       "8 1\n0000000000 00001 f \ntrailer");
    const FileMap headers = FileMap::of(bytes);
    EXPECT_EQ(without_header(headers), (std::vector<ListedObject>{{5, 0}, {6, 0}, {7, 0}}));
    EXPECT_EQ(headers.position({2, 0}), b.offsets[1]);
    EXPECT_FALSE(headers.position({6, 1}));  // not listed, so not kept
    EXPECT_TRUE(without_header(FileMap::of("%PDF-1.4\n1 0 obj\n1\nendobj\n")).empty());

    // The reader is given every header found, whether or not anything was mended.
    const Recovery input = recover_for_object_reader(bytes, headers);
    EXPECT_FALSE(input.mends_anything());
    EXPECT_EQ(input.object_headers, headers.object_headers());
    EXPECT_EQ(input.object_headers, (std::vector<PdfObjectId>{{1, 0}, {2, 0}, {3, 0}, {6, 1}}));

    // A lookup that starts where the last one ended answers as the search,
    // whatever order the objects are asked in.
    const std::vector<std::vector<ListedObject>> orders = {
        {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {7, 0}},
        {{7, 0}, {3, 0}, {2, 0}, {2, 0}, {1, 0}},
        {{1, 0}, {4, 0}, {6, 1}, {3, 0}, {9, 0}, {2, 0}}};
    for (const auto& order : orders) {
        size_t next = 0;
        for (ListedObject object : order)
            EXPECT_EQ(headers.position(object, next), headers.position(object)) << "object " << object.number;
    }
}

TEST(Repair, HexadecimalStrings) {
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"<4G 7z>", "<40 70>"},
        {"<< /ID [<0g\n1h>] >>", "<< /ID [<00\n10>] >>"},
        {"(a <zz> \\( <zz>) <zz>", "(a <zz> \\( <zz>) <00>"},
        {"(a (b) <zz>) <zz>", "(a (b) <zz>) <00>"},
        {"% <zz>\n<zz>", "% <zz>\n<00>"},
        {"stream\n<zz>\nendstream <zz>", "stream\n<zz>\nendstream <00>"},
        {"xstream <zz>", "xstream <00>"},
        {"stream <zz> endstreamx", "stream <zz> endstreamx"},
        {"<zz", "<00"},
        {") <z>", ") <0>"},
    };
    for (const auto& c : cases) {
        std::string copy = c.before;
        repair_hex_strings(copy, FileMap::of(copy));
        EXPECT_EQ(copy, c.after) << c.before;
    }
    std::string unchanged = "<< /A <0aF9> >> % <zz";
    EXPECT_FALSE(repair_hex_strings(unchanged, FileMap::of(unchanged)));
}

// Stream data that holds the bytes "endstream" and an opening parenthesis,
// then a stream whose data holds the closing one and "<zz>": the walk steps
// over both by their lengths, direct or indirect, and mends only the string
// outside them (taken at the first endstream, the parenthesis would open a
// string that ends inside the second stream's data, and "<zz>" would be read
// as a string there).
TEST(Repair, HexadecimalStringsOutsideStreamsThatLengthsDelimit) {
    for (const std::string length : {"/Length 12", "/Length 3 0 R"}) {
        Built b = classic({"<< /Bad <zz> >>", "<< " + length + " >>\nstream\nendstream (\nendstream", "12",
                           "<< /Length 6 >>\nstream\n) <zz>\nendstream"});
        std::string copy = b.bytes;
        EXPECT_TRUE(repair_hex_strings(copy, FileMap::of(copy))) << length;
        EXPECT_NE(copy.find("<< /Bad <00> >>"), std::string::npos) << length;
        EXPECT_NE(copy.find("stream\n) <zz>\nendstream"), std::string::npos) << length;
    }
}

// An unfiltered attachment holding a PDF whose objects share the outer
// file's numbers: its headers are no headers of the outer file, whether its
// /Length is direct or indirect, so the outer entries, right or three bytes
// off, are left or mended to the outer objects.
TEST(Repair, HeadersInsideAnAttachedPdfAreNotTheFilesOwn) {
    const Built inner = classic({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Junk >>",
                                 "<< /Length 4 >>\nstream\nabcd\nendstream"});
    for (const std::string& length : {"/Length " + std::to_string(inner.bytes.size()), std::string("/Length 5 0 R")}) {
        const Built outer = classic({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                     "<< /Type /EmbeddedFile " + length + " >>\nstream\n" + inner.bytes + "\nendstream",
                                     "<< >>", std::to_string(inner.bytes.size())});
        const FileMap headers = FileMap::of(outer.bytes);
        for (uint32_t number = 1; number <= 5; ++number)
            EXPECT_EQ(headers.position({number, 0}), outer.offsets[number - 1]) << length << " object " << number;
        EXPECT_EQ(headers.object_headers().size(), 5u) << length;

        // The outer pages' entry three bytes into its object; the attached
        // table, which lists the pages at the same offset, is data and stays.
        std::string off = outer.bytes;
        off.replace(off.rfind(ten(outer.offsets[1]) + " 00000 n"), 10, ten(outer.offsets[1] + 3));
        EXPECT_EQ(recovered(off), outer.bytes) << length;
    }
}

// --------------------------------------------------- repaired copies load

struct DefectiveFile {
    const char* defect;
    std::string bytes;
    pdf::HeaderMode mode = pdf::HeaderMode::Lenient;
};

// Files that the reader takes as they are, though they once needed a copy:
// bytes before the header that every offset counts, and startxref on the
// blank line before its table.
std::vector<DefectiveFile> files_read_as_received(const Built& b) {
    const std::string junk_counted = counting_from_file_start(b, 7);
    // An update that lists only a new object 5, so that the older table is
    // reached through /Prev alone; its offsets count the seven bytes too.
    std::string updated = junk_counted;
    const size_t added = updated.size() + 7;
    updated += "5 0 obj\n(added)\nendobj\n";
    const size_t update_xref = updated.size() + 7;
    updated += "xref\n5 1\n" + ten(added) + " 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " +
               std::to_string(b.xref + 7) + " >>\nstartxref\n" + std::to_string(update_xref) + "\n%%EOF\n";
    // qpdf writes the trailer dictionary on the keyword's line.
    const std::string one_line_trailers =
        replaced(replaced(updated, "trailer\n<<", "trailer <<"), "trailer\n<<", "trailer <<");

    return {
        {"bytes before the header, counted in every offset", "garbage" + junk_counted},
        {"bytes before the header of an updated file", "garbage" + updated},
        {"bytes before the header, trailers on one line", "garbage" + one_line_trailers},
        {"bytes before the header, counted in no offset", "garbage" + b.bytes},
        {"startxref at a blank line", replaced(b.bytes, "\nxref\n", "\n\nxref\n")},
    };
}

std::vector<DefectiveFile> defective_files(const Built& b) {
    std::string nineteen_byte_entries = b.bytes;
    for (size_t offset : b.offsets) {
        nineteen_byte_entries = replaced(nineteen_byte_entries, ten(offset) + " 00000 n \n", ten(offset) + " 00000 n\n");
    }
    return {
        {"no digit after %PDF-", replaced(b.bytes, "%PDF-1.4", "%PDF-x.4")},
        {"blanks after the version", classic(kBodies, "", "%PDF-1.4  \n").bytes, pdf::HeaderMode::Strict},
        {"19-byte entries", nineteen_byte_entries},
        {"blank line after xref", replaced(b.bytes, "\nxref\n0 5\n", "\nxref\n\n0 5\n")},
        {"subsection header with tabs", replaced(b.bytes, "xref\n0 5\n", "xref\n0\t\t5\n")},
        {"offset into the middle of an object",
         replaced(b.bytes, ten(b.offsets[2]) + " 00000 n", ten(b.offsets[2] + 12) + " 00000 n")},
        {"non-hex digit in a hexadecimal string", classic({kBodies[0], kBodies[1], kBodies[2], "<< /ID <4G> >>"}).bytes},
    };
}

TEST(Repair, RepairedCopiesOfDefectiveFilesLoad) {
    Built b = classic(kBodies);
    ASSERT_EQ(load_error(b.bytes, pdf::HeaderMode::Strict), std::nullopt);
    for (const auto& c : defective_files(b)) {
        EXPECT_NE(load_error(c.bytes, c.mode), std::nullopt) << c.defect;
        auto repaired = recovered(c.bytes);
        ASSERT_TRUE(repaired) << c.defect;
        EXPECT_EQ(load_error(*repaired, c.mode), std::nullopt) << c.defect;
        EXPECT_EQ(recovered_load_error(c.bytes, c.mode), std::nullopt) << c.defect;
    }
    for (const auto& c : files_read_as_received(b)) {
        EXPECT_EQ(load_error(c.bytes, pdf::HeaderMode::Strict), std::nullopt) << c.defect;
        EXPECT_FALSE(recovered(c.bytes)) << c.defect;
    }
}

// The preflight walk maps the headers once for the repair; wherever the
// repair's earlier steps changed its copy (the header line mended, spaces
// added to entries, layout mended) the input's positions no longer
// hold, and the repair must come out as if it had walked its copy itself.
TEST(Repair, PreflightMapServesTheRepairAsItsOwnWalk) {
    Built b = classic(kBodies);
    std::vector<DefectiveFile> files = defective_files(b);
    for (auto& file : files_read_as_received(b)) files.push_back(std::move(file));
    files.push_back({"nothing to mend", b.bytes});
    files.push_back({"objects listed but written nowhere",
                     replaced(b.bytes, "trailer", "7 2\n0000000000 00000 n \n" + ten(b.offsets[1]) + " 00000 n \ntrailer")});
    for (const auto& c : files) {
        auto map = preflight_object_limit(c.bytes, SafetyLimits{});
        ASSERT_TRUE(map) << c.defect;
        const FileMap own = FileMap::of(c.bytes);
        EXPECT_EQ(map->object_headers(), own.object_headers()) << c.defect;
        EXPECT_EQ(without_header(*map), without_header(own)) << c.defect;
        for (uint32_t number = 1; number <= 8; ++number)
            EXPECT_EQ(map->position({number, 0}), own.position({number, 0})) << c.defect << " object " << number;

        const Recovery shared = recover_for_object_reader(c.bytes, *map);
        const Recovery walked = recover_for_object_reader(c.bytes, own);
        EXPECT_EQ(shared.bytes, walked.bytes) << c.defect;
        EXPECT_EQ(shared.entries, walked.entries) << c.defect;
        EXPECT_EQ(shared.object_headers, walked.object_headers) << c.defect;
    }
}

// The classic file with its table's xref keyword placed as `layout` says:
// "own line", "endobj xref" (on the line of the last endobj, as iText writes
// it) or "indented" (two spaces before it, so that only startxref names it).
std::string laid_out(const Built& b, std::string_view layout) {
    if (layout == "endobj xref") return replaced(b.bytes, "endobj\nxref\n", "endobj xref\n");
    if (layout == "indented") {
        const std::string moved = replaced(b.bytes, "endobj\nxref\n", "endobj\n  xref\n");
        return replaced(moved, "startxref\n" + std::to_string(b.xref), "startxref\n" + std::to_string(b.xref + 2));
    }
    return b.bytes;
}

TEST(Repair, TablesOffTheirOwnLineListTheirObjects) {
    Built b = classic(kBodies);
    // Object 7 listed in use at offset 0 with `generation`, written nowhere.
    auto listing_seven = [](const std::string& bytes, const std::string& generation) {
        return replaced(bytes, "trailer", "7 1\n0000000000 " + generation + " n \ntrailer");
    };
    // `text` before the classic table, startxref still naming the table
    // unless `named` says where it points.
    auto before_table = [&](const std::string& text, std::optional<size_t> named = std::nullopt) {
        const std::string moved = replaced(listing_seven(b.bytes, "00000"), "endobj\nxref\n", "endobj\n" + text + "xref\n");
        return replaced(moved, "startxref\n" + std::to_string(b.xref),
                        "startxref\n" + std::to_string(named.value_or(b.xref + text.size())));
    };
    // A newer revision, its xref on a line of its own, whose /Prev names the
    // section `older`'s startxref names.
    auto updated = [](const std::string& older) {
        const size_t prev = older.rfind("startxref\n") + 10;
        return older + "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 8 /Root 1 0 R /Prev " +
               older.substr(prev, older.find('\n', prev) - prev) + " >>\nstartxref\n" + std::to_string(older.size()) +
               "\n%%EOF\n";
    };
    using Listed = std::vector<ListedObject>;
    struct Case {
        const char* layout;
        std::string bytes;
        Listed without_header;
    };
    const Case cases[] = {
        {"own line", listing_seven(b.bytes, "00000"), Listed{{7, 0}}},
        {"own line, generation 65536", listing_seven(b.bytes, "65536"), Listed{{7, 65536}}},
        {"endobj xref", listing_seven(laid_out(b, "endobj xref"), "00000"), Listed{{7, 0}}},
        {"endobj xref, generation 65536", listing_seven(laid_out(b, "endobj xref"), "65536"), Listed{{7, 65536}}},
        {"indented, named by startxref", listing_seven(laid_out(b, "indented"), "00000"), Listed{{7, 0}}},
        {"indented, named by /Prev", updated(listing_seven(laid_out(b, "indented"), "00000")), Listed{{7, 0}}},
        // Listed: 7 in the file's table; 9 only in a table that nothing names
        // and whose xref does not open its line, so 9 stays unlisted.
        {"indented, named by nothing", before_table("  xref\n9 1\n0000000000 00000 n \ntrailer\n<< >>\n"),
         Listed{{7, 0}}},
        // startxref names the xref inside a startxref keyword that table lines follow.
        {"startxref's xref named", before_table("startxref\n9 1\n0000000000 00000 n \ntrailer\n<< >>\n", b.xref + 5),
         Listed{{7, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(without_header(FileMap::of(c.bytes)), c.without_header) << c.layout;
        auto map = preflight_object_limit(c.bytes, SafetyLimits{});
        ASSERT_TRUE(map) << c.layout;
        EXPECT_EQ(without_header(*map), c.without_header) << c.layout;
    }
}

// The reader and the entry-offset repair read the same tables, and the
// repair writes an entry as its table's offsets count.
TEST(Repair, TablesOffTheirOwnLineAreMended) {
    Built b = classic(kBodies);
    for (std::string_view layout : {"endobj xref", "indented"}) {
        const std::string good = laid_out(b, layout);
        ASSERT_EQ(load_error(good, pdf::HeaderMode::Strict), std::nullopt) << layout;
        const size_t xref = good.find("xref\n0 5\n");
        std::string junk_counted = good;
        for (size_t offset : b.offsets) junk_counted = replaced(junk_counted, ten(offset) + " 00000 n", ten(offset + 7) + " 00000 n");
        junk_counted = "garbage" + replaced(junk_counted, "startxref\n" + std::to_string(xref), "startxref\n" + std::to_string(xref + 7));
        EXPECT_EQ(load_error(junk_counted, pdf::HeaderMode::Strict), std::nullopt) << layout;
        EXPECT_FALSE(recovered(junk_counted)) << layout;
        const size_t third = b.offsets[2];
        for (const auto& [origin, file] : {std::pair<size_t, const std::string&>{0, good}, {7, junk_counted}}) {
            const std::string defective =
                replaced(file, ten(third + origin) + " 00000 n", ten(third + origin + 12) + " 00000 n");
            EXPECT_EQ(recovered(defective), file) << layout << "\n" << defective;
        }
    }
}

// A table ends at a line that starts with the trailer keyword followed by
// nothing, white space or a delimiter, for each walk that looks for it: the
// table lines (here the objects listed without a header), the entry
// end-of-line markers, and the layout walk that follows /Prev. What follows
// the trailer line looks like one more subsection, its entry without the
// SPACE of its end-of-line marker.
TEST(Repair, EveryTableWalkEndsAtTheTrailerLine) {
    const struct {
        std::string trailer;  // {prev} stands for the older table's offset
        bool ends;
    } cases[] = {
        {"trailer\n<< /Prev {prev} >>", true},
        {"trailer << /Prev {prev} >>", true},
        {"trailer\t<< /Prev {prev} >>", true},
        {"trailer<</Prev {prev}>>", true},
        {"trailer% qpdf\n<< /Prev {prev} >>", true},
        {"trailers << /Prev {prev} >>", false},
        {"trailer1\n<< /Prev {prev} >>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trailer);
        std::string bytes = "%PDF-1.4\n";
        const size_t older = bytes.size();
        // A blank line after xref: the layout walk mends it when /Prev leads here.
        bytes += "xref\n\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n";
        const size_t newer = bytes.size();
        bytes += "xref\n0 1\n0000000000 65535 f \n" + replaced(c.trailer, "{prev}", std::to_string(older)) +
                 "\n3 1\n0000000009 00000 n\nstartxref\n" + std::to_string(newer) + "\n%%EOF\n";

        const std::vector<ListedObject> listed_beyond = {{3, 0}};
        EXPECT_EQ(without_header(FileMap::of(bytes)),
                  c.ends ? std::vector<ListedObject>{} : listed_beyond);

        std::string eols = bytes;
        EXPECT_EQ(repair_xref_entry_eols(eols), !c.ends);
        EXPECT_EQ(eols.find("0000000009 00000 n \n") == std::string::npos, c.ends);

        std::string layout = bytes;
        EXPECT_EQ(repair_xref_layout(layout), c.ends);
        EXPECT_EQ(layout.starts_with("%PDF-1.4\nxref \n0 1\n"), c.ends);
    }
}

}  // namespace
}  // namespace tessora::core::repair
