#include "pdf/reader.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tessora::pdf {
namespace {

using test_support::PdfWriter;

Result<Document, LoadError> load_text(const std::string& bytes, LoadOptions options = {}) {
    return load(std::make_shared<const std::string>(bytes), options);
}

constexpr std::string_view kContent = "BT /F1 12 Tf (Hello) Tj ET";

// Catalog, page tree, one page and its content stream.
void write_basic(PdfWriter& w) {
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    w.add_stream(4, "", kContent);
}

std::string basic_table_file() {
    PdfWriter w;
    write_basic(w);
    w.finish_table("/Root 1 0 R");
    return w.bytes();
}

const Object& object(const Document& doc, uint32_t n, uint16_t g = 0) {
    const Object* o = doc.find(n, g);
    EXPECT_NE(o, nullptr) << n << " " << g;
    static const Object null;
    return o ? *o : null;
}

void expect_basic_objects(const Document& doc) {
    EXPECT_TRUE(object(doc, 1).as_dictionary()->find("Type")->is_name("Catalog"));
    EXPECT_EQ(object(doc, 2).as_dictionary()->find("Count")->integer, 1);
    const Object& content = object(doc, 4);
    ASSERT_TRUE(content.is_stream());
    EXPECT_EQ(content.stream->data, kContent);
    // The data position counts from the buffer's first byte and points at the data itself.
    ASSERT_GE(content.stream->data_position, 0);
    EXPECT_EQ(doc.source().substr(size_t(content.stream->data_position), kContent.size()), kContent);
    auto decoded = decode_stream(doc, *content.stream, 1000);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, kContent);
}

std::string replace_once(std::string s, std::string_view from, std::string_view to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// Shifts the offset written after startxref by `delta`.
std::string shift_startxref(std::string s, long delta) {
    size_t kw = s.rfind("startxref\n") + 10;
    size_t end = s.find('\n', kw);
    long value = std::stol(s.substr(kw, end - kw));
    s.replace(kw, end - kw, std::to_string(value + delta));
    return s;
}

// Adds `delta` to every in-use table offset and to startxref, as `delta`
// bytes more before the objects move them.
std::string shift_offsets(std::string s, long delta) {
    for (size_t at = s.find("xref\n"); (at = s.find(" 00000 n", at)) != std::string::npos; at += 8) {
        long value = std::stol(s.substr(at - 10, 10));
        char digits[32];
        std::snprintf(digits, sizeof digits, "%010ld", value + delta);
        s.replace(at - 10, 10, digits);
    }
    return shift_startxref(s, delta);
}

// A lookup of facts that starts after the last one found answers as the
// search, in any order, and at an offset that holds facts twice gives the
// first, as the search does.
TEST(Document, ValueFactsFromTheLastFoundAnswerAsTheSearch) {
    Document document;
    for (auto [offset, start] : {std::pair<size_t, size_t>{10, 1}, {20, 2}, {20, 3}, {30, 4}, {50, 5}})
        document.add_value_facts(ValueFacts{.header_offset = offset, .value_start = start}, ValueTally{});
    const std::vector<std::vector<size_t>> orders = {
        {10, 20, 30, 50}, {20, 20, 30}, {50, 30, 20, 10}, {0, 15, 20, 60, 10, 30}};
    for (const auto& order : orders) {
        size_t next = 0;
        for (size_t offset : order)
            EXPECT_EQ(document.value_facts_at(offset, next), document.value_facts_at(offset)) << "offset " << offset;
    }
}

TEST(Load, ClassicTable) {
    std::string bytes = basic_table_file();
    auto doc = load_text(bytes);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->version(), "1.7");
    EXPECT_FALSE(doc->xref_is_stream());
    EXPECT_EQ(doc->object_count(), 4u);
    expect_basic_objects(*doc);
    // The trailer as written, keys in file order.
    const Dictionary* trailer = doc->trailer_dictionary();
    ASSERT_NE(trailer, nullptr);
    ASSERT_EQ(trailer->size(), 2u);
    EXPECT_EQ(trailer->key(0), "Size");
    EXPECT_EQ(trailer->key(1), "Root");
    // Raw entries by number.
    ASSERT_EQ(doc->xref_entries().size(), 5u);
    const XrefEntry* free0 = doc->xref_entry(0);
    ASSERT_NE(free0, nullptr);
    EXPECT_EQ(free0->type, XrefEntry::Type::Free);
    EXPECT_EQ(free0->field3, 65535u);
    const XrefEntry* e3 = doc->xref_entry(3);
    ASSERT_NE(e3, nullptr);
    EXPECT_EQ(e3->type, XrefEntry::Type::InUse);
    EXPECT_EQ(bytes.substr(size_t(e3->field2), 7), "3 0 obj");
    EXPECT_FALSE(doc->encryption());
}

TEST(Load, StreamSectionWithObjectStreams) {
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}});
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    w.add_stream(4, "", kContent);
    w.finish_stream(11, "/Root 1 0 R", true);
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_TRUE(doc->xref_is_stream());
    expect_basic_objects(*doc);
    // The table holds the object stream, the cross-reference stream and the members.
    EXPECT_TRUE(object(*doc, 10).is_stream());
    EXPECT_TRUE(object(*doc, 11).is_stream());
    EXPECT_EQ(doc->object_count(), 6u);
    const XrefEntry* e2 = doc->xref_entry(2);
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->type, XrefEntry::Type::Compressed);
    EXPECT_EQ(e2->field2, 10u);
    EXPECT_EQ(e2->field3, 1u);
    EXPECT_TRUE(doc->trailer_dictionary()->find("Type")->is_name("XRef"));
}

