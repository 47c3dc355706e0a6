// Optional content, page boxes, permissions, and embedded and associated
// files, through the whole document-feature inspection.
#include "features/catalog_features.h"
#include "features/document_features.h"
#include "features/embedded_files.h"

#include "support/doc_builder.h"
#include "support/findings.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessora::features::document_features {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::finding_lines;
using test_support::integer;
using test_support::real;
using test_support::ref;

using Entries = std::vector<pdf::DictionaryEntry>;

// Builds a document whose catalog is object 1 and runs the inspection on it.
struct Fixture {
    // Each case gets a fresh document, and the catalog is always object 1. Object numbers a case
    // picks for its own objects must therefore avoid 1.
    pdf::Document doc;
    // The inspection takes this page list directly, since the catalog gets no /Pages entry. A case
    // that needs pages fills this in before calling inspect.
    std::vector<core::page_tree::PageEntry> pages;
    // Holds the default limits unless a test lowers a field, such as max_object_count or
    // max_decoded_stream_size, before calling inspect.
    SafetyLimits limits;
    // The judge the inspection applies to embedded PDF bytes. Tests set it either to accept only
    // chosen bytes or to count how often it is called.
    EmbeddedPdfCheck check;

    // Finishes the document and inspects it in one step, so call it once, after every object, page
    // and limit of the case is in place. The context takes limits and pages as they are at this
    // call.
    Result<DocumentFeatureSummary, PdfError> inspect(Entries catalog) {
        // Inserted at the front so each case lists only the catalog entries under test.
        catalog.insert(catalog.begin(), {"Type", doc.name("Catalog")});
        // The catalog is object 1, which is why findings about direct catalog entries, such as a
        // direct /Perms, name 1.
        finish_document(doc, add_object(doc, 1, doc.dictionary(catalog)));
        test_support::TestInspection inspection(limits, pages);
        InspectionContext context = inspection.context(doc);
        // Assigned after the context is built, so this fixture's judge decides embedded-PDF
        // conformance rather than anything the context held before.
        context.embedded_pdf_conforms = check;
        return features::document_features::inspect(context);
    }
};

using Lines = std::vector<std::string>;

// ------------------------------------------------------------ optional content

