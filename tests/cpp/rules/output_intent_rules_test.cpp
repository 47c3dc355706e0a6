/*
 * Tests the output-intent rules, the choice of the PDF/A output colour space, and the Device
 * colour-space rules that compare against it. Helpers build stream-backed GTS_PDFA1 intents with
 * an optional ICC header and wrap them in a document whose catalog is 1 0 and whose OutputIntents
 * is an array. Findings about one intent name it with an "n g: " prefix, or "direct profile: "
 * when the profile has no object id. Document-wide findings blame the catalog.
 */
#include "rules/output_intent_rules.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using enum ValidationProfile;
namespace oi = rules::output_intent_rules;

// Produces a dictionary intent whose DestOutputProfile is a stream. A null profile_id stands for a
// direct profile, and a null header for a profile too short to read.
OutputIntentSummary stream_intent(std::optional<PdfObjectId> profile_id, std::optional<IccHeader> header,
                                  std::string subtype = "GTS_PDFA1") {
    OutputIntentSummary intent;
    intent.is_dictionary = true;
    intent.has_subtype = true;
    intent.subtype = std::move(subtype);
    intent.has_dest_output_profile = true;
    intent.dest_profile_is_stream = true;
    intent.dest_profile_id = profile_id;
    intent.icc_header = std::move(header);
    return intent;
}

// Arguments follow the IccHeader field order: device class, colour space, major version and minor
// version, with the minor version defaulting to 0.
IccHeader header(std::string device_class, std::string color_space, uint8_t major, uint8_t minor = 0) {
    return IccHeader{std::move(device_class), std::move(color_space), major, minor};
}

PdfDocument with_intents(std::vector<OutputIntentSummary> intents) {
    PdfDocument d;
    d.catalog_id = PdfObjectId{1, 0};
    d.output_intents.present = d.output_intents.is_array = true;
    d.output_intents.intents = std::move(intents);
    return d;
}

TEST(OutputIntentRules, ShortProfileNamesItsObject) {
    // A missing header is reported against the profile's own object, 9 0, not the catalog.
    const PdfDocument d = with_intents({stream_intent(PdfObjectId{9, 0}, std::nullopt)});
    std::vector<ValidationFailure> out;
    oi::validate_output_intents(PdfA1b, d, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (ValidationFailure{
                          PdfObjectId{9, 0}, "PDFA1B-OUTPUTINTENT-001",
                          "9 0: ICC output profile is shorter than the 20-byte header prefix required by this check",
                          FailureCategory::Conformance}));
}

TEST(OutputIntentRules, ProfileVersionAndClassPerProfile) {
    // A version 4.2 printer profile fails under PDF/A-1 and passes under PDF/A-2.
    const PdfDocument v4 = with_intents({stream_intent(PdfObjectId{5, 0}, header("prtr", "CMYK", 4, 2))});
    std::vector<ValidationFailure> a1, a2;
    oi::validate_output_intents(PdfA1b, v4, a1);
    oi::validate_output_intents(PdfA2b, v4, a2);
    ASSERT_EQ(a1.size(), 1u);
    EXPECT_EQ(a1[0].message, "5 0: ICC output profile has class \"prtr\", colour space \"CMYK\", and version 4.2");
    EXPECT_TRUE(a2.empty());

    // A scanner-class profile fails even under PDF/A-3. Because it is direct, the message gets the
    // "direct profile" prefix and the failure has no object id.
    const PdfDocument scanner = with_intents({stream_intent(std::nullopt, header("scnr", "RGB ", 2))});
    std::vector<ValidationFailure> a3;
    oi::validate_output_intents(PdfA3b, scanner, a3);
    ASSERT_EQ(a3.size(), 1u);
    EXPECT_EQ(a3[0].message, "direct profile: ICC output profile has class \"scnr\", colour space \"RGB \", and version 2.0");
    EXPECT_EQ(a3[0].object_id, std::nullopt);
}

TEST(OutputIntentRules, SeveralFindingsJoinWithoutObjectId) {
    // When a decode error is recorded, its text is reported in place of the short-header message.
    OutputIntentSummary bad_decode = stream_intent(PdfObjectId{6, 0}, std::nullopt);
    bad_decode.icc_error = "invalid ASCII hexadecimal stream";
    OutputIntentSummary not_stream = stream_intent(PdfObjectId{7, 0}, std::nullopt);
    not_stream.dest_profile_is_stream = false;  // skipped by the profile check
    // The first and third intents share 6 0, so both findings carry that prefix. They are joined
    // with "; " into one failure, which then names no single object.
    const PdfDocument d = with_intents(
        {bad_decode, not_stream, stream_intent(PdfObjectId{6, 0}, header("spac", "Lab ", 2, 1))});
    std::vector<ValidationFailure> out;
    oi::validate_output_intents(PdfA2b, d, out);
    // Only the first failure is checked here, so others may follow it.
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0].message,
              "6 0: invalid ASCII hexadecimal stream; 6 0: ICC output profile has class \"spac\", colour space \"Lab \", "
              "and version 2.1");
    EXPECT_EQ(out[0].object_id, std::nullopt);
}