// Members of several object streams whose numbers interleave, listed out of
// order in their streams' headers, each under its own number in the table.
TEST(Load, MembersOfInterleavedObjectStreams) {
    PdfWriter w;
    w.add_object_stream(10, {{7, "[ 7 ]"}, {3, "<< /Type /Catalog /Pages 2 0 R >>"}, {5, "5"}});
    w.add_object_stream(11, {{6, "/Six"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {4, "(four)"}});
    w.finish_stream(12, "/Root 3 0 R", true);
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    std::vector<uint32_t> numbers;
    for (const auto& entry : doc->objects()) numbers.push_back(entry.id.object_number);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 10, 11, 12}));
    EXPECT_TRUE(object(*doc, 2).as_dictionary()->find("Type")->is_name("Pages"));
    EXPECT_TRUE(object(*doc, 3).as_dictionary()->find("Type")->is_name("Catalog"));
    EXPECT_EQ(object(*doc, 4).bytes(), "four");
    EXPECT_EQ(object(*doc, 5).integer, 5);
    EXPECT_TRUE(object(*doc, 6).is_name("Six"));
    EXPECT_EQ((*object(*doc, 7).array)[0].integer, 7);
}

// Members come in runs of consecutive numbers, the runs of one stream apart
// and the lower numbers in the later stream: each stream's members are read
// together, in stream order, so the first stream whose member does not parse
// is the one a load names.
TEST(Load, MembersInRunsOfSeveralStreams) {
    struct Layout {
        std::vector<std::pair<uint32_t, std::string>> stream_10, stream_11;
    };
    const Layout good{{{5, "5"}, {6, "/Six"}, {8, "[ 8 ]"}},
                      {{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {3, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {4, "(four)"}, {7, "7"}}};
    PdfWriter w;
    w.add_object_stream(10, good.stream_10);
    w.add_object_stream(11, good.stream_11);
    w.finish_stream(12, "/Root 3 0 R", true);
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_TRUE(object(*doc, 2).as_dictionary()->find("Type")->is_name("Pages"));
    EXPECT_TRUE(object(*doc, 3).as_dictionary()->find("Pages")->is_reference());
    EXPECT_EQ(object(*doc, 4).bytes(), "four");
    EXPECT_EQ(object(*doc, 5).integer, 5);
    EXPECT_TRUE(object(*doc, 6).is_name("Six"));
    EXPECT_EQ(object(*doc, 7).integer, 7);
    EXPECT_EQ((*object(*doc, 8).array)[0].integer, 8);

    // A member of each stream that does not parse: the lower one of stream 11
    // comes first by number, stream 10 first by stream.
    PdfWriter broken;
    broken.add_object_stream(10, {{5, "5"}, {6, "/Six"}, {8, "[ 8"}});
    broken.add_object_stream(11, {{2, "<< /Type"}, {3, "<< /Type /Catalog /Pages 2 0 R >>"}, {4, "(four)"}, {7, "7"}});
    broken.finish_stream(12, "/Root 3 0 R", true);
    auto failed = load_text(broken.bytes());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message.rfind("object 8 in object stream 10 does not parse", 0), 0u) << failed.error().message;
}

// Members view their stream's decoded bytes, kept once beside the arena: a
// large member string costs its bytes once, not again as an arena copy.
TEST(Load, ObjectStreamMembersViewTheDecodedBytes) {
    const std::string padding(200000, 'x');
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 2 0 R /Pad (" + padding + ") /Nm /" + padding + " >>"},
                             {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    w.finish_stream(11, "/Root 1 0 R", true);
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    const Dictionary* catalog = object(*doc, 1).as_dictionary();
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->find("Pad")->bytes(), padding);
    EXPECT_TRUE(catalog->find("Nm")->is_name(padding));
    EXPECT_GE(doc->object_stream_bytes(), 2 * padding.size());
    EXPECT_LT(doc->arena_bytes(), padding.size());
}

TEST(Load, HybridFile) {
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}});
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    w.add_stream(4, "", kContent);
    w.add_free(5, 1);
    w.finish_hybrid(12, "/Root 1 0 R");
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_FALSE(doc->xref_is_stream());
    expect_basic_objects(*doc);
    EXPECT_EQ(doc->xref_entry(1)->type, XrefEntry::Type::Compressed);
    EXPECT_EQ(doc->xref_entry(5)->type, XrefEntry::Type::Free);
    EXPECT_TRUE(doc->trailer_dictionary()->find("XRefStm"));
}

TEST(Load, IncrementalUpdateNewestDefinitionWins) {
    PdfWriter w;
    write_basic(w);
    w.add_object(5, "(old)");
    w.add_object(6, "(removed)");
    w.finish_table("/Root 1 0 R /Info 5 0 R");
    w.add_object(5, "(new)");
    w.add_free(6, 1);
    w.add_object(7, "<< /Added true >>", 2);
    w.finish_stream(8, "/Root 1 0 R");
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(object(*doc, 5).bytes(), "new");
    EXPECT_EQ(doc->find(6, 0), nullptr);
    EXPECT_EQ(doc->xref_entry(6)->type, XrefEntry::Type::Free);
    EXPECT_TRUE(object(*doc, 7, 2).as_dictionary()->find("Added")->boolean);
    // The newest trailer only: /Info of the older one is not merged in.
    EXPECT_EQ(doc->trailer_dictionary()->find("Info"), nullptr);
    EXPECT_TRUE(doc->xref_is_stream());
    // Ascending iteration.
    auto objects = doc->objects();
    for (size_t i = 1; i < objects.size(); ++i) EXPECT_LT(objects[i - 1].id, objects[i].id);
}

