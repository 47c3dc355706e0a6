/*
 * These tests check the graphics inspection over a fixture document plus a record of what content
 * used: ExtGState uses, XObject uses with their roles, nonstandard rendering intents, the page
 * list and the pages that show transparency. Each test runs the inspection and compares the
 * GraphicsSummary findings as texts. A finding starts with its object number, or "-" for a direct
 * object. A separate document pass reads every stored dictionary whether used or not, so a used
 * ExtGState can yield the same kind of finding twice. A reference loop reached during the run ends
 * it with reference_depth_exceeded.
 */
#include "content/graphics.h"

#include "colour_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora::content::graphics {
namespace {

using namespace test_colour;

// Both helpers work on the inherited fixture and content record, so objects must be added to f
// before a use refers to them.
struct GraphicsRun : ContentRun {
    // The object is first stored into the fixture document, so a direct dictionary can be recorded
    // alongside referenced ones.
    void use_extgstate(pdf::Object dictionary, ResourceKey key) {
        content.extgstate_uses.push_back({stored(f.doc, dictionary), std::move(key)});
    }
    Result<GraphicsSummary, PdfError> inspect_all() { return inspect_with(inspect); }
};
using Expected = test_colour::Expected<GraphicsSummary>;

// Findings of one used ExtGState 10 0 obj, document pass included.
TEST(GraphicsInspection, UsedExtGStateEntries) {
    using S = GraphicsSummary;
    using Entries = std::function<std::vector<pdf::DictionaryEntry>(Fixture&)>;
    struct Case {
        const char* name;
        Entries entries;
        std::vector<Expected> expected;
    };
    // 0.9999995 passes as 1 while 0.999998 is reported, so alpha is compared with a tolerance
    // lying between those two gaps. A name as alpha is ignored, while a reference is followed, as
    // object 30's 2 shows. /BM /Compatible and an array of modes give nothing; /Multiply breaks
    // only the PDF/A-1 set, and /Foo breaks that set and is unsupported too.
    const Case cases[] = {
        {"nothing special", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"Type", f.name("ExtGState")}}; },
         {}},
        {"stroke alpha 0.5", [](Fixture&) { return std::vector<pdf::DictionaryEntry>{{"CA", real(0.5f)}}; },
         {{&S::stroke_alpha, "used ExtGState dictionary has stroke alpha 0.5 instead of 1"}}},
        {"stroke alpha 1", [](Fixture&) { return std::vector<pdf::DictionaryEntry>{{"CA", integer(1)}}; }, {}},
        {"stroke alpha 0.9999995", [](Fixture&) { return std::vector<pdf::DictionaryEntry>{{"CA", real(0.9999995f)}}; },
         {}},
        {"stroke alpha 0.999998", [](Fixture&) { return std::vector<pdf::DictionaryEntry>{{"CA", real(0.999998f)}}; },
         {{&S::stroke_alpha, "used ExtGState dictionary has stroke alpha 0.999998 instead of 1"}}},
        {"alpha texts keep the shortest digits, without exponent", [](Fixture&) {
             // Alpha texts take the shortest decimal digits that round back to the float, written
             // out in full: 1e20 becomes 100000000000000000000 and 1e-7 becomes 0.0000001.
             return std::vector<pdf::DictionaryEntry>{{"CA", real(1e20f)}, {"ca", real(-0.25f)}};
         }, {{&S::stroke_alpha, "used ExtGState dictionary has stroke alpha 100000000000000000000 instead of 1"},
             {&S::fill_alpha, "used ExtGState dictionary has fill alpha -0.25 instead of 1"}}},
        {"small and large alpha", [](Fixture&) {
             // The integer 123456789 becomes the nearest float, 123456792, whose shortest
             // round-tripping digits print as 123456790.
             return std::vector<pdf::DictionaryEntry>{{"CA", real(1e-7f)}, {"ca", integer(123456789)}};
         }, {{&S::stroke_alpha, "used ExtGState dictionary has stroke alpha 0.0000001 instead of 1"},
             {&S::fill_alpha, "used ExtGState dictionary has fill alpha 123456790 instead of 1"}}},
        {"fill alpha 0", [](Fixture&) { return std::vector<pdf::DictionaryEntry>{{"ca", integer(0)}}; },
         {{&S::fill_alpha, "used ExtGState dictionary has fill alpha 0 instead of 1"}}},
        {"fill alpha 2 through a reference", [](Fixture&) { return std::vector<pdf::DictionaryEntry>{{"ca", ref(30)}}; },
         {{&S::fill_alpha, "used ExtGState dictionary has fill alpha 2 instead of 1"}}},
        {"alpha of another type", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"CA", f.name("Half")}}; },
         {}},
        {"/BM /Multiply", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"BM", f.name("Multiply")}}; },
         {{&S::blend_modes_pdfa1, "used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set"}}},
        {"/BM /Foo", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"BM", f.name("Foo")}}; },
         {{&S::blend_modes_pdfa1, "used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set"},
          {&S::blend_modes_unsupported, "used ExtGState dictionary has unsupported blend mode /Foo"}}},
        {"/BM /Compatible", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"BM", f.name("Compatible")}}; },
         {}},
        {"/BM [/Multiply]",
         [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"BM", f.array({f.name("Multiply")})}}; }, {}},
        {"/TR and /TR2 /Default", [](Fixture& f) {
             // /TR is reported whatever its value, while /TR2 /Default passes; for /TR2, a
             // function dictionary or /Identity is reported.
             return std::vector<pdf::DictionaryEntry>{{"TR", f.name("Identity")}, {"TR2", f.name("Default")}};
         }, {{&S::extgstate_tr, "used ExtGState dictionary contains /TR"}}},
        {"/TR2 /Identity", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"TR2", f.name("Identity")}}; },
         {{&S::extgstate_tr2, "used ExtGState dictionary has /TR2 other than /Default"}}},
        {"/TR2 function", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"TR2", f.dict({})}}; },
         {{&S::extgstate_tr2, "used ExtGState dictionary has /TR2 other than /Default"}}},
        {"/SMask /None", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"SMask", f.name("None")}}; }, {}},
        {"/SMask dictionary", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"SMask", f.dict({})}}; },
         {{&S::extgstate_smask, "used ExtGState dictionary has /SMask other than /None"}}},
        {"/RI wins over /Intent", [](Fixture& f) {
             // With /RI present the /Intent entry is not judged; /Intent alone is read as the
             // rendering intent.
             return std::vector<pdf::DictionaryEntry>{{"RI", f.name("Perceptual")}, {"Intent", f.name("Foo")}};
         }, {}},
        {"only /Intent /Foo", [](Fixture& f) { return std::vector<pdf::DictionaryEntry>{{"Intent", f.name("Foo")}}; },
         {{&S::rendering_intents, "used ExtGState uses rendering intent /Foo"}}},
        {"/HTP in a used ExtGState is also found by the document pass",
         [](Fixture&) { return std::vector<pdf::DictionaryEntry>{{"HTP", integer(1)}}; },
         {{&S::extgstate_htp, "a used ExtGState dictionary contains /HTP"},
          {&S::extgstate_htp, "an ExtGState dictionary contains /HTP"}}},
        {"type 6 halftone", [](Fixture& f) {
             // Type 6 is outside 1 and 5, and /HalftoneName is its own finding.
             return std::vector<pdf::DictionaryEntry>{
                 {"HT", f.dict({{"HalftoneType", integer(6)}, {"HalftoneName", f.string("x")}})}};
         }, {{&S::halftone_type, "a halftone dictionary has /HalftoneType 6 instead of 1 or 5"},
             {&S::halftone_name, "a halftone dictionary contains /HalftoneName"}}},
        {"root halftone with a transfer function", [](Fixture& f) {
             return std::vector<pdf::DictionaryEntry>{
                 {"HT", f.dict({{"HalftoneType", integer(1)}, {"TransferFunction", f.name("Identity")}})}};
         }, {{&S::halftone_transfer_function, "a root halftone has an invalid /TransferFunction entry"}}},
        {"type 5 halftone components", [](Fixture& f) {
             // Of the components, Cyan with a transfer function and Spot1 without one are
             // reported. Magenta without one gives nothing, and neither does Spot2, which is
             // reached through object 31, or Default with type 7.
             return std::vector<pdf::DictionaryEntry>{
                 {"HT", f.dict({{"Type", f.name("Halftone")},
                                {"HalftoneType", integer(5)},
                                {"Cyan", f.dict({{"HalftoneType", integer(1)}, {"TransferFunction", f.name("Identity")}})},
                                {"Spot1", f.dict({{"HalftoneType", integer(1)}})},
                                {"Magenta", f.dict({{"HalftoneType", integer(1)}})},
                                {"Spot2", ref(31)},
                                {"Default", f.dict({{"HalftoneType", integer(7)}})}})}};
         }, {{&S::halftone_transfer_function, "a /Cyan halftone has an invalid /TransferFunction entry"},
             {&S::halftone_transfer_function, "a /Spot1 halftone has an invalid /TransferFunction entry"}}},
        {"halftone type stored by reference is not judged", [](Fixture&) {
             // Object 32's /HalftoneType is itself a reference to the integer 9, and no finding
             // results.
             return std::vector<pdf::DictionaryEntry>{{"HT", ref(32)}};
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsRun run;
        // Every case gets these support objects: 30 holds alpha 2, 31 is a type 6 halftone stream
        // with a transfer function, and 32 is a halftone stream whose type points at 33.
        run.f.add(30, integer(2));
        run.f.add(31, run.f.stream({{"HalftoneType", integer(6)}, {"TransferFunction", run.f.name("Identity")}}, ""));
        run.f.add(33, integer(9));
        run.f.add(32, run.f.stream({{"HalftoneType", ref(33)}}, ""));
        const std::vector<pdf::DictionaryEntry> entries = c.entries(run.f);
        // The entries are built before object 10 is stored, since some of them need the fixture to
        // create names and dictionaries.
        run.f.add(10, run.f.doc.dictionary(entries));
        run.use_extgstate(ref(10), key_of(10));
        auto summary = run.inspect_all();
        ASSERT_TRUE(summary);
        // summary_of tags every expected text with object 10, the document-pass /HTP finding
        // included.
        EXPECT_EQ(*summary, summary_of(c.expected, PdfObjectId{10, 0}));
    }
}