TEST(OptionalContent, ConfigurationsAreJudgedByNameAsAndOrder) {
    // Expected finding lines for the four optional-content lists. An empty list means that check
    // must stay silent.
    struct Case {
        const char* name;
        std::function<Entries(pdf::Document&)> properties;
        Lines names, duplicates, as, order;
    };
    const Case cases[] = {
        {"/D without /Name, a /Configs entry with one",
         [](pdf::Document& d) {
             // /D counts as configuration 0 even as an empty dictionary. The named /Configs entry
             // is therefore 1, and only /D is reported.
             return Entries{{"D", d.dictionary({})},
                            {"Configs", d.array({d.dictionary({{"Name", d.string("View")}})})}};
         },
         {"- optional-content configuration 0 has no nonempty /Name"}, {}, {}, {}},
        {"a /D that is not a dictionary shifts the /Configs index to 0",
         [](pdf::Document& d) {
             // With /D an integer, numbering starts at the first /Configs dictionary.
             return Entries{{"D", integer(1)}, {"Configs", d.array({d.dictionary({})})}};
         },
         {"- optional-content configuration 0 has no nonempty /Name"}, {}, {}, {}},
        {"the second of two equal names is the duplicate, quoted",
         [](pdf::Document& d) {
             // The integer in /Configs takes no number, so the matching dictionary is
             // configuration 1. The message puts a backslash before the embedded quote.
             return Entries{{"D", d.dictionary({{"Name", d.string("A\"b")}})},
                            {"Configs", d.array({integer(5), d.dictionary({{"Name", d.string("A\"b")}})})}};
         },
         {}, {"- optional-content configuration 1 duplicates /Name \"A\\\"b\""}, {}, {}},
        {"an empty name and a name object are no names; the empty one joins no set",
         [](pdf::Document& d) {
             // A name object is not a string name, so all three configurations are unnamed. The
             // two empty strings are not reported as duplicates of each other.
             return Entries{{"D", d.dictionary({{"Name", d.string("")}})},
                            {"Configs", d.array({d.dictionary({{"Name", d.name("N")}}),
                                                 d.dictionary({{"Name", d.string("")}})})}};
         },
         {"- optional-content configuration 0 has no nonempty /Name",
          "- optional-content configuration 1 has no nonempty /Name",
          "- optional-content configuration 2 has no nonempty /Name"},
         {}, {}, {}},
        {"/AS present; a null /AS is absent",
         [](pdf::Document& d) {
             // An empty /AS array still counts as present on /D. The /Configs entry with a null
             // /AS gives no finding.
             return Entries{{"D", d.dictionary({{"Name", d.string("x")}, {"AS", d.array({})}})},
                            {"Configs", d.array({d.dictionary({{"Name", d.string("y")}, {"AS", Object::null()}})})}};
         },
         {}, {}, {"- optional-content configuration 0 contains /AS"}, {}},
        {"nested /Order arrays are searched; a missing group and a missing /Order",
         [](pdf::Document& d) {
             // Group 12 sits inside a nested array after a label string, so /D's /Order covers
             // both groups only if nested arrays are walked.
             const Object full = d.array({ref(11), d.array({d.string("label"), ref(12)})});
             // Objects 11 and 12 are never added, so only the references are compared.
             // Configuration b lists just 11 and is reported; c has no /Order at all and is not.
             return Entries{{"OCGs", d.array({ref(11), ref(12)})},
                            {"D", d.dictionary({{"Name", d.string("a")}, {"Order", full}})},
                            {"Configs", d.array({d.dictionary({{"Name", d.string("b")}, {"Order", d.array({ref(11)})}}),
                                                 d.dictionary({{"Name", d.string("c")}})})}};
         },
         {}, {}, {}, {"- optional-content configuration 1 /Order omits an OCG"}},
        {"direct groups make the group set empty",
         [](pdf::Document& d) {
             // The only group is direct, so the set of groups is empty and the empty /Order omits
             // nothing.
             return Entries{{"OCGs", d.array({d.dictionary({})})},
                            {"D", d.dictionary({{"Name", d.string("a")}, {"Order", d.array({})}})}};
         },
         {}, {}, {}, {}},
    };
    // Each case runs on its own fixture, so object numbers and findings never carry over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture run;
        // Built on run.doc because the objects must belong to the document that is inspected.
        const Object properties = run.doc.dictionary(c.properties(run.doc));
        auto summary = run.inspect({{"OCProperties", properties}});
        // Stops this case and prints the error, since the summary checked below would not exist.
        ASSERT_TRUE(summary.has_value()) << summary.error().to_string();
        EXPECT_EQ(finding_lines(summary->optional_content_name), c.names);
        EXPECT_EQ(finding_lines(summary->optional_content_duplicate_name), c.duplicates);
        EXPECT_EQ(finding_lines(summary->optional_content_as), c.as);
        EXPECT_EQ(finding_lines(summary->optional_content_order), c.order);
    }
}

