/*
 * Drives the PDF/A profiles through rule_driver::validate_document using document and inspection
 * summaries built by the shared fixtures. Each test checks the resulting report's rule ids,
 * messages, blamed objects, categories and counts. Most tests start from a conforming pair
 * (document_with plus good_inspections) and spoil one or a few facts, so each expected failure
 * list names only what was spoiled. The stop flag is tried both ways to show which stages end a
 * run early and whether the check total shrinks when they do. Expected id lists are written in
 * alphabetical rule-id order, not in stage order.
 */
#include "rules/pdfa_driver.h"

#include "driver_fixtures.h"
#include "rules/identification_rules.h"
#include "rules/rule_driver.h"
#include "rules/profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tessora {

using rules::profiles::implemented_check_count;
using rules::profiles::is_level_a;
using rules::profiles::is_pdfa1;
using rules::profiles::is_pdfa2;

using inspection::DocumentSummary;
using inspection::InspectionSummary;
namespace {

using enum ValidationProfile;
using namespace driver_fixtures;
using Ids = std::vector<std::string>;

// Unwraps the driver's result with value(), so every test that goes through this helper expects a
// report, never an error.
ValidationReport run(DocumentSummary d, InspectionSummary s, ValidationProfile p, bool stop = false) {
    return rules::rule_driver::validate_document(std::move(d), std::move(s), p, stop).value();
}

// Each profile is run with and without the stop flag. A clean summary must give the same full
// report either way, with passed equal to total and total equal to the profile's implemented check
// count.
TEST(PdfaDriver, ConformingSummariesPassEveryProfileWithItsCheckTotal) {
    const struct {
        ValidationProfile profile;
        const char* part;
        const char* conformance;
    } cases[] = {{PdfA1b, "1", "B"}, {PdfA1a, "1", "A"}, {PdfA2b, "2", "B"}, {PdfA2u, "2", "U"},
                 {PdfA3a, "3", "A"}, {PdfA3u, "3", "U"}};
    for (const auto& c : cases) {
        for (bool stop : {false, true}) {
            const ValidationReport r =
                run(document_with(pdfa_xmp(c.part, c.conformance)), good_inspections(), c.profile, stop);
            EXPECT_TRUE(r.is_compliant) << profile_display_name(c.profile) << " " << ::testing::PrintToString(rule_ids(r));
            EXPECT_EQ(r.total, implemented_check_count(c.profile));
            EXPECT_EQ(r.passed, r.total);
            EXPECT_EQ(r.profile, c.profile);
            ASSERT_TRUE(r.document);
            // The fixture document reports version 1.7, and the report carries the document
            // summary through to the caller.
            EXPECT_EQ(r.document->version, "1.7");
        }
    }
}

// A stub the reader could not open still yields a report under PDF/A, not an error. The run ends
// right after the encryption stage whether or not stop is set.
TEST(PdfaDriver, EncryptedStubEndsAfterTheEncryptionStage) {
    DocumentSummary stub;
    stub.encrypted = stub.inspection_skipped = true;
    // The reason the file could not be opened; under this profile it does not turn the run into an
    // error.
    stub.cannot_open = pdf::security::CannotOpen::UserPasswordRequired;
    for (bool stop : {false, true}) {
        const ValidationReport r = run(stub, InspectionSummary{}, PdfA2b, stop);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0], (ValidationFailure{std::nullopt, "PDFA2B-ENCRYPTION-001",
                                                    "PDF/A-1b does not permit encryption",
                                                    FailureCategory::Conformance}));
        // Only two checks are counted for the stub, one passed and one failed, instead of the
        // profile's full check count, so later stages are neither run nor counted.
        EXPECT_EQ(r.total, 2u);
        EXPECT_EQ(r.passed, 1u);
        EXPECT_EQ(r.failed, 1u);
    }
}

// An encrypted document that could still be read goes through every stage, so post-EOF data adds a
// second failure.
TEST(PdfaDriver, EncryptedOpenDocumentRunsEveryStageUnlessStopped) {
    DocumentSummary d = document_with(pdfa_xmp("1", "B"));
    d.encrypted = true;
    InspectionSummary s = good_inspections();
    s.header.post_eof_data = true;
    const ValidationReport full = run(d, s, PdfA1b);
    EXPECT_EQ(rule_ids(full), (Ids{"PDFA1B-ENCRYPTION-001", "PDFA1B-POST-EOF-DATA-001"}));
    const ValidationReport stopped = run(d, s, PdfA1b, true);
    EXPECT_EQ(rule_ids(stopped), (Ids{"PDFA1B-ENCRYPTION-001"}));
    // Stopping at the encryption failure does not shrink total for an openable document, unlike
    // the stub above where total is 2.
    EXPECT_EQ(stopped.total, implemented_check_count(PdfA1b));
}