// An indirect ExtGState used twice under one key gives one finding. A direct one gives a finding
// for each distinct key it is used under, so three uses under two keys give two "-" texts.
TEST(GraphicsInspection, EachKeyOnceDirectOnesApart) {
    GraphicsRun run;
    Fixture& f = run.f;
    f.add(10, f.dict({{"CA", real(0.5f)}}));
    const pdf::Object direct = f.dict({{"ca", real(0.25f)}});
    run.use_extgstate(ref(10), key_of(10));
    run.use_extgstate(ref(10), key_of(10));
    run.use_extgstate(direct, ResourceKey::text("page 1/ExtGState /GS1"));
    run.use_extgstate(direct, ResourceKey::text("page 2/ExtGState /GS1"));
    run.use_extgstate(direct, ResourceKey::text("page 2/ExtGState /GS1"));
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->stroke_alpha),
              std::vector<std::string>{"10 used ExtGState dictionary has stroke alpha 0.5 instead of 1"});
    EXPECT_EQ(texts(summary->fill_alpha),
              (std::vector<std::string>{"- used ExtGState dictionary has fill alpha 0.25 instead of 1",
                                        "- used ExtGState dictionary has fill alpha 0.25 instead of 1"}));
}

TEST(GraphicsInspection, IntentsXObjectsAndPages) {
    GraphicsRun run;
    Fixture& f = run.f;
    // Each intent carries the place where content used it; that place appears in the finding text
    // instead of an object number.
    run.content.nonstandard_rendering_intents = {{"Foo", "page 1/ri"}, {"Bar", "page 2/BI"}};
    const pdf::Object group = f.dict({{"S", f.name("Transparency")}});
    const pdf::Object group_with_cs = f.dict({{"S", f.name("Transparency")}, {"CS", f.name("DeviceRGB")}});
    const pdf::Object group_null_cs = f.dict({{"S", f.name("Transparency")}, {"CS", pdf::Object::null()}});
    // Unlike in an ExtGState, /SMask /None on an invoked XObject is still reported.
    f.add(20, f.stream({{"Subtype", f.name("Form")}, {"Group", group}, {"SMask", f.name("None")}}, ""));
    f.add(21, f.stream({{"Subtype", f.name("Image")}, {"Intent", f.name("Odd")}}, ""));
    f.add(22, f.stream({{"Subtype", f.name("Image")}, {"Intent", f.name("Odd")}}, ""));
    f.add(23, f.stream({{"Group", group}}, ""));
    // Records one XObject use under its object's key, with flags for how content used it.
    auto xobject = [&](uint32_t n, bool by_do, bool mask, bool appearance) {
        content::XObjectUse use;
        use.object = stored(f.doc, ref(n));
        use.key = key_of(n);
        use.invoked_by_do = by_do;
        use.used_as_mask = mask;
        use.used_as_appearance = appearance;
        run.content.xobject_uses.emplace(use.key, use);
    };
    xobject(20, true, false, false);
    xobject(21, true, false, false);
    xobject(22, false, true, false);  // a stencil mask: its intent is not judged
    xobject(23, false, false, true);  // an appearance stream without /Subtype
    f.add(1, f.dict({{"Type", f.name("Page")}, {"Group", group_with_cs}}));
    f.add(2, f.dict({{"Type", f.name("Page")}, {"Group", group}}));
    f.add(3, f.dict({{"Type", f.name("Page")}, {"Group", group_null_cs}}));
    f.add(4, f.dict({{"Type", f.name("Page")}}));
    f.add(5, f.dict({{"Type", f.name("Page")}}));
    run.pages = {core::page_tree::PageEntry::indirect({1, 0}), core::page_tree::PageEntry::indirect({2, 0}),
                 core::page_tree::PageEntry::indirect({3, 0}), core::page_tree::PageEntry::indirect({9, 0}),
                 core::page_tree::PageEntry::indirect({4, 0}), core::page_tree::PageEntry::indirect({5, 0})};
    // These are positions in run.pages counted from 1, not object numbers; position 4 is the
    // unresolvable object 9.
    run.content.transparent_pages = {1, 2, 3, 4, 6};
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    // The two direct intents come out as /Bar before /Foo, ahead of the image's finding; object
    // 22's /Odd is absent because it is used only as a mask.
    EXPECT_EQ(texts(summary->rendering_intents),
              (std::vector<std::string>{"- content in page 2/BI uses rendering intent /Bar",
                                        "- content in page 1/ri uses rendering intent /Foo",
                                        "21 invoked image uses rendering intent /Odd"}));
    EXPECT_EQ(texts(summary->xobject_smask),
              std::vector<std::string>{"20 invoked XObject dictionary contains /SMask"});
    // Object 23 is counted as a Form despite having no /Subtype. Page 1's group has a /CS, so page
    // 1 appears here but not in the list below, and page 3's null /CS counts as none.
    EXPECT_EQ(texts(summary->transparency_groups),
              (std::vector<std::string>{"20 invoked Form contains a transparency group",
                                        "23 invoked Form contains a transparency group",
                                        "1 page contains a transparency group", "2 page contains a transparency group",
                                        "3 page contains a transparency group"}));
    // Page 4 (object 9) does not resolve but keeps its number; page 5 (object
    // 4) uses no transparency; page 6 (object 5) does, without a group.
    EXPECT_EQ(texts(summary->page_transparency_without_group_cs),
              (std::vector<std::string>{"2 page contains transparency without a /Group /CS blending colour space",
                                        "3 page contains transparency without a /Group /CS blending colour space",
                                        "5 page contains transparency without a /Group /CS blending colour space"}));
}