// Names are compared as the characters they encode; the message quotes the
// bytes read as UTF-8.
TEST(OptionalContent, NamesAreComparedAsCharacters) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<std::string> names;  // /D's, then those of /Configs
        Lines empty, duplicates;
    };
    // The undefined codes and lone surrogates still count as nonempty, distinct names. In the
    // expected messages each byte that is not valid UTF-8 shows as U+FFFD and a zero byte as \0,
    // so the UTF-16BE spelling of A is quoted as two replacement characters, then \0A.
    const Case cases[] = {
        {"two PDFDocEncoding names that differ in letters outside ASCII", {"Gr\xF6\xDF" "e", "Gr\xFC\xDF" "e"}, {}, {}},
        {"the same two names in UTF-16BE",
         {"\xFE\xFF\x00G\x00r\x00\xF6\x00\xDF\x00" "e"s, "\xFE\xFF\x00G\x00r\x00\xFC\x00\xDF\x00" "e"s},
         {}, {}},
        {"two undefined codes, and two unpaired surrogates",
         {"\x7F", "\x9F", "\xFE\xFF\xD8\x00"s, "\xFE\xFF\xDC\x00"s}, {}, {}},
        {"the same name twice", {"Gr\xF6\xDF" "e", "Gr\xF6\xDF" "e"}, {},
         {"- optional-content configuration 1 duplicates /Name \"Gr\uFFFD\uFFFDe\""}},
        {"one name in PDFDocEncoding and in UTF-16BE", {"A", "\xFE\xFF\x00\x41"s}, {},
         {"- optional-content configuration 1 duplicates /Name \"\uFFFD\uFFFD\\0A\""}},
        {"a mark with nothing after it is empty", {"\xFE\xFF", "\xEF\xBB\xBF"},
         {"- optional-content configuration 0 has no nonempty /Name",
          "- optional-content configuration 1 has no nonempty /Name"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture run;
        pdf::Document& d = run.doc;
        std::vector<Object> configs;
        // Starts at 1 because the first name goes to /D below; each later name becomes one
        // /Configs dictionary, in order.
        for (size_t i = 1; i < c.names.size(); ++i) configs.push_back(d.dictionary({{"Name", d.string(c.names[i])}}));
        // /D comes first, so the configuration numbers in the messages match the positions in
        // c.names.
        const Object properties = d.dictionary(
            {{"D", d.dictionary({{"Name", d.string(c.names[0])}})}, {"Configs", d.array(configs)}});
        auto summary = run.inspect({{"OCProperties", properties}});
        ASSERT_TRUE(summary.has_value()) << summary.error().to_string();
        EXPECT_EQ(finding_lines(summary->optional_content_name), c.empty);
        EXPECT_EQ(finding_lines(summary->optional_content_duplicate_name), c.duplicates);
    }
}

// One configuration object is referenced 2000 times, and its /Order is 10001 arrays deep. With
// default limits the run must finish and judge each reference separately.
TEST(OptionalContent, DeepOrderNestingAndManySharedConfigurationsStayBounded) {
    Fixture run;
    Object order = run.doc.array({ref(11)});
    // Wraps the previous array 10000 times, so ref 11 ends up at the bottom of 10001 nested
    // arrays.
    for (int i = 0; i < 10000; ++i) order = run.doc.array({order});
    // Stored as objects 20 and 21, so every /Configs entry below refers to the same configuration
    // and the same /Order.
    const Object configuration = add_object(
        run.doc, 20, run.doc.dictionary({{"Name", run.doc.string("a")}, {"Order", add_object(run.doc, 21, order)}}));
    // 2000 copies of one reference, not 2000 distinct objects.
    std::vector<Object> configs(2000, configuration);
    auto summary = run.inspect({{"OCProperties", run.doc.dictionary({{"OCGs", run.doc.array({ref(11), ref(12)})},
                                                                     {"Configs", run.doc.array(configs)}})}});
    ASSERT_TRUE(summary.has_value()) << summary.error().to_string();
    // Every configuration is judged, the shared /Order walked once.
    EXPECT_EQ(summary->optional_content_order.size(), 2000u);
    // Every copy carries the name "a" and there is no /D, so the first copy holds the name and the
    // other 1999 are its duplicates. Each copy's /Order also omits group 12.
    EXPECT_EQ(summary->optional_content_duplicate_name.size(), 1999u);

    Fixture tight;
    // With only 100 objects allowed, 201 nested arrays must end the whole inspection with an error
    // rather than a finding. Nested direct arrays therefore count toward max_object_count.
    tight.limits.max_object_count = 100;
    Object deep = tight.doc.array({ref(11)});
    for (int i = 0; i < 200; ++i) deep = tight.doc.array({deep});
    auto refused = tight.inspect(
        {{"OCProperties", tight.doc.dictionary({{"D", tight.doc.dictionary({{"Order", deep}})}})}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, PdfError::Kind::ObjectCountExceeded);
}

// ------------------------------------------------------------ page boxes

TEST(PageBoxes, SizesAtAndBeyondTheBounds) {
    struct Case {
        const char* name;
        std::function<Object(pdf::Document&)> box;
        bool finding;
    };
    // The cases show the bounds: sides of 3 and 14400 pass, while 2.9 and 14400.5 do not. Size
    // comes from the corner difference in either order, so 14400 to 0 is 14400 wide. A reference
    // or a name element gives no finding, but a wrong length, null or a non-array does.
    const Case cases[] = {
        {"3 by 3", [](pdf::Document& d) { return d.array({integer(0), integer(0), integer(3), integer(3)}); }, false},
        {"14400 wide, reversed corners",
         [](pdf::Document& d) { return d.array({real(14400), integer(0), integer(0), integer(10)}); }, false},
        {"14400.5 wide", [](pdf::Document& d) { return d.array({integer(0), integer(0), real(14400.5f), integer(10)}); },
         true},
        {"2.9 high", [](pdf::Document& d) { return d.array({integer(0), integer(0), integer(10), real(2.9f)}); }, true},
        {"an element is a reference",
         [](pdf::Document& d) { return d.array({integer(0), integer(0), integer(612), ref(9)}); }, false},
        {"an element is a name",
         [](pdf::Document& d) { return d.array({integer(0), integer(0), integer(612), d.name("x")}); }, false},
        {"three elements", [](pdf::Document& d) { return d.array({integer(0), integer(0), integer(612)}); }, true},
        {"null", [](pdf::Document&) { return Object::null(); }, true},
        {"a dictionary", [](pdf::Document& d) { return d.dictionary({}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture run;
        // Page 5 carries only the box under test, so findings name it as object 5, page 1.
        add_object(run.doc, 5, run.doc.dictionary({{"CropBox", c.box(run.doc)}}));
        run.pages = {core::page_tree::PageEntry::indirect({5, 0})};
        // An empty catalog: the pages come from run.pages alone.
        auto summary = run.inspect({});
        ASSERT_TRUE(summary.has_value());
        const Lines expected = c.finding ? Lines{"5 page 1 has an invalid /CropBox size"} : Lines{};
        EXPECT_EQ(finding_lines(summary->page_boundary), expected);
    }
}

// Page 4 is a parent whose 2 by 2 /MediaBox every listed page inherits. Page numbers are positions
// in the list, and the positions count the entry that is not a page.
TEST(PageBoxes, InheritedBoxesAndPresStepsNamePagesByTheirPlaceInTheList) {
    Fixture run;
    const Object tiny = run.doc.array({integer(0), integer(0), integer(2), integer(2)});
    add_object(run.doc, 4, run.doc.dictionary({{"MediaBox", tiny}}));
    add_object(run.doc, 5, run.doc.dictionary({{"Parent", ref(4)}, {"PresSteps", run.doc.dictionary({})}}));
    add_object(run.doc, 6, integer(0));  // not a page dictionary: skipped, still counted
    // Inherits the bad /MediaBox and adds an /ArtBox that is not an array. Page 3 therefore gets
    // both findings, with /MediaBox first.
    add_object(run.doc, 7, run.doc.dictionary({{"Parent", ref(4)}, {"ArtBox", integer(1)}}));
    // A direct page has no object number, so its findings begin with "-". Its null /PresSteps is
    // not reported.
    const Object direct = run.doc.dictionary({{"Parent", ref(4)}, {"PresSteps", Object::null()}});
    run.pages = {core::page_tree::PageEntry::indirect({5, 0}), core::page_tree::PageEntry::indirect({6, 0}),
                 core::page_tree::PageEntry::indirect({7, 0}), core::page_tree::PageEntry::direct(direct.dictionary)};
    auto summary = run.inspect({});
    ASSERT_TRUE(summary.has_value());
    // Only the dictionary /PresSteps on page 5 is reported.
    EXPECT_EQ(finding_lines(summary->pres_steps), Lines{"5 page 1 contains /PresSteps"});
    EXPECT_EQ(finding_lines(summary->page_boundary),
              (Lines{"5 page 1 has an invalid /MediaBox size", "7 page 3 has an invalid /MediaBox size",
                     "7 page 3 has an invalid /ArtBox size", "- page 4 has an invalid /MediaBox size"}));
}

// ------------------------------------------------------------ permissions

TEST(Permissions, KeysAndSignatureReferences) {
    struct Case {
        const char* name;
        std::function<Entries(pdf::Document&)> catalog;
        Lines perms, references;
    };
    // Object 30 is never referenced from the catalog. Its /Reference array holds one digest
    // dictionary twice, and each element gives its own finding, both naming 30.
    auto digest_reference = [](pdf::Document& d) {
        const Object reference = d.dictionary({{"DigestMethod", d.name("MD5")}});
        add_object(d, 30, d.dictionary({{"Reference", d.array({reference, reference})}}));
    };
    // The last case, a /Perms reference to a missing object, must yield no finding and no error.
    const Case cases[] = {
        {"/DocMDP and /UR3 only, direct: digests under DocMDP",
         [&](pdf::Document& d) {
             digest_reference(d);
             // Both allowed keys are present, so /Perms is silent. The presence of /DocMDP turns
             // the digest keys in object 30 into findings, and objects 5 and 6 need not exist.
             return Entries{{"Perms", d.dictionary({{"DocMDP", ref(5)}, {"UR3", ref(6)}})}};
         },
         {}, {"30 signature reference contains a forbidden digest key in the presence of DocMDP",
              "30 signature reference contains a forbidden digest key in the presence of DocMDP"}},
        {"/UR beside /DocMDP, indirect /Perms",
         [&](pdf::Document& d) {
             // /UR is not an allowed key, and the indirect /Perms is blamed as object 8.
             return Entries{{"Perms", add_object(d, 8, d.dictionary({{"UR", ref(7)}, {"DocMDP", ref(5)}}))}};
         },
         {"8 permissions dictionary contains a key other than /UR3 or /DocMDP"}, {}},
        {"direct /Perms with an extra key blames the catalog; without DocMDP digests pass",
         [&](pdf::Document& d) {
             digest_reference(d);
             // A direct /Perms has no number of its own, so the catalog, object 1, is named.
             // Without /DocMDP the same digest entries pass.
             return Entries{{"Perms", d.dictionary({{"UR3", ref(6)}, {"X", integer(1)}})}};
         },
         {"1 permissions dictionary contains a key other than /UR3 or /DocMDP"}, {}},
        {"a /Perms that dangles", [](pdf::Document&) { return Entries{{"Perms", ref(99)}}; }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture run;
        auto summary = run.inspect(c.catalog(run.doc));
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(finding_lines(summary->perms_entries), c.perms);
        EXPECT_EQ(finding_lines(summary->signature_reference), c.references);
    }
}

// ------------------------------------------------------------ embedded files

TEST(EmbeddedFiles, MimeTypes) {
    // The cases accept exactly one slash between nonempty ASCII parts, which may contain letters,
    // digits, '.', '+', '-' and '_'. They reject an empty string, a missing slash, an empty side,
    // a second slash, any ';' parameter, a space and a non-ASCII byte.
    const std::pair<const char*, bool> cases[] = {
        {"text/plain", true},      {"application/vnd.ms-excel", true}, {"image/svg+xml", true},
        {"a_b/c.d", true},         {"", false},                         {"text", false},
        {"/plain", false},         {"text/", false},                    {"a/b/c", false},
        {"text/plain; x=1", false}, {"application/pdf;version=1", false}, {"text /plain", false},
        {"t\xc3\xa9xt/plain", false},
    };
    // The input is streamed after a failure so the failing case is visible.
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(embedded_files::is_mime_type(bytes), valid) << bytes;
}

// A file specification 10 embedding stream 12 under /F and /UF.
Object add_embedded_file(pdf::Document& d, std::string_view data, std::optional<std::string_view> subtype) {
    Entries stream_entries;
    // With no subtype, /Subtype is left out entirely, which the MIME check reports.
    if (subtype) stream_entries.push_back({"Subtype", d.name(*subtype)});
    // Stream 12 holds the given bytes without a /Filter, so they are also its decoded data.
    add_object(d, 12, d.stream(d.make_dictionary(stream_entries), d.store_bytes(data)));
    // Both /EF keys point at stream 12, so each stream check reports twice, once for /F and once
    // for /UF. Callers place the returned value in /AF entries, and findings name it as 10.
    return add_object(d, 10, d.dictionary({{"Type", d.name("Filespec")},
                                            {"F", d.string("a.pdf")},
                                            {"UF", d.string("a.pdf")},
                                            {"AFRelationship", d.name("Data")},
                                            {"EF", d.dictionary({{"F", ref(12)}, {"UF", ref(12)}})}}));
}

TEST(EmbeddedFiles, SpecificationChecks) {
    // One expected list per summary field, in the order they are compared below.
    struct Case {
        const char* name;
        std::function<Entries(pdf::Document&)> catalog;
        Lines f_and_uf, non_empty, relationship, association, mime, pdfa;
    };
    // Suffix shared by every expected PDF/A finding.
    const std::string kNotPdfa = " is not a valid PDF/A-1 or PDF/A-2 document";
    const Case cases[] = {
        {"complete and associated from the catalog; a conforming PDF",
         [](pdf::Document& d) { return Entries{{"AF", d.array({add_embedded_file(d, "%PDF-ok", "application/pdf")})}}; },
         {}, {}, {}, {}, {}, {}},
        {"associated from any object's /AF, through an indirect array",
         [](pdf::Document& d) {
             // Object 31 is not reachable from the catalog. Its /AF, reached through the indirect
             // array 30, still associates specification 10.
             add_embedded_file(d, "%PDF-ok", "application/pdf");
             add_object(d, 30, d.array({ref(10)}));
             add_object(d, 31, d.dictionary({{"AF", ref(30)}}));
             return Entries{};
         },
         {}, {}, {}, {}, {}, {}},
        {"text file without /AF: not associated, not a PDF",
         [](pdf::Document& d) {
             // No /AF exists anywhere, so specification 10 is unassociated. The text is still
             // judged as a PDF and reported once per /EF key, even though its MIME type is valid.
             add_embedded_file(d, "hello", "text/plain");
             return Entries{};
         },
         {}, {}, {}, {"10 embedded-file specification is not referenced by an /AF association"}, {},
         {"10 embedded-file stream /F" + kNotPdfa, "10 embedded-file stream /UF" + kNotPdfa}},
        {"no /Subtype: two MIME findings",
         [](pdf::Document& d) { return Entries{{"AF", d.array({add_embedded_file(d, "%PDF-ok", std::nullopt)})}}; },
         {}, {}, {}, {}, {"10 embedded-file stream /F has no valid MIME /Subtype",
                          "10 embedded-file stream /UF has no valid MIME /Subtype"}, {}},
        {"a PDF the nested validation refuses, with a MIME parameter",
         [](pdf::Document& d) {
             // The parameter makes the MIME type invalid, and the judge rejects these bytes, so
             // each /EF key gets both findings.
             return Entries{{"AF", d.array({add_embedded_file(d, "%PDF-bad", "application/pdf;version=1")})}};
         },
         {}, {}, {}, {},
         {"10 embedded-file stream /F has no valid MIME /Subtype",
          "10 embedded-file stream /UF has no valid MIME /Subtype"},
         {"10 embedded-file stream /F" + kNotPdfa, "10 embedded-file stream /UF" + kNotPdfa}},
        {"/F null, /UF a string, no relationship, /EF value not a stream",
         [](pdf::Document& d) {
             // A null /F counts as missing, and /AFRelationship is required because 10 is in /AF.
             // The integer under /EF /F still draws a MIME and a PDF/A finding, but only for /F,
             // since /EF has no /UF.
             add_object(d, 10, d.dictionary({{"F", Object::null()},
                                             {"UF", d.string("x")},
                                             {"EF", d.dictionary({{"F", integer(3)}})}}));
             // /AF here is a single reference rather than an array, and it still counts as an
             // association.
             return Entries{{"AF", ref(10)}};
         },
         {"10 embedded-file specification is missing /F or /UF"},
         {"10 embedded-file specification is missing or has an empty /F or /UF"},
         {"10 associated-file specification is missing /AFRelationship"}, {},
         {"10 embedded-file stream /F has no valid MIME /Subtype"}, {"10 embedded-file stream /F" + kNotPdfa}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture run;
        // Only these exact bytes conform.
        run.check = [](std::string_view bytes) { return bytes == "%PDF-ok"; };
        auto summary = run.inspect(c.catalog(run.doc));
        ASSERT_TRUE(summary.has_value()) << summary.error().to_string();
        EXPECT_EQ(finding_lines(summary->file_spec_f_and_uf), c.f_and_uf);
        EXPECT_EQ(finding_lines(summary->file_spec_f_and_uf_non_empty), c.non_empty);
        EXPECT_EQ(finding_lines(summary->file_spec_af_relationship), c.relationship);
        EXPECT_EQ(finding_lines(summary->file_spec_association), c.association);
        EXPECT_EQ(finding_lines(summary->embedded_file_mime), c.mime);
        EXPECT_EQ(finding_lines(summary->embedded_file_pdfa), c.pdfa);
    }
}

// An /AF on a direct annotation of a direct page is enough to associate specification 10.
TEST(EmbeddedFiles, AssociationsComeFromPagesAndTheirDirectAnnotations) {
    Fixture run;
    add_embedded_file(run.doc, "%PDF-ok", "application/pdf");
    const Object annotation = run.doc.dictionary({{"AF", run.doc.array({ref(10)})}});
    const Object page = run.doc.dictionary({{"Annots", run.doc.array({annotation})}});
    run.pages = {core::page_tree::PageEntry::direct(page.dictionary)};
    // Accepts everything, so only the association is under test.
    run.check = [](std::string_view) { return true; };
    auto summary = run.inspect({});
    ASSERT_TRUE(summary.has_value());
    EXPECT_TRUE(summary->file_spec_association.empty());
}

// Adds 1000 further specifications, objects 100 to 1099, all naming stream 12 under /F.
TEST(EmbeddedFiles, OneStreamNamedManyTimesIsValidatedOnce) {
    Fixture run;
    add_embedded_file(run.doc, "%PDF-ok", "application/pdf");
    for (uint32_t i = 0; i < 1000; ++i)
        add_object(run.doc, 100 + i,
                   run.doc.dictionary({{"F", run.doc.string("a")}, {"EF", run.doc.dictionary({{"F", ref(12)}})}}));
    // Counts each call and rejects, so every naming of the stream still yields a finding.
    int calls = 0;
    run.check = [&calls](std::string_view) {
        ++calls;
        return false;
    };
    auto summary = run.inspect({});
    ASSERT_TRUE(summary.has_value());
    // The judge runs once for the shared stream, and that verdict serves every naming.
    EXPECT_EQ(calls, 1);
    // The expected 1002 is two findings for the keys of specification 10 plus one for each of the
    // 1000 others.
    EXPECT_EQ(summary->embedded_file_pdfa.size(), 1002u);
}

TEST(EmbeddedFiles, NoNestedValidationWithoutThePdfHeaderOrPastTheDecodeLimit) {
    struct Case {
        const char* name;
        std::string data;
        size_t decode_limit;
    };
    // "%PDF" alone is shorter than the header. In the second case the header is not at the start.
    // The third is 17 bytes against a limit of 8.
    const Case cases[] = {
        {"shorter than the header", "%PDF", 1000},
        {"another start", "PDF-1.7 %PDF-", 1000},
        {"larger than the decode limit", "%PDF-1.7 and more", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture run;
        // Lowered per case. As the has_value check below shows, an oversized stream is skipped
        // here rather than ending the inspection.
        run.limits.max_decoded_stream_size = c.decode_limit;
        int calls = 0;
        // Would count and accept any call, so a count of zero shows the judge was never reached.
        run.check = [&calls](std::string_view) { return ++calls > 0; };
        auto summary = run.inspect({{"AF", add_embedded_file(run.doc, c.data, "application/pdf")}});
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(calls, 0);
        // Both /EF keys are still reported as not PDF/A when the nested check is skipped.
        EXPECT_EQ(summary->embedded_file_pdfa.size(), 2u);
    }
}

// ------------------------------------------------------------ the name tree

TEST(EmbeddedFilesNameTree, ValuesKidsAndLimits) {
    // Suffix shared by the /EF findings.
    const std::string kEf = " file specification in the EmbeddedFiles name tree contains an EF entry";
    struct Case {
        const char* name;
        std::function<Object(pdf::Document&)> tree;
        Lines ef_entries, non_empty;
        // Set when the walk must fail with this error instead of producing a summary.
        std::optional<PdfError::Kind> error;
    };
    // An empty /EF with no /F or /UF, so each such specification also draws the /F or /UF finding.
    auto spec = [](pdf::Document& d) { return d.dictionary({{"EF", d.dictionary({})}}); };
    // Three cases: name and value pairs in one /Names array, a kid listed twice, and a cycle from
    // 20 to 21 and back. The cycle is built with the comma operator and must stop with
    // ReferenceDepthExceeded.
    const Case cases[] = {
        {"indirect and direct values; an unpaired last element is ignored",
         [&](pdf::Document& d) {
             // Object 12 is the indirect value. The second value is direct and appears as "-" in
             // findings, and the trailing "c" has no value and is dropped.
             add_object(d, 12, spec(d));
             return d.dictionary({{"Names", d.array({d.string("a.pdf"), ref(12), d.string("b.txt"), spec(d),
                                                     d.string("c")})}});
         },
         // Object 12 is judged again as an object of the table.
         {"12" + kEf, "-" + kEf},
         {"- embedded-file specification is missing or has an empty /F or /UF",
          "12 embedded-file specification is missing or has an empty /F or /UF"},
         {}},
        {"a kid listed twice is inspected twice",
         [&](pdf::Document& d) {
             // Listing kid 20 twice gives two /EF findings for 12, while the /F or /UF finding for
             // 12 appears only once.
             add_object(d, 20, d.dictionary({{"Names", d.array({d.string("a"), ref(12)})}}));
             add_object(d, 12, spec(d));
             return d.dictionary({{"Kids", d.array({ref(20), ref(20)})}});
         },
         {"12" + kEf, "12" + kEf}, {"12 embedded-file specification is missing or has an empty /F or /UF"}, {}},
        {"a node among its own kids",
         [](pdf::Document& d) { return add_object(d, 20, d.dictionary({{"Kids", d.array({ref(21)})}})),
                                       add_object(d, 21, d.dictionary({{"Kids", d.array({ref(20)})}})), ref(20); },
         {}, {}, PdfError::Kind::ReferenceDepthExceeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture run;
        // Built before inspect, so its objects are in the document when the catalog is finished.
        const Object tree = c.tree(run.doc);
        auto summary = run.inspect({{"Names", run.doc.dictionary({{"EmbeddedFiles", tree}})}});
        // Error cases check only the error kind and skip the list checks.
        if (c.error) {
            ASSERT_FALSE(summary.has_value());
            EXPECT_EQ(summary.error().kind, *c.error);
            continue;
        }
        ASSERT_TRUE(summary.has_value()) << summary.error().to_string();
        EXPECT_EQ(finding_lines(summary->embedded_file_spec_ef_entries), c.ef_entries);
        EXPECT_EQ(finding_lines(summary->file_spec_f_and_uf_non_empty), c.non_empty);
    }
}

TEST(EmbeddedFilesNameTree, DepthAndSharedNodesAreBounded) {
    // A chain of direct kids one level deeper than the limit.
    Fixture deep;
    // Twenty-one nested /Kids levels of direct dictionaries, one past the limit, fail as
    // ReferenceDepthExceeded even though no reference is followed.
    deep.limits.max_reference_depth = 20;
    Object node = deep.doc.dictionary({});
    for (int i = 0; i < 21; ++i) node = deep.doc.dictionary({{"Kids", deep.doc.array({node})}});
    auto too_deep = deep.inspect({{"Names", deep.doc.dictionary({{"EmbeddedFiles", node}})}});
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_EQ(too_deep.error().kind, PdfError::Kind::ReferenceDepthExceeded);

    // Each level lists the next twice: 2^30 paths, stopped by the object count.
    Fixture shared;
    // Objects 70 to 99 each list the next object twice, and 100 is an empty leaf, giving 2^30
    // paths. The walk must stop at 10000 objects instead of visiting them all.
    shared.limits.max_object_count = 10000;
    add_object(shared.doc, 100, shared.doc.dictionary({}));
    // Counts down from 99 to 70. n is unsigned, but the loop ends at 69, long before it could
    // wrap.
    for (uint32_t n = 99; n >= 70; --n)
        add_object(shared.doc, n, shared.doc.dictionary({{"Kids", shared.doc.array({ref(n + 1), ref(n + 1)})}}));
    auto exploded = shared.inspect({{"Names", shared.doc.dictionary({{"EmbeddedFiles", ref(70)}})}});
    ASSERT_FALSE(exploded.has_value());
    EXPECT_EQ(exploded.error().kind, PdfError::Kind::ObjectCountExceeded);
}

}  // namespace
}  // namespace tessora::features::document_features