TEST(Load, PrevLoopEndsTheChain) {
    PdfWriter w;
    write_basic(w);
    w.finish_table("/Root 1 0 R /Prev 0000000000");
    w.add_object(5, "(x)");
    size_t second = w.finish_table("/Root 1 0 R");
    // The older section's /Prev points back at the newer one.
    char padded[16];
    std::snprintf(padded, sizeof padded, "%010zu", second);
    std::string bytes = w.bytes();
    bytes.replace(bytes.find("/Prev 0000000000") + 6, 10, padded);
    auto doc = load_text(bytes);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(object(*doc, 5).bytes(), "x");
    EXPECT_TRUE(object(*doc, 1).is_dictionary());
}

TEST(Load, StreamExtents) {
    PdfWriter w;
    write_basic(w);
    w.add_object(5, "7");
    // Indirect /Length.
    w.add_object(6, "<< /Length 5 0 R >>\nstream\r\nabcdefg\r\nendstream");
    // Wrong /Length: the data runs to the next endstream, less its end of line.
    w.add_object(7, "<< /Length 1000 >>\nstream\nxyz\r\nendstream");
    // /Length that does not reach endstream.
    w.add_object(8, "<< /Length 2 >>\nstream\nxyz\nendstream");
    // No end of line before endstream.
    w.add_object(9, "<< /Length 3 >>\nstream\nxyzendstream");
    w.finish_table("/Root 1 0 R");
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(object(*doc, 6).stream->data, "abcdefg");
    EXPECT_EQ(object(*doc, 7).stream->data, "xyz");
    EXPECT_EQ(object(*doc, 8).stream->data, "xyz");
    EXPECT_EQ(object(*doc, 9).stream->data, "xyz");
}

TEST(Load, HeaderModes) {
    PdfWriter w("%PDF-1.4 junk\n");
    write_basic(w);
    w.finish_table("/Root 1 0 R");
    auto lenient = load_text(w.bytes(), {.header_mode = HeaderMode::Lenient});
    ASSERT_TRUE(lenient) << lenient.error().message;
    EXPECT_EQ(lenient->version(), "1.4");
    auto strict = load_text(w.bytes(), {.header_mode = HeaderMode::Strict});
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message, "PDF header line has data after the version");
    EXPECT_EQ(strict.error().kind, ReadErrorKind::HeaderLine);
    EXPECT_TRUE(load_text(basic_table_file(), {.header_mode = HeaderMode::Strict}));
    auto truncated = load_text("%PDF-1.4", {.header_mode = HeaderMode::Strict});
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().message, "file ends inside the PDF header line");
    EXPECT_EQ(truncated.error().kind, ReadErrorKind::HeaderLine);
    // Only the strict check of the header line says so.
    auto lenient_truncated = load_text("%PDF-1.4", {.header_mode = HeaderMode::Lenient});
    ASSERT_FALSE(lenient_truncated);
    EXPECT_NE(lenient_truncated.error().kind, ReadErrorKind::HeaderLine);

    // Blanks before the end of the header line: refused when strict.
    const std::string blanks = replace_once(basic_table_file(), "%PDF-1.7\n", "%PDF-1.7  \n");
    EXPECT_FALSE(load_text(shift_offsets(blanks, 2), {.header_mode = HeaderMode::Strict}));
    EXPECT_TRUE(load_text(shift_offsets(blanks, 2), {.header_mode = HeaderMode::Lenient}));
}

TEST(Load, TableIsKeyedByTheObjectsOwnHeader) {
    std::string bytes = basic_table_file();
    size_t at = bytes.find("3 0 obj");
    bytes.replace(at, 7, "3 4 obj");
    auto doc = load_text(bytes);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->find(3, 0), nullptr);
    EXPECT_NE(doc->find(3, 4), nullptr);
    EXPECT_EQ(doc->xref_entry(3)->field3, 0u);  // the entry as written
}

// Bytes before the header: offsets counted from the header or from the
// first byte, with tables, streams and hybrid sections, over two revisions,
// even when the revisions count differently. A section's entries count as
// its offset did.
TEST(Load, OffsetsCountFromTheHeaderOrFromTheFirstByte) {
    const std::string junk = std::string(49, 'j') + "\n";
    enum class Kind { Table, Stream, Hybrid };
    auto finish = [](PdfWriter& w, Kind kind, uint32_t number, std::string_view trailer) {
        if (kind == Kind::Table) w.finish_table(trailer);
        else if (kind == Kind::Stream) w.finish_stream(number, trailer);
        else w.finish_hybrid(number, trailer);
    };
    for (Kind kind : {Kind::Table, Kind::Stream, Kind::Hybrid}) {
        for (const bool first_from_header : {true, false}) {
            for (const bool second_from_header : {true, false}) {
                SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", revisions from the header: "
                                                << first_from_header << " " << second_from_header);
                PdfWriter w(junk + "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
                if (first_from_header) w.count_offsets_from(junk.size());
                if (kind == Kind::Hybrid) w.add_object_stream(10, {{6, "(packed)"}});
                write_basic(w);
                finish(w, kind, 11, "/Root 1 0 R");
                w.count_offsets_from(second_from_header ? junk.size() : 0);
                w.add_object(5, "(added)");
                finish(w, kind, 12, "/Root 1 0 R");
                auto doc = load_text(w.bytes(), {.header_mode = HeaderMode::Strict});
                ASSERT_TRUE(doc) << doc.error().message;
                EXPECT_EQ(doc->source(), w.bytes());
                expect_basic_objects(*doc);
                EXPECT_EQ(object(*doc, 5).bytes(), "added");
                if (kind == Kind::Hybrid) {
                    EXPECT_EQ(object(*doc, 6).bytes(), "packed");
                }
                const auto origin = [](bool from_header) { return from_header ? OffsetOrigin::Header : OffsetOrigin::FileStart; };
                EXPECT_EQ(doc->xref_entry(3)->origin, origin(first_from_header));
                EXPECT_EQ(doc->xref_entry(5)->origin, origin(second_from_header));
            }
        }
    }
}

