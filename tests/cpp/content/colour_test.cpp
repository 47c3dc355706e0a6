/*
 * Checks the ICCBased and device-colour inspection in `content::colour`. Each test builds
 * in-memory ICC profile headers, stores them as PDF streams through the Fixture and selects colour
 * spaces at labelled locations as content execution would. It then runs `inspect` once through
 * IccRun and compares the ColourSummary finding lists and first-use locations. `texts` turns each
 * finding into its object number (or "-") plus its message, so the expectations read as plain
 * strings. The cases cover header checks for PDF/A-1 and PDF/A-2, /N agreement, stream decoding
 * and size limits, keying and order of findings, device colour first uses, looping colour spaces
 * and repeated selections.
 */
#include "content/colour.h"

#include "colour_test_support.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace tessora::content::colour {
namespace {

using namespace test_colour;

// A profile header: version at byte 8 (minor in the high nibble of byte 9),
// device class at 12, data colour space at 16.
std::string profile(std::string_view device_class, std::string_view space, uint8_t major, uint8_t minor = 0) {
    // 128 zero bytes reach past every header field written below (bytes 8 to 19). The 10-byte case
    // in ProfileHeadersAndComponents is built separately to fall short of that 20-byte prefix.
    std::string bytes(128, '\0');
    bytes[8] = char(major);
    // The minor version sits in the high nibble, so minor 2 becomes byte 0x20, which the checks
    // report as "version 4.2" when major is 4.
    bytes[9] = char(minor << 4);
    // Each replace swaps exactly 4 bytes, so every code passed in is 4 bytes long, padded with a
    // space as in "RGB " or "Lab ". A shorter code would shrink the string and shift the later
    // fields.
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, space);
    return bytes;
}

// Binds `ContentRun::inspect_with` to this namespace's `inspect`, so each test gets a summary or a
// PdfError from one call with optional limits.
struct IccRun : ContentRun {
    Result<ColourSummary, PdfError> inspect_all(SafetyLimits limits = {}) { return inspect_with(inspect, limits); }
};

