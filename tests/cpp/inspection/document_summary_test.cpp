/*
 * Tests the inspection layer that turns PDF bytes into a DocumentSummary: trailer identifiers,
 * font counts, the PDF/A-1 object limit, the order of load fallbacks, objects that are listed but
 * absent, Info and XMP metadata, output intents and encrypted files. Some fixtures are built in
 * memory with add_object and finish_document and passed straight to helpers such as
 * summarize_fonts. Others are written as real bytes by PdfWriter through one_page_pdf or
 * page_with_listed_annotation and go through prepare, which wraps inspection::prepare_document.
 * Each test then reads the PreparedDocument's summary and, where needed, its loaded object
 * document.
 */
#include "inspection/document_summary.h"

#include "core/model.h"
#include "core/object_description.h"
#include "core/object_resolution.h"
#include "core/repair.h"
#include "metadata/xmp.h"
#include "support/doc_builder.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessora {

using inspection::DocumentSummary;
using inspection::PreparedDocument;
namespace {

using namespace core::model;

using test_support::add_object;
using test_support::integer;
using test_support::ref;

// An identifier needs exactly two elements, both strings; the strings are kept byte for byte, and
// empty ones still count.
TEST(TrailerId, OnlyTwoStringsMakeAnIdentifier) {
    pdf::Document doc;
    using Ids = std::optional<std::vector<std::string>>;
    // Each row holds a label, the trailer /ID array elements, and the identifier expected, or
    // nullopt where none is made.
    struct Case {
        const char* name;
        std::vector<pdf::Object> elements;
        Ids expected;
    };
    // The std::string("a\0b", 3) form keeps the embedded NUL, which a plain literal would cut off
    // at the first byte.
    const Case cases[] = {
        {"two strings", {doc.string("\x01"), doc.string(std::string("a\0b", 3))},
         Ids({"\x01", std::string("a\0b", 3)})},
        {"two empty strings", {doc.string(""), doc.string("")}, Ids({"", ""})},
        {"string and integer", {doc.string("\x01"), integer(7)}, std::nullopt},
        {"string and reference", {doc.string("\x01"), ref(3)}, std::nullopt},
        {"three strings", {doc.string("\x01"), doc.string("\x02"), doc.string("\x03")}, std::nullopt},
        {"one string", {doc.string("\x01")}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Labels any failure in this loop with the row's name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_trailer_id(c.elements), c.expected);
    }
}

// Font dictionaries are objects 1, 3, 4, 5, 6 and 8, plus stream 12, whose dictionary carries
// /Type /Font, for 7 in all. Object 11 has an indirect /Type, object 13 a string /Type, and object
// 9 is only a reference. Object 1, whose descriptor names FontFile2 although 50 dangles, and
// object 3, whose FontFile3 is null, make the 2 embedded.
TEST(FontSummary, CountsFontsAndEmbeddedPrograms) {
    pdf::Document doc;
    // Prepends /Type /Font so every font built here starts with it, ahead of its own entries.
    auto font = [&](std::vector<pdf::DictionaryEntry> extra) {
        extra.insert(extra.begin(), {"Type", doc.name("Font")});
        return doc.dictionary(extra);
    };
    add_object(doc, 1, font({{"FontDescriptor", ref(2)}}));
    add_object(doc, 2, doc.dictionary({{"FontFile2", ref(50)}}));  // presence alone counts
    add_object(doc, 3, font({{"FontDescriptor", doc.dictionary({{"FontFile3", pdf::Object::null()}})}}));
    add_object(doc, 4, font({{"FontDescriptor", doc.dictionary({{"FontName", doc.name("X")}})}}));
    add_object(doc, 5, font({{"FontDescriptor", ref(60)}}));  // dangling
    add_object(doc, 6, font({{"FontDescriptor", ref(7)}}));
    add_object(doc, 7, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"FontFile", integer(1)}}),
                                  doc.store_bytes("")));  // a stream descriptor is not a dictionary
    add_object(doc, 8, font({}));
    add_object(doc, 9, ref(10));
    add_object(doc, 10, doc.name("Font"));
    add_object(doc, 11, doc.dictionary({{"Type", ref(10)}}));  // an indirect /Type does not count
    add_object(doc, 12, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Type", doc.name("Font")}}),
                                   doc.store_bytes("")));
    add_object(doc, 13, doc.dictionary({{"Type", doc.string("Font")}}));
    test_support::finish_document(doc);

    // The second argument is the reference depth allowed while following descriptors, as the next
    // test shows at depths 1 and 2.
    auto counts = summarize_fonts(doc, 256);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->font_count, 7u);
    EXPECT_EQ(counts->embedded_font_count, 2u);
}