TEST(OutputIntentRules, DifferentIndirectProfilesAndDirectOnesIgnored) {
    const IccHeader ok = header("prtr", "CMYK", 2);
    OutputIntentSummary direct = stream_intent(std::nullopt, ok);
    // A direct profile beside one indirect profile is not a conflict, because only indirect
    // references are compared.
    const PdfDocument mixed = with_intents({direct, stream_intent(PdfObjectId{5, 0}, ok)});
    std::vector<ValidationFailure> none;
    oi::validate_output_intents(PdfA1b, mixed, none);
    EXPECT_TRUE(none.empty());

    // Three distinct indirect profiles give one failure, which names only the first two that
    // differ, 5 0 and 6 0, and is charged to the catalog.
    const PdfDocument differing = with_intents({stream_intent(PdfObjectId{5, 0}, ok), direct,
                                                stream_intent(PdfObjectId{6, 0}, ok),
                                                stream_intent(PdfObjectId{7, 0}, ok)});
    std::vector<ValidationFailure> out;
    oi::validate_output_intents(PdfA1b, differing, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (ValidationFailure{PdfObjectId{1, 0}, "PDFA1B-OUTPUTINTENT-IDENTITY-001",
                                         "output intents reference different indirect destination profiles: 5 0 and 6 0",
                                         FailureCategory::Conformance}));
}

TEST(OutputIntentRules, PdfxProfileReferenceOnlyUnderPdfA2And3) {
    // The intent has no profile stream at all, only the DestOutputProfileRef flag. It is reported
    // under PDF/A-3 but not under PDF/A-1.
    OutputIntentSummary pdfx;
    pdfx.is_dictionary = true;
    pdfx.subtype = "GTS_PDFX";
    pdfx.has_dest_output_profile_ref = true;
    const PdfDocument d = with_intents({pdfx});
    std::vector<ValidationFailure> a1, a3;
    oi::validate_output_intents(PdfA1b, d, a1);
    oi::validate_output_intents(PdfA3u, d, a3);
    EXPECT_TRUE(a1.empty());
    ASSERT_EQ(a3.size(), 1u);
    EXPECT_EQ(a3[0], (ValidationFailure{PdfObjectId{1, 0}, "PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
                                        "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
                                        FailureCategory::Conformance}));
}

TEST(OutputColourSpace, LastQualifyingIntentGoverns) {
    // The GTS_PDFX intent is not used. Of the two PDF/A intents, the later one, with CMYK, wins
    // over the earlier RGB one.
    const std::vector<OutputIntentSummary> intents = {
        stream_intent(PdfObjectId{5, 0}, header("mntr", "RGB ", 2)),
        stream_intent(PdfObjectId{6, 0}, header("prtr", "CMYK", 2), "GTS_PDFA2"),
        stream_intent(PdfObjectId{7, 0}, header("prtr", "GRAY", 2), "GTS_PDFX"),
    };
    EXPECT_EQ(oi::pdfa_output_color_space(intents), "CMYK");
    EXPECT_EQ(oi::pdfa_output_color_space({}), std::nullopt);
    // The governing intent without a header gives none, even after a good one.
    const std::vector<OutputIntentSummary> headerless = {intents[0], stream_intent(PdfObjectId{8, 0}, std::nullopt)};
    EXPECT_EQ(oi::pdfa_output_color_space(headerless), std::nullopt);
}

TEST(DeviceColourRules, CompareAgainstTheOutputColourSpace) {
    content::colour::ColourSummary colour;
    colour.device_rgb_location = "page 1";
    colour.device_cmyk_location = "page 2";
    colour.device_gray_location = "content default DeviceGray";

    std::vector<ValidationFailure> cmyk;
    // With CMYK output only DeviceRGB is flagged. The output space is printed in the form
    // Some("CMYK").
    oi::validate_device_color_spaces(std::string("CMYK"), colour, cmyk);
    ASSERT_EQ(cmyk.size(), 1u);
    EXPECT_EQ(cmyk[0], (ValidationFailure{std::nullopt, "PDFA1B-DEVICE-RGB-001",
                                          "DeviceRGB is selected in page 1, but the PDF/A-1 output colour space is "
                                          "Some(\"CMYK\")",
                                          FailureCategory::Conformance}));

    std::vector<ValidationFailure> none;
    // With no output space, DeviceRGB and DeviceCMYK are flagged with None printed, and DeviceGray
    // gets its own rule and wording. Failures from this function carry no object id.
    oi::validate_device_color_spaces(std::nullopt, colour, none);
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(none[0].message, "DeviceRGB is selected in page 1, but the PDF/A-1 output colour space is None");
    EXPECT_EQ(none[1].message, "DeviceCMYK is selected in page 2, but the PDF/A-1 output colour space is None");
    EXPECT_EQ(none[2], (ValidationFailure{std::nullopt, "PDFA1B-DEVICE-GRAY-001",
                                          "DeviceGray is selected in content default DeviceGray, but no PDF/A-1 output "
                                          "colour space is defined",
                                          FailureCategory::Conformance}));

    std::vector<ValidationFailure> empty;
    // A colour summary with no locations yields nothing, even when no output colour space is
    // defined.
    oi::validate_device_color_spaces(std::nullopt, {}, empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace tessora