// Only objects 40, 42 and 43 are dictionaries, and 41's stream entries give no finding.
TEST(GraphicsInspection, DocumentPassReadsEveryDictionaryButNoStream) {
    GraphicsRun run;
    Fixture& f = run.f;
    f.add(40, f.dict({{"HalftoneType", integer(6)}}));
    f.add(41, f.stream({{"HalftoneType", integer(6)}, {"HalftoneName", f.string("s")}}, ""));
    f.add(42, f.dict({{"HalftoneType", integer(5)}, {"HalftoneName", f.string("n")}, {"HTP", pdf::Object::null()}}));
    // A null /HTP in object 42 gives no finding, while object 43's array does. Object 43's
    // /HalftoneType is the real 6, and it is not reported as a type.
    f.add(43, f.dict({{"HTP", f.array({})}, {"HalftoneType", real(6)}}));
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->halftone_type),
              std::vector<std::string>{"40 a halftone dictionary has /HalftoneType 6 instead of 1 or 5"});
    EXPECT_EQ(texts(summary->halftone_name),
              std::vector<std::string>{"42 a halftone dictionary contains /HalftoneName"});
    EXPECT_EQ(texts(summary->extgstate_htp), std::vector<std::string>{"43 an ExtGState dictionary contains /HTP"});
}

// /TR2 points into the loop between objects 50 and 51, so the whole run fails instead of yielding
// a summary.
TEST(GraphicsInspection, DeepReferenceChainEndsTheRun) {
    GraphicsRun run;
    Fixture& f = run.f;
    f.add(50, ref(51));
    f.add(51, ref(50));
    f.add(10, f.dict({{"TR2", ref(50)}}));
    run.use_extgstate(ref(10), key_of(10));
    auto summary = run.inspect_all();
    ASSERT_FALSE(summary);
    // The run uses the default SafetyLimits, so the error carries their depth.
    EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth));
}

}  // namespace
}  // namespace tessora::content::graphics