// The descriptor is reached through two references, 2 then 3. At depth 1 the whole summary fails
// with reference_depth_exceeded(1) instead of skipping that font; depth 2 follows the chain.
TEST(FontSummary, DescriptorChainErrorEndsTheCount) {
    pdf::Document doc;
    add_object(doc, 1, doc.dictionary({{"Type", doc.name("Font")}, {"FontDescriptor", ref(2)}}));
    add_object(doc, 2, ref(3));
    add_object(doc, 3, doc.dictionary({{"FontFile", integer(1)}}));
    test_support::finish_document(doc);
    auto counts = summarize_fonts(doc, 1);
    ASSERT_FALSE(counts.has_value());
    EXPECT_EQ(counts.error(), PdfError::reference_depth_exceeded(1));
    EXPECT_TRUE(summarize_fonts(doc, 2).has_value());
}

TEST(PdfA1ObjectLimit, BoundaryAndCounting) {
    // 8388607 is the highest count accepted; one more is refused, and the error carries both the
    // count and the limit.
    EXPECT_FALSE(check_pdfa1_object_limit(8388607).has_value());
    EXPECT_EQ(check_pdfa1_object_limit(8388608), PdfError::pdfa1_object_limit(8388608, 8388607));
    EXPECT_EQ(check_pdfa1_object_limit(8388608)->to_string(),
              "PDF contains 8388608 indirect objects, exceeding the PDF/A-1 limit of 8388607");

    pdf::Document doc;
    using T = pdf::XrefEntry::Type;
    // Entries 1 (in use) and 2 (compressed) and 5 (in use) count, while free entries 0 and 3 do
    // not, giving 3.
    doc.set_xref_entries({{0, {T::Free, 0, 65535}}, {1, {T::InUse, 15, 0}}, {2, {T::Compressed, 5, 0}},
                          {3, {T::Free, 0, 1}}, {5, {T::InUse, 90, 0}}},
                         true);
    EXPECT_EQ(count_in_use_xref_entries(doc), 3u);
}

// ---------------------------------------------------------------------------
// Loading real bytes.

Result<PreparedDocument, PdfError> prepare(const std::string& bytes, const SafetyLimits& limits = {}) {
    // Copies the bytes into a shared const string for the loader; a default SafetyLimits applies
    // when none is passed.
    return inspection::prepare_document(std::make_shared<const std::string>(bytes), limits);
}

// Catalog 1, page tree 2 with one page 3, written after `header`; `extra`
// adds objects and `catalog_entries` / `trailer_entries` extend the two dictionaries.
std::string one_page_pdf(std::string_view header, std::string_view catalog_entries = "",
                         std::string_view trailer_entries = "",
                         const std::function<void(test_support::PdfWriter&)>& extra = {}) {
    test_support::PdfWriter w(header);
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_entries) + " >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The extra objects are written before finish_table, so they come ahead of the cross-reference
    // section and the trailer.
    if (extra) extra(w);
    w.finish_table("/Root 1 0 R " + std::string(trailer_entries));
    return w.bytes();
}

const std::string kHeader = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

// Objects 1 to 8 are all written, hence object_count 8. The hex string <0102> becomes the two
// bytes 01 02, and (ab) stays as it is. Font 5 has a FontFile2 in its descriptor while Helvetica
// has no descriptor, so 2 fonts and 1 embedded.
TEST(PrepareForValidation, SummarisesAPlainDocument) {
    const std::string bytes = one_page_pdf(kHeader, "/Metadata 4 0 R", "/ID [<0102> (ab)]", [](test_support::PdfWriter& w) {
        w.add_stream(4, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
        w.add_object(5, "<< /Type /Font /Subtype /TrueType /FontDescriptor 6 0 R >>");
        w.add_object(6, "<< /Type /FontDescriptor /FontFile2 7 0 R >>");
        w.add_stream(7, "", "font");
        w.add_object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    });
    auto prepared = prepare(bytes);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    const DocumentSummary& doc = prepared->document;
    EXPECT_EQ(doc.version, "1.7");
    EXPECT_EQ(doc.object_count, 8u);
    EXPECT_EQ(doc.page_count, 1u);
    ASSERT_TRUE(prepared->loaded.pages.has_value());
    EXPECT_EQ(prepared->loaded.pages->size(), 1u);
    EXPECT_TRUE(doc.has_catalog);
    EXPECT_EQ(doc.catalog_id, (PdfObjectId{1, 0}));
    EXPECT_EQ(doc.trailer_id, (std::vector<std::string>{"\x01\x02", "ab"}));
    EXPECT_FALSE(doc.encrypted);
    EXPECT_FALSE(doc.inspection_skipped);
    EXPECT_FALSE(doc.encrypt_id.has_value());
    EXPECT_FALSE(doc.encryption_permissions.has_value());
    EXPECT_TRUE(doc.metadata_present);
    EXPECT_TRUE(doc.metadata_is_stream);
    EXPECT_TRUE(doc.metadata_type_ok);
    EXPECT_TRUE(doc.metadata_subtype_ok);
    EXPECT_FALSE(doc.metadata_has_filter);
    EXPECT_EQ(doc.metadata_id, (PdfObjectId{4, 0}));
    EXPECT_FALSE(doc.xmp_error.has_value());
    ASSERT_TRUE(doc.xmp);  // a packet without rdf:RDF parses to the empty record
    EXPECT_EQ(*doc.xmp, metadata::XmpMetadata{});
    EXPECT_EQ(doc.font_count, 2u);
    EXPECT_EQ(doc.embedded_font_count, 1u);
    EXPECT_FALSE(doc.output_intents.present);
    EXPECT_TRUE(doc.info.empty());
    EXPECT_FALSE(doc.info_id.has_value());
}

// The size check is inclusive: a limit of size - 1 gives input_too_large(actual, limit), while a
// limit equal to the size loads. The three written objects are over a count limit of 2.
TEST(PrepareForValidation, EndsBeforeLoadingOnSizeAndObjectCount) {
    const std::string bytes = one_page_pdf(kHeader);
    SafetyLimits small_input;
    small_input.max_input_size = bytes.size() - 1;
    auto too_large = prepare(bytes, small_input);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error(), PdfError::input_too_large(bytes.size(), bytes.size() - 1));

    SafetyLimits exact;
    exact.max_input_size = bytes.size();
    EXPECT_TRUE(prepare(bytes, exact).has_value());

    SafetyLimits few_objects;
    few_objects.max_object_count = 2;
    auto counted = prepare(bytes, few_objects);
    ASSERT_FALSE(counted.has_value());
    EXPECT_EQ(counted.error().kind, PdfError::Kind::ObjectCountExceeded);
}