// An offset that lands on no section from either origin is refused.
TEST(Load, BytesBeforeTheHeaderLeaveOtherRefusalsAlone) {
    const std::string junk = "junk\n";
    PdfWriter w(junk + "%PDF-1.7\n");
    write_basic(w);
    w.finish_stream(5, "/Root 1 0 R");
    const std::string good = w.bytes();
    ASSERT_TRUE(load_text(good));
    // Into the dictionary of the stream: neither it nor the place the bytes
    // before the header move it to starts a section.
    auto doc = load_text(shift_startxref(good, 8));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "startxref does not point at a cross-reference table or stream");
}

std::string table_entry_for(const std::string& bytes, uint32_t number, long delta) {
    std::string header = std::to_string(number) + " 0 obj";
    size_t offset = bytes.find(header);
    char from[48], to[48];
    std::snprintf(from, sizeof from, "%010zu 00000 n", offset);
    std::snprintf(to, sizeof to, "%010ld 00000 n", long(offset) + delta);
    return replace_once(bytes, from, to);
}

// Each defect that the byte repair before loading mends is refused as received.
TEST(Load, RefusesDefectsWithStableMessages) {
    const std::string good = basic_table_file();
    PdfWriter hex;
    write_basic(hex);
    hex.add_object(5, "<< /Bad <4G> >>");
    hex.finish_table("/Root 1 0 R");

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"no digit after %PDF-", replace_once(good, "%PDF-1.7", "%PDF-x.7"), "PDF header has no version number"},
        {"no PDF header", replace_once(good, "%PDF-", "%PDX-"), "no PDF header found"},
        {"startxref inside the table", shift_startxref(good, 2), "startxref does not point at a cross-reference table or stream"},
        {"startxref missing", replace_once(good, "startxref", "startxrex"), "startxref not found"},
        {"startxref past the end", shift_startxref(good, 100000), "startxref points past the end of the file"},
        {"19-byte entries", replace_all(good, " n\r\n", " n\n"), nullptr},
        {"blank line after xref", replace_once(good, "xref\n", "xref\n\n"), nullptr},
        {"two tabs in a subsection header", replace_once(good, "\n0 5\n", "\n0\t\t5\n"), nullptr},
        {"white space before a subsection header", replace_once(good, "\n0 5\n", "\n 0 5\n"), nullptr},
        {"entry offset inside its object", table_entry_for(good, 2, 2), "object 2: no object header at offset "},
        {"hexadecimal string with a non-hex digit", hex.bytes(),
         "object 5 0 does not parse: hexadecimal string holds a non-hexadecimal character"},
        {"missing trailer", replace_once(good, "trailer", "trailex"), nullptr},
        {"junk on the xref line", replace_once(good, "xref\n", "xref x\n"), "malformed cross-reference table at offset "},
        {"object body that does not parse", replace_once(good, "/Count 1 >>", "/Count >>  "),
         "object 2 0 does not parse: dictionary key without a value"},
        {"trailer is not a dictionary", replace_once(good, "trailer\n<<", "trailer\n[<<"), nullptr},
    };
    for (const Case& c : cases) {
        auto doc = load_text(c.bytes);
        ASSERT_FALSE(doc) << c.what;
        if (c.message) {
            EXPECT_EQ(doc.error().message.substr(0, std::string_view(c.message).size()), c.message) << c.what;
        }
        EXPECT_FALSE(doc.error().message.empty()) << c.what;
        EXPECT_EQ(doc.error().kind, ReadErrorKind::Malformed) << c.what;
    }
}

// Writers put nothing between obj and endobj for an object nothing refers
// to; it reads as null, the objects after it still read, and the facts the
// raw scan takes put its empty value right before endobj.
TEST(Load, EmptyObjectBodyReadsAsNull) {
    for (std::string_view written : {"5 0 obj endobj\n", "5 0 obj\nendobj\n", "5 0 obj\r\n% nothing\r\nendobj\n"}) {
        SCOPED_TRACE(written);
        PdfWriter w;
        write_basic(w);
        const size_t offset = w.size();
        w.append(written);
        w.add_in_use_entry(5, offset);
        w.add_object(6, "<< /After true >>");
        w.finish_table("/Root 1 0 R");
        LoadOptions options;
        options.value_limits = ValueLimits{};
        auto doc = load_text(w.bytes(), options);
        ASSERT_TRUE(doc) << doc.error().message;
        EXPECT_TRUE(object(*doc, 5).is_null());
        EXPECT_TRUE(object(*doc, 6).as_dictionary()->find("After"));
        const ValueFacts* facts = doc->value_facts_at(offset);
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->value_start, offset + written.find("endobj"));
        EXPECT_EQ(facts->value_end, facts->value_start);
    }
}

