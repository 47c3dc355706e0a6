// Whole validations of small PDF files built in memory: loading, the raw
// scan, the inspections and the rule driver together, through the entry
// points and the compliance road.
#include "rules/validation.h"

#include "rules/profiles.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

namespace tessora {

using rules::profiles::implemented_check_count;
namespace {

using enum ValidationProfile;
using Ids = std::vector<std::string>;

// The first 20 bytes of an ICC profile are all the checks read; the rest pads
// the profile to a plausible header size.
std::string icc_profile(std::string_view device_class, std::string_view color_space, char major) {
    // Byte 3 set to 128 makes the big-endian size field at offsets 0 to 3 equal the string's
    // length. `major` goes to byte 8, the version field. The device class, colour space,
    // connection space and signature go at offsets 12, 16, 20 and 36.
    std::string p(128, '\0');
    p[3] = char(128);
    p.replace(4, 4, "none");
    p[8] = major;
    p[9] = 0x10;
    p.replace(12, 4, device_class);
    p.replace(16, 4, color_space);
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    return p;
}

// Wraps `properties` in an XMP packet whose rdf:Description always declares the dc namespace plus
// `namespaces`, and always holds an x-default dc:title "Minimal". Tests below find and replace
// that exact title markup, so they depend on its text.
std::string xmp_packet(std::string_view properties, std::string_view namespaces) {
    return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" ") +
           std::string(namespaces) + ">\n" +
           "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Minimal</rdf:li></rdf:Alt></dc:title>\n" +
           std::string(properties) + "\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The letter goes in as given, so pdfa("1", "b") reaches the declaration check in lower case.
std::string pdfa_xmp(std::string_view part, std::string_view conformance) {
    return xmp_packet("<pdfaid:part>" + std::string(part) + "</pdfaid:part><pdfaid:conformance>" +
                          std::string(conformance) + "</pdfaid:conformance>",
                      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"");
}

// Declares PDF/UA part 1 only, with no pdfaid schema.
std::string pdfua_xmp() {
    return xmp_packet("<pdfuaid:part>1</pdfuaid:part>", "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\"");
}

// What a fixture may change from the minimal conforming document.
struct Fixture {
    // Four bytes above 127 in the comment line.
    std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // When empty, object 4 is not written either.
    std::optional<std::string> xmp;  // none: no /Metadata
    std::string icc = icc_profile("mntr", "RGB ", 2);
    // Inserted into the catalog dictionary after /Metadata, separated by a space.
    std::string catalog_extra;
    // Cleared by tests that want a trailer without /ID.
    std::string trailer_extra = "/ID [<0123456789ABCDEF> <0123456789ABCDEF>]";
    // Runs after objects 1 to 6 are written and before the table or stream closes the file, so
    // added objects take numbers from 7 up.
    std::function<void(test_support::PdfWriter&)> more_objects;
    bool cross_reference_stream = false;  // needed for objects in object streams
};

// Writes the minimal document: 1 catalog, 2 page tree, 3 a page with neither resources nor
// contents, 4 metadata when given, 5 output intent, 6 ICC profile. With cross_reference_stream,
// the file ends in a cross-reference stream numbered 99 that carries the trailer entries.
std::shared_ptr<const std::string> build(const Fixture& f) {
    test_support::PdfWriter w(f.header);
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R /OutputIntents [5 0 R]";
    if (f.xmp) catalog += " /Metadata 4 0 R";
    // catalog_extra is appended after a space even when empty, which only adds whitespace.
    catalog += " " + f.catalog_extra + " >>";
    w.add_object(1, catalog);
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    if (f.xmp) w.add_stream(4, "/Type /Metadata /Subtype /XML", *f.xmp);
    w.add_object(5, "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>");
    w.add_stream(6, "/N 3", f.icc);
    if (f.more_objects) f.more_objects(w);
    if (f.cross_reference_stream) w.finish_stream(99, "/Root 1 0 R " + f.trailer_extra);
    else w.finish_table("/Root 1 0 R " + f.trailer_extra);
    return w.shared();
}

Fixture pdfa(std::string_view part, std::string_view conformance) {
    Fixture f;
    f.xmp = pdfa_xmp(part, conformance);
    return f;
}

// An error is recorded as a non-fatal test failure and an empty report is returned. The caller's
// own expectations therefore still run and show what was expected.
ValidationReport validate(const std::shared_ptr<const std::string>& bytes, std::optional<ValidationProfile> profile) {
    auto r = rules::validation::validate_pdf_bytes(bytes, profile, SafetyLimits{});
    if (!r) ADD_FAILURE() << r.error().to_string();
    return r ? std::move(r).value() : ValidationReport{};
}

Ids ids(const ValidationReport& r) {
    Ids out;
    for (const auto& f : r.failures) out.push_back(f.rule_id);
    return out;
}

// The text report, printed after failed expectations to show every failure.
std::string describe(const ValidationReport& r) { return rules::report::text_report(r); }

// The compliance road must agree with the full run whenever neither fails.
void expect_fast_path_agrees(const std::shared_ptr<const std::string>& bytes, std::optional<ValidationProfile> p) {
    auto full = rules::validation::validate_pdf_bytes(bytes, p, SafetyLimits{});
    auto fast = rules::validation::is_pdf_compliant_bytes(bytes, p, SafetyLimits{});
    if (!full || !fast) {
        EXPECT_EQ(full.has_value(), fast.has_value());
        return;
    }
    EXPECT_EQ(*fast, full->is_compliant) << describe(*full);
}

// Each minimal document must pass its own profile and count every implemented check. Validated
// without a profile, it must be given the same profile.
TEST(EndToEnd, MinimalConformingDocumentsPass) {
    const struct {
        Fixture fixture;
        ValidationProfile profile;
    } cases[] = {{pdfa("1", "B"), PdfA1b}, {pdfa("2", "B"), PdfA2b}, {pdfa("3", "U"), PdfA3u}};
    for (const auto& c : cases) {
        const auto bytes = build(c.fixture);
        const ValidationReport given = validate(bytes, c.profile);
        EXPECT_TRUE(given.is_compliant) << describe(given);
        EXPECT_EQ(given.total, implemented_check_count(c.profile));
        // A report built from bytes names no file.
        EXPECT_FALSE(given.file);
        // The declaration chooses the same profile.
        const ValidationReport declared = validate(bytes, std::nullopt);
        EXPECT_EQ(declared.profile, c.profile);
        EXPECT_TRUE(declared.is_compliant) << describe(declared);
        // The compliance road gives true both for the given profile and for the declared one.
        EXPECT_EQ(rules::validation::is_pdf_compliant_bytes(bytes, c.profile, SafetyLimits{}).value(), true);
        EXPECT_EQ(rules::validation::is_pdf_compliant_bytes(bytes, std::nullopt, SafetyLimits{}).value(), true);
    }
}

// The catalog adds a language, /Marked true, DisplayDocTitle and a structure tree root. The
// profile comes from the XMP, since none is given.
TEST(EndToEnd, MinimalPdfUa1DocumentPasses) {
    Fixture f;
    f.xmp = pdfua_xmp();
    f.catalog_extra =
        "/Lang (en) /MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> "
        "/StructTreeRoot << /Type /StructTreeRoot >>";
    const auto bytes = build(f);
    const ValidationReport r = validate(bytes, std::nullopt);
    EXPECT_EQ(r.profile, PdfUa1);
    EXPECT_TRUE(r.is_compliant) << describe(r);
    EXPECT_EQ(r.total, implemented_check_count(PdfUa1));
    EXPECT_EQ(rules::validation::is_pdf_compliant_bytes(bytes, PdfUa1, SafetyLimits{}).value(), true);
}

TEST(EndToEnd, CatalogLangSettlesTheMetadataLanguageOfPdfUa1) {
    // A title in two languages without an x-default item: only the catalog
    // /Lang can say which language the metadata is in.
    Fixture f;
    f.xmp = pdfua_xmp();
    const std::string title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Minimal</rdf:li></rdf:Alt></dc:title>";
    // Swaps the x-default title that xmp_packet writes for an en item and a de item. The searched
    // text must match xmp_packet's exactly: a npos from find would make replace throw
    // std::out_of_range.
    f.xmp->replace(f.xmp->find(title), title.size(),
                   "<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">Minimal</rdf:li>"
                   "<rdf:li xml:lang=\"de\">Minimal</rdf:li></rdf:Alt></dc:title>");
    // The same fixture is built twice. catalog_extra is reset each time, so the run without /Lang
    // holds nothing left over.
    for (const bool with_lang : {true, false}) {
        f.catalog_extra = with_lang ? "/Lang (en-US)" : "";
        const auto bytes = build(f);
        const ValidationReport r = validate(bytes, PdfUa1);
        const Ids found = ids(r);
        // Only this rule's presence is checked; other failures don't matter here.
        const bool fails = std::find(found.begin(), found.end(), "PDFUA1-METADATA-LANGUAGE-001") != found.end();
        EXPECT_EQ(fails, !with_lang) << describe(r);
        expect_fast_path_agrees(bytes, PdfUa1);
    }
}

// Each case spoils one fact of a conforming document and looks for one exact rule id and message
// among the failures. Other failures may appear alongside it.
TEST(EndToEnd, OneFixturePerRuleFamily) {
    const auto name_128 = std::string(128, 'N');
    const struct {
        const char* name;
        Fixture fixture;
        ValidationProfile profile;
        const char* rule_id;
        const char* message;
    } cases[] = {
        {"header comment",
         [] {
             Fixture f = pdfa("1", "B");
             // The header without its binary comment line.
             f.header = "%PDF-1.4\n";
             return f;
         }(),
         PdfA1b, "PDFA1B-HEADER-BINARY-COMMENT-001",
         "the PDF header must be immediately followed by a comment with four bytes above 127"},
        {"long name",
         [&] {
             Fixture f = pdfa("2", "B");
             // A 128-byte name, one byte past the 127-byte limit in the expected message.
             f.catalog_extra = "/PieceInfo /" + name_128;
             return f;
         }(),
         PdfA2b, "PDFA2B-NAME-LENGTH-001", "a name exceeds the 127-byte PDF/A-1 limit"},
        {"stream length",
         [] {
             Fixture f = pdfa("1", "B");
             f.more_objects = [](test_support::PdfWriter& w) {
                 // /Length says 3, but six bytes of data lie between stream and endstream.
                 w.add_object(7, "<< /Length 3 >>\nstream\nabcdef\nendstream");
             };
             return f;
         }(),
         PdfA1b, "PDFA1B-STREAM-LENGTH-001", "a stream /Length does not match its raw content length"},
        {"info title",
         [] {
             Fixture f = pdfa("1", "B");
             // Info /Title "Other" differs from the XMP title "Minimal". The trailer refers to it
             // through /Info.
             f.more_objects = [](test_support::PdfWriter& w) { w.add_object(8, "<< /Title (Other) >>"); };
             f.trailer_extra += " /Info 8 0 R";
             return f;
         }(),
         PdfA1b, "PDFA1B-INFO-TITLE-001",
         "Info Title \"Other\" is not equivalent to dc:title['x-default'] [\"Minimal\"]"},
        {"output profile",
         [] {
             Fixture f = pdfa("1", "B");
             // Three bytes, under the 20-byte prefix.
             f.icc = "abc";
             return f;
         }(),
         PdfA1b, "PDFA1B-OUTPUTINTENT-001",
         "6 0: ICC output profile is shorter than the 20-byte header prefix required by this check"},
        {"identification",
         [] { return pdfa("2", "B"); }(), PdfA3b, "PDFA3B-ID-PART-001",
         "XMP declares PDF/A part values [\"2\"], expected exactly one value 3"},
        {"trailer id",
         [] {
             Fixture f = pdfa("2", "B");
             // Removes /ID from the trailer.
             f.trailer_extra.clear();
             return f;
         }(),
         PdfA2b, "PDFA2B-TRAILER-ID-001", "the applicable document trailer does not contain an ID entry"},
        {"metadata stream",
         [] {
             Fixture f = pdfa("1", "B");
             // Without XMP, the catalog has no /Metadata at all.
             f.xmp.reset();
             return f;
         }(),
         PdfA1b, "PDFA1B-METADATA-STRUCTURE-001",
         "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML"},
        {"pdf/ua title",
         [] {
             Fixture f;
             f.xmp = pdfua_xmp();
             // Cuts from "<dc:title>" through the end of "</dc:title>", whose 11 characters the +
             // 11 covers.
             f.xmp->replace(f.xmp->find("<dc:title>"), f.xmp->find("</dc:title>") + 11 - f.xmp->find("<dc:title>"), "");
             return f;
         }(),
         PdfUa1, "PDFUA1-METADATA-TITLE-001", "the catalog Metadata stream must contain a dc:title entry"},
    };
    for (const auto& c : cases) {
        const auto bytes = build(c.fixture);
        const ValidationReport r = validate(bytes, c.profile);
        // A failure counts only if both its id and its message match.
        bool found = false;
        for (const ValidationFailure& f : r.failures) {
            if (f.rule_id == c.rule_id && f.message == c.message) found = true;
        }
        EXPECT_TRUE(found) << c.name << "\n" << describe(r);
        // The spoiled fact must also make the whole document non-compliant.
        EXPECT_FALSE(r.is_compliant) << c.name;
        expect_fast_path_agrees(bytes, c.profile);
    }
}

TEST(EndToEnd, TrailerIdentifierVariantsPerPart) {
    Fixture empty_ids = pdfa("1", "B");
    // Two empty hex strings as the identifier.
    empty_ids.trailer_extra = "/ID [<> <>]";
    Fixture no_ids = pdfa("1", "B");
    no_ids.trailer_extra.clear();
    const auto empty_bytes = build(empty_ids);
    const auto none_bytes = build(no_ids);
    // PDF/A-1 accepts an empty identifier; PDF/A-2 and PDF/A-3 want bytes.
    EXPECT_TRUE(validate(empty_bytes, PdfA1b).is_compliant) << describe(validate(empty_bytes, PdfA1b));
    // An exact comparison: without /ID, the trailer ID rule is the only PDF/A-1b failure.
    EXPECT_EQ(ids(validate(none_bytes, PdfA1b)), (Ids{"PDFA1B-TRAILER-ID-001"}));
    for (const auto& bytes : {empty_bytes, none_bytes}) {
        const Ids a2 = ids(validate(bytes, PdfA2b));
        // Under PDF/A-2b the rule must be among the failures, for both variants.
        EXPECT_NE(std::find(a2.begin(), a2.end(), "PDFA2B-TRAILER-ID-001"), a2.end());
        for (ValidationProfile p : {PdfA1b, PdfA2b}) expect_fast_path_agrees(bytes, p);
    }
}

TEST(EndToEnd, PdfA1aDocumentPassesThePdfA1bIdentification) {
    const auto bytes = build(pdfa("1", "A"));
    // A document declaring part 1 with letter A passes PDF/A-1b.
    EXPECT_TRUE(validate(bytes, PdfA1b).is_compliant);
    // PDF/A-2b wants part 2 and the letter B.
    EXPECT_EQ(ids(validate(bytes, PdfA2b)), (Ids{"PDFA2B-ID-CONFORMANCE-001", "PDFA2B-ID-PART-001"}));
    // The compliance road must agree under four profiles, including those the document fails.
    for (ValidationProfile p : {PdfA1b, PdfA2b, PdfA2u, PdfUa1}) expect_fast_path_agrees(bytes, p);
}

// Under PDF/A the encryption is the one failure; PDF/UA-1 allows encryption,
// so a document whose XMP cannot be read ends in an error saying why.
TEST(EndToEnd, EncryptedFileTheReaderCannotOpen) {
    // 64 and 96 hex digits give 32-byte and 48-byte strings. /O and /U get 48 zero bytes, /OE and
    // /UE get 32.
    const std::string zeros32 = "<" + std::string(64, '0') + ">", zeros48 = "<" + std::string(96, '0') + ">";
    const struct {
        std::string encryption_dictionary;
        const char* error;
    } cases[] = {
        {"<< /Filter /NoSuchHandler /V 1 /R 2 >>",
         "document is encrypted and cannot be read: the security handler is not the standard one"},
        {"<< /Filter /Standard /V 5 /R 6 /O " + zeros48 + " /U " + zeros48 + " /OE " + zeros32 + " /UE " + zeros32 +
             " /P -4 /CF << /StdCF << /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF >>",
         "document is encrypted and cannot be read: a user password is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Fixture f = pdfa("2", "B");
        f.catalog_extra = "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >>";
        // Object 9 holds the encryption dictionary, and the trailer names it through /Encrypt.
        f.more_objects = [&](test_support::PdfWriter& w) { w.add_object(9, c.encryption_dictionary); };
        f.trailer_extra += " /Encrypt 9 0 R";
        const auto bytes = build(f);
        const ValidationReport r = validate(bytes, PdfA2b);
        // An ASSERT, so a wrong failure list stops the case before the counts are read.
        ASSERT_EQ(ids(r), (Ids{"PDFA2B-ENCRYPTION-001"})) << describe(r);
        // The report counts two checks: one passed, and the encryption check failed.
        EXPECT_EQ(r.total, 2u);
        EXPECT_EQ(r.passed, 1u);
        EXPECT_EQ(rules::validation::is_pdf_compliant_bytes(bytes, PdfA2b, SafetyLimits{}).value(), false);
        // The stub has no XMP to declare a profile.
        const auto undeclared = rules::validation::is_pdf_compliant_bytes(bytes, std::nullopt, SafetyLimits{});
        ASSERT_FALSE(undeclared);
        EXPECT_EQ(undeclared.error(), ValidationError::missing_profile());

        // Under PDF/UA-1 the same bytes yield no report, only the error in `error`.
        const auto ua = rules::validation::validate_pdf_bytes(bytes, PdfUa1, SafetyLimits{});
        ASSERT_FALSE(ua);
        EXPECT_EQ(ua.error().to_string(), c.error);
        const auto ua_fast = rules::validation::is_pdf_compliant_bytes(bytes, PdfUa1, SafetyLimits{});
        ASSERT_FALSE(ua_fast);
        // The compliance road fails with an equal error.
        EXPECT_EQ(ua_fast.error(), ua.error());
    }
}

TEST(EndToEnd, ErrorsAreValidationErrors) {
    // Bytes with no PDF structure give an error of kind Pdf, with a fixed prefix.
    const auto garbage = std::make_shared<const std::string>("not a PDF at all");
    const auto r = rules::validation::validate_pdf_bytes(garbage, PdfA1b, SafetyLimits{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ValidationError::Kind::Pdf);
    EXPECT_TRUE(r.error().to_string().starts_with("PDF parser rejected the input: ")) << r.error().to_string();

    Fixture none = pdfa("1", "B");
    none.xmp.reset();
    const auto missing = rules::validation::validate_pdf_bytes(build(none), std::nullopt, SafetyLimits{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(),
              "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile");
    // The same document is validated against a given profile.
    EXPECT_TRUE(rules::validation::validate_pdf_bytes(build(none), PdfA1b, SafetyLimits{}));

    // A lower-case conformance letter makes the declaration invalid.
    const auto lower = rules::validation::validate_pdf_bytes(build(pdfa("1", "b")), std::nullopt, SafetyLimits{});
    ASSERT_FALSE(lower);
    EXPECT_EQ(lower.error().to_string(),
              "document has an invalid validation profile declaration: pdfaid:part 1 and pdfaid:conformance "
              "Some(\"b\") do not identify a known PDF/A profile");

    Fixture part4;
    // Part 4 with no conformance letter is a known profile, PdfA4, that validation does not
    // implement. Both entry points report unsupported_profile for it.
    part4.xmp = xmp_packet("<pdfaid:part>4</pdfaid:part>", "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"");
    const auto a4 = rules::validation::validate_pdf_bytes(build(part4), std::nullopt, SafetyLimits{});
    ASSERT_FALSE(a4);
    EXPECT_EQ(a4.error().to_string(), "validation profile PDF/A-4 is not implemented yet");
    const auto a4_fast = rules::validation::is_pdf_compliant_bytes(build(part4), std::nullopt, SafetyLimits{});
    ASSERT_FALSE(a4_fast);
    EXPECT_EQ(a4_fast.error(), ValidationError::unsupported_profile(PdfA4));

    // A limit breach comes before a missing declaration.
    SafetyLimits tight;
    // The document without metadata has at least five objects (1, 2, 3, 5 and 6), more than the
    // limit of two.
    tight.max_object_count = 2;
    const auto limited = rules::validation::validate_pdf_bytes(build(none), std::nullopt, tight);
    ASSERT_FALSE(limited);
    // This gives kind Pdf, not the missing-profile error the same document gives under default
    // limits.
    EXPECT_EQ(limited.error().kind, ValidationError::Kind::Pdf);
}

TEST(EndToEnd, FileAtTheSizeLimitAndOneByteOver) {
    const auto bytes = build(pdfa("1", "B"));
    // The process id in the name keeps concurrent test processes from sharing one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tessora-e2e-" + std::to_string(::getpid()) + ".pdf")).string();
    std::ofstream(path, std::ios::binary) << *bytes;
    SafetyLimits limits;
    // A limit equal to the file size is accepted.
    limits.max_input_size = bytes->size();
    const auto at_limit = rules::validation::validate_pdf(path, std::nullopt, limits);
    ASSERT_TRUE(at_limit) << at_limit.error().to_string();
    // A report made from a path carries that path.
    EXPECT_EQ(at_limit->file, path);
    EXPECT_TRUE(at_limit->is_compliant) << describe(*at_limit);
    EXPECT_EQ(rules::validation::is_pdf_compliant(path, std::nullopt, limits).value(), true);

    // One byte below the size makes the input too large, and the error gives both numbers.
    limits.max_input_size = bytes->size() - 1;
    const auto over = rules::validation::validate_pdf(path, std::nullopt, limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().to_string(), "input is " + std::to_string(bytes->size()) + " bytes, exceeding the " +
                                            std::to_string(bytes->size() - 1) + "-byte limit");
    std::remove(path.c_str());
}

TEST(EndToEnd, ValidationIsReentrant) {
    // Runs of different documents interleaved on one thread and on several
    // threads give the answers of runs made alone.
    const auto good = build(pdfa("1", "B"));
    // The bad document lacks /ID, which fails PDF/A-1b.
    Fixture bad_fixture = pdfa("1", "B");
    bad_fixture.trailer_extra.clear();
    const auto bad = build(bad_fixture);
    // Four threads each validate the good and the bad document five times in alternation, and all
    // share the same byte buffers.
    std::vector<std::thread> threads;
    // Atomic because all four threads add to it.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto g = rules::validation::validate_pdf_bytes(good, PdfA1b, SafetyLimits{});
                auto b = rules::validation::validate_pdf_bytes(bad, PdfA1b, SafetyLimits{});
                // Counts any error, a good document judged non-compliant, or a bad one judged
                // compliant.
                if (!g || !b || !g->is_compliant || b->is_compliant) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A PDF stored unfiltered inside a stream holds "endstream" and "endobj"
// keywords of its own; only the declared /Length tells where the data ends.
TEST(EndToEnd, EmbeddedPdfStoredUnfilteredKeepsItsDeclaredLength) {
    // The inner file holds a catalog, an empty page tree and 397 unfiltered streams, objects 3 to
    // 399, each bringing its own endstream and endobj keywords.
    test_support::PdfWriter inner("%PDF-1.4\n");
    inner.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    inner.add_object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (uint32_t number = 3; number < 400; ++number)
        inner.add_stream(number, "", "q 1 0 0 1 " + std::to_string(number) + " 0 cm Q");
    inner.finish_table("/Root 1 0 R");
    // Makes sure the inner file, and with it the embedded stream data, is over 20000 bytes.
    ASSERT_GT(inner.bytes().size(), 20000u);

    Fixture f = pdfa("1", "B");
    f.more_objects = [&](test_support::PdfWriter& w) {
        // #2F is the PDF name escape for '/', so the subtype reads application/pdf.
        w.add_stream(7, "/Type /EmbeddedFile /Subtype /application#2Fpdf", inner.bytes());
    };
    const auto bytes = build(f);
    const ValidationReport report = validate(bytes, PdfA1b);
    // The end of the stream must come from /Length, not from the first inner keyword, for the
    // report to pass.
    EXPECT_TRUE(report.is_compliant) << describe(report);
    EXPECT_EQ(std::count(ids(report).begin(), ids(report).end(), "PDFA1B-STREAM-LENGTH-001"), 0) << describe(report);
}

// Flate data ends in its Adler-32 checksum, so about one stream in 256 ends
// in a CR byte; TeX writes such data followed by a lone LF before endstream.
// The checksum's last byte is one plus the byte sum, so padding with an odd
// byte reaches every value.
std::string flate_data_ending_in_cr() {
    // Tries padding of 0 to 255 'A' characters after '%', which makes the padding a comment in the
    // content and leaves the drawing unchanged. Returns the first compressed result whose last
    // byte is CR.
    for (size_t n = 0; n < 256; ++n) {
        std::string data = test_support::flate_compress("0 0 m 10 0 l S\n%" + std::string(n, 'A'));
        if (data.back() == '\r') return data;
    }
    // No padding length worked: the test fails and the empty string is returned.
    ADD_FAILURE() << "no Flate data ending in CR";
    return {};
}

// The stream-length and stream-EOL failures, without their profile prefix,
// with their object ids.
using StreamFindings = std::vector<std::pair<std::string, std::string>>;

// Keeps stream-length and stream-EOL failures as pairs: the rule id without its profile prefix,
// and "number generation" or "-". For example, PDFA1B-STREAM-LENGTH-001 on object 7 becomes
// {"STREAM-LENGTH-001", "7 0"}.
StreamFindings stream_failures(const ValidationReport& r) {
    StreamFindings out;
    for (const ValidationFailure& f : r.failures) {
        if (f.rule_id.ends_with("-STREAM-LENGTH-001") || f.rule_id.ends_with("-STREAM-EOL-001"))
            out.emplace_back(f.rule_id.substr(f.rule_id.find('-') + 1),
                             f.object_id ? std::to_string(f.object_id->object_number) + " " +
                                               std::to_string(f.object_id->generation)
                                         : "-");
    }
    return out;
}

// Object 7 is written as data, LF, endstream, where the data ends in CR, with /Length varied
// around the data size.
TEST(EndToEnd, FlateDataEndingInCarriageReturnThenLineFeed) {
    const std::string data = flate_data_ending_in_cr();
    const StreamFindings length_finding = {{"STREAM-LENGTH-001", "7 0"}};
    const struct {
        const char* name;
        long long length_change;
        StreamFindings expected;
    } cases[] = {
        {"/Length counts the data's CR", 0, {}},
        // The same bytes read as shorter data followed by CR LF.
        {"/Length one short", -1, {}},
        {"/Length two short", -2, length_finding},
        {"/Length one long, counting the LF", 1, length_finding},
    };
    for (const auto& c : cases) {
        // Each case runs under PDF/A-1b and PDF/A-2b, with the matching part in the XMP.
        for (auto [part, profile] : {std::pair{"1", PdfA1b}, std::pair{"2", PdfA2b}}) {
            Fixture f = pdfa(part, "B");
            // Signed arithmetic lets the -1 and -2 changes apply. For data of 100 bytes, the
            // /Length values are 100, 99, 98 and 101.
            const std::string length = std::to_string(static_cast<long long>(data.size()) + c.length_change);
            f.more_objects = [&](test_support::PdfWriter& w) {
                w.add_object(7, "<< /Filter /FlateDecode /Length " + length + " >>\nstream\n" + data + "\nendstream");
            };
            const ValidationReport r = validate(build(f), profile);
            EXPECT_EQ(stream_failures(r), c.expected) << c.name << " " << part << "\n" << describe(r);
        }
    }
}

// /Length 4 covers "DATA", but endstream follows with no end-of-line, and object 8 after it is an
// ordinary stream. Both findings fall on object 7, in this order, and none on object 8.
TEST(EndToEnd, DataRunningIntoEndstreamWithAnotherStreamAfterIt) {
    const StreamFindings expected = {{"STREAM-EOL-001", "7 0"}, {"STREAM-LENGTH-001", "7 0"}};
    for (auto [part, profile] : {std::pair{"1", PdfA1b}, std::pair{"2", PdfA2b}}) {
        Fixture f = pdfa(part, "B");
        f.more_objects = [](test_support::PdfWriter& w) {
            w.add_object(7, "<< /Length 4 >>\nstream\nDATAendstream");
            w.add_stream(8, "", "more data");
        };
        const ValidationReport r = validate(build(f), profile);
        EXPECT_EQ(stream_failures(r), expected) << part << "\n" << describe(r);
    }
}

// 3.4029e38 lies inside the PDF/A-2/3 range although single precision,
// which the object reader keeps, overflows there: the verdict must not depend
// on whether the object sits in an object stream.
TEST(EndToEnd, RealsNearTheRangeWithAndWithoutObjectStreams) {
    // Each value is tried both at an offset and inside an object stream. Only the second value
    // must fail, and with this rule as its only failure.
    for (auto [real, beyond] : {std::pair{"340290000000000000000000000000000000000.0", false},
                                std::pair{"340390000000000000000000000000000000000.0", true}}) {
        const std::string dictionary = std::string("<< /X ") + real + " >>";
        for (bool in_object_stream : {false, true}) {
            Fixture f = pdfa("2", "B");
            // Objects inside object streams need a cross-reference stream to be found.
            f.cross_reference_stream = in_object_stream;
            f.more_objects = [&](test_support::PdfWriter& w) {
                // Object stream 8 holds object 9; otherwise object 9 stands at an offset of its
                // own in the file.
                if (in_object_stream) w.add_object_stream(8, {{9, dictionary}});
                else w.add_object(9, dictionary);
            };
            const ValidationReport r = validate(build(f), PdfA2b);
            EXPECT_EQ(ids(r), beyond ? Ids{"PDFA2B-REAL-RANGE-001"} : Ids{})
                << real << (in_object_stream ? " in an object stream\n" : " at an offset\n") << describe(r);
        }
    }
}

}  // namespace
}  // namespace tessora