TEST(LoadFallbacks, JunkBeforeTheHeaderIsRepairedAndTheRepairedHeaderRead) {
    // Offsets count from the start of the file, as the producer of such a
    // file wrote them; the header digit is damaged too.
    const std::string bytes = one_page_pdf("abc%PDF-x.4\n");
    auto prepared = prepare(bytes);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    // The version comes from the header as the repair leaves it, so the damaged digit still reads
    // as 1.4.
    EXPECT_EQ(prepared->document.version, "1.4");
    EXPECT_EQ(prepared->document.page_count, 1u);
}

// A strict load that refuses only the header line is followed by a lenient
// load of the same bytes, before any repair is tried: with bytes before the
// header, with nothing to repair, with a NUL after the version, and when the
// repair would mend a hexadecimal string the reader never reads.
TEST(LoadFallbacks, AHeaderLineRefusedAloneIsReadLenientlyFirst) {
    // The bad hexadecimal string stands where the reader never looks: the
    // repaired copy's mend of it is all the repair does.
    auto unreferenced_hex = [](test_support::PdfWriter& w) { w.append("unreferenced <4G>\n"); };
    // repaired says whether recover_for_object_reader produces a mended copy of the bytes for this
    // row.
    struct Case {
        const char* what;
        std::string bytes;
        bool repaired;
    };
    const Case cases[] = {
        {"bytes before the header", "junk" + one_page_pdf("%PDF-1.6 producer note\n"), false},
        {"nothing to repair", one_page_pdf("%PDF-1.6 producer note\n"), false},
        {"NUL after the version", one_page_pdf(std::string("%PDF-1.6\0\n", 10)), false},
        {"a repaired copy", one_page_pdf("%PDF-1.6 producer note\n", "", "", unreferenced_hex), true},
    };
    for (const Case& c : cases) {
        // Checks the setup first: only the row with the bad hex string gives the recovery
        // something to mend.
        ASSERT_EQ(core::repair::recover_for_object_reader(c.bytes, core::file_map::FileMap::of(c.bytes)).bytes.has_value(), c.repaired) << c.what;
        // Each row must fail a strict load on the header line alone; otherwise it would not reach
        // the lenient attempt this test is about.
        auto strict = pdf::load(std::make_shared<const std::string>(c.bytes),
                                pdf::LoadOptions{SafetyLimits::kDefaultMaxDecodedStreamSize, pdf::HeaderMode::Strict});
        ASSERT_FALSE(strict.has_value()) << c.what;
        EXPECT_EQ(strict.error().kind, pdf::ReadErrorKind::HeaderLine) << c.what;
        auto prepared = prepare(c.bytes);
        ASSERT_TRUE(prepared.has_value()) << c.what << ": " << prepared.error().to_string();
        EXPECT_EQ(prepared->document.version, "1.6") << c.what;
        EXPECT_EQ(prepared->document.page_count, 1u) << c.what;
    }

    // Any other refusal of the strict load stays: no lenient attempt.
    const std::string good = one_page_pdf("%PDF-1.6\n");
    // Cuts the file at its last startxref and points that keyword at offset 5, where no table or
    // stream starts, so the header line is fine and the refusal is of another kind.
    const std::string broken = good.substr(0, good.rfind("startxref")) + "startxref\n5\n%%EOF\n";
    auto strict_only = prepare(broken);
    ASSERT_FALSE(strict_only.has_value());
    // The error is the strict load's own parse message, which shows that no lenient load or repair
    // replaced it.
    EXPECT_EQ(strict_only.error(), PdfError::parse("startxref does not point at a cross-reference table or stream"));
}