// One fact spoiled per stop point, in stage order, with the identifier its
// stage reports; a stage reads only facts that earlier spoilers leave alone
// or set themselves.
struct StageSpoiler {
    // Rule id expected as the only failure when the stop flag ends the run at this stage.
    const char* first_failure;
    // Edits one fact in the document summary, the XMP or the inspection summary so that this stage
    // fails.
    std::function<void(DocumentSummary&, metadata::XmpMetadata&, InspectionSummary&)> spoil;
};

const StageSpoiler kStagesInOrder[] = {
    {"PDFA1B-ENCRYPTION-001", [](DocumentSummary& d, auto&, auto&) { d.encrypted = true; }},
    {"PDFA1B-HEADER-001", [](auto&, auto&, InspectionSummary& s) { s.header.header_valid = false; }},
    {"PDFA1B-TRAILER-ID-001", [](auto&, auto&, InspectionSummary& s) { s.header.first_trailer_has_id = false; }},
    {"PDFA1B-LINEARIZED-TRAILER-ID-001",
     [](auto&, auto&, InspectionSummary& s) {
         // The trailer is marked linearized with a first trailer id so that this stage, not the
         // plain trailer-id stage, fails. When the run stops at TRAILER-ID, that earlier spoiler
         // runs after this one and sets the flag back to false.
         s.header.linearized = s.header.first_trailer_has_id = true;
         // An id chosen so that the linearized comparison fails, as differing ids do in
         // TrailerIdentifierVariants.
         s.header.first_trailer_id = "4567";
     }},
    {"PDFA1B-CATALOG-001", [](DocumentSummary& d, auto&, auto&) { d.has_catalog = false; }},
    {"PDFA1B-METADATA-STRUCTURE-001", [](DocumentSummary& d, auto&, auto&) { d.metadata_type_ok = false; }},
    {"PDFA1B-METADATA-FILTER-001", [](DocumentSummary& d, auto&, auto&) { d.metadata_has_filter = true; }},
    {"PDFA1B-XMP-001", [](DocumentSummary& d, auto&, auto&) { d.xmp_error = "unparsable"; }},
    {"PDFA1B-XMP-PACKET-BYTES-001",
     [](auto&, metadata::XmpMetadata& xmp, auto&) { xmp.packet_has_bytes_attribute = true; }},
    {"PDFA1B-ID-SCHEMA-001", [](auto&, metadata::XmpMetadata& xmp, auto&) { xmp.has_pdfaid_schema = false; }},
    {"PDFA1B-ID-PART-001", [](auto&, metadata::XmpMetadata& xmp, auto&) { xmp.pdfaid_part_values = {"2"}; }},
    {"PDFA1B-INFO-TITLE-001", [](DocumentSummary& d, auto&, auto&) { d.info["Title"] = "untitled"; }},
    {"PDFA1A-TAGGED-DOCUMENT-001", [](auto&, auto&, InspectionSummary& s) { s.document_features.marked = false; }},
    {"PDFA1B-OUTPUTINTENT-IDENTITY-001",
     [](DocumentSummary& d, auto&, auto&) {
         // Adds two dictionary intents whose destination profiles are different objects, 5 0 and 6
         // 0, so the output-intent identity check fails.
         for (uint32_t object : {5u, 6u}) {
             OutputIntentSummary intent;
             intent.is_dictionary = true;
             intent.dest_profile_id = PdfObjectId{object, 0};
             d.output_intents.intents.push_back(intent);
         }
     }},
    {"PDFA1B-ICCBASED-COMPONENTS-001",
     [](auto&, auto&, InspectionSummary& s) { s.colour.icc_components = {finding(std::nullopt, "3 components")}; }},
    {"PDFA1B-DEVICE-RGB-001", [](auto&, auto&, InspectionSummary& s) { s.colour.device_rgb_location = "page 1"; }},
    {"PDFA1B-IMAGE-ALTERNATES-001",
     [](auto&, auto&, InspectionSummary& s) { s.xobjects.image_alternates = {finding(std::nullopt, "image")}; }},
    {"PDFA1B-EXTGSTATE-TR-001",
     [](auto&, auto&, InspectionSummary& s) { s.graphics.extgstate_tr = {finding(std::nullopt, "TR")}; }},
    {"PDFA1B-ANNOTATION-AP-ENTRIES-001",
     [](auto&, auto&, InspectionSummary& s) { s.annotations.ap_entries = {finding(std::nullopt, "AP")}; }},
    {"PDFA1B-NAMED-ACTION-001",
     [](auto&, auto&, InspectionSummary& s) { s.actions.named_action = {finding(std::nullopt, "Named")}; }},
    {"PDFA1B-ACROFORM-NEED-APPEARANCES-001",
     [](auto&, auto&, InspectionSummary& s) { s.forms.need_appearances = {finding(std::nullopt, "form")}; }},
    {"PDFA1B-NAMES-EMBEDDED-FILES-001",
     [](auto&, auto&, InspectionSummary& s) { s.document_features.has_embedded_files = true; }},
};

