/*
 * Tests that the identification inspections report pdfaid and pdfuaid properties written under
 * prefixes other than the standard ones, as sets of numeric codes kept apart for each schema.
 * codes_of parses one body and runs both inspections on the same packet. The codes are checked as
 * sets against the case table and are not looked up by name.
 */
#include "metadata/identification.h"

#include "xmp_fixture.h"

#include <gtest/gtest.h>

namespace tessora::metadata {
namespace {

using testing::parse_rdf;

struct Codes {
    CodeSet pdfaid;
    CodeSet pdfuaid;
};

// Both inspections read the same parsed packet, so a single body yields both sets at once.
Codes codes_of(std::string_view body) {
    auto p = parse_rdf(body);
    return {inspect_identification_prefixes(p->doc, p->rdf, p->text),
            inspect_pdfua_identification_prefixes(p->doc, p->rdf, p->text)};
}

TEST(IdentificationPrefixes, Cases) {
    // Binds the pdfuaid namespace to the prefix ua, so properties under that prefix can be checked
    // for codes.
    const std::string ua = " xmlns:ua='" + std::string(ns::kPdfuaId) + "'";
    // Binds the pdfaid namespace to an upper-case prefix, which the table expects to be reported
    // like the pdfa prefix.
    const std::string upper = " xmlns:PDFAID='" + std::string(ns::kPdfaId) + "'";
    struct Case {
        std::string body;
        CodeSet pdfaid;
        CodeSet pdfuaid;
    };
    // The standard prefixes, and a default namespace without a prefix, give no codes. Each
    // pdfa-prefixed property adds its own code, so all four properties give four codes. When a
    // property appears twice, only its first occurrence decides whether a code is reported.
    const Case cases[] = {
        {"<rdf:Description/>", {}, {}},
        {"<rdf:Description pdfaid:part='1' pdfaid:conformance='B'><pdfaid:amd>a</pdfaid:amd>"
         "<pdfuaid:part>1</pdfuaid:part></rdf:Description>",
         {},
         {}},
        {"<rdf:Description><pdfa:part>1</pdfa:part></rdf:Description>", {4}, {}},
        {"<rdf:Description pdfa:part='1' pdfa:conformance='B' pdfa:amd='x' pdfa:corr='y'/>", {4, 5, 6, 7}, {}},
        {"<rdf:Description><part xmlns='http://www.aiim.org/pdfa/ns/id/'>1</part></rdf:Description>", {}, {}},
        {"<rdf:Description" + ua + "><ua:amd>x</ua:amd><ua:part>1</ua:part><ua:corr>c</ua:corr></rdf:Description>",
         {},
         {3, 4, 5}},
        // Only the first occurrence counts.
        {"<rdf:Description pdfaid:conformance='B'/><rdf:Description><pdfa:conformance>B</pdfa:conformance>"
         "</rdf:Description>",
         {},
         {}},
        {"<rdf:Description pdfa:conformance='B'/><rdf:Description><pdfaid:conformance>B</pdfaid:conformance>"
         "</rdf:Description>",
         {5},
         {}},
        {"<rdf:Description" + upper + "><PDFAID:part>1</PDFAID:part></rdf:Description>", {4}, {}},
        // pdfuaid codes and pdfaid codes are separate sets.
        {"<rdf:Description" + ua + " ua:amd='1' pdfa:amd='1'/>", {6}, {4}},
    };
    for (const Case& c : cases) {
        const Codes codes = codes_of(c.body);
        EXPECT_EQ(codes.pdfaid, c.pdfaid) << c.body;
        EXPECT_EQ(codes.pdfuaid, c.pdfuaid) << c.body;
    }
}

}  // namespace
}  // namespace tessora::metadata