TEST(Load, LimitBreachWhileLoadingFailsTheLoad) {
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 2 0 R /Pad (" + std::string(5000, 'x') + ") >>"},
                             {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    w.finish_stream(11, "/Root 1 0 R", true);
    EXPECT_TRUE(load_text(w.bytes()));
    auto small = load_text(w.bytes(), {.max_decoded_stream_size = 1000});
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().message, "object stream 10: decoded stream data exceeds the limit of 1000 bytes");
    EXPECT_EQ(small.error().kind, ReadErrorKind::LimitExceeded);
    auto tiny = load_text(w.bytes(), {.max_decoded_stream_size = 10});
    ASSERT_FALSE(tiny);
    EXPECT_NE(tiny.error().message.find("cross-reference stream"), std::string::npos) << tiny.error().message;
    EXPECT_EQ(tiny.error().kind, ReadErrorKind::LimitExceeded);
    auto over_total = load_text(w.bytes(), {.max_total_decoded_size = 100});
    ASSERT_FALSE(over_total);
    EXPECT_EQ(over_total.error().kind, ReadErrorKind::LimitExceeded) << over_total.error().message;
}

TEST(Load, ObjectStreamThatDoesNotDecodeFailsAsUndecodable) {
    PdfWriter w;
    const size_t at = w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                               {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    w.finish_stream(11, "/Root 1 0 R", true);
    std::string bytes = w.bytes();
    // The zlib header of the object stream's data, made invalid.
    const size_t data = bytes.find("stream", bytes.find(">>", at)) + std::string_view("stream\n").size();
    bytes[data] = bytes[data + 1] = '\0';
    auto doc = load_text(bytes);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().kind, ReadErrorKind::Undecodable) << doc.error().message;
    EXPECT_EQ(doc.error().message.rfind("object stream 10: ", 0), 0u) << doc.error().message;
}

TEST(Load, HostileObjectStreams) {
    // An object stream whose entry says it lives in itself.
    {
        PdfWriter w;
        w.add_object_stream(10, {{1, "<< /Type /Catalog >>"}, {10, "5"}});
        w.finish_stream(11, "/Root 1 0 R");
        auto doc = load_text(w.bytes());
        ASSERT_FALSE(doc);
        EXPECT_EQ(doc.error().message, "object stream 10 is itself inside an object stream");
    }
    // Two object streams that hold each other.
    {
        PdfWriter w;
        w.add_object_stream(10, {{1, "<< /Type /Catalog >>"}, {20, "5"}});
        w.add_object_stream(20, {{2, "6"}, {10, "7"}});
        w.finish_stream(11, "/Root 1 0 R");
        EXPECT_FALSE(load_text(w.bytes()));
    }
    // A member that does not parse, and /N larger than the header.
    {
        PdfWriter w;
        w.add_object_stream(10, {{1, "<< /Type /Catalog"}});
        w.finish_stream(11, "/Root 1 0 R");
        EXPECT_FALSE(load_text(w.bytes()));
        std::string absurd_n = replace_once(w.bytes(), "/N 1 ", "/N 999999999999 ");
        auto doc = load_text(absurd_n);
        ASSERT_FALSE(doc);
    }
}

TEST(Load, ObjectStreamMembersMayNotShareBytes) {
    // Members 2 and 3 follow the catalog at offsets 34 and 42 of the body.
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 4 0 R >>"}, {2, "[1 2 3]"}, {3, "(three)"}}, false);
    w.finish_stream(11, "/Root 1 0 R");
    ASSERT_NE(w.bytes().find("2 34 3 42 "), std::string::npos);
    ASSERT_TRUE(load_text(w.bytes()));
    // A member at the offset of another starts inside it, as one starting
    // past the other's first byte does; either way the load is refused
    // rather than giving several objects one value.
    for (const auto& header : {"2 34 3 34 ", "2 34 3 36 ", "2 42 3 42 "}) {
        auto doc = load_text(replace_once(w.bytes(), "2 34 3 42 ", header));
        ASSERT_FALSE(doc) << header;
        EXPECT_EQ(doc.error().message, "object 3 starts inside another object of object stream 10") << header;
    }
}

// The header of an object stream reads as the object lexer reads numbers,
// however its white space, comments, signs and delimiters are written: the
// members land where the integers say, and anything but a pair of unsigned
// integers per member refuses the header.
TEST(Load, ObjectStreamHeadersReadAsTheLexerReadsNumbers) {
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 4 0 R >>"}, {2, "[1 2 3]"}, {3, "(three)"}}, false);
    w.finish_stream(11, "/Root 1 0 R");
    const std::string written = "1 0 2 34 3 42 ";
    ASSERT_NE(w.bytes().find(written), std::string::npos);
    struct Case {
        std::string header;  // as many bytes as the one written
        bool loads;
    };
    const std::vector<Case> cases = {
        {"1 0 2 34 3 42 ", true},   // as written
        {"1\t0\n2 34\r3 42\f", true},
        {"1 0  2 34 3 42", true},   // the last number ends the header
        {"01 0 2 34 3 42", true},   // a leading zero
        {std::string("1 0 2\000 34 3 42", 14), true},  // NUL is white space
        {"1 0 2 +34 3 42", true},   // a sign
        {"1 0%\n2 34 3 42", true},  // a comment between numbers
        {"1 0 2 34%3 42 ", false},  // a comment hides the last pair
        {"1 0 2 34.3 42 ", false},  // a real
        {"1 0 2 -34 3 42", false},  // a negative offset
        {"1 0 2 34/3 42 ", false},  // a name after a number
        {"1 0 2 34 3 4x ", false},  // a word
        {"1 0 2 34 3 R  ", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.header.size(), written.size()) << c.header;
        auto doc = load_text(replace_once(w.bytes(), written, c.header));
        if (!c.loads) {
            ASSERT_FALSE(doc) << c.header;
            EXPECT_EQ(doc.error().message, "object stream 10 has a malformed header") << c.header;
            continue;
        }
        ASSERT_TRUE(doc) << c.header << ": " << doc.error().message;
        const Object& array = object(*doc, 2);
        ASSERT_TRUE(array.is_array()) << c.header;
        EXPECT_EQ(array.array->size(), 3u) << c.header;
        EXPECT_TRUE(object(*doc, 3).is_string()) << c.header;
    }
}

