/*
 * Tests the preflight gate has_preflight_failure, which decides from the document summary, its XMP
 * metadata and the header summary whether a file fails before the full rule run. Each case starts
 * from the fixtures' conforming header and XMP for the profile and spoils a single field. So each
 * condition is shown to fail on its own, and the allowances kept by PDF/A-1 and the conditions
 * that PDF/UA-1 leaves to the rule driver are pinned down.
 */
#include "rules/validation.h"

#include "driver_fixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessora {

using inspection::DocumentSummary;
namespace {

using enum ValidationProfile;
using namespace driver_fixtures;

// Thin wrapper so each expectation reads as a single call.
bool preflight_fails(const DocumentSummary& d, const core::syntax::HeaderSummary& h, ValidationProfile p) {
    return rules::validation::has_preflight_failure(d, h, p);
}

// The second line shows that a part 1 file declaring level A still passes the PDF/A-1b gate.
TEST(Preflight, ConformingSummariesPass) {
    EXPECT_FALSE(preflight_fails(document_with(pdfa_xmp("1", "B")), good_header(), PdfA1b));
    EXPECT_FALSE(preflight_fails(document_with(pdfa_xmp("1", "A")), good_header(), PdfA1b));
    EXPECT_FALSE(preflight_fails(document_with(pdfa_xmp("2", "U")), good_header(), PdfA2u));
    EXPECT_FALSE(preflight_fails(document_with(pdfua_xmp()), good_header(), PdfUa1));
}

// Each spoil changes exactly one field; a case whose name ends in "under 2" fails under part 2
// only, as the PDF/A-1 allowance test shows.
TEST(Preflight, EachPdfaConditionFailsAlone) {
    using Spoil = std::function<void(DocumentSummary&, metadata::XmpMetadata&, core::syntax::HeaderSummary&)>;
    const struct {
        const char* name;
        ValidationProfile profile;
        Spoil spoil;
    } cases[] = {
        {"header", PdfA1b, [](auto&, auto&, auto& h) { h.binary_comment = false; }},
        {"2.0 header", PdfA2b, [](auto&, auto&, auto& h) { h.header_1x_valid = false; }},
        {"empty last id", PdfA2b, [](auto&, auto&, auto& h) { h.last_trailer_id = ""; }},
        {"no id anywhere", PdfA1b, [](auto& d, auto&, auto& h) { h.last_trailer_id.reset(); d.trailer_id.reset(); }},
        {"linearized without first id", PdfA1b, [](auto&, auto&, auto& h) { h.linearized = true; }},
        {"linearized ids differ", PdfA1b,
         [](auto&, auto&, auto& h) {
             // The chained assignment sets both linearized and first_trailer_has_id to true.
             h.linearized = h.first_trailer_has_id = true;
             h.first_trailer_id = "other";
         }},
        {"encrypted", PdfA1b, [](auto& d, auto&, auto&) { d.encrypted = true; }},
        {"no catalog", PdfA1b, [](auto& d, auto&, auto&) { d.has_catalog = false; }},
        {"metadata subtype", PdfA1b, [](auto& d, auto&, auto&) { d.metadata_subtype_ok = false; }},
        {"metadata filter", PdfA1b, [](auto& d, auto&, auto&) { d.metadata_has_filter = true; }},
        {"xmp error", PdfA1b, [](auto& d, auto&, auto&) { d.xmp_error = "bad"; }},
        {"bytes attribute", PdfA1b, [](auto&, auto& x, auto&) { x.packet_has_bytes_attribute = true; }},
        {"no pdfaid schema", PdfA1b, [](auto&, auto& x, auto&) { x.has_pdfaid_schema = false; }},
        {"not utf-8 under 2", PdfA2b, [](auto&, auto& x, auto&) { x.is_utf8_encoded = false; }},
        {"extension code", PdfA1b, [](auto&, auto& x, auto&) { x.extension_schema_codes = {3}; }},
        {"value type", PdfA1b, [](auto&, auto& x, auto&) { x.predefined_value_type_mismatches = {"k"}; }},
        {"corr prefix under 2", PdfA2b, [](auto&, auto& x, auto&) { x.pdfaid_prefix_codes = {7}; }},
        {"part prefix under 1", PdfA1b, [](auto&, auto& x, auto&) { x.pdfaid_prefix_codes = {4}; }},
        {"wrong part", PdfA2b, [](auto&, auto& x, auto&) { x.pdfaid_part_values = {"1"}; }},
        {"lower-case letter", PdfA1b, [](auto&, auto& x, auto&) { x.pdfaid_conformance_values = {"b"}; }},
        {"two letters", PdfA1b, [](auto&, auto& x, auto&) { x.pdfaid_conformance_values = {"BB"}; }},
        {"a-level needs A", PdfA1a, [](auto&, auto& x, auto&) { x.pdfaid_conformance_values = {"B"}; }},
    };
    // The part comes from the profile: PdfA1b and PdfA1a give "1" and every other case gives "2",
    // so "2.0 header" under PdfA2b starts from part "2", level B.
    for (const auto& c : cases) {
        const std::string part = c.profile == PdfA1b || c.profile == PdfA1a ? "1" : "2";
        // Only PdfA1a declares level A, which is what lets the "a-level needs A" case fail by
        // switching to "B".
        auto xmp = pdfa_xmp(part, c.profile == PdfA1a ? "A" : "B");
        DocumentSummary d = document_with(xmp);
        core::syntax::HeaderSummary h = good_header();
        // The XMP is spoiled through the pointer, after the document summary has been built from
        // it.
        c.spoil(d, *xmp, h);
        EXPECT_TRUE(preflight_fails(d, h, c.profile)) << c.name;
    }
}

// Prefix code 7 and non-UTF-8 XMP, which fail under part 2 above, are allowed here, and so is a
// last trailer /ID that is missing or empty.
TEST(Preflight, PdfA1Allowances) {
    auto xmp = pdfa_xmp("1", "B");
    xmp->pdfaid_prefix_codes = {7};
    xmp->is_utf8_encoded = false;
    DocumentSummary d = document_with(xmp);
    core::syntax::HeaderSummary h = good_header();
    h.last_trailer_id.reset();  // the reader's trailer carries an /ID
    EXPECT_FALSE(preflight_fails(d, h, PdfA1b));
    // An empty last /ID, which fails PDF/A-2b in the loop above, also passes PDF/A-1b.
    h.last_trailer_id = "";
    EXPECT_FALSE(preflight_fails(d, h, PdfA1b));
}

// Filtered metadata fails part 1 only; parts 2 and 3 accept it.
TEST(Preflight, FilteredMetadataFailsPdfA1Only) {
    const struct {
        ValidationProfile profile;
        const char* part;
        bool fails;
    } cases[] = {{PdfA1b, "1", true}, {PdfA2b, "2", false}, {PdfA3b, "3", false}};
    for (const auto& c : cases) {
        DocumentSummary d = document_with(pdfa_xmp(c.part, "B"));
        d.metadata_has_filter = true;
        EXPECT_EQ(preflight_fails(d, good_header(), c.profile), c.fails) << c.part;
    }
}

// PDF/UA-1 gates on its own identification schema, encryption permissions, header, metadata type
// and dc:title; the last three cases must pass.
TEST(Preflight, PdfUa1Conditions) {
    using Spoil = std::function<void(DocumentSummary&, metadata::XmpMetadata&, core::syntax::HeaderSummary&)>;
    const struct {
        const char* name;
        bool fails;
        Spoil spoil;
    } cases[] = {
        {"no pdfuaid", true, [](auto&, auto& x, auto&) { x.has_pdfuaid_schema = false; }},
        {"part 2", true, [](auto&, auto& x, auto&) { x.pdfuaid_part_values = {"2"}; }},
        {"amd prefix", true, [](auto&, auto& x, auto&) { x.pdfuaid_prefix_codes = {4}; }},
        {"encrypted without /P", true, [](auto& d, auto&, auto&) { d.encrypted = true; }},
        {"encrypted, bit 10 clear", true,
         [](auto& d, auto&, auto&) {
             // 0x1FF sets the nine low permission bits and leaves 0x200, bit 10 counted from 1,
             // clear, so the gate fails.
             d.encrypted = true;
             d.encryption_permissions = 0x1FF;
         }},
        {"encrypted, bit 10 set", false,
         [](auto& d, auto&, auto&) {
             // 0x200 is bit 10 on its own, which is enough to pass while encrypted.
             d.encrypted = true;
             d.encryption_permissions = 0x200;
         }},
        {"2.0 header", true, [](auto&, auto&, auto& h) { h.header_1x_valid = false; }},
        {"metadata type", true, [](auto& d, auto&, auto&) { d.metadata_type_ok = false; }},
        {"no title", true, [](auto&, auto& x, auto&) { x.has_dc_title = false; }},
        // Not looked at on this road: the driver's rules cover them.
        {"xmp error", false, [](auto& d, auto&, auto&) { d.xmp_error = "bad"; }},
        {"no trailer id", false, [](auto& d, auto&, auto& h) { h.last_trailer_id.reset(); d.trailer_id.reset(); }},
        {"bytes attribute", false, [](auto&, auto& x, auto&) { x.packet_has_bytes_attribute = true; }},
    };
    // Each case builds a fresh PDF/UA XMP, document and header, so no spoil leaks into the next
    // case.
    for (const auto& c : cases) {
        auto xmp = pdfua_xmp();
        DocumentSummary d = document_with(xmp);
        core::syntax::HeaderSummary h = good_header();
        c.spoil(d, *xmp, h);
        EXPECT_EQ(preflight_fails(d, h, PdfUa1), c.fails) << c.name;
    }
}

}  // namespace
}  // namespace tessora