// One object with no table, no trailer and nothing the recovery can mend. The refusal is a Parse
// error whose text starts with the parser's prefix and carries a non-empty reason.
TEST(LoadFallbacks, NothingToRepairAndTheReaderRefuses) {
    auto prepared = prepare("%PDF-1.4\n1 0 obj\n<< >>\nendobj\n");
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error().kind, PdfError::Kind::Parse);
    EXPECT_EQ(prepared.error().to_string().rfind("PDF parser rejected the input: ", 0), 0u);
    EXPECT_GT(prepared.error().text.size(), 0u);
}

// The page (3) refers to annotation 7 and the table lists 7 in use at `offset`;
// `extra` writes other objects first.
std::string page_with_listed_annotation(uint64_t offset, const std::function<void(test_support::PdfWriter&)>& extra = {},
                                        bool stream_section = false) {
    // Object 7 is only listed by add_in_use_entry at the given offset. It is written only when
    // `extra` writes it, and then before the listing. stream_section writes the section as stream
    // object 9 instead of a table.
    test_support::PdfWriter w(kHeader);
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [7 0 R] >>");
    if (extra) extra(w);
    w.add_in_use_entry(7, offset);
    if (stream_section) w.finish_stream(9, "/Root 1 0 R");
    else w.finish_table("/Root 1 0 R");
    return w.bytes();
}

// Offset 0 points at the file's start, not at an object 7 header. The loader then drops the
// object, marks entry 7 Free, and counts only objects 1 to 3.
TEST(AbsentObjects, AnObjectListedButWrittenNowhereReadsAsNull) {
    auto prepared = prepare(page_with_listed_annotation(0));
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    const pdf::Document& doc = prepared->loaded.object_document;
    EXPECT_EQ(doc.find(7, 0), nullptr);
    EXPECT_EQ(doc.xref_entry(7)->type, pdf::XrefEntry::Type::Free);
    EXPECT_EQ(prepared->document.object_count, 3u);
    const pdf::Object* annots = doc.find(3, 0)->as_dictionary()->find("Annots");
    // Resolved as any reference to an object that does not exist.
    auto annotation = core::object_resolution::resolve_optional(doc, (*annots->array)[0], 8);
    ASSERT_TRUE(annotation.has_value());
    EXPECT_FALSE(annotation->has_value());

    // A header inside stream data is no header of the object.
    auto hidden = prepare(page_with_listed_annotation(0, [](test_support::PdfWriter& w) {
        w.add_stream(5, "", "7 0 obj\n<< /Subtype /Text >>\nendobj");
    }));
    ASSERT_TRUE(hidden.has_value()) << hidden.error().to_string();
    EXPECT_EQ(hidden->loaded.object_document.find(7, 0), nullptr);
}

TEST(AbsentObjects, AnObjectWrittenElsewhereIsRepairedOrRefused) {
    // The entry points at object 2's header; object 7 stands after it.
    size_t pages = 0;
    // Entry 7 says offset 0 while the object is written after page 3; the loaded document still
    // finds it as a /Text dictionary.
    auto elsewhere = prepare(page_with_listed_annotation(0, [&](test_support::PdfWriter& w) {
        w.add_object(7, "<< /Subtype /Text >>");
        // Records where object 2's header starts. The second fixture writes the same objects in
        // the same order, so the offset holds there too.
        pages = w.bytes().find("2 0 obj");
    }));
    ASSERT_TRUE(elsewhere.has_value()) << elsewhere.error().to_string();
    const pdf::Object* annotation = elsewhere->loaded.object_document.find(7, 0);
    ASSERT_NE(annotation, nullptr);
    EXPECT_TRUE(annotation->as_dictionary()->find("Subtype")->is_name("Text"));
    // Entry 7 now points at object 2's header, yet both 7 and 2 load as separate objects.
    auto pointing_at_pages = prepare(page_with_listed_annotation(pages, [](test_support::PdfWriter& w) {
        w.add_object(7, "<< /Subtype /Text >>");
    }));
    ASSERT_TRUE(pointing_at_pages.has_value()) << pointing_at_pages.error().to_string();
    EXPECT_NE(pointing_at_pages->loaded.object_document.find(7, 0), nullptr);
    EXPECT_NE(pointing_at_pages->loaded.object_document.find(2, 0), nullptr);

    // A stream's entry is not repaired: for an object written elsewhere it
    // stays an error, for one written nowhere the object is absent.
    auto from_stream = prepare(page_with_listed_annotation(0, [](test_support::PdfWriter& w) {
        w.add_object(7, "<< /Subtype /Text >>");
    }, true));
    ASSERT_FALSE(from_stream.has_value());
    EXPECT_EQ(from_stream.error(), PdfError::parse("object 7: no object header at offset 0"));
    // Written nowhere and listed by a stream, object 7 is dropped and its entry set Free, as with
    // a table.
    auto nowhere = prepare(page_with_listed_annotation(0, {}, true));
    ASSERT_TRUE(nowhere.has_value()) << nowhere.error().to_string();
    EXPECT_EQ(nowhere->loaded.object_document.find(7, 0), nullptr);
    EXPECT_EQ(nowhere->loaded.object_document.xref_entry(7)->type, pdf::XrefEntry::Type::Free);
}

