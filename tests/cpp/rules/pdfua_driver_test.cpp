/*
 * Drives the PDF/UA-1 profile through the rule driver the same way: conforming fixture summaries
 * are spoiled one fact at a time. The report's rule ids, messages, blamed objects and counts are
 * checked with and without the stop flag. It also checks that a document the reader could not
 * decrypt ends in a ValidationError rather than a report. The catalog-level rule functions are
 * called directly to show which dictionary each one blames.
 */
#include "rules/pdfua_driver.h"

#include "driver_fixtures.h"
#include "rules/profiles.h"
#include "rules/rule_driver.h"

#include <gtest/gtest.h>

namespace tessora {

using inspection::DocumentSummary;
using inspection::InspectionSummary;
namespace {

using enum ValidationProfile;
using namespace driver_fixtures;
using Ids = std::vector<std::string>;
using features::document_features::DocumentFeatureSummary;

// Fixes the profile to PdfUa1 and unwraps with value(), so callers expect a report.
ValidationReport run(DocumentSummary d, InspectionSummary s, bool stop = false) {
    return rules::rule_driver::validate_document(std::move(d), std::move(s), PdfUa1, stop).value();
}

TEST(PdfuaDriver, ConformingSummaryPasses) {
    const ValidationReport r = run(document_with(pdfua_xmp()), good_inspections());
    EXPECT_TRUE(r.is_compliant) << ::testing::PrintToString(rule_ids(r));
    EXPECT_EQ(r.total, rules::profiles::implemented_check_count(PdfUa1));
    EXPECT_EQ(r.profile, PdfUa1);
}

// Without XMP the identification schema rule is the first stop point. When stopped, it is the only
// failure, yet total stays at the full count with passed one fewer.
TEST(PdfuaDriver, WithoutXmp) {
    DocumentSummary d = document_with(nullptr);
    const ValidationReport stopped = run(d, good_inspections(), true);
    ASSERT_EQ(stopped.failures.size(), 1u);
    EXPECT_EQ(stopped.failures[0], (ValidationFailure{PdfObjectId{2, 0}, "PDFUA1-ID-SCHEMA-001",
                                                      "XMP does not contain the PDF/UA Identification schema",
                                                      FailureCategory::Metadata}));
    EXPECT_EQ(stopped.total, rules::profiles::implemented_check_count(PdfUa1));
    EXPECT_EQ(stopped.passed, stopped.total - 1);

    const ValidationReport full = run(d, good_inspections());
    // The full run adds the part rule and the dc:title rule, both of which read the absent XMP.
    EXPECT_EQ(rule_ids(full), (Ids{"PDFUA1-ID-PART-001", "PDFUA1-ID-SCHEMA-001", "PDFUA1-METADATA-TITLE-001"}));
    EXPECT_EQ(full.failures[0].message, "XMP has no pdfuaid:part declaration");
    EXPECT_EQ(full.failures[2].message, "the catalog Metadata stream must contain a dc:title entry");
}

// "+1" reads as the integer 1 and passes. A wrong part or a repeated right one fails, with the
// values quoted in the message.
TEST(PdfuaDriver, PartValues) {
    const struct {
        std::vector<std::string> values;
        const char* message;  // empty: passes
    } cases[] = {
        {{"1"}, ""},
        {{"+1"}, ""},
        {{"2"}, "XMP declares PDF/UA part values [\"2\"], expected exactly one value 1"},
        {{"1", "1"}, "XMP declares PDF/UA part values [\"1\", \"1\"], expected exactly one value 1"},
    };
    for (const auto& c : cases) {
        auto xmp = pdfua_xmp();
        xmp->pdfuaid_part_values = c.values;
        const ValidationReport r = run(document_with(xmp), good_inspections());
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(r.is_compliant);
            continue;
        }
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].rule_id, "PDFUA1-ID-PART-001");
        EXPECT_EQ(r.failures[0].message, c.message);
    }
}