// A table of header and /N variants. Each case gets its own run, with the profile always stored as
// object 20, so every expected message is prefixed with "20 ".
TEST(IccBasedInspection, ProfileHeadersAndComponents) {
    struct Case {
        const char* name;
        std::string data;
        // The /N value of the stream. A null object means the key is left out entirely (see the
        // choice of stream dictionary below).
        pdf::Object n;
        // Expected messages for the PDF/A-1 list, PDF/A-2 list and component list, given without
        // the object prefix that `prefixed` adds.
        std::vector<std::string> pdfa1;
        std::vector<std::string> pdfa2;
        std::vector<std::string> components;
    };
    const std::string v4_display = R"(ICCBased profile has class "mntr", colour space "RGB ", and version 4.2)";
    const std::string abstract = R"(ICCBased profile has class "abst", colour space "Lab ", and version 2.1)";
    // Version 4 fails only PDF/A-1 while version 5 and the abstract class fail both, and bytes
    // such as quote, 0x01 and backslash come back escaped. A mismatch between /N and the data
    // colour space goes to the component list only, and a real 3.0 for /N is reported as None, as
    // is a missing /N.
    const Case cases[] = {
        {"display RGB version 2", profile("mntr", "RGB ", 2, 1), integer(3), {}, {}, {}},
        {"printer CMYK version 2", profile("prtr", "CMYK", 2), integer(4), {}, {}, {}},
        {"input gray version 2", profile("scnr", "GRAY", 2), integer(1), {}, {}, {}},
        {"colour space class Lab", profile("spac", "Lab ", 2), integer(3), {}, {}, {}},
        {"display RGB version 4 fails PDF/A-1 only", profile("mntr", "RGB ", 4, 2), integer(3), {v4_display}, {}, {}},
        {"version 5 fails both", profile("mntr", "RGB ", 5), integer(3),
         {R"(ICCBased profile has class "mntr", colour space "RGB ", and version 5.0)"},
         {R"(ICCBased profile has class "mntr", colour space "RGB ", and version 5.0)"}, {}},
        {"abstract class fails both", profile("abst", "Lab ", 2, 1), integer(3), {abstract}, {abstract}, {}},
        {"odd bytes are quoted", profile("m\"\x01\\", "RGB ", 2), integer(3),
         {R"(ICCBased profile has class "m\"\u{1}\\", colour space "RGB ", and version 2.0)"},
         {R"(ICCBased profile has class "m\"\u{1}\\", colour space "RGB ", and version 2.0)"}, {}},
        {"/N 3 with CMYK data", profile("prtr", "CMYK", 2), integer(3), {}, {},
         {R"(ICCBased profile has /N Some(3) and data colour space "CMYK")"}},
        {"/N 3.0 is no integer", profile("mntr", "RGB ", 2), real(3), {}, {},
         {R"(ICCBased profile has /N None and data colour space "RGB ")"}},
        {"/N missing", profile("mntr", "RGB ", 2), pdf::Object::null(), {}, {},
         {R"(ICCBased profile has /N None and data colour space "RGB ")"}},
        {"/N through a reference", profile("scnr", "GRAY", 2), ref(60), {}, {}, {}},
        {"a 10-byte profile", std::string(10, 'x'), integer(3),
         {"ICCBased profile is shorter than the 20-byte header prefix required by this check"}, {},
         {"ICCBased profile is too short to determine its data colour space"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IccRun run;
        Fixture& f = run.f;
        // Object 60 holds integer 1, so the "/N through a reference" case resolves to 1 and
        // matches its GRAY data without a finding.
        f.add(60, integer(1));
        const pdf::Object stream =
            c.n.is_null() ? f.stream({}, c.data) : f.stream({{"N", c.n}}, c.data);
        f.add(20, stream);
        run.select(f.array({f.name("ICCBased"), ref(20)}), "page 1/cs");
        auto summary = run.inspect_all();
        ASSERT_TRUE(summary);
        // Adds the "20 " that `texts` puts in front of findings on object 20.
        auto prefixed = [](const std::vector<std::string>& messages) {
            std::vector<std::string> out;
            for (const std::string& m : messages) out.push_back("20 " + m);
            return out;
        };
        EXPECT_EQ(texts(summary->icc_pdfa1), prefixed(c.pdfa1));
        EXPECT_EQ(texts(summary->icc_pdfa2), prefixed(c.pdfa2));
        EXPECT_EQ(texts(summary->icc_components), prefixed(c.components));
    }
}

// The same abstract-class profile is reached through objects 20 and 21 and as one direct stream
// inside Indexed and Separation. Findings come once per key: object 21, though selected on two
// pages, appears once, and direct streams are keyed by location text and print as "-".
TEST(IccBasedInspection, ProfilesAreKeyedOnceAndOrderedByKey) {
    IccRun run;
    Fixture& f = run.f;
    const std::string bad = profile("abst", "RGB ", 2);
    // Object 21 is added before 20, so the expected order 20, 21 follows the key and not the order
    // objects were added or selected.
    f.add(21, f.stream({{"N", integer(3)}}, bad));
    f.add(20, f.stream({{"N", integer(3)}}, bad));
    const pdf::Object direct = f.stream({{"N", integer(3)}}, bad);
    const pdf::Object indexed = f.array({f.name("Indexed"), f.array({f.name("ICCBased"), direct}), integer(1),
                                         f.string("ab")});
    run.select(f.array({f.name("ICCBased"), ref(21)}), "page 1/cs");
    run.select(f.array({f.name("ICCBased"), ref(21)}), "page 2/cs");
    run.select(f.array({f.name("ICCBased"), ref(20)}), "page 3/cs");
    // "page 3/CS" differs from "page 3/cs" only in case, and gives a text key of its own.
    run.select(indexed, "page 3/CS");
    run.select(f.array({f.name("Separation"), f.name("Spot"), f.array({f.name("ICCBased"), direct}), ref(20)}),
               "page 4/cs");
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    const std::string text = R"(ICCBased profile has class "abst", colour space "RGB ", and version 2.0)";
    // Ids first, then the text keys "page 3/CS/Indexed base" and "page 4/cs/alternate".
    EXPECT_EQ(texts(summary->icc_pdfa1), (std::vector<std::string>{"20 " + text, "21 " + text, "- " + text, "- " + text}));
}

// Three separate runs: an undecodable stream, a compressed profile and a decoded profile over the
// size limit.
TEST(IccBasedInspection, ProfileDecoding) {
    {
        SCOPED_TRACE("undecodable profile: PDF/A-1 and component findings");
        IccRun run;
        Fixture& f = run.f;
        // "not flate" is no valid Flate data, so the header cannot be read at all.
        f.add(20, f.stream({{"N", integer(3)}, {"Filter", f.name("FlateDecode")}}, "not flate"));
        run.select(f.array({f.name("ICCBased"), ref(20)}), "page 1/cs");
        auto summary = run.inspect_all();
        ASSERT_TRUE(summary);
        ASSERT_EQ(summary->icc_pdfa1.size(), 1u);
        // rfind at position 0 is a prefix test; the rest of the message comes from the decoder and
        // is not pinned.
        EXPECT_EQ(summary->icc_pdfa1[0].message.rfind("could not decode ICCBased profile stream: ", 0), 0u);
        EXPECT_TRUE(summary->icc_pdfa2.empty());
        EXPECT_EQ(texts(summary->icc_components),
                  std::vector<std::string>{"20 could not decode the ICCBased profile colour space"});
    }
    {
        SCOPED_TRACE("compressed profile reads as its decoded bytes");
        IccRun run;
        Fixture& f = run.f;
        f.add(20, f.stream({{"N", integer(3)}, {"Filter", f.name("FlateDecode")}},
                           test_support::flate_compress(profile("mntr", "RGB ", 2))));
        run.select(f.array({f.name("ICCBased"), ref(20)}), "page 1/cs");
        auto summary = run.inspect_all();
        ASSERT_TRUE(summary);
        // An empty summary shows that the header was read from the decompressed bytes and passed
        // every check.
        EXPECT_EQ(*summary, ColourSummary{});
    }
    {
        SCOPED_TRACE("profile over the decoded-size limit ends the run");
        IccRun run;
        Fixture& f = run.f;
        f.add(20, f.stream({{"N", integer(3)}, {"Filter", f.name("FlateDecode")}},
                           test_support::flate_compress(profile("mntr", "RGB ", 2))));
        run.select(f.array({f.name("ICCBased"), ref(20)}), "page 1/cs");
        SafetyLimits limits;
        // The decoded profile is 128 bytes, so a 64-byte limit is exceeded. The test expects the
        // whole inspection to fail with IccTooLarge rather than a finding.
        limits.max_decoded_stream_size = 64;
        auto summary = run.inspect_all(limits);
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error().kind, PdfError::Kind::IccTooLarge);
        EXPECT_EQ(summary.error().text.rfind("ICCBased profile: ", 0), 0u);
    }
}

// Checks where DeviceGray, DeviceRGB and DeviceCMYK are first recorded, both directly and reached
// through Indexed bases and Separation or DeviceN alternates.
TEST(IccBasedInspection, DeviceColourFirstUses) {
    struct Selection {
        // A factory, since colour-space objects must be made by the Fixture's document of each
        // fresh run.
        std::function<pdf::Object(Fixture&)> space;
        const char* location;
    };
    struct Case {
        const char* name;
        bool default_colour;
        std::vector<Selection> selections;
        // nullopt means the test expects no use of that device space to be recorded.
        std::optional<std::string> gray, rgb, cmyk;
    };
    // Returns a factory that makes the named colour space in whichever Fixture it is given.
    auto named = [](const char* n) { return [n](Fixture& f) { return f.name(n); }; };
    const Case cases[] = {
        {"nothing", false, {}, {}, {}, {}},
        {"default gray wins over a later DeviceGray", true, {{named("DeviceGray"), "page 2/cs"}},
         "content default DeviceGray", {}, {}},
        {"abbreviations of inline images", false,
         {{named("G"), "page 1/inline image"}, {named("RGB"), "page 1/inline image"},
          {named("CMYK"), "page 2/inline image"}},
         "page 1/inline image", "page 1/inline image", "page 2/inline image"},
        {"first location wins", false,
         {{named("DeviceRGB"), "page 1/cs"}, {named("DeviceRGB"), "page 2/cs"}}, {}, "page 1/cs", {}},
        {"Indexed base", false,
         {{[](Fixture& f) {
               return f.array({f.name("Indexed"), f.name("DeviceRGB"), integer(255), f.string("abc")});
           }, "page 1/cs"}},
         {}, "page 1/cs/alternate or base", {}},
        {"Separation alternate through a reference", false,
         {{[](Fixture& f) { return f.array({f.name("Separation"), f.name("Spot"), ref(70), ref(71)}); }, "page 1/CS"}},
         {}, {}, "page 1/CS/alternate or base"},
        {"DeviceN alternate inside Indexed", false,
         {{[](Fixture& f) {
               return f.array({f.name("Indexed"),
                               f.array({f.name("DeviceN"), f.array({f.name("Cyan")}), f.name("DeviceGray"), ref(71)}),
                               integer(1), f.string("ab")});
           }, "page 1/cs"}},
         "page 1/cs/alternate or base/alternate or base", {}, {}},
        {"ICCBased and Lab are no device colour", false,
         {{[](Fixture& f) { return f.array({f.name("ICCBased"), ref(72)}); }, "page 1/cs"},
          {[](Fixture& f) { return f.array({f.name("Lab"), f.dict({})}); }, "page 1/cs"}},
         {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IccRun run;
        Fixture& f = run.f;
        // Object 70 is the alternate that the Separation case reaches by reference, 71 a function
        // dictionary used as the tint transform, and 72 an RGB profile for the case that must
        // record no device colour.
        f.add(70, f.name("DeviceCMYK"));
        f.add(71, f.dict({{"FunctionType", integer(2)}}));
        f.add(72, f.stream({{"N", integer(3)}}, profile("mntr", "RGB ", 2)));
        // With the default-colour flag set, DeviceGray is expected at "content default DeviceGray"
        // even though a DeviceGray selection follows, so the flag is counted before the
        // selections.
        run.content.uses_default_colour = c.default_colour;
        for (const Selection& s : c.selections) run.select(s.space(f), s.location);
        auto summary = run.inspect_all();
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->device_gray_location, c.gray);
        EXPECT_EQ(summary->device_rgb_location, c.rgb);
        EXPECT_EQ(summary->device_cmyk_location, c.cmyk);
    }
}

// The same self-referencing Indexed space under three depth limits. Even with SIZE_MAX the run is
// expected to stop with the depth error naming that limit.
TEST(IccBasedInspection, LoopingColourSpacesEndWithTheDepthError) {
    for (size_t depth_limit : {size_t{256}, size_t{100000}, SIZE_MAX}) {
        SCOPED_TRACE(depth_limit);
        IccRun run;
        Fixture& f = run.f;
        // 80 0 obj [/Indexed 80 0 R 1 <00>]: each level is a new array.
        f.add(80, f.array({f.name("Indexed"), ref(80), integer(1), f.string("a")}));
        run.select(ref(80), "page 1/cs");
        SafetyLimits limits;
        limits.max_reference_depth = depth_limit;
        auto summary = run.inspect_all(limits);
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(depth_limit));
    }
}

// 200000 identical selections of one ICCBased space. The /N 4 against "RGB " mismatch must be
// reported once, and the DeviceCMYK selection after them must still be recorded.
TEST(IccBasedInspection, RepeatedSelectionsCostOneWalk) {
    IccRun run;
    Fixture& f = run.f;
    f.add(20, f.stream({{"N", integer(4)}}, profile("mntr", "RGB ", 2)));
    const pdf::Object space = f.array({f.name("ICCBased"), ref(20)});
    for (int i = 0; i < 200000; ++i) run.select(space, "page 1/cs");
    run.select(f.name("DeviceCMYK"), "page 2/k");
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->icc_components),
              std::vector<std::string>{R"(20 ICCBased profile has /N Some(4) and data colour space "RGB ")"});
    EXPECT_EQ(summary->device_cmyk_location, "page 2/k");
}

}  // namespace
}  // namespace tessora::content::colour
