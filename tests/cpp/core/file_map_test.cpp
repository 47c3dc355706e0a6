#include "core/file_map.h"

#include "pdf/reader.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tessora::core::file_map {
namespace {

using test_support::PdfWriter;

// A file and the numbers of the objects whose headers its map holds.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> headers;
};

std::vector<uint32_t> numbers_of(const FileMap& map) {
    std::vector<uint32_t> numbers;
    for (PdfObjectId id : map.object_headers()) numbers.push_back(id.object_number);
    return numbers;
}

// Objects 1 and 2 as a table lists them, then `unlisted` as written, which
// no entry lists.
std::string listed_then(std::string_view first, std::string_view second, std::string_view unlisted = "") {
    PdfWriter w;
    w.add_object(1, first);
    w.add_object(2, second);
    w.append(unlisted);
    w.finish_table("/Root 1 0 R");
    return w.bytes();
}

// Header text that no object reader reads as a header is no header of the
// map, wherever the lexer reads it: in a literal or hexadecimal string, in a
// comment inside a body or between objects; a header after %%EOF on its
// line, as updates write one, is.
TEST(FileMap, HeaderTextInsideStringsAndCommentsIsNone) {
    const std::vector<Case> cases = {
        {"literal string", listed_then("<< /Title (Listing: 3 0 obj) >>", "<< >>"), {1, 2}},
        {"nested string over lines", listed_then("<< /Title (a (b)\n x 3 0 obj c) >>", "<< >>"), {1, 2}},
        {"escaped parenthesis", listed_then("<< /Title (a \\) 3 0 obj) >>", "<< >>"), {1, 2}},
        {"hexadecimal string", listed_then("<< /ID <3 0 obj> >>", "<< >>"), {1, 2}},
        {"comment in a body", listed_then("<< /A 1 % 3 0 obj << >>\n>>", "<< >>"), {1, 2}},
        {"comment between objects", listed_then("<< >>", "<< >>", "%3 0 obj << /Type /OutputIntent >> endobj\n"),
         {1, 2}},
        {"name", listed_then("<< /A /obj >>", "<< >>"), {1, 2}},
        {"after %%EOF", "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF3 0 obj\n<< >>\nendobj\n", {1, 3}},
        {"endobj and a header on one line", "%PDF-1.4\n1 0 obj\n<< >>\nendobj 3 0 obj\n<< >>\nendobj\n", {1, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(numbers_of(FileMap::of(c.bytes)), c.headers) << c.what;
}

// `objects` as written, each of `numbers` listed at its last header at a line start.
std::string listing(std::string_view objects, const std::vector<uint32_t>& numbers) {
    PdfWriter w;
    w.append(objects);
    for (uint32_t number : numbers)
        w.add_in_use_entry(number, w.bytes().rfind("\n" + std::to_string(number) + " 0 obj") + 1);
    w.finish_table("/Root 1 0 R");
    return w.bytes();
}

// A string or a body that does not end never swallows a header at a line
// start: the body ends at its endobj, or right after its header when a
// header stands before that.
TEST(FileMap, NoHeaderAtALineStartIsSwallowed) {
    const std::vector<Case> cases = {
        {"unclosed string, then endobj", listed_then("(unclosed", "<< /T (x) >>"), {1, 2}},
        {"unclosed string, no endobj",
         listing("1 0 obj\n(unclosed\n2 0 obj\n<< /T (x) >>\nendobj\n3 0 obj\n<< >>\nendobj\n", {1, 2, 3}),
         {1, 2, 3}},
        {"unclosed hexadecimal string", listed_then("<4142", "<< /T (x) >>"), {1, 2}},
        {"string over a header line", listed_then("(a\n2 0 obj\nb)", "<< >>"), {1, 2}},
        {"dictionary that does not end", listing("1 0 obj\n<< /A 1\n2 0 obj\n<< >>\nendobj\n", {1, 2}), {1, 2}},
        {"missing endobj", listing("1 0 obj\n<< >>\n2 0 obj\n(x)\nendobj\n", {1, 2}), {1, 2}},
    };
    for (const Case& c : cases) {
        const FileMap map = FileMap::of(c.bytes);
        EXPECT_EQ(numbers_of(map), c.headers) << c.what;
        // The header at the line start is the one taken.
        EXPECT_EQ(map.position({2, 0}), c.bytes.rfind("2 0 obj")) << c.what;
    }
}

// Header text inside a body that no newest entry lists, or that the walk
// could not read to its end, stays present: an entry for that object is
// refused and mended rather than read as free. Inside the data of a listed
// stream it does not count.
TEST(FileMap, HeadersInsideUnlistedOrUnendedBodiesStayPresent) {
    std::vector<Case> cases = {
        {"string of an unlisted object", listed_then("<< >>", "<< >>", "9 0 obj\n(3 0 obj)\nendobj\n"), {1, 2, 3, 9}},
        {"dictionary open at endobj", listed_then("<< /A (3 0 obj) endobj\n", "<< >>"), {1, 2, 3}},
        {"data of a listed stream", listed_then("<< /Length 8 >>\nstream\n3 0 obj\nendstream", "<< >>"), {1, 2}},
    };
    // A stream whose /Length runs over the next object's header up to that
    // object's endstream, superseded by an update or not.
    for (const bool superseded : {true, false}) {
        PdfWriter w;
        w.add_object(1, "<< /Type /Catalog >>");
        const size_t old = w.add_object(7, "<< /Length 000000 >>\nstream\nx\nendstream");
        w.add_stream(8, "", "BT ET");
        w.finish_table("/Root 1 0 R");
        if (superseded) {
            w.add_object(7, "<< >>");
            w.finish_table("/Root 1 0 R");
        }
        std::string bytes = w.bytes();
        const size_t data = bytes.find("stream\n", old) + 7;
        const std::string length = std::to_string(bytes.find("\nendstream", bytes.find("8 0 obj")) - data);
        bytes.replace(bytes.find("000000", old) + 6 - length.size(), length.size(), length);
        if (superseded) {
            cases.push_back({"superseded stream over the next header", bytes, {1, 7, 8}});
        } else {
            cases.push_back({"listed stream over the next header", bytes, {1, 7}});
        }
    }

    for (const Case& c : cases) {
        const FileMap map = FileMap::of(c.bytes);
        EXPECT_EQ(numbers_of(map), c.headers) << c.what;
    }
}

}  // namespace
}  // namespace tessora::core::file_map

namespace tessora::core::file_map {
namespace {

// A stream whose data holds an endstream keyword and a header at a line
// start ends where its indirect /Length says, through whichever section
// lists the length: a table, a cross-reference stream, the stream of a
// hybrid section, or an object stream that one of those lists.
TEST(FileMap, IndirectLengthsResolveThroughEverySection) {
    const std::string data = "x\nendstream\n9 0 obj\n<< >>\nendobj\n";
    enum class Sections { Table, Stream, Hybrid };
    for (const Sections sections : {Sections::Table, Sections::Stream, Sections::Hybrid}) {
        for (const bool packed : {false, true}) {
            // A length object that holds a reference holds no length: the
            // data ends at the first endstream, where 9 follows.
            for (const bool reference : {false, true}) {
                if (packed && sections == Sections::Table) continue;
                PdfWriter w;
                w.add_object(1, "<< /Type /Catalog >>");
                const size_t stream = w.add_object(2, "<< /Length 3 0 R >>\nstream\n" + data + "\nendstream");
                const std::string length = std::to_string(data.size()) + (reference ? " 0 R" : "");
                if (packed) {
                    w.add_object_stream(4, {{3, length}});
                } else {
                    w.add_object(3, length);
                }
                if (sections == Sections::Table) w.finish_table("/Root 1 0 R");
                if (sections == Sections::Stream) w.finish_stream(5, "/Root 1 0 R", true);
                if (sections == Sections::Hybrid) w.finish_hybrid(5, "/Root 1 0 R");
                const FileMap map = FileMap::of(w.bytes());
                const std::string what = std::to_string(int(sections)) + (packed ? " packed " : " ") + length;
                const std::vector<uint32_t> objects = numbers_of(map);
                EXPECT_EQ(std::count(objects.begin(), objects.end(), 9u), reference ? 1 : 0) << what;
                ASSERT_FALSE(map.streams().empty()) << what;
                const size_t end = reference ? w.bytes().find("\nendstream", stream)
                                             : w.bytes().find("\nendstream\nendobj", stream);
                EXPECT_EQ(map.streams().front().end, end + 10) << what;
            }
        }
    }
}

// Two revisions, each with a compressed cross-reference stream; the update
// gives object 3 a new value.
std::string two_stream_revisions() {
    PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    w.add_object(3, "(first)");
    w.finish_stream(4, "/Root 1 0 R", true);
    w.add_object(3, "(second)");
    w.finish_stream(5, "/Root 1 0 R", true);
    return w.bytes();
}

// (number, type, field2, field3) of every entry the load kept.
std::vector<std::tuple<uint32_t, int, uint64_t, uint32_t>> entries_of(const pdf::Document& document) {
    std::vector<std::tuple<uint32_t, int, uint64_t, uint32_t>> entries;
    for (const auto& [number, entry] : document.xref_entries())
        entries.emplace_back(number, int(entry.type), entry.field2, entry.field3);
    return entries;
}

// The listing keeps the cross-reference streams it decoded, and a load of
// the same bytes under the same limit takes them in place of decoding: it
// reads what it is given. A load under another limit, or of a copy of the
// bytes, decodes for itself and reads what a load without them reads.
TEST(FileMap, CrossReferenceStreamsDecodedOnceServeTheLoad) {
    const auto bytes = std::make_shared<const std::string>(two_stream_revisions());
    const FileMap map = FileMap::listed_in(*bytes);
    ASSERT_EQ(map.decoded_xref_streams().size(), 2u);
    auto plain = pdf::load(bytes);
    ASSERT_TRUE(plain) << plain.error().message;
    const auto expected = entries_of(*plain);
    ASSERT_EQ(plain->find(3, 0)->bytes(), "second");

    pdf::LoadOptions options;
    options.max_decoded_stream_size = map.decoded_limit();
    options.decoded_xref_streams = map.decoded_xref_streams();
    auto shared = pdf::load(bytes, options);
    ASSERT_TRUE(shared) << shared.error().message;
    EXPECT_EQ(entries_of(*shared), expected);
    EXPECT_EQ(shared->find(3, 0)->bytes(), "second");

    // Decodings of zeros, as long as the real ones: every entry reads as free.
    std::vector<pdf::DecodedXrefStream> zeroed(map.decoded_xref_streams().begin(), map.decoded_xref_streams().end());
    for (pdf::DecodedXrefStream& stream : zeroed)
        stream.decoded = std::make_shared<const pdf::ByteBuffer>(
            pdf::ByteBuffer::copy_of(std::string(stream.decoded->size(), '\0')));
    options.decoded_xref_streams = zeroed;
    auto taken = pdf::load(bytes, options);
    ASSERT_TRUE(taken) << taken.error().message;
    EXPECT_NE(entries_of(*taken), expected);
    EXPECT_EQ(taken->find(3, 0), nullptr);

    options.max_decoded_stream_size = map.decoded_limit() - 1;
    auto other_limit = pdf::load(bytes, options);
    ASSERT_TRUE(other_limit) << other_limit.error().message;
    EXPECT_EQ(entries_of(*other_limit), expected);

    options.max_decoded_stream_size = map.decoded_limit();
    auto copy = pdf::load(std::make_shared<const std::string>(*bytes), options);
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ(entries_of(*copy), expected);
}

// What the listing keeps stays within its limit: a stream that the limit
// has no room left for is not kept.
TEST(FileMap, DecodedCrossReferenceStreamsKeptWithinTheLimit) {
    const std::string bytes = two_stream_revisions();
    const FileMap whole = FileMap::listed_in(bytes);
    ASSERT_EQ(whole.decoded_xref_streams().size(), 2u);
    const size_t first = whole.decoded_xref_streams()[0].decoded->size();
    const FileMap cut = FileMap::listed_in(bytes, first + 1);
    ASSERT_EQ(cut.decoded_xref_streams().size(), 1u);
    EXPECT_EQ(cut.decoded_xref_streams()[0].decoded->size(), first);
    EXPECT_EQ(cut.decoded_xref_streams()[0].limit, first + 1);
}

}  // namespace
}  // namespace tessora::core::file_map