// Header, prefix and metadata faults in one document give four failures in a full run.
TEST(PdfuaDriver, PrefixHeaderAndMetadataStages) {
    auto xmp = pdfua_xmp();
    xmp->pdfuaid_prefix_codes = {5, 3};
    DocumentSummary d = document_with(xmp);
    d.metadata_type_ok = false;
    InspectionSummary s = good_inspections();
    s.header.header_1x_valid = false;
    const ValidationReport r = run(d, s);
    EXPECT_EQ(rule_ids(r), (Ids{"PDFUA1-HEADER-001", "PDFUA1-ID-CORR-PREFIX-001", "PDFUA1-ID-PART-PREFIX-001",
                                "PDFUA1-METADATA-STRUCTURE-001"}));
    EXPECT_EQ(r.failures[0].message, "the file header must match %PDF-1.n with n between 0 and 7");
    EXPECT_EQ(r.failures[0].category, FailureCategory::Conformance);
    EXPECT_EQ(r.failures[1].message,
              "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid");
    EXPECT_EQ(r.failures[3].category, FailureCategory::Metadata);

    // With stop only the part-prefix rule remains: the prefix rules run before the header and
    // metadata stages, and each is its own stop point.
    const ValidationReport stopped = run(d, s, true);
    EXPECT_EQ(rule_ids(stopped), (Ids{"PDFUA1-ID-PART-PREFIX-001"}));
}

// /P needs the bit with value 0x200. -4 is ...FFFC in two's complement, so that bit is set. -3904
// (...F0C0) and -516 (...FDFC) both have it clear, 0x1FF stops just below it, and a missing /P
// fails too.
TEST(PdfuaDriver, EncryptionPermissions) {
    const struct {
        std::optional<int64_t> p;
        bool passes;
    } cases[] = {{0x200, true}, {-4, true}, {-3904, false}, {std::nullopt, false}, {0x1FF, false}, {-516, false}};
    for (const auto& c : cases) {
        DocumentSummary d = document_with(pdfua_xmp());
        d.encrypted = true;
        d.encrypt_id = PdfObjectId{7, 0};
        d.encryption_permissions = c.p;
        const ValidationReport r = run(d, good_inspections());
        if (c.passes) {
            EXPECT_TRUE(r.is_compliant) << c.p.value_or(0);
            continue;
        }
        ASSERT_EQ(r.failures.size(), 1u);
        // The failure blames the encryption dictionary 7 0 rather than the catalog.
        EXPECT_EQ(r.failures[0], (ValidationFailure{
                                     PdfObjectId{7, 0}, "PDFUA1-ENCRYPTION-P-001",
                                     "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
                                     FailureCategory::Conformance}));
    }
}

// The stub of a document the reader could not decrypt knows the catalog's id
// and /P, but no XMP and none of the catalog's entries: no report, not even
// the permission failure that its /P would give.
TEST(PdfuaDriver, UndecryptedDocumentIsAnErrorNotAReport) {
    using enum pdf::security::CannotOpen;
    const struct {
        std::optional<pdf::security::CannotOpen> reason;
        std::optional<int64_t> p;
        const char* text;
    } cases[] = {
        {UserPasswordRequired, 0x200, "document is encrypted and cannot be read: a user password is required"},
        {UserPasswordRequired, -3904, "document is encrypted and cannot be read: a user password is required"},
        {UnsupportedHandler, std::nullopt,
         "document is encrypted and cannot be read: the security handler is not the standard one"},
        {UnsupportedRevision, -4, "document is encrypted and cannot be read: the encryption revision is not supported"},
        {MalformedDictionary, std::nullopt,
         "document is encrypted and cannot be read: the encryption dictionary is missing or malformed"},
        {std::nullopt, -4, "document is encrypted and cannot be read"},
    };
    // Every reason and /P pair, with or without stop, gives an EncryptedDocument error whose text
    // names the reason. With no reason, only the general sentence remains.
    for (const auto& c : cases) {
        DocumentSummary stub;
        stub.encrypted = stub.inspection_skipped = true;
        stub.catalog_id = PdfObjectId{1, 0};
        stub.encrypt_id = PdfObjectId{7, 0};
        stub.encryption_permissions = c.p;
        stub.cannot_open = c.reason;
        for (bool stop : {false, true}) {
            // Called directly because run() would unwrap the error.
            const auto r = rules::rule_driver::validate_document(stub, InspectionSummary{}, PdfUa1, stop);
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().kind, ValidationError::Kind::EncryptedDocument);
            EXPECT_EQ(r.error().to_string(), c.text);
        }
    }
}