// With the facts of one stage and of every later stage spoiled, the stop flag
// ends the run at that stage: the stages run in the order these rules are listed.
TEST(PdfaDriver, StagesStopInTheirOrder) {
    // For every stop point, spoil that stage and all later ones; the stopped run must report only
    // that stage's id.
    for (size_t first = 0; first < std::size(kStagesInOrder); ++first) {
        SCOPED_TRACE(kStagesInOrder[first].first_failure);
        // The document starts without XMP so that the XMP spoilers can edit the object first; it
        // is attached afterwards.
        DocumentSummary d = document_with(nullptr);
        // PdfA1a is used so the level-A tagged stage is among the stop points. Most ids still
        // carry the PDFA1B prefix under this profile.
        auto xmp = pdfa_xmp("1", "A");
        InspectionSummary s = good_inspections();
        // Applies spoilers from the last index down to first, so when two spoilers write the same
        // field the earlier stage's value wins. E.g. for TRAILER-ID the linearized spoiler sets
        // first_trailer_has_id true, then the trailer spoiler sets it false. The stage-- > first
        // test counts down to first inclusive without touching indices below it.
        for (size_t stage = std::size(kStagesInOrder); stage-- > first;) kStagesInOrder[stage].spoil(d, *xmp, s);
        // Attaches the XMP only after all spoilers have edited it.
        d.xmp = xmp;
        EXPECT_EQ(rule_ids(run(d, s, PdfA1a, true)), (Ids{kStagesInOrder[first].first_failure}));
    }
}

// With no metadata stream at all, the structure stage is the stop point.
TEST(PdfaDriver, MissingMetadataStopsOrRunsOn) {
    DocumentSummary d = document_with(nullptr);
    d.metadata_present = d.metadata_is_stream = d.metadata_type_ok = d.metadata_subtype_ok = false;
    // Drops the metadata object id too, so no part of the summary still points at a metadata
    // stream.
    d.metadata_id.reset();
    const ValidationReport stopped = run(d, good_inspections(), PdfA1b, true);
    EXPECT_EQ(rule_ids(stopped), (Ids{"PDFA1B-METADATA-STRUCTURE-001"}));
    // Structure failures of the metadata stream carry the Metadata category, not Conformance.
    EXPECT_EQ(stopped.failures[0].category, FailureCategory::Metadata);
    EXPECT_EQ(stopped.failures[0].message,
              "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML");

    // Without stop the run continues to the identification stage, which fails because there is no
    // XMP to carry the schema.
    const ValidationReport full = run(d, good_inspections(), PdfA1b);
    EXPECT_EQ(rule_ids(full), (Ids{"PDFA1B-ID-SCHEMA-001", "PDFA1B-METADATA-STRUCTURE-001"}));
}