TEST(Load, HostileCrossReferenceStreams) {
    PdfWriter w;
    write_basic(w);
    w.finish_stream(5, "/Root 1 0 R");
    const std::string good = w.bytes();
    ASSERT_TRUE(load_text(good));
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"/W [1 4 2]", "/W [1 9 2]"},
             {"/W [1 4 2]", "/W [0 0 0]"},
             {"/W [1 4 2]", "/W [1 4]  "},
             {"/Index [0 6]", "/Index [0 4294967295]"},
             {"/Index [0 6]", "/Index [4294967295 9]"},
             {"/Index [0 6]", "/Index [0 -6]"},
             {"/Index [0 6]", "/Index [0 6 1]"},
             {"/Size 6", "/Size -1"},
         }) {
        std::string bad = replace_once(good, from, to);
        EXPECT_FALSE(load_text(bad)) << to;
    }
}

TEST(Load, AbsurdLengthsAndOffsets) {
    PdfWriter w;
    write_basic(w);
    w.add_object(5, "<< /Length 99999999999999999999 >>\nstream\nabc\nendstream");
    w.add_object(6, "<< /Length -5 >>\nstream\nabc\nendstream");
    w.add_object(7, "<< /Length 9223372036854775807 >>\nstream\nabc\nendstream");
    w.finish_table("/Root 1 0 R");
    auto doc = load_text(w.bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    for (uint32_t n : {5u, 6u, 7u}) EXPECT_EQ(object(*doc, n).stream->data, "abc");

    std::string past_end = table_entry_for(basic_table_file(), 3, 100000000);
    auto far = load_text(past_end);
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error().message, "object 3: offset " + std::to_string(past_end.find("3 0 obj") + 100000000) +
                                       " is past the end of the file");
}

TEST(Load, NestedStringsCannotMakeObjectsOverlap) {
    // Object 2 starts inside the string of object 1: refused rather than parsed twice.
    PdfWriter w;
    w.append("1 0 obj\n(2 0 obj (x))\nendobj\n");
    std::string bytes = w.bytes();
    size_t first = bytes.find("1 0 obj"), second = bytes.find("2 0 obj");
    char table[200];
    std::snprintf(table, sizeof table, "xref\n0 3\n0000000000 65535 f\r\n%010zu 00000 n\r\n%010zu 00000 n\r\ntrailer\n<< /Size 3 >>\n",
                  first, second);
    size_t xref = bytes.size();
    bytes += table;
    bytes += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto doc = load_text(bytes);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "object 2 starts inside another object");
}

LoadOptions with_headers(const std::vector<PdfObjectId>& headers) {
    LoadOptions options;
    options.object_headers = headers;
    return options;
}