// A language alternative without x-default fails only while the catalog has no /Lang; setting
// has_catalog_lang clears the failure.
TEST(PdfuaDriver, CatalogLangSuppressesTheMetadataLanguageRule) {
    auto xmp = pdfua_xmp();
    xmp->has_lang_alt_without_x_default = true;
    InspectionSummary s = good_inspections();
    const ValidationReport r = run(document_with(xmp), s);
    ASSERT_EQ(rule_ids(r), (Ids{"PDFUA1-METADATA-LANGUAGE-001"}));
    EXPECT_EQ(r.failures[0].message,
              "natural language for document metadata must be determinable from an x-default language alternative or "
              "the catalog /Lang");
    s.document_features.has_catalog_lang = true;
    EXPECT_TRUE(run(document_with(xmp), s).is_compliant);
}

// With no MarkInfo object id known, the suspects failure blames the catalog 1 0.
TEST(PdfuaDriver, SuspectsTrueFailsInTheDriver) {
    InspectionSummary s = good_inspections();
    s.document_features.suspects = true;
    s.document_features.catalog_id = PdfObjectId{1, 0};
    const ValidationReport r = run(document_with(pdfua_xmp()), s);
    ASSERT_EQ(rule_ids(r), (Ids{"PDFUA1-SUSPECTS-001"}));
    EXPECT_EQ(r.failures[0].object_id, (PdfObjectId{1, 0}));
}

// An empty feature summary fails the viewer-preferences, MarkInfo and struct-tree-root rules,
// listed here by rule id.
TEST(PdfuaDriver, UntaggedCatalogFailsItsThreeStagesInOrder) {
    InspectionSummary s = good_inspections();
    s.document_features = DocumentFeatureSummary{};
    s.document_features.catalog_id = PdfObjectId{1, 0};
    EXPECT_EQ(rule_ids(run(document_with(pdfua_xmp()), s)),
              (Ids{"PDFUA1-STRUCT-TREE-ROOT-001", "PDFUA1-TAGGED-DOCUMENT-001", "PDFUA1-VIEWER-PREFERENCES-001"}));
    // Viewer preferences come first among the stages, so a stopping run ends there.
    EXPECT_EQ(rule_ids(run(document_with(pdfua_xmp()), s, true)), (Ids{"PDFUA1-VIEWER-PREFERENCES-001"}));
}

// One spoiled fact per stage, in the order the stages run.
struct UaStage {
    const char* first_failure;
    // A plain function pointer; the spoilers capture nothing, so the lambdas convert to it.
    void (*spoil)(DocumentSummary&, metadata::XmpMetadata&, InspectionSummary&);
};
const UaStage kUaStagesInOrder[] = {
    {"PDFUA1-ID-SCHEMA-001", [](auto&, auto& x, auto&) { x.has_pdfuaid_schema = false; }},
    {"PDFUA1-ID-PART-001", [](auto&, auto& x, auto&) { x.pdfuaid_part_values.clear(); }},
    {"PDFUA1-ID-PART-PREFIX-001", [](auto&, auto& x, auto&) { x.pdfuaid_prefix_codes.insert(3); }},
    {"PDFUA1-ID-AMD-PREFIX-001", [](auto&, auto& x, auto&) { x.pdfuaid_prefix_codes.insert(4); }},
    {"PDFUA1-ID-CORR-PREFIX-001", [](auto&, auto& x, auto&) { x.pdfuaid_prefix_codes.insert(5); }},
    {"PDFUA1-HEADER-001", [](auto&, auto&, auto& s) { s.header.header_1x_valid = false; }},
    {"PDFUA1-ENCRYPTION-P-001",
     [](DocumentSummary& d, auto&, auto&) {
         // Encrypted with no /P entry at all, so the permission rule fails.
         d.encrypted = true;
         d.encryption_permissions.reset();
     }},
    {"PDFUA1-METADATA-STRUCTURE-001", [](DocumentSummary& d, auto&, auto&) { d.metadata_type_ok = false; }},
    {"PDFUA1-METADATA-TITLE-001", [](auto&, auto& x, auto&) { x.has_dc_title = false; }},
    {"PDFUA1-METADATA-LANGUAGE-001", [](auto&, auto& x, auto&) { x.has_lang_alt_without_x_default = true; }},
    {"PDFUA1-VIEWER-PREFERENCES-001", [](auto&, auto&, auto& s) { s.document_features.display_doc_title = false; }},
    {"PDFUA1-TAGGED-DOCUMENT-001", [](auto&, auto&, auto& s) { s.document_features.marked = false; }},
    {"PDFUA1-SUSPECTS-001", [](auto&, auto&, auto& s) { s.document_features.suspects = true; }},
    {"PDFUA1-STRUCT-TREE-ROOT-001", [](auto&, auto&, auto& s) { s.document_features.has_struct_tree_root = false; }},
};