// Three separate spoils in one full run. ID-SCHEMA appears as well because document_with(nullptr)
// has no XMP.
TEST(PdfaDriver, MetadataFilterCatalogAndXmpErrorCarryTheirObjects) {
    DocumentSummary d = document_with(nullptr);
    d.metadata_has_filter = true;
    d.has_catalog = false;
    d.xmp_error = "XML declaration not well-formed";
    const ValidationReport r = run(d, good_inspections(), PdfA1b);
    ASSERT_EQ(rule_ids(r), (Ids{"PDFA1B-CATALOG-001", "PDFA1B-ID-SCHEMA-001", "PDFA1B-METADATA-FILTER-001",
                                "PDFA1B-XMP-001"}));
    // Failures are indexed in the asserted id order: [0] catalog, [2] filter, [3] XMP. The catalog
    // failure blames object 1 0.
    EXPECT_EQ(r.failures[0].object_id, (PdfObjectId{1, 0}));
    EXPECT_EQ(r.failures[0].message, "document trailer does not resolve to a Catalog dictionary");
    EXPECT_EQ(r.failures[2].message, "the catalog metadata stream dictionary contains a Filter key");
    EXPECT_EQ(r.failures[3].message, "XMP metadata cannot be parsed: XML declaration not well-formed");
    // The parse error blames object 2 0, the same object every other XMP failure in this file
    // blames, and its message ends with the parser's text.
    EXPECT_EQ(r.failures[3].object_id, (PdfObjectId{2, 0}));
}

// A Filter on the metadata stream is reported under both PDF/A-1 levels and ignored by parts 2 and
// 3. Each profile's total stays at its implemented check count either way.
TEST(PdfaDriver, FilteredMetadataIsAFindingUnderPdfA1Only) {
    const struct {
        ValidationProfile profile;
        const char* part;
        const char* conformance;
        Ids expected;
    } cases[] = {
        {PdfA1b, "1", "B", {"PDFA1B-METADATA-FILTER-001"}},
        {PdfA1a, "1", "A", {"PDFA1B-METADATA-FILTER-001"}},
        {PdfA2b, "2", "B", {}},
        {PdfA2u, "2", "U", {}},
        {PdfA3b, "3", "B", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(profile_display_name(c.profile));
        DocumentSummary d = document_with(pdfa_xmp(c.part, c.conformance));
        d.metadata_has_filter = true;
        const ValidationReport r = run(d, good_inspections(), c.profile);
        EXPECT_EQ(rule_ids(r), c.expected);
        EXPECT_EQ(r.total, implemented_check_count(c.profile));
    }
}

// Each row sets the trailer id facts and gives the ids expected under PdfA1b and under PdfA2b, and
// the two parts differ. E.g. an empty last id with no id in the loaded trailer passes PDF/A-1 but
// fails PDF/A-2, and differing linearized ids fail only PDF/A-1.
TEST(PdfaDriver, TrailerIdentifierVariants) {
    // Absent and empty ids are distinct cases: an empty string still counts as present for
    // first_trailer_has_id below.
    const auto none = std::optional<std::string>();
    const auto empty = std::optional<std::string>("");
    const auto id_a = std::optional<std::string>("AAAA");
    const auto id_b = std::optional<std::string>("BBBB");
    const struct {
        const char* name;
        bool linearized;
        std::optional<std::string> first, last;
        bool loaded_trailer_has_id;
        Ids pdfa1;  // failures under PdfA1b
        Ids pdfa2;  // under PdfA2b (before the PDF/A-2 prefix)
    } cases[] = {
        {"plain with id", false, none, id_a, true, {}, {}},
        {"plain, reader's trailer only", false, none, none, true, {}, {"TRAILER-ID"}},
        {"plain, no id anywhere", false, none, none, false, {"TRAILER-ID"}, {"TRAILER-ID"}},
        {"plain, empty last id", false, none, empty, false, {}, {"TRAILER-ID"}},
        {"linearized, same ids", true, id_a, id_a, false, {}, {}},
        {"linearized, first id missing", true, none, id_a, true, {"LINEARIZED-TRAILER-ID", "TRAILER-ID"},
         {"TRAILER-ID"}},
        {"linearized, ids differ", true, id_a, id_b, true, {"LINEARIZED-TRAILER-ID"}, {}},
        {"linearized, empty first id", true, empty, none, true, {}, {"TRAILER-ID"}},
    };
    for (const auto& c : cases) {
        for (ValidationProfile p : {PdfA1b, PdfA2b}) {
            DocumentSummary d = document_with(pdfa_xmp(p == PdfA1b ? "1" : "2", "B"));
            // Rows with loaded_trailer_has_id false drop the id from the trailer the reader
            // loaded.
            if (!c.loaded_trailer_has_id) d.trailer_id.reset();
            InspectionSummary s = good_inspections();
            s.header.linearized = c.linearized;
            s.header.first_trailer_id = c.first;
            // Keeps the flag in step with the optional, so a row's empty first id counts as having
            // one.
            s.header.first_trailer_has_id = c.first.has_value();
            s.header.last_trailer_id = c.last;
            const std::string prefix = p == PdfA1b ? "PDFA1B-" : "PDFA2B-";
            Ids expected;
            // Rows store id suffixes only; the profile prefix and the -001 ending are added here,
            // e.g. "TRAILER-ID" becomes "PDFA2B-TRAILER-ID-001".
            for (const std::string& id : p == PdfA1b ? c.pdfa1 : c.pdfa2) expected.push_back(prefix + id + "-001");
            EXPECT_EQ(rule_ids(run(d, s, p)), expected) << c.name << " under " << profile_display_name(p);
        }
    }
}

// The part must be declared exactly once. Two copies of the correct "1" still fail with the
// Metadata category, blaming object 2 0, and the message lists the values as quoted strings.
TEST(PdfaDriver, PartMustBeDeclaredOnce) {
    auto xmp = pdfa_xmp("1", "B");
    xmp->pdfaid_part_values = {"1", "1"};
    const ValidationReport r = run(document_with(xmp), good_inspections(), PdfA1b);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0], (ValidationFailure{PdfObjectId{2, 0}, "PDFA1B-ID-PART-001",
                                                "XMP declares PDF/A part values [\"1\", \"1\"], expected exactly one "
                                                "value 1",
                                                FailureCategory::Metadata}));
    // Any text that reads as the integer passes; the wrong part fails.
    EXPECT_TRUE(run(document_with(pdfa_xmp("+1", "B")), good_inspections(), PdfA1b).is_compliant);
    // Part 1 under PdfA2b fails only the part rule; the B conformance letter is still accepted.
    EXPECT_EQ(rule_ids(run(document_with(pdfa_xmp("1", "B")), good_inspections(), PdfA2b)),
              (Ids{"PDFA2B-ID-PART-001"}));
}