// An in-use entry whose offset holds no header of its object reads as free
// when the walk before loading found the object's header nowhere, whether a
// table or a stream lists it; where the header stands elsewhere, or without
// the walk's list, the entry stays an error.
TEST(Load, EntriesForObjectsThatExistNowhereReadAsFree) {
    for (const bool as_stream : {false, true}) {
        SCOPED_TRACE(as_stream ? "stream" : "table");
        // Object 7 is listed in use at offset 0 and written nowhere; the page refers to it.
        PdfWriter w;
        w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        w.add_object(3, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R] >>");
        w.add_in_use_entry(7, 0);
        if (as_stream) w.finish_stream(8, "/Root 1 0 R");
        else w.finish_table("/Root 1 0 R");
        const std::string bytes = w.bytes();
        const std::vector<PdfObjectId> written = {{1, 0}, {2, 0}, {3, 0}, {8, 0}};

        auto refused = load_text(bytes);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "object 7: no object header at offset 0");

        auto doc = load_text(bytes, with_headers(written));
        ASSERT_TRUE(doc) << doc.error().message;
        EXPECT_EQ(doc->find(7, 0), nullptr);
        EXPECT_EQ(doc->object_count(), as_stream ? 4u : 3u);
        ASSERT_NE(doc->xref_entry(7), nullptr);
        EXPECT_EQ(doc->xref_entry(7)->type, XrefEntry::Type::Free);
        EXPECT_EQ(doc->xref_entry(3)->type, XrefEntry::Type::InUse);

        // A header of the object elsewhere makes the offset wrong, not the object absent.
        std::vector<PdfObjectId> elsewhere = written;
        elsewhere.push_back({7, 0});
        std::sort(elsewhere.begin(), elsewhere.end());
        auto wrong = load_text(bytes, with_headers(elsewhere));
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error().message, "object 7: no object header at offset 0");
        // Another generation of the object is not the object listed.
        std::replace(elsewhere.begin(), elsewhere.end(), PdfObjectId{7, 0}, PdfObjectId{7, 1});
        EXPECT_TRUE(load_text(bytes, with_headers(elsewhere)));
    }

    // iText lists such an object with generation 65536, which no header can hold.
    PdfWriter itext;
    itext.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    itext.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    itext.add_in_use_entry(7, 0, 65536);
    itext.finish_table("/Root 1 0 R");
    const std::vector<PdfObjectId> two = {{1, 0}, {2, 0}, {7, 0}};
    auto generation_65536 = load_text(itext.bytes(), with_headers(two));
    ASSERT_TRUE(generation_65536) << generation_65536.error().message;
    EXPECT_EQ(generation_65536->xref_entry(7)->type, XrefEntry::Type::Free);

    // Whether an object starts inside the one before it is asked first.
    PdfWriter inside;
    const size_t first = inside.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    inside.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    inside.add_in_use_entry(7, first + 12);
    inside.finish_table("/Root 1 0 R");
    auto overlapping = load_text(inside.bytes(), with_headers(two));
    ASSERT_FALSE(overlapping);
    EXPECT_EQ(overlapping.error().message, "object 7 starts inside another object");

    // cairo lists objects it never wrote at the offset of its first object.
    PdfWriter reserved;
    const size_t catalog = reserved.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    reserved.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    reserved.add_in_use_entry(7, catalog);
    reserved.finish_table("/Root 1 0 R");
    const std::vector<PdfObjectId> catalog_and_pages = {{1, 0}, {2, 0}};
    auto at_first_object = load_text(reserved.bytes(), with_headers(catalog_and_pages));
    ASSERT_TRUE(at_first_object) << at_first_object.error().message;
    EXPECT_EQ(at_first_object->find(7, 0), nullptr);
    EXPECT_NE(at_first_object->find(1, 0), nullptr);
    EXPECT_FALSE(load_text(reserved.bytes()));
}

// An entry for the number of a cross-reference stream that a section offset
// reached is the stream that was read, wherever its own offset points:
// LiveCycle lists its /XRefStm stream at offset 0, qpdf at the offset of
// another object. Any other object's entry at another object's header stays
// an error, referenced or not.
TEST(Load, EntriesForCrossReferenceStreamsReadAreTheStreamsRead) {
    auto hybrid = [] {
        PdfWriter w;
        w.add_object_stream(10, {{6, "(packed)"}});
        write_basic(w);
        w.finish_hybrid(12, "/Root 1 0 R");
        return w.bytes();
    }();
    const size_t stream_at = hybrid.find("12 0 obj");
    const size_t pages_at = hybrid.find("2 0 obj");
    char listed[32], at_zero[32], at_pages[32];
    std::snprintf(listed, sizeof listed, "%010zu 00000 n", stream_at);
    std::snprintf(at_zero, sizeof at_zero, "%010d 00000 n", 0);
    std::snprintf(at_pages, sizeof at_pages, "%010zu 00000 n", pages_at);
    for (const char* wrong : {at_zero, at_pages}) {
        SCOPED_TRACE(wrong);
        auto doc = load_text(replace_once(hybrid, listed, wrong));
        ASSERT_TRUE(doc) << doc.error().message;
        expect_basic_objects(*doc);
        ASSERT_NE(doc->find(12, 0), nullptr);
        EXPECT_TRUE(object(*doc, 12).stream->dictionary->find("Type")->is_name("XRef"));
        EXPECT_EQ(object(*doc, 6).bytes(), "packed");
        EXPECT_EQ(doc->xref_entry(12)->field2, stream_at);  // the entry says where the stream stands
    }

    // The stream of an older revision, reached through /Prev, listed by the
    // newer one at offset 0.
    PdfWriter updated;
    write_basic(updated);
    updated.finish_stream(8, "/Root 1 0 R");
    updated.add_in_use_entry(8, 0);
    updated.finish_stream(9, "/Root 1 0 R");
    auto older = load_text(updated.bytes());
    ASSERT_TRUE(older) << older.error().message;
    EXPECT_TRUE(object(*older, 8).stream->dictionary->find("Type")->is_name("XRef"));

    // Object 3, referenced, listed at the header of object 2, by a table or a stream.
    for (const bool as_stream : {false, true}) {
        PdfWriter w;
        write_basic(w);
        const size_t pages = w.bytes().find("2 0 obj");
        w.add_in_use_entry(3, pages);
        if (as_stream) w.finish_stream(5, "/Root 1 0 R");
        else w.finish_table("/Root 1 0 R");
        const std::vector<PdfObjectId> headers = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
        EXPECT_FALSE(load_text(w.bytes(), with_headers(headers))) << (as_stream ? "stream" : "table");
    }
}