// Every in-use entry's offset moved `delta` bytes.
std::string with_entries_moved(std::string bytes, int delta) {
    static const std::regex entry("(\\d{10}) (\\d{5}) n");
    std::string moved;
    auto last = bytes.cbegin();
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), entry), end; it != end; ++it) {
        // Copies everything from the previous match's end up to this entry's offset digits.
        moved.append(last, (*it)[1].first);
        // Ten digits plus the terminating NUL written by snprintf.
        char digits[11];
        // Keeps the ten-digit width so the line's length is unchanged, for example 0000000015 with
        // delta 3 becomes 0000000018.
        std::snprintf(digits, sizeof digits, "%010lld", std::stoll((*it)[1].str()) + delta);
        moved += digits;
        last = (*it)[1].second;
    }
    moved.append(last, bytes.cend());
    return moved;
}

// The bytes as received first, then as the recovery mends them; each strict, then
// lenient after a refused header line. A header line with a comment and
// offsets three bytes into their objects each need one fallback, and
// together both.
TEST(LoadFallbacks, LoadDocumentOrder) {
    // load_document takes the bytes as a shared const string.
    auto shared = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
    // The four runs pair a plain or commented header line with offsets that are exact or three
    // bytes late. Each run must load all 3 objects at version 1.7.
    for (const char* header : {"%PDF-1.7\n", "%PDF-1.7 comment\n"}) {
        for (int delta : {0, 3}) {
            const std::string bytes = with_entries_moved(one_page_pdf(header), delta);
            auto loaded = load_document(shared(bytes), SafetyLimits{}, core::file_map::FileMap::of(bytes));
            ASSERT_TRUE(loaded.has_value()) << header << delta << ": " << loaded.error().message;
            EXPECT_EQ(loaded->object_count(), 3u) << header << delta;
            EXPECT_EQ(loaded->version(), "1.7");
        }
    }

    // When nothing loads, the error is the bytes as received's: positions a
    // user can find in the file.
    const std::string moved = with_entries_moved(one_page_pdf("%PDF-1.7\n"), 3);
    std::string unreadable = moved;
    // "/Kids [3 0 R]" is 13 characters; replacing it leaves the array unclosed, so no attempt can
    // parse the page tree.
    unreadable.replace(unreadable.find("/Kids [3 0 R]"), 13, "/Kids [3 0 R ");
    auto nothing_loads = load_document(shared(unreadable), SafetyLimits{}, core::file_map::FileMap::of(unreadable));
    ASSERT_FALSE(nothing_loads.has_value());
    auto as_received = pdf::load(shared(unreadable),
                                 pdf::LoadOptions{SafetyLimits::kDefaultMaxDecodedStreamSize, pdf::HeaderMode::Strict});
    ASSERT_FALSE(as_received.has_value());
    EXPECT_EQ(nothing_loads.error().message, as_received.error().message);
    // Object 1 follows the nine-byte header, so its moved entry reads 9 + 3 = 12. The message
    // gives that offset as it stands in the file received.
    EXPECT_EQ(nothing_loads.error().message, "object 1: no object header at offset 12");
}

// Title loses its one trailing NUL, and Subject, reached by reference, keeps one of its two.
// Author 5 is stored as text. Producer's hex UTF-16 string with a byte order mark reads "Prod",
// and CreationDate keeps its NUL. The dangling Keywords, null Creator, name-valued ModDate and the
// unlisted key are not stored.
TEST(InfoSummary, QuirksOfTheInformationDictionary) {
    const std::string bytes = one_page_pdf(kHeader, "", "/Info 4 0 R", [](test_support::PdfWriter& w) {
        w.add_object(4,
                     "<< /Title (Report\\000) /Author 5 /Subject 9 0 R /Keywords 99 0 R /Creator null"
                     " /Producer <FEFF00500072006F0064> /CreationDate (D:2020\\000) /ModDate /D:2021"
                     " /Unlisted (x) >>");
        w.add_object(9, "(Sub\\000\\000)");
    });
    auto prepared = prepare(bytes);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    const auto& info = prepared->document.info;
    const std::map<std::string, std::string> expected = {
        {"Title", "Report"},
        {"Author", "5"},
        {"Subject", std::string("Sub\0", 4)},  // one trailing NUL only
        {"Producer", "Prod"},
        {"CreationDate", std::string("D:2020\0", 7)},
    };
    EXPECT_EQ(info, expected);
    EXPECT_EQ(prepared->document.info_id, (PdfObjectId{4, 0}));
}

