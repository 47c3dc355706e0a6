/*
 * Tests the XObject inspection pass. Each test builds objects in the Fixture of a ContentRun,
 * wraps them as XObjectUse records keyed by object id or by text, with flags saying how content
 * used them, and places them in the run's xobject_uses map. It then calls inspect through
 * inspect_with and compares the summary's rule-failure lists with expected ones. Cases cover image
 * and form dictionary entries, direct XObjects without ids, JPEG 2000 channel counts read through
 * filter chains, decode size limits and filter errors, and a reference cycle that ends the run.
 */
#include "content/xobject.h"

#include "colour_test_support.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora::content::xobject {
namespace {

using namespace test_colour;

// How content used an XObject; the constants below fill these fields by position, so field order
// matters: kMask's third value is mask, kSoftMask's fourth is smask.
struct Flags {
    bool by_do = false;
    bool alternate = false;
    bool mask = false;
    bool smask = false;
    bool appearance = false;
};
constexpr Flags kDo{true};
constexpr Flags kMask{false, false, true};
constexpr Flags kSoftMask{false, false, false, true};
constexpr Flags kAppearance{false, false, false, false, true};

// Builds a single use counted once, with each flag copied into the matching used_as or
// invoked_by_do field.
content::XObjectUse use_of(const Fixture& f, pdf::Object object, ResourceKey key, Flags flags) {
    content::XObjectUse use;
    use.object = stored(f.doc, object);
    use.key = std::move(key);
    use.uses = 1;
    use.invoked_by_do = flags.by_do;
    use.used_as_alternate = flags.alternate;
    use.used_as_mask = flags.mask;
    use.used_as_smask = flags.smask;
    use.used_as_appearance = flags.appearance;
    return use;
}

// Seeds the run's use map keyed by each use's key; emplace keeps the first entry when two uses
// share a key. Default limits apply unless a test passes tighter ones.
Result<XObjectSummary, PdfError> run(ContentRun& run, std::vector<content::XObjectUse> uses,
                                     SafetyLimits limits = {}) {
    for (auto& use : uses) run.content.xobject_uses.emplace(use.key, std::move(use));
    return run.inspect_with(inspect, limits);
}

using Expected = test_colour::Expected<XObjectSummary>;

TEST(XObjectInspection, ImageAndFormFlags) {
    using S = XObjectSummary;
    struct Case {
        const char* name;
        std::function<pdf::Object(Fixture&)> object;
        Flags flags;
        std::vector<Expected> expected;
    };
    // Returns a builder making an image stream with empty data, /Subtype /Image first and the
    // extra entries after it in the given order.
    auto image = [](std::initializer_list<pdf::DictionaryEntry> extra) {
        return [extra = std::vector<pdf::DictionaryEntry>(extra)](Fixture& f) {
            std::vector<pdf::DictionaryEntry> entries{{"Subtype", f.name("Image")}};
            entries.insert(entries.end(), extra.begin(), extra.end());
            return f.doc.stream(f.doc.make_dictionary(entries), "");
        };
    };
    // An empty subtype leaves /Subtype out, as an appearance stream may; "PS" gives a PostScript
    // XObject.
    auto form = [](std::initializer_list<pdf::DictionaryEntry> extra, std::string_view subtype = "Form") {
        return [extra = std::vector<pdf::DictionaryEntry>(extra), subtype](Fixture& f) {
            std::vector<pdf::DictionaryEntry> entries;
            if (!subtype.empty()) entries.push_back({"Subtype", f.name(subtype)});
            entries.insert(entries.end(), extra.begin(), extra.end());
            return f.doc.stream(f.doc.make_dictionary(entries), "");
        };
    };
    // The text of a failure names the value as found, so 16 and 3 bits give different messages.
    const std::string bpc16 = "image dictionary has /BitsPerComponent Some(16)";
    const std::string bpc3 = "image dictionary has /BitsPerComponent Some(3)";
    // 16 bits fails only the PDF/A-1 list while 3 or -1 bits fail both. Stencil masks are exempt
    // at any depth. An image used only as an appearance is inspected as a form, so its /Ref is
    // reported and its 3 bits are not.
    const Case cases[] = {
        {"plain 8-bit image", image({{"BitsPerComponent", integer(8)}}), kDo, {}},
        {"16 bits by Do: PDF/A-1 only", image({{"BitsPerComponent", integer(16)}}), kDo, {{&S::image_bpc_pdfa1, bpc16}}},
        {"16 bits as soft mask", image({{"BitsPerComponent", integer(16)}}), kSoftMask,
         {{&S::image_bpc_pdfa1, bpc16}}},
        {"3 bits: both lists", image({{"BitsPerComponent", integer(3)}}), kDo,
         {{&S::image_bpc_pdfa1, bpc3}, {&S::image_bpc_pdfa2, bpc3}}},
        {"negative bits", image({{"BitsPerComponent", integer(-1)}}), kDo,
         {{&S::image_bpc_pdfa1, "image dictionary has /BitsPerComponent Some(-1)"},
          {&S::image_bpc_pdfa2, "image dictionary has /BitsPerComponent Some(-1)"}}},
        {"8 bits used only as /Mask", image({{"BitsPerComponent", integer(8)}}), kMask,
         {{&S::image_mask_bpc, "image mask dictionary has /BitsPerComponent Some(8)"}}},
        {"stencil mask of 2 bits by Do", image({{"BitsPerComponent", integer(2)}, {"ImageMask", boolean(true)}}), kDo,
         {}},
        {"stencil mask of 3 bits by Do", image({{"BitsPerComponent", integer(3)}, {"ImageMask", boolean(true)}}), kDo,
         {}},
        {"/Interpolate 1", image({{"Interpolate", integer(1)}}), kDo,
         {{&S::image_interpolate, "image dictionary /Interpolate is not false"}}},
        {"/Interpolate true", image({{"Interpolate", boolean(true)}}), kDo,
         {{&S::image_interpolate, "image dictionary /Interpolate is not false"}}},
        {"/Interpolate false", image({{"Interpolate", boolean(false)}}), kDo, {}},
        {"/Interpolate null", image({{"Interpolate", pdf::Object::null()}}), kDo, {}},
        {"/OPI and /Alternates in order", image({{"Alternates", integer(0)}, {"OPI", integer(0)}}), kDo,
         {{&S::image_opi, "image dictionary contains /OPI"},
          {&S::image_alternates, "image dictionary contains /Alternates"}}},
        {"image used only as appearance is no image", image({{"BitsPerComponent", integer(3)}, {"Ref", integer(0)}}),
         kAppearance, {{&S::form_ref, "Form dictionary contains /Ref"}}},
        {"appearance stream with /Ref", form({{"Ref", integer(0)}}, ""), kAppearance,
         {{&S::form_ref, "Form dictionary contains /Ref"}}},
        {"form with /OPI, /PS stream, /Ref", form({{"Ref", integer(0)}, {"PS", ref(90)}, {"OPI", integer(0)}}), kDo,
         {{&S::form_opi, "Form dictionary contains /OPI"},
          {&S::form_postscript, "Form dictionary contains /PS or /Subtype2 /PS"},
          {&S::form_ref, "Form dictionary contains /Ref"}}},
        {"form with /PS that is no stream", form({{"PS", integer(1)}}), kDo, {}},
        {"form with /Subtype2 /PS", [](Fixture& f) {
             return f.stream({{"Subtype", f.name("Form")}, {"Subtype2", f.name("PS")}}, "");
         }, kDo, {{&S::form_postscript, "Form dictionary contains /PS or /Subtype2 /PS"}}},
        {"PostScript XObject by Do", form({}, "PS"), kDo, {{&S::postscript_xobject, "XObject has /Subtype /PS"}}},
        {"PostScript XObject only as appearance", form({}, "PS"), kAppearance, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentRun r;
        Fixture& f = r.f;
        // Object 90 is a stream, so /PS 90 0 R points to a stream; the case whose /PS is an
        // integer shows a non-stream /PS is not reported.
        f.add(90, f.stream({}, "%!PS"));
        f.add(10, c.object(f));
        auto summary = run(r, {use_of(f, ref(10), key_of(10), c.flags)});
        ASSERT_TRUE(summary);
        // summary_of puts each expected message in its list under id 10 0, so an empty list
        // expects an empty summary.
        EXPECT_EQ(*summary, summary_of(c.expected, PdfObjectId{10, 0}));
    }
}

TEST(XObjectInspection, DirectXObjectsCarryNoObject) {
    ContentRun r;
    Fixture& f = r.f;
    // The stream is a direct object with no id, so it is keyed by its location text.
    const pdf::Object image = f.stream({{"Subtype", f.name("Image")}, {"OPI", integer(1)}}, "");
    auto summary = run(r, {use_of(f, image, ResourceKey::text("page 1/XObject /Im0"), kDo)});
    ASSERT_TRUE(summary);
    // Findings for a direct XObject carry no object id.
    EXPECT_EQ(summary->image_opi, (std::vector<RuleFailure>{{std::nullopt, "image dictionary contains /OPI"}}));
}

// Builds a jp2h box holding one ihdr box. The ihdr length is 22: an 8-byte header, height 1, width
// 1, then a component count of 2 and four more bytes. The outer length is 8 + 22 = 30.
std::string jp2_with_two_channels() {
    // Writes v as four big-endian bytes, the order box lengths use.
    auto u32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string ihdr = u32(22) + "ihdr" + u32(1) + u32(1) + std::string("\x00\x02\x07\x07\x00\x00", 6);
    return u32(8 + uint32_t(ihdr.size())) + "jp2h" + ihdr;
}

// Channels are read only when the filter chain ends in JPXDecode and the image is drawn by Do. A
// Flate stage is decoded first, so the compressed and stored cases report the same.
TEST(XObjectInspection, JpegTwoThousandData) {
    const std::string jp2 = jp2_with_two_channels();
    const std::vector<RuleFailure> two_channels{{PdfObjectId{10, 0}, "has 2 colour channels"}};
    struct Case {
        const char* name;
        std::function<pdf::Object(Fixture&)> object;
        Flags flags;
        std::vector<RuleFailure> channels;
    };
    const Case cases[] = {
        {"stored bytes under JPXDecode", [&](Fixture& f) {
             return f.stream({{"Subtype", f.name("Image")}, {"Filter", f.name("JPXDecode")}}, jp2);
         }, kDo, two_channels},
        {"Flate before JPXDecode", [&](Fixture& f) {
             return f.stream({{"Subtype", f.name("Image")},
                              {"Filter", f.array({f.name("FlateDecode"), f.name("JPXDecode")})}},
                             test_support::flate_compress(jp2));
         }, kDo, two_channels},
        {"image used only as mask is not read", [&](Fixture& f) {
             return f.stream({{"Subtype", f.name("Image")}, {"Filter", f.name("JPXDecode")}}, jp2);
         }, kMask, {}},
        {"no JPXDecode", [&](Fixture& f) {
             return f.stream({{"Subtype", f.name("Image")}, {"Filter", f.name("DCTDecode")}}, jp2);
         }, kDo, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentRun r;
        Fixture& f = r.f;
        f.add(10, c.object(f));
        auto summary = run(r, {use_of(f, ref(10), key_of(10), c.flags)});
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->jpx_channels, c.channels);
    }
}

TEST(XObjectInspection, JpegTwoThousandDecodeErrors) {
    const std::string jp2 = jp2_with_two_channels();
    // One byte below the codestream's size, so even the stored bytes pass the limit.
    const size_t small = jp2.size() - 1;
    struct Case {
        const char* name;
        bool flate;
        std::string data;
        size_t limit;
        PdfError::Kind error;
    };
    const Case cases[] = {
        {"stored bytes over the limit", false, jp2, small, PdfError::Kind::ContentStreamTooLarge},
        {"decoded bytes over the limit", true, test_support::flate_compress(jp2), small, PdfError::Kind::ContentStreamTooLarge},
        {"a broken filter before the codec is the parse error", true, "not flate data", SIZE_MAX,
         PdfError::Kind::Parse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentRun r;
        Fixture& f = r.f;
        const pdf::Object filter =
            c.flate ? f.array({f.name("FlateDecode"), f.name("JPXDecode")}) : f.name("JPXDecode");
        f.add(10, f.stream({{"Subtype", f.name("Image")}, {"Filter", filter}}, c.data));
        SafetyLimits limits;
        limits.max_decoded_stream_size = c.limit;
        auto summary = run(r, {use_of(f, ref(10), key_of(10), kDo)}, limits);
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error().kind, c.error);
        // The error's first field carries the limit that was passed.
        if (c.error == PdfError::Kind::ContentStreamTooLarge) {
            EXPECT_EQ(summary.error().first, small);
        }
    }
}

// /Subtype points to 20, which points to 21 and back, so resolving it never reaches a value.
TEST(XObjectInspection, ReferenceCycleInSubtypeEndsTheRun) {
    ContentRun r;
    Fixture& f = r.f;
    f.add(20, ref(21));
    f.add(21, ref(20));
    f.add(10, f.stream({{"Subtype", ref(20)}}, ""));
    auto summary = run(r, {use_of(f, ref(10), key_of(10), kDo)});
    ASSERT_FALSE(summary);
    // The cycle fails the whole inspection instead of yielding a summary with the XObject skipped.
    EXPECT_EQ(summary.error().kind, PdfError::Kind::ReferenceDepthExceeded);
}

}  // namespace
}  // namespace tessora::content::xobject
