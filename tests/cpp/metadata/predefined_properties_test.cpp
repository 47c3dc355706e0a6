/*
 * Tests the built-in XMP 2004 property tables and the two inspections over them: one reports
 * undefined properties and the other reports value-type mismatches. Each takes a flag that selects
 * the larger later table. Table lines have the form "{uri}name=type", and lookups return the type
 * text.
 */
#include "metadata/predefined_properties.h"

#include "xmp_fixture.h"

#include <gtest/gtest.h>

namespace tessora::metadata {
namespace {

const std::string kExif(ns::kExif);
const std::string kPhotoshop(ns::kPhotoshop);

TEST(PredefinedProperties, Tables) {
    // Fixes both table sizes, so adding or removing any line fails here.
    EXPECT_EQ(predefined_xmp2004_lines(false).size(), 172u);
    EXPECT_EQ(predefined_xmp2004_lines(true).size(), 282u);
    // Only the base table is checked for sorted order. The later table begins with its additions,
    // as the next check shows.
    EXPECT_TRUE(std::is_sorted(predefined_xmp2004_lines(false).begin(), predefined_xmp2004_lines(false).end()));
    EXPECT_EQ(predefined_xmp2004_lines(true).front(), "{" + std::string(ns::kPdfaId) + "}corr=text");

    // The first line wins: the later additions are read first.
    EXPECT_EQ(predefined_xmp2004_type(ns::kExif, "GPSMeasureMode", false), std::optional<std::string_view>("integer"));
    // With the later table, its added line changes GPSMeasureMode from integer to text.
    EXPECT_EQ(predefined_xmp2004_type(ns::kExif, "GPSMeasureMode", true), std::optional<std::string_view>("text"));
    EXPECT_EQ(predefined_xmp2004_type(ns::kPhotoshop, "SupplementalCategories", false),
              std::optional<std::string_view>("text"));
    EXPECT_EQ(predefined_xmp2004_type(ns::kPhotoshop, "SupplementalCategories", true),
              std::optional<std::string_view>("bag text"));
    EXPECT_EQ(predefined_xmp2004_type(ns::kXmp, "CreateDate", false), std::optional<std::string_view>("date"));
    EXPECT_EQ(predefined_xmp2004_type(ns::kDc, "title", false), std::optional<std::string_view>("lang alt"));
    // Rating is not in the base table, and the lookup is case-sensitive, so createdate does not
    // match CreateDate.
    EXPECT_EQ(predefined_xmp2004_type(ns::kXmp, "Rating", false), std::nullopt);
    EXPECT_EQ(predefined_xmp2004_type(ns::kXmp, "createdate", false), std::nullopt);

    // These three namespaces are predefined only in the later table.
    for (std::string_view uri : {ns::kXmpDM, ns::kCrs, ns::kAux}) {
        EXPECT_FALSE(predefined_xmp2004_namespace(uri, false)) << uri;
        EXPECT_TRUE(predefined_xmp2004_namespace(uri, true)) << uri;
    }
    for (std::string_view uri : {ns::kDc, ns::kXmp, ns::kXmpMM, ns::kXmpRights, ns::kXmpBJ, ns::kXmpTPg, ns::kPdf,
                                 ns::kPhotoshop, ns::kTiff, ns::kExif, ns::kPdfaId})
        EXPECT_TRUE(predefined_xmp2004_namespace(uri, false)) << uri;
    // The pdfuaid namespace, the old dc namespace and the empty URI are not predefined, even in
    // the later table.
    EXPECT_FALSE(predefined_xmp2004_namespace(ns::kPdfuaId, true));
    EXPECT_FALSE(predefined_xmp2004_namespace(ns::kDcOld, true));
    EXPECT_FALSE(predefined_xmp2004_namespace("", true));
}

// Findings use "{uri}name", and mismatches add the expected type or "undefined". Properties under
// the old dc namespace are reported under the current dc URI. The flag decides whether Rating and
// GPSMeasureMode are known, and as which type.
TEST(PredefinedProperties, Inspections) {
    const std::string dc(ns::kDc);
    const std::string xmp(ns::kXmp);
    const std::string id(ns::kPdfaId);
    struct Case {
        std::string body;
        bool later;
        TextSet undefined;
        TextSet mismatches;
    };
    // pdfaid:part accepts 2 but not 2.0 as an integer. With the base table, xmpDM:tempo gives no
    // finding of either kind; with the later table its value is checked as a real. A plain
    // attribute and the pdfaExtension:schemas element give nothing.
    const Case cases[] = {
        {"<rdf:Description pdfaid:part='1' pdfaid:conformance='B' xmp:CreateDate='2024-01-01T10:00:00Z'>"
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title></rdf:Description>",
         false, {}, {}},
        {"<rdf:Description pdfaid:part='2.0'/>", false, {}, {"{" + id + "}part (integer)"}},
        {"<rdf:Description pdfaid:part='2'/>", false, {}, {}},
        {"<rdf:Description><dc:title>plain</dc:title></rdf:Description>", false, {}, {"{" + dc + "}title (lang alt)"}},
        {"<rdf:Description><dcold:title>plain</dcold:title></rdf:Description>", false, {},
         {"{" + dc + "}title (lang alt)"}},
        {"<rdf:Description xmp:Rating='3'/>", false, {"{" + xmp + "}Rating"}, {"{" + xmp + "}Rating (undefined)"}},
        {"<rdf:Description xmp:Rating='3'/>", true, {}, {}},
        {"<rdf:Description xmp:Rating='high'/>", true, {}, {"{" + xmp + "}Rating (real)"}},
        {"<rdf:Description exif:GPSMeasureMode='2D'/>", false, {}, {"{" + kExif + "}GPSMeasureMode (integer)"}},
        {"<rdf:Description exif:GPSMeasureMode='2D'/>", true, {}, {}},
        {"<rdf:Description pdfaid:corr='1'/>", false, {"{" + id + "}corr"}, {"{" + id + "}corr (undefined)"}},
        {"<rdf:Description xmpDM:tempo='fast'/>", false, {}, {}},
        {"<rdf:Description xmpDM:tempo='fast'/>", true, {}, {"{" + std::string(ns::kXmpDM) + "}tempo (real)"}},
        {"<rdf:Description plain='x'><pdfaExtension:schemas>x</pdfaExtension:schemas></rdf:Description>", false,
         {}, {}},
        // Attributes in the rdf or xml namespaces of a description count as properties.
        {"<rdf:Description xml:lang='en'/>", false, {}, {}},
    };
    // Every case passes an empty set as the final argument of both inspections.
    for (const Case& c : cases) {
        auto p = testing::parse_rdf(c.body);
        EXPECT_EQ(inspect_predefined_xmp_properties(p->doc, p->rdf, p->text, c.later, {}), c.undefined) << c.body;
        EXPECT_EQ(inspect_predefined_xmp_value_types(p->doc, p->rdf, p->text, c.later, {}), c.mismatches) << c.body;
    }
}

}  // namespace
}  // namespace tessora::metadata