// A Title of another kind is stored as its description, while a ModDate of the same value never
// is. Reference 7 reaches the three-byte stream "abc", and object 8 refers to itself.
TEST(InfoSummary, ValuesOfEveryWrongKind) {
    struct Case {
        const char* value;
        std::optional<std::string> title;  // ModDate with the same value is never stored
    };
    const Case cases[] = {
        {"true", std::string(core::object_description::kBooleanNotation)},
        {"2.5", std::string("2.5")},
        {"/Name", std::string("/Name")},
        {"[1 (a) 3 0 R]", std::string("[1, a, 3 0 R]")},
        {"<< /A 1 /B 2 >>", std::string("dictionary(size = 2)")},
        {"7 0 R", std::string("stream(size = 3)")},
        {"8 0 R", std::string("8 0 R")},  // a chain too long to follow is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each row writes its value under both /Title and /ModDate, so one document checks both
        // rules.
        const std::string bytes = one_page_pdf(kHeader, "", "/Info 4 0 R", [&](test_support::PdfWriter& w) {
            w.add_object(4, std::string("<< /Title ") + c.value + " /ModDate " + c.value + " >>");
            w.add_stream(7, "", "abc");
            w.add_object(8, "8 0 R");
        });
        auto prepared = prepare(bytes);
        ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
        const auto& info = prepared->document.info;
        EXPECT_FALSE(info.count("ModDate"));
        if (std::string_view(c.value) == "8 0 R") {
            EXPECT_FALSE(info.count("Title"));
        } else {
            ASSERT_TRUE(info.count("Title"));
            EXPECT_EQ(info.at("Title"), *c.title);
        }
    }
}

// With /Root naming an integer there is no catalog, and the page list is present but empty. The
// Info dictionary is read all the same.
TEST(InfoSummary, InfoThatIsNotADictionaryAndNoCatalog) {
    // /Root names an integer: no catalog, no pages, but Info is still read.
    const std::string bytes = [] {
        test_support::PdfWriter w(kHeader);
        w.add_object(1, "42");
        w.add_object(2, "<< /Title (T) >>");
        w.finish_table("/Root 1 0 R /Info 2 0 R");
        return w.bytes();
    }();
    auto prepared = prepare(bytes);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    EXPECT_FALSE(prepared->document.has_catalog);
    ASSERT_TRUE(prepared->loaded.pages.has_value());
    EXPECT_TRUE(prepared->loaded.pages->empty());
    EXPECT_EQ(prepared->document.info.at("Title"), "T");
    EXPECT_FALSE(prepared->document.metadata_present);

    // An Info object that is an array gives no entries, but its id is still recorded.
    const std::string array_info = one_page_pdf(kHeader, "", "/Info 4 0 R", [](test_support::PdfWriter& w) {
        w.add_object(4, "[(T)]");
    });
    auto not_dictionary = prepare(array_info);
    ASSERT_TRUE(not_dictionary.has_value());
    EXPECT_TRUE(not_dictionary->document.info.empty());
    EXPECT_EQ(not_dictionary->document.info_id, (PdfObjectId{4, 0}));
}