// A section offset (startxref, /Prev, /XRefStm) that lands on white space is
// read from the first byte after it, a table or a stream object standing
// there; one that lands inside an object stays refused.
TEST(Load, SectionOffsetsOnWhiteSpaceReadTheSectionAfterIt) {
    // `/Prev N`, or `/XRefStm N`, with N moved by `delta`.
    auto moved = [](std::string bytes, std::string_view key, long delta) {
        const size_t at = bytes.rfind(std::string(key) + " ") + key.size() + 1;
        const size_t end = bytes.find_first_not_of("0123456789", at);
        bytes.replace(at, end - at, std::to_string(std::stol(bytes.substr(at, end - at)) + delta));
        return bytes;
    };
    auto two_revisions = [](bool first_is_stream, bool second_is_stream) {
        PdfWriter w;
        write_basic(w);
        if (first_is_stream) w.finish_stream(5, "/Root 1 0 R");
        else w.finish_table("/Root 1 0 R");
        w.add_object(6, "(added)");
        if (second_is_stream) w.finish_stream(7, "/Root 1 0 R");
        else w.finish_table("/Root 1 0 R");
        return w.bytes();
    };
    PdfWriter hybrid;
    hybrid.add_object_stream(10, {{6, "(added)"}});
    write_basic(hybrid);
    hybrid.finish_hybrid(12, "/Root 1 0 R");

    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal;  // nullptr: loads
    };
    const Case cases[] = {
        {"startxref before a table", shift_startxref(two_revisions(true, false), -1), nullptr},
        {"startxref before a stream", shift_startxref(two_revisions(false, true), -1), nullptr},
        {"/Prev before a table", moved(two_revisions(false, true), "/Prev", -1), nullptr},
        {"/Prev before a stream", moved(two_revisions(true, false), "/Prev", -1), nullptr},
        {"/XRefStm before its stream", moved(hybrid.bytes(), "/XRefStm", -1), nullptr},
        {"startxref inside a stream object", shift_startxref(two_revisions(false, true), 10),
         "startxref does not point at a cross-reference table or stream"},
        {"/Prev inside a stream object", moved(two_revisions(true, false), "/Prev", 10),
         "a cross-reference offset does not point at a cross-reference table or stream"},
        {"/Prev inside a table", moved(two_revisions(false, true), "/Prev", 2),
         "a cross-reference offset does not point at a cross-reference table or stream"},
        {"/XRefStm inside its stream", moved(hybrid.bytes(), "/XRefStm", 10),
         "a cross-reference offset does not point at a cross-reference table or stream"},
    };
    for (const Case& c : cases) {
        auto doc = load_text(c.bytes, {.header_mode = HeaderMode::Strict});
        if (c.refusal) {
            ASSERT_FALSE(doc) << c.what;
            EXPECT_EQ(doc.error().message, c.refusal) << c.what;
            continue;
        }
        ASSERT_TRUE(doc) << c.what << ": " << doc.error().message;
        expect_basic_objects(*doc);
        EXPECT_EQ(object(*doc, 6).bytes(), "added") << c.what;
    }
}

TEST(Load, ObjectZeroListedInUseReadsAsFree) {
    for (const bool as_stream : {false, true}) {
        SCOPED_TRACE(as_stream ? "stream" : "table");
        PdfWriter w;
        w.add_in_use_entry(0, 0);
        write_basic(w);
        if (as_stream) w.finish_stream(5, "/Root 1 0 R");
        else w.finish_table("/Root 1 0 R");
        auto doc = load_text(w.bytes());
        ASSERT_TRUE(doc) << doc.error().message;
        expect_basic_objects(*doc);
        EXPECT_EQ(doc->find(0, 0), nullptr);
        ASSERT_NE(doc->xref_entry(0), nullptr);
        EXPECT_EQ(doc->xref_entry(0)->type, XrefEntry::Type::Free);
    }
}

TEST(Load, DeepNestingIsAnError) {
    PdfWriter w;
    write_basic(w);
    w.add_object(5, std::string(100000, '['));
    w.finish_table("/Root 1 0 R");
    auto doc = load_text(w.bytes());
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "object 5 0 does not parse: arrays and dictionaries nest too deeply");
    EXPECT_EQ(doc.error().kind, ReadErrorKind::NestedTooDeeply);
}

TEST(Load, EveryTruncationEndsCleanly) {
    PdfWriter w;
    w.add_object_stream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
    w.add_stream(4, "/Filter /FlateDecode", test_support::flate_compress("q 1 0 0 1 0 0 cm Q"));
    w.finish_stream(11, "/Root 1 0 R", true);
    const std::string full = w.bytes();
    auto whole = load_text(full);
    ASSERT_TRUE(whole) << whole.error().message;
    ASSERT_TRUE(whole->find(1, 0) && whole->find(1, 0)->is_dictionary());
    ASSERT_TRUE(whole->find(2, 0) && whole->find(2, 0)->is_dictionary());
    ASSERT_TRUE(whole->find(4, 0) && whole->find(4, 0)->is_stream());
    auto content = decode_stream(*whole, *whole->find(4, 0)->stream, 1 << 20);
    ASSERT_TRUE(content) << content.error().message;
    EXPECT_EQ(*content, "q 1 0 0 1 0 0 cm Q");

    const size_t xref_stream_start = full.find("11 0 obj");
    const size_t xref_stream_end = full.find("endobj", xref_stream_start);
    for (size_t n = 0; n < full.size(); ++n) {
        auto doc = load_text(full.substr(0, n));
        if (!doc) {
            EXPECT_FALSE(doc.error().message.empty()) << "prefix of " << n << " bytes";
            continue;
        }
        // Without its whole cross-reference stream the file has no object table.
        EXPECT_FALSE(n >= xref_stream_start && n < xref_stream_end) << "prefix of " << n << " bytes loads";
        for (const auto& e : doc->objects()) {
            if (!e.object.is_stream()) continue;
            auto decoded = decode_stream(*doc, *e.object.stream, 1 << 20);
            if (!decoded) {
                EXPECT_FALSE(decoded.error().message.empty()) << "prefix of " << n << " bytes";
            }
        }
    }
}

}  // namespace
}  // namespace tessora::pdf