// Under PdfA1b the letter A passes, while lower-case a, a two-letter value, an empty list or a
// duplicate B all fail. PdfA3u accepts U.
TEST(PdfaDriver, ConformanceLettersPerProfile) {
    const struct {
        ValidationProfile profile;
        std::vector<std::string> values;
        const char* rule;  // empty: passes
        const char* message;
    } cases[] = {
        {PdfA1b, {"A"}, "", ""},
        {PdfA1b, {"a"}, "PDFA1B-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [\"a\"], expected exactly one B"},
        {PdfA1b, {"AB"}, "PDFA1B-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [\"AB\"], expected exactly one B"},
        {PdfA1b, {}, "PDFA1B-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [], expected exactly one B"},
        {PdfA1a, {"B"}, "PDFA1A-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [\"B\"], expected exactly one A"},
        {PdfA2u, {"B"}, "PDFA2U-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [\"B\"], expected exactly one U"},
        {PdfA2a, {"U"}, "PDFA2A-ID-CONFORMANCE-001", "XMP declares PDF/A conformance values [\"U\"], expected exactly one A"},
        {PdfA3b, {"B", "B"}, "PDFA3B-ID-CONFORMANCE-001",
         "XMP declares PDF/A conformance values [\"B\", \"B\"], expected exactly one B"},
        {PdfA3u, {"U"}, "", ""},
    };
    for (const auto& c : cases) {
        // Builds XMP with the profile's own part and then replaces the conformance list with the
        // row's values, so only the conformance rule can fail.
        auto xmp = pdfa_xmp(std::to_string(rules::identification_rules::pdfa_part(c.profile)), "");
        xmp->pdfaid_conformance_values = c.values;
        const ValidationReport r = run(document_with(xmp), good_inspections(), c.profile);
        if (std::string(c.rule).empty()) {
            EXPECT_TRUE(r.is_compliant) << ::testing::PrintToString(c.values);
            continue;
        }
        // The message is streamed on failure so the failing row can be told apart.
        ASSERT_EQ(r.failures.size(), 1u) << c.message;
        EXPECT_EQ(r.failures[0].rule_id, c.rule);
        EXPECT_EQ(r.failures[0].message, c.message);
    }
}