// With the facts of one stage and of every later stage spoiled, the stop flag
// ends the run at that stage: the stages run in the order listed above.
TEST(PdfuaDriver, StagesStopInTheirOrder) {
    // Same scheme as the PDF/A stop test: spoil the chosen stage and every later one, then expect
    // only the chosen id.
    for (size_t first = 0; first < std::size(kUaStagesInOrder); ++first) {
        SCOPED_TRACE(kUaStagesInOrder[first].first_failure);
        auto xmp = pdfua_xmp();
        DocumentSummary d = document_with(nullptr);
        InspectionSummary s = good_inspections();
        // Spoilers run last to first and the prefix codes accumulate. When stopping at PART-PREFIX
        // the set also holds the codes from the AMD and CORR spoilers, yet only the part-prefix id
        // is reported.
        for (size_t stage = std::size(kUaStagesInOrder); stage-- > first;) kUaStagesInOrder[stage].spoil(d, *xmp, s);
        // The XMP is attached only after the spoilers have edited it.
        d.xmp = xmp;
        EXPECT_EQ(rule_ids(run(d, s, true)), (Ids{kUaStagesInOrder[first].first_failure}));
    }
}

// The four catalog rules append to one vector in call order, so indices follow the calls that
// produced failures.
TEST(PdfuaCatalogRules, BlameTheirDictionaryOrTheCatalog) {
    DocumentFeatureSummary f;
    f.catalog_id = PdfObjectId{1, 0};
    std::vector<ValidationFailure> out;
    rules::pdfua_driver::validate_viewer_preferences(f, out);
    rules::pdfua_driver::validate_mark_info(f, out);
    rules::pdfua_driver::validate_suspects(f, out);
    rules::pdfua_driver::validate_struct_tree_root_presence(f, out);
    // A default summary with only the catalog id gives three failures, all blaming the catalog.
    // Suspects defaults to false and raises nothing.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (ValidationFailure{PdfObjectId{1, 0}, "PDFUA1-VIEWER-PREFERENCES-001",
                                         "the document catalog ViewerPreferences dictionary must contain boolean "
                                         "/DisplayDocTitle true",
                                         FailureCategory::Conformance}));
    EXPECT_EQ(out[1], (ValidationFailure{PdfObjectId{1, 0}, "PDFUA1-TAGGED-DOCUMENT-001",
                                         "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                                         FailureCategory::Conformance}));
    EXPECT_EQ(out[2], (ValidationFailure{PdfObjectId{1, 0}, "PDFUA1-STRUCT-TREE-ROOT-001",
                                         "the document catalog must contain a StructTreeRoot entry describing the "
                                         "logical structure hierarchy",
                                         FailureCategory::Conformance}));

    f.has_mark_info = true;
    f.mark_info_id = PdfObjectId{4, 0};
    f.marked = false;
    f.suspects = true;
    f.has_viewer_preferences = true;
    f.display_doc_title = true;
    f.has_struct_tree_root = true;  // present passes, complete or not
    std::vector<ValidationFailure> second;
    rules::pdfua_driver::validate_viewer_preferences(f, second);
    rules::pdfua_driver::validate_mark_info(f, second);
    rules::pdfua_driver::validate_suspects(f, second);
    rules::pdfua_driver::validate_struct_tree_root_presence(f, second);
    // Once MarkInfo has an id, both the unmarked and the suspects failures blame it (4 0), and
    // viewer preferences with DisplayDocTitle true passes.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].rule_id, "PDFUA1-TAGGED-DOCUMENT-001");
    EXPECT_EQ(second[0].object_id, (PdfObjectId{4, 0}));
    EXPECT_EQ(second[1].rule_id, "PDFUA1-SUSPECTS-001");
    EXPECT_EQ(second[1].message, "the document catalog MarkInfo dictionary must not contain boolean /Suspects true");
    EXPECT_EQ(second[1].object_id, (PdfObjectId{4, 0}));

    f.marked = true;
    f.suspects = false;
    std::vector<ValidationFailure> none;
    rules::pdfua_driver::validate_mark_info(f, none);
    rules::pdfua_driver::validate_suspects(f, none);
    // With marked true and suspects false, neither MarkInfo rule adds a failure.
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tessora