// In each row the catalog has /Metadata, but no packet is parsed. The error text depends on
// whether the object is a stream and whether its data can be decoded.
TEST(MetadataSummary, StreamFactsAndErrors) {
    const std::string xmp_data = std::string(200, ' ');
    struct Case {
        const char* name;
        std::string catalog_entries;
        std::function<void(test_support::PdfWriter&)> objects;
        std::optional<std::string> xmp_error;  // the exact text, or a prefix when ending in '*'
        bool is_stream;
    };
    const Case cases[] = {
        {"dictionary without data", "/Metadata 4 0 R",
         [](test_support::PdfWriter& w) { w.add_object(4, "<< /Type /Metadata /Subtype /XML >>"); },
         "required object has an unexpected type: Metadata is not a stream", false},
        {"dangling reference", "/Metadata 40 0 R", [](test_support::PdfWriter&) {},
         "required object has an unexpected type: Metadata reference does not resolve to an object", false},
        {"filter fails", "/Metadata 4 0 R",
         [](test_support::PdfWriter& w) { w.add_stream(4, "/Type /Metadata /Subtype /XML /Filter /FlateDecode", "not flate"); },
         "could not decode XMP stream: *", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepared = prepare(one_page_pdf(kHeader, c.catalog_entries, "", c.objects));
        ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
        const DocumentSummary& doc = prepared->document;
        EXPECT_TRUE(doc.metadata_present);
        EXPECT_EQ(doc.metadata_is_stream, c.is_stream);
        ASSERT_TRUE(doc.xmp_error.has_value());
        // A trailing '*' makes the expected text a prefix, which the actual message must start
        // with and run past.
        if (c.xmp_error->back() == '*') {
            const std::string prefix = c.xmp_error->substr(0, c.xmp_error->size() - 1);
            EXPECT_EQ(doc.xmp_error->rfind(prefix, 0), 0u) << *doc.xmp_error;
            EXPECT_GT(doc.xmp_error->size(), prefix.size());
        } else {
            EXPECT_EQ(*doc.xmp_error, *c.xmp_error);
        }
        EXPECT_FALSE(doc.xmp);
    }

    // The facts read the stream dictionary as stored.
    auto facts = prepare(one_page_pdf(kHeader, "/Metadata 4 0 R", "", [](test_support::PdfWriter& w) {
        w.add_object(5, "/Metadata");
        w.add_stream(4, "/Type 5 0 R /Subtype /xml /Filter null", "<x/>");
    }));
    ASSERT_TRUE(facts.has_value());
    EXPECT_TRUE(facts->document.metadata_is_stream);
    EXPECT_FALSE(facts->document.metadata_type_ok);
    EXPECT_FALSE(facts->document.metadata_subtype_ok);
    EXPECT_FALSE(facts->document.metadata_has_filter);
}

// The packet is flate-compressed, so it is decoded before it is parsed. A good packet gives pdfaid
// part "1", and a broken one keeps exactly the error text that parse_xmp itself reports.
TEST(MetadataSummary, PacketIsParsedOrItsErrorKept) {
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'>"
        "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    auto with_packet = [](const std::string& data) {
        return one_page_pdf(kHeader, "/Metadata 4 0 R", "", [&](test_support::PdfWriter& w) {
            w.add_stream(4, "/Type /Metadata /Subtype /XML /Filter /FlateDecode", test_support::flate_compress(data));
        });
    };
    auto parsed = prepare(with_packet(packet));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().to_string();
    ASSERT_TRUE(parsed->document.xmp);
    EXPECT_FALSE(parsed->document.xmp_error.has_value());
    EXPECT_EQ(parsed->document.xmp->pdfaid_part_values, std::vector<std::string>{"1"});
    EXPECT_TRUE(parsed->document.metadata_has_filter);

    auto broken = prepare(with_packet("<x:xmpmeta xmlns:x='adobe:ns:meta/'><unclosed>"));
    ASSERT_TRUE(broken.has_value()) << broken.error().to_string();
    EXPECT_FALSE(broken->document.xmp);
    ASSERT_TRUE(broken->document.xmp_error.has_value());
    EXPECT_EQ(*broken->document.xmp_error, metadata::parse_xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'><unclosed>").error().text);
}

// The packet decodes to 300 bytes: a limit of 100 ends preparation with XmpTooLarge, while a limit
// of 300 loads, so a size equal to the limit passes.
TEST(MetadataSummary, PacketOverTheLimitEndsLoading) {
    const std::string packet(300, 'x');
    const std::string bytes = one_page_pdf(kHeader, "/Metadata 4 0 R", "", [&](test_support::PdfWriter& w) {
        w.add_stream(4, "/Type /Metadata /Subtype /XML /Filter /FlateDecode", test_support::flate_compress(packet));
    });
    SafetyLimits limits;
    limits.max_decoded_stream_size = 100;
    auto prepared = prepare(bytes, limits);
    ASSERT_FALSE(prepared.has_value());
    EXPECT_EQ(prepared.error().kind, PdfError::Kind::XmpTooLarge);
    EXPECT_EQ(prepared.error().to_string().rfind("XMP metadata stream exceeds the decoded-size limit: ", 0), 0u);

    limits.max_decoded_stream_size = 300;
    EXPECT_TRUE(prepare(bytes, limits).has_value());
}

// "4142>" decodes to two bytes, one over the limit of 1. The profile's error is stored while the
// intent's /S is still read as GTS_PDFA1.
TEST(OutputIntentSummary, ProfilesInALoadedDocument) {
    const std::string bytes = one_page_pdf(kHeader, "/OutputIntents [4 0 R]", "", [](test_support::PdfWriter& w) {
        w.add_object(4, "<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>");
        w.add_stream(5, "/N 3 /Filter /ASCIIHexDecode", "4142>");
    });
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1;
    auto prepared = prepare(bytes, limits);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    const auto& intents = prepared->document.output_intents;
    EXPECT_TRUE(intents.present);
    EXPECT_TRUE(intents.is_array);
    ASSERT_EQ(intents.intents.size(), 1u);
    // The ASCII-hex decoder's breach is recorded, not ending.
    EXPECT_EQ(intents.intents[0].icc_error,
              std::optional<std::string>("could not decode ICC output profile stream: decoded stream exceeds "
                                         "configured limit of 1 bytes"));
    EXPECT_EQ(intents.intents[0].subtype, std::optional<std::string>("GTS_PDFA1"));

    // The reader's own breach ends loading.
    const std::string large = one_page_pdf(kHeader, "/OutputIntents [4 0 R]", "", [](test_support::PdfWriter& w) {
        // Here the profile decodes to 400 bytes, over a limit of 100, and preparation fails with
        // IccTooLarge.
        w.add_object(4, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>");
        w.add_stream(5, "/N 3 /Filter /FlateDecode", test_support::flate_compress(std::string(400, 'p')));
    });
    limits.max_decoded_stream_size = 100;
    auto too_large = prepare(large, limits);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().kind, PdfError::Kind::IccTooLarge);
}

// Encrypted fixtures come from qpdf so that the reader meets files it did not
// write; the tests skip when qpdf is absent.
class Encrypted : public ::testing::Test {
protected:
    // Skips when the command cannot run. The directory name joins the process id and the test name
    // so concurrent runs use separate paths. The plain source has metadata and an Info title of
    // "Secret", which the tests look for after encryption.
    void SetUp() override {
        if (std::system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
        dir_ = std::filesystem::temp_directory_path() /
               ("tessora-model-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        const std::string plain = one_page_pdf(kHeader, "/Metadata 4 0 R", "/Info 5 0 R", [](test_support::PdfWriter& w) {
            w.add_stream(4, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
            w.add_object(5, "<< /Title (Secret) >>");
        });
        std::ofstream(dir_ / "in.pdf", std::ios::binary) << plain;
    }
    void TearDown() override {
        // dir_ is still empty when SetUp skipped before setting it, so nothing is removed then.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Encrypts in.pdf with the given user password and "owner" as the owner password, with a
    // 128-bit key and no AES, then returns out.pdf's bytes.
    std::string encrypt(const std::string& user_password) {
        const std::string command = "qpdf --allow-weak-crypto --encrypt \"" + user_password + "\" owner 128 --use-aes=n -- " +
                                    (dir_ / "in.pdf").string() + " " + (dir_ / "out.pdf").string() + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, so the exit code is taken with WEXITSTATUS; code 3 is
        // accepted as well as 0.
        EXPECT_TRUE(status == 0 || WEXITSTATUS(status) == 3) << command;
        std::ifstream in(dir_ / "out.pdf", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir_;
};

// With an empty user password the document opens. Pages, the decrypted title and the metadata
// stream are read, and the summary's permissions and Encrypt id match the loaded encryption state.
TEST_F(Encrypted, EmptyUserPasswordOpensTheDocument) {
    auto prepared = prepare(encrypt(""));
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    const DocumentSummary& doc = prepared->document;
    EXPECT_TRUE(doc.encrypted);
    EXPECT_FALSE(doc.inspection_skipped);
    EXPECT_EQ(doc.page_count, 1u);
    EXPECT_EQ(doc.info.at("Title"), "Secret");
    EXPECT_TRUE(doc.metadata_is_stream);
    ASSERT_TRUE(prepared->loaded.object_document.encryption().has_value());
    const auto& state = *prepared->loaded.object_document.encryption();
    EXPECT_EQ(doc.encryption_permissions, state.permissions);
    ASSERT_TRUE(doc.encrypt_id.has_value());
    EXPECT_EQ(*doc.encrypt_id, state.dictionary_id);
    EXPECT_EQ(doc.object_count, prepared->loaded.object_document.object_count());
    EXPECT_FALSE(doc.cannot_open);
}

// A non-empty user password leaves the document unopened. Every content field takes its default,
// while the catalog id, object count and trailer identifier still come from the unencrypted
// structure.
TEST_F(Encrypted, UnopenedDocumentGivesTheStub) {
    auto prepared = prepare(encrypt("user"));
    ASSERT_TRUE(prepared.has_value()) << prepared.error().to_string();
    const DocumentSummary& doc = prepared->document;
    EXPECT_TRUE(doc.encrypted);
    EXPECT_TRUE(doc.inspection_skipped);
    EXPECT_FALSE(prepared->loaded.pages.has_value());
    EXPECT_EQ(doc.page_count, 0u);
    EXPECT_FALSE(doc.has_catalog);
    EXPECT_TRUE(doc.info.empty());
    EXPECT_FALSE(doc.xmp);
    EXPECT_FALSE(doc.xmp_error.has_value());
    EXPECT_FALSE(doc.metadata_present);
    EXPECT_EQ(doc.output_intents, OutputIntentsSummary{});
    EXPECT_EQ(doc.font_count, 0u);
    EXPECT_EQ(doc.object_count, prepared->loaded.object_document.object_count());
    EXPECT_EQ(doc.catalog_id, (PdfObjectId{1, 0}));
    EXPECT_FALSE(prepared->loaded.object_document.encryption().has_value());
    EXPECT_EQ(doc.cannot_open, pdf::security::CannotOpen::UserPasswordRequired);

    // The Encrypt dictionary is not itself encrypted, so its id and its /P integer are read
    // directly and must match the summary.
    const pdf::Object* encrypt = prepared->loaded.object_document.trailer_dictionary()->find("Encrypt");
    ASSERT_TRUE(encrypt && encrypt->is_reference());
    EXPECT_EQ(doc.encrypt_id, encrypt->reference);
    const pdf::Object* p = prepared->loaded.object_document.find(encrypt->reference)->dictionary->find("P");
    ASSERT_TRUE(p && p->is_integer());
    EXPECT_EQ(doc.encryption_permissions, p->integer);
    EXPECT_TRUE(doc.trailer_id.has_value());
}

}  // namespace
}  // namespace tessora