// Runs one XMP carrying many spoiled facts under PdfA2b, then under PdfA1b after its part is
// changed to 1.
TEST(PdfaDriver, XmpRulesInTheirOrder) {
    auto xmp = pdfa_xmp("2", "B");
    xmp->packet_has_bytes_attribute = xmp->packet_has_encoding_attribute = true;
    xmp->is_utf8_encoded = false;
    xmp->undefined_predefined_properties = {"{http://ns.adobe.com/xap/1.0/}Zeta", "{http://ns.adobe.com/xap/1.0/}Alpha"};
    xmp->predefined_value_type_mismatches = {"{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
    xmp->undefined_extension_properties = {"{http://example.com/x/}p"};
    xmp->extension_value_type_mismatches = {"{http://example.com/x/}q (Integer)"};
    xmp->extension_schema_codes = {19, 2, 30};
    xmp->pdfaid_prefix_codes = {7, 5};

    const ValidationReport a2 = run(document_with(xmp), good_inspections(), PdfA2b);
    // Twelve failures, each rule reported once even where several properties break it.
    EXPECT_EQ(rule_ids(a2), (Ids{"PDFA2B-ID-CONFORMANCE-PREFIX-001", "PDFA2B-ID-CORR-PREFIX-001",
                                 "PDFA2B-XMP-ENCODING-001", "PDFA2B-XMP-EXTENSION-CONTAINER-001",
                                 "PDFA2B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
                                 "PDFA2B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
                                 "PDFA2B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", "PDFA2B-XMP-PACKET-BYTES-001",
                                 "PDFA2B-XMP-PACKET-ENCODING-001", "PDFA2B-XMP-PREDEFINED-PROPERTY-001",
                                 "PDFA2B-XMP-PREDEFINED-VALUE-TYPE-001", "PDFA2B-XMP-PROPERTY-DEFINITION-001"}));
    // Every XMP-level failure is Metadata and blames object 2 0.
    for (const ValidationFailure& f : a2.failures) {
        EXPECT_EQ(f.category, FailureCategory::Metadata) << f.rule_id;
        EXPECT_EQ(f.object_id, (PdfObjectId{2, 0})) << f.rule_id;
    }
    // Returns the message of the first failure with that id, or "(absent)" so a missing rule shows
    // up as a readable mismatch rather than a crash.
    const auto message_of = [&](const ValidationReport& r, std::string_view id) {
        for (const auto& f : r.failures)
            if (f.rule_id == id) return f.message;
        return std::string("(absent)");
    };
    // Property names come out sorted, Alpha before Zeta, although the XMP recorded Zeta first.
    EXPECT_EQ(message_of(a2, "PDFA2B-XMP-PREDEFINED-PROPERTY-001"),
              "XMP uses undefined predefined-schema properties: {http://ns.adobe.com/xap/1.0/}Alpha, "
              "{http://ns.adobe.com/xap/1.0/}Zeta");
    EXPECT_EQ(message_of(a2, "PDFA2B-XMP-EXTENSION-PROPERTY-DEFINITION-001"),
              "XMP extension properties are absent from the current extension schemas: {http://example.com/x/}p");
    EXPECT_EQ(message_of(a2, "PDFA2B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001"),
              "XMP extension properties use incompatible declared value shapes: {http://example.com/x/}q (Integer)");
    EXPECT_EQ(message_of(a2, "PDFA2B-XMP-EXTENSION-CONTAINER-001"),
              "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag");
    EXPECT_EQ(message_of(a2, "PDFA2B-ID-CONFORMANCE-PREFIX-001"),
              "the PDF/A identification conformance property uses a lexical prefix other than pdfaid");

    // PDF/A-1 has no UTF-8 rule, no property-definition rule and no corr prefix rule.
    xmp->pdfaid_part_values = {"1"};
    // The same XMP object is edited in place, so the PDF/A-1 run sees the same faults apart from
    // the part.
    const ValidationReport a1 = run(document_with(xmp), good_inspections(), PdfA1b);
    const Ids a1_ids = rule_ids(a1);
    for (const char* absent : {"PDFA1B-XMP-ENCODING-001", "PDFA1B-XMP-PROPERTY-DEFINITION-001",
                               "PDFA1B-ID-CORR-PREFIX-001"}) {
        EXPECT_EQ(std::count(a1_ids.begin(), a1_ids.end(), absent), 0) << absent;
    }
    // Exactly the three rules named above drop out; every other failure is shared by both parts.
    EXPECT_EQ(a1_ids.size(), a2.failures.size() - 3);
}

// Integer-range and stream-EOL failures are both reported even with stop, so the stage that holds
// them runs to its end rather than halting at its first failure.
TEST(PdfaDriver, StopFlagStillRunsTheWholeClosingStage) {
    InspectionSummary s = good_inspections();
    s.object_limits.integers_out_of_range = {{4, 0}};
    s.stream_syntax.eol_errors = {{5, 0}};
    const ValidationReport r = run(document_with(pdfa_xmp("1", "B")), s, PdfA1b, true);
    EXPECT_EQ(rule_ids(r), (Ids{"PDFA1B-INTEGER-RANGE-001", "PDFA1B-STREAM-EOL-001"}));
}

// An Info Title entry fails the consistency rule under PdfA1b, while the same entry passes under
// PdfA2b.
TEST(PdfaDriver, InfoConsistencyOnlyForPdfA1) {
    DocumentSummary d = document_with(pdfa_xmp("1", "B"));
    d.info["Title"] = "Report";
    EXPECT_EQ(rule_ids(run(d, good_inspections(), PdfA1b)), (Ids{"PDFA1B-INFO-TITLE-001"}));
    DocumentSummary d2 = document_with(pdfa_xmp("2", "B"));
    d2.info["Title"] = "Report";
    EXPECT_TRUE(run(d2, good_inspections(), PdfA2b).is_compliant);
}

// The DeviceRGB rule runs under PdfA3b too. The output intent's ICC header names CMYK, so
// DeviceRGB on a page fails.
TEST(PdfaDriver, OutputIntentsAndDeviceColourRunOnEveryProfile) {
    DocumentSummary d = document_with(pdfa_xmp("3", "B"));
    OutputIntentSummary intent;
    intent.is_dictionary = intent.dest_profile_is_stream = true;
    intent.subtype = "GTS_PDFA1";
    intent.dest_profile_id = PdfObjectId{9, 0};
    intent.icc_header = IccHeader{"prtr", "CMYK", 2, 1};
    d.output_intents.intents = {intent};
    InspectionSummary s = good_inspections();
    s.colour.device_rgb_location = "page 1";
    const ValidationReport r = run(d, s, PdfA3b);
    ASSERT_EQ(rule_ids(r), (Ids{"PDFA3B-DEVICE-RGB-001"}));
    // The message renders the output colour space as an optional, Some("CMYK").
    EXPECT_EQ(r.failures[0].message,
              "DeviceRGB is selected in page 1, but the PDF/A-1 output colour space is Some(\"CMYK\")");
}

// Level-A profiles read the tagged-document facts from document_features and the marked-content
// language lists from the content summary; level B reads none of them. Each row compares the full
// failure list, with objects and categories.
TEST(PdfaDriver, TaggedStageReadsTheFeatureSummaryOnLevelAOnly) {
    using Features = features::document_features::DocumentFeatureSummary;
    const RuleFailure tree_lang{PdfObjectId{8, 0}, "structure element /Lang is not an RFC 1766 language identifier"};
    const RuleFailure content_lang{std::nullopt, "marked content /Lang is not an RFC 1766 language identifier"};
    using Failures = std::vector<ValidationFailure>;
    // Builds an expected failure; every tagged-stage failure here has the Conformance category.
    auto conformance = [](std::optional<PdfObjectId> id, const char* rule, const char* message) {
        return ValidationFailure{id, rule, message, FailureCategory::Conformance};
    };
    struct Case {
        const char* name;
        ValidationProfile profile;
        std::function<void(Features&, InspectionSummary&)> spoil;
        Failures expected;
    };
    const Case cases[] = {
        {"untagged, direct dictionaries blame the catalog", PdfA1a,
         [](Features& f, InspectionSummary&) {
             // A reset summary leaves the catalog id as the only known object, so both
             // missing-structure failures blame the catalog.
             f = Features{};
             f.catalog_id = PdfObjectId{1, 0};
         },
         {conformance(PdfObjectId{1, 0}, "PDFA1A-STRUCT-TREE-ROOT-001",
                      "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                      "hierarchy"),
          conformance(PdfObjectId{1, 0}, "PDFA1A-TAGGED-DOCUMENT-001",
                      "the document catalog MarkInfo dictionary must contain boolean /Marked true")}},
        {"marked false blames the MarkInfo object", PdfA2a,
         [](Features& f, InspectionSummary&) { f.marked = false; f.mark_info_id = PdfObjectId{4, 0}; },
         {conformance(PdfObjectId{4, 0}, "PDFA2A-TAGGED-DOCUMENT-001",
                      "the document catalog MarkInfo dictionary must contain boolean /Marked true")}},
        {"a root that is not a dictionary", PdfA3a,
         [](Features& f, InspectionSummary&) {
             // A root that is present but not complete fails the same rule as a missing one,
             // blaming the root object 7 0.
             f.struct_tree_root_complete = false;
             f.struct_tree_root_id = PdfObjectId{7, 0};
         },
         {conformance(PdfObjectId{7, 0}, "PDFA3A-STRUCT-TREE-ROOT-001",
                      "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                      "hierarchy")}},
        {"role-map flags of a direct root", PdfA1a,
         [](Features& f, InspectionSummary&) {
             // The cycle and unresolved-mapping failures blame object 1 0 from the fixture
             // features, while the remapped standard type names no object.
             f.role_map_cycle = f.role_map_unresolved = f.role_map_standard_remapped = true;
         },
         {conformance(PdfObjectId{1, 0}, "PDFA1A-STRUCT-TREE-ROLE-MAP-001",
                      "every non-standard structure type must resolve through RoleMap to a standard structure type"),
          conformance(PdfObjectId{1, 0}, "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                      "the StructTreeRoot RoleMap must not contain a circular mapping"),
          conformance(std::nullopt, "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
                      "a standard structure type must not be remapped")}},
        {"tree language before content language, PDF/A-1 lists", PdfA1a,
         [&](Features& f, InspectionSummary& s) {
             // The PDF/A-1 lists give one tree failure and one content failure with the same rule
             // id, tree first. The two-entry PDF/A-2 list is ignored.
             f.lang_pdfa1 = {tree_lang};
             f.lang_pdfa2 = {tree_lang, tree_lang};
             s.content.marked_content_lang_pdfa1 = {content_lang};
         },
         {conformance(PdfObjectId{8, 0}, "PDFA1A-LANG-001", tree_lang.message.c_str()),
          conformance(std::nullopt, "PDFA1A-LANG-001", content_lang.message.c_str())}},
        {"PDF/A-2 reads its own grammar's lists", PdfA2a,
         [&](Features& f, InspectionSummary& s) {
             // PdfA2a reads only the PDF/A-2 lists, so the tree entry in lang_pdfa1 raises
             // nothing.
             f.lang_pdfa1 = {tree_lang};
             s.content.marked_content_lang_pdfa2 = {content_lang};
         },
         {conformance(std::nullopt, "PDFA2A-LANG-001", content_lang.message.c_str())}},
        {"level B reads none of it", PdfA2b,
         [&](Features& f, InspectionSummary&) {
             // Under PdfA2b an empty summary plus language and role-map faults gives no failure at
             // all.
             f = Features{};
             f.lang_pdfa2 = {tree_lang};
             f.role_map_cycle = true;
         },
         {}},
    };
    for (const Case& c : cases) {
        InspectionSummary s = good_inspections();
        // The spoiler gets the feature summary inside s and s itself, so one lambda can edit both.
        c.spoil(s.document_features, s);
        // Derives the XMP part and letter from the profile. Rows use only A and B profiles, so no
        // U letter is needed.
        const char* part = is_pdfa1(c.profile) ? "1" : is_pdfa2(c.profile) ? "2" : "3";
        const char* letter = is_level_a(c.profile) ? "A" : "B";
        EXPECT_EQ(run(document_with(pdfa_xmp(part, letter)), s, c.profile).failures, c.expected) << c.name;
    }
}

// The message escapes each value. A quote or backslash gains a backslash, tab, CR and LF become \t
// \r \n, and NUL becomes \0.
TEST(RequireSingleDeclaredValue, EscapesEveryValue) {
    // The length argument keeps the NUL byte, which a plain literal would end at.
    const std::vector<std::string> values = {"a\"b\\c", "t\tr\rn\n", std::string("z\0", 2)};
    // The predicate accepts every value, so this failure comes from the count of three alone.
    const auto f = rules::identification_rules::require_single_declared_value(values, "PDF/A part", "one value 1", "RULE-001",
                                                              std::nullopt, [](std::string_view) { return true; });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message,
              "XMP declares PDF/A part values [\"a\\\"b\\\\c\", \"t\\tr\\rn\\n\", \"z\\0\"], expected exactly one value 1");
    EXPECT_EQ(f->category, FailureCategory::Metadata);
    const std::vector<std::string> one = {"x"};
    // A single value the predicate accepts gives no failure.
    EXPECT_FALSE(rules::identification_rules::require_single_declared_value(one, "l", "e", "R", std::nullopt,
                                                            [](std::string_view v) { return v == "x"; }));
}

}  // namespace
}  // namespace tessora
