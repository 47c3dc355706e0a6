/*
 * Tests the annotation checks that read page boxes and the structure tree.
 * annotation_is_outside_crop_box compares an annotation's /Rect with the page's crop or media box,
 * found on the page or inherited through /Parent and kept across calls in one PageBoxes.
 * annotation_structure_element follows /StructParent through the parent tree, and
 * annotation_struct_parent_standard_type follows /S through the role map, both sharing one
 * StructureLookups. SearchOracle, a plain recursive search, checks on random trees that
 * index_number_tree gives the same value or error per key. Further tests pin the depth and
 * object-count limits.
 */
#include "features/annotation_structure.h"

#include "interactive_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <random>
#include <unordered_set>

namespace tessora::features::annotations {
namespace {

using interactive_test::LoadedPdf;
using interactive_test::with_pages;

const pdf::Dictionary& object_dictionary(const LoadedPdf& pdf, uint32_t number) {
    // Looks up generation 0 of the object and dereferences it as a dictionary without checks; each
    // caller names an object it defined as a dictionary.
    return *pdf.document.find(number, 0)->as_dictionary();
}

// with_pages gives the page a 612 by 792 media box: [0 0 612 792] is inside, while a right edge of
// 613 is outside. A malformed /CropBox gives no box and so no finding, while a dangling one falls
// back to the media box. A /Rect holding a reference, or having three numbers, makes no rectangle,
// even though object 7 resolves to a number.
TEST(AnnotationStructure, CropBoxTest) {
    struct Case {
        const char* name;
        std::string page_entries;
        std::string pages_node_entries;
        std::string rect;
        bool outside;
    };
    const Case cases[] = {
        {"zero rectangle at the origin is inside", "", "", "[0 0 0 0]", false},
        {"one unit past the right edge", "", "", "[10 10 613 20]", true},
        {"reversed corners read through min and max", "", "", "[600 20 10 10]", false},
        {"on the edges is inside", "", "", "[0 0 612 792]", false},
        {"below the bottom", "", "", "[10 -1 20 20]", true},
        {"crop box decides over the media box", "/CropBox [0 0 100 100]", "", "[10 10 200 20]", true},
        {"crop box inherited from the parent node", "", "/CropBox [0 0 100 100]", "[10 10 200 20]", true},
        {"malformed crop box does not fall back", "/CropBox [0 0 100]", "", "[10 10 2000 20]", false},
        {"dangling crop box falls back to the media box", "/CropBox 99 0 R", "", "[10 10 613 20]", true},
        {"references inside /Rect make no rectangle", "", "", "[10 10 7 0 R 20]", false},
        {"a rectangle of three numbers", "", "", "[10 10 2000]", false},
    };
    for (const Case& c : cases) {
        std::map<uint32_t, std::string> objects = with_pages({c.page_entries});
        // Object 2 is rewritten so the parent node can carry an inheritable /CropBox; its /Kids
        // must still list page 3.
        objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.pages_node_entries + " >>";
        objects[5] = "<< /Type /Annot /Rect " + c.rect + " >>";
        objects[7] = "700";
        LoadedPdf pdf(objects);
        // A fresh PageBoxes per case keeps a box read in one case from answering the next.
        PageBoxes boxes;
        auto outside = annotation_is_outside_crop_box(pdf.resolver(), boxes, object_dictionary(pdf, 3),
                                                      object_dictionary(pdf, 5).find("Rect"));
        ASSERT_TRUE(outside) << c.name;
        EXPECT_EQ(*outside, c.outside) << c.name;
    }
}

// No text the reader accepts makes a NaN, so the corners are built here: the
// minimum and maximum of a side pass over a NaN corner and take the other.
TEST(AnnotationStructure, CropBoxTestPassesOverNaNCorners) {
    // Traced with the box 0 0 612 792: the rectangle nan 10 613 20 reduces its horizontal side to
    // 613..613, past 612, so it is outside. With both horizontal corners NaN, that side gives
    // nothing and the answer is inside. A NaN in the box works alike: nan 0 100 792 leaves the box
    // 100..100 wide, so 10..200 lies past it, while 612..612 sits on the line at 612.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::array<float, 4> box;
        std::array<float, 4> rect;
        bool outside;
    };
    const Case cases[] = {
        {"NaN left corner, right one past the edge", {0, 0, 612, 792}, {nan, 10, 613, 20}, true},
        {"NaN left corner, right one before the edge", {0, 0, 612, 792}, {nan, 10, -5, 20}, true},
        {"NaN right corner, left one past the edge", {0, 0, 612, 792}, {-5, 10, nan, 20}, true},
        {"NaN corner, the other inside", {0, 0, 612, 792}, {10, nan, 20, 20}, false},
        {"both corners of a side NaN", {0, 0, 612, 792}, {nan, 10, nan, 20}, false},
        {"NaN corner of the box, rectangle past the other", {nan, 0, 100, 792}, {10, 10, 200, 20}, true},
        {"NaN corner of the box makes its side a line, the rectangle beside it", {0, 0, 612, nan}, {10, 0, 20, 1},
         true},
        {"NaN corner of the box makes its side a line, the rectangle on it", {nan, 0, 612, 792}, {612, 10, 612, 20},
         false},
    };
    for (const Case& c : cases) {
        LoadedPdf pdf({{1, "<< /Type /Catalog >>"}});
        pdf::Document& document = pdf.document;
        auto numbers = [&](const std::array<float, 4>& corners) {
            return document.array({pdf::Object::make_real(corners[0]), pdf::Object::make_real(corners[1]),
                                   pdf::Object::make_real(corners[2]), pdf::Object::make_real(corners[3])});
        };
        // The page is a direct dictionary with only /MediaBox and no /Parent, so only the given
        // box can be read.
        const pdf::DictionaryEntry page_entries[] = {{"MediaBox", numbers(c.box)}};
        const pdf::Object page = document.dictionary(page_entries);
        const pdf::Object rect = numbers(c.rect);
        PageBoxes boxes;
        auto outside = annotation_is_outside_crop_box(pdf.resolver(), boxes, *page.dictionary, &rect);
        ASSERT_TRUE(outside) << c.name;
        EXPECT_EQ(*outside, c.outside) << c.name;
    }
}

TEST(AnnotationStructure, CropBoxWalkOfALoopingParentIsTheDepthError) {
    // Page 3 has no box of its own, so the walk climbs /Parent, and 3 and 4 name each other; the
    // walk must end with the depth error instead of looping.
    LoadedPdf pdf({{1, "<< /Type /Catalog >>"},
                   {3, "<< /Type /Page /Parent 4 0 R >>"},
                   {4, "<< /Type /Pages /Parent 3 0 R >>"},
                   {5, "<< /Rect [0 0 1 1] >>"}});
    PageBoxes boxes;
    auto outside = annotation_is_outside_crop_box(pdf.resolver(), boxes, object_dictionary(pdf, 3),
                                                  object_dictionary(pdf, 5).find("Rect"));
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth));
}

// One walk asks for the boxes of several pages in turn, failing ones among them.
TEST(AnnotationStructure, CropBoxOfEachPageIsReadForThatPage) {
    // Page 3 inherits the 100 by 100 crop box from node 10 and page 4 the media box from node 2.
    // The rectangle reaching x 200 is thus outside on 3 and inside on 4. Pages 6 and 7 form a
    // /Parent loop.
    LoadedPdf pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {2, "<< /Type /Pages /Kids [10 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
                   {10, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /CropBox [0 0 100 100] >>"},
                   {3, "<< /Type /Page /Parent 10 0 R >>"},
                   {4, "<< /Type /Page /Parent 2 0 R >>"},
                   {6, "<< /Type /Page /Parent 7 0 R >>"},
                   {7, "<< /Type /Pages /Parent 6 0 R >>"},
                   {5, "<< /Rect [10 10 200 20] >>"},
                   {8, "<< /Subtype /Text >>"}});
    const PdfError depth_error = PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth);
    struct Step {
        uint32_t page;
        uint32_t annotation;
        std::optional<bool> expected;  // none: the reference-depth error
    };
    const Step steps[] = {
        {3, 5, true},
        {4, 5, false},
        {3, 5, true},
        {3, 5, true},
        // Without a rectangle the page's box is not read, so its loop is no error yet.
        {6, 8, false},
        {6, 5, std::nullopt},
        {6, 5, std::nullopt},
        {4, 5, false},
        {6, 5, std::nullopt},
        {3, 5, true},
    };
    // One PageBoxes serves all steps, so a repeated page may be answered from it. Each answer must
    // match the first one for that page, and page 6's error must not stick to pages 3 and 4.
    PageBoxes boxes;
    size_t step_number = 0;
    for (const Step& step : steps) {
        ++step_number;
        auto outside = annotation_is_outside_crop_box(pdf.resolver(), boxes, object_dictionary(pdf, step.page),
                                                      object_dictionary(pdf, step.annotation).find("Rect"));
        if (step.expected) {
            ASSERT_TRUE(outside) << "step " << step_number;
            EXPECT_EQ(*outside, *step.expected) << "step " << step_number;
        } else {
            ASSERT_FALSE(outside) << "step " << step_number;
            EXPECT_EQ(outside.error(), depth_error) << "step " << step_number;
        }
    }
}

// Structure elements carry /ID (the answer's name) so that a test can tell them apart.
std::string element_answer(LoadedPdf& pdf, uint32_t annotation) {
    // A fresh StructureLookups per call keeps one answer from depending on an earlier lookup.
    const Resolver resolver = pdf.resolver();
    StructureLookups lookups(resolver);
    auto element = annotation_structure_element(lookups, object_dictionary(pdf, annotation));
    if (!element) return "error";
    if (!*element) return "none";
    const pdf::Object* id = (*element)->find("ID");
    // An /ID written as a name is the answer; any other /ID, or none, gives "unnamed".
    return id && id->is_name() ? std::string(id->bytes()) : "unnamed";
}

// Object 11 maps key 2 and key 1 to element 21, and object 12 is a kid of itself. The node's own
// /Nums is read before its kids, and the first matching pair wins. Keys need not be sorted, only
// integer keys match, only kids written as references are followed, and a value must resolve to a
// dictionary. A looping kid is an error only once the search reaches it: key 1 in the root's /Nums
// still answers "first".
TEST(AnnotationStructure, ParentTreeLookups) {
    struct Case {
        const char* name;
        std::string struct_parent;
        std::string parent_tree;  // object 10
        std::string expected;
    };
    const Case cases[] = {
        {"key 0 is an ordinary key", "0", "<< /Nums [0 20 0 R] >>", "first"},
        {"first of two pairs with the key", "1", "<< /Nums [1 20 0 R 1 21 0 R] >>", "first"},
        {"node before its kids", "1", "<< /Nums [1 20 0 R] /Kids [11 0 R] >>", "first"},
        {"found in an indirect kid", "2", "<< /Kids [11 0 R] >>", "second"},
        {"keys are not assumed sorted", "2", "<< /Nums [5 20 0 R 2 21 0 R] >>", "second"},
        {"an odd last element is ignored", "3", "<< /Nums [1 20 0 R 3] >>", "none"},
        {"a real key never matches", "1", "<< /Nums [1.0 20 0 R] >>", "none"},
        {"a direct kid is not searched", "2", "<< /Kids [<< /Nums [2 21 0 R] >>] >>", "none"},
        {"a value that is not a dictionary", "4", "<< /Nums [4 (text)] >>", "none"},
        {"a dangling value", "4", "<< /Nums [4 99 0 R] >>", "none"},
        {"no integer /StructParent", "(1)", "<< /Nums [1 20 0 R] >>", "none"},
        {"a parent tree that is not a dictionary", "1", "[1 20 0 R]", "none"},
        {"a kid that is its own ancestor", "9", "<< /Kids [12 0 R] >>", "error"},
        {"the key is found before the looping kid", "1", "<< /Nums [1 20 0 R] /Kids [12 0 R] >>", "first"},
    };
    for (const Case& c : cases) {
        LoadedPdf pdf({{1, "<< /Type /Catalog /StructTreeRoot 9 0 R >>"},
                       {5, "<< /StructParent " + c.struct_parent + " >>"},
                       {9, "<< /Type /StructTreeRoot /ParentTree 10 0 R >>"},
                       {10, c.parent_tree},
                       {11, "<< /Nums [2 21 0 R 1 21 0 R] >>"},
                       {12, "<< /Kids [12 0 R] >>"},
                       {20, "<< /S /Link /ID /first >>"},
                       {21, "<< /S /Link /ID /second >>"}});
        EXPECT_EQ(element_answer(pdf, 5), c.expected) << c.name;
    }
}

// The lookups answer from one index of the parent tree. A plain search per
// key, written as the tree is meant to be searched, must agree with it on
// every key, errors included, over trees with shared and looping kids.
struct SearchOracle {
    const Resolver& resolver;
    int64_t key;
    // Nodes visited in this search; every visit counts, so a node reached along two paths counts
    // twice.
    size_t count = 0;
    // References of the kids on the current path from the root; meeting one again is a loop,
    // reported as the depth error.
    std::unordered_set<PdfObjectId> path;

    Result<std::optional<pdf::Object>, PdfError> search(const pdf::Dictionary& node, size_t depth) {
        using Answer = std::optional<pdf::Object>;
        const SafetyLimits& limits = resolver.limits();
        // Depth is checked before the node is counted, so a node past the depth limit does not use
        // up the object budget.
        if (depth > limits.max_reference_depth) return unexpected(resolver.depth_error());
        // With max_object_count 9, the tenth visit fails as object_count_exceeded(10, 9), the
        // count the lookups report too.
        if (++count > limits.max_object_count)
            return unexpected(PdfError::object_count_exceeded(count, limits.max_object_count));
        TESSORA_TRY(nums, resolver.array(node, "Nums"));
        if (nums)
            for (size_t i = 0; i + 1 < nums->size(); i += 2)
                if ((*nums)[i].is_integer() && (*nums)[i].integer == key) return Answer((*nums)[i + 1]);
        TESSORA_TRY(kids, resolver.array(node, "Kids"));
        if (!kids) return Answer{};
        for (const pdf::Object& element : *kids) {
            TESSORA_TRY(kid, resolver.resolve(element));
            // Kids that do not resolve to a dictionary, such as the bare 7s in the random trees,
            // and kids written directly are passed over.
            if (!kid || !kid->is_dictionary() || !element.is_reference()) continue;
            if (path.count(element.reference)) return unexpected(resolver.depth_error());
            path.insert(element.reference);
            TESSORA_TRY(found, search(*kid->dictionary, depth + 1));
            // Erasing after the return lets a node shared by two branches be visited again through
            // the other one; only a repeat on the same path is a loop.
            path.erase(element.reference);
            if (found) return found;
        }
        return Answer{};
    }
};

// A fixed seed keeps the 200 rounds reproducible. Pair values are references 100..149, which are
// never added, so answers are compared as raw objects. Every key 0..7 must agree: an indexed key
// is found by the oracle with the same value. An unindexed key under an index error fails with
// that same error, and otherwise the oracle finds nothing.
TEST(AnnotationStructure, ParentTreeIndexAgreesWithASearchPerKey) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Nodes 10..19 with a few pairs and a few kids each, pointing anywhere
        // (loops included); some nodes share their /Nums or /Kids arrays (30..33).
        std::map<uint32_t, std::string> objects = {{1, "<< /Type /Catalog >>"}};
        auto nums = [&] {
            std::string pairs;
            for (int pair = int(random() % 3); pair > 0; --pair)
                pairs += std::to_string(random() % 8) + " " + std::to_string(100 + random() % 50) + " ";
            return "[" + pairs + "]";
        };
        auto kids = [&] {
            std::string refs;
            // Each kid reference is followed by a bare 7, so a non-reference sits in every
            // non-empty /Kids array.
            for (int kid = int(random() % 3); kid > 0; --kid) refs += std::to_string(10 + random() % 10) + " 0 R 7 ";
            return "[" + refs + "]";
        };
        objects[30] = nums();
        objects[31] = nums();
        objects[32] = kids();
        objects[33] = kids();
        for (uint32_t node = 10; node < 20; ++node) {
            const std::string node_nums = random() % 3 == 0 ? std::to_string(30 + random() % 2) + " 0 R" : nums();
            const std::string node_kids = random() % 3 == 0 ? std::to_string(32 + random() % 2) + " 0 R" : kids();
            objects[node] = "<< /Nums " + node_nums + " /Kids " + node_kids + " >>";
        }
        SafetyLimits limits;
        // Small random limits, depth 1 to 6 and 1 to 40 objects, make both limit errors common.
        limits.max_reference_depth = 1 + random() % 6;
        limits.max_object_count = 1 + random() % 40;
        LoadedPdf pdf(objects, {}, limits);
        const Resolver resolver = pdf.resolver();
        const pdf::Dictionary& root = object_dictionary(pdf, 10);
        const NumberTreeIndex index = index_number_tree(resolver, root);
        for (int64_t key = 0; key < 8; ++key) {
            SearchOracle oracle{resolver, key, 0, {}};
            auto expected = oracle.search(root, 0);
            auto found = index.values.find(key);
            if (found != index.values.end()) {
                ASSERT_TRUE(expected && *expected) << "round " << round << " key " << key;
                EXPECT_EQ(**expected, found->second) << "round " << round << " key " << key;
            } else if (index.error) {
                ASSERT_FALSE(expected) << "round " << round << " key " << key;
                EXPECT_EQ(expected.error(), *index.error) << "round " << round << " key " << key;
            } else {
                ASSERT_TRUE(expected && !*expected) << "round " << round << " key " << key;
            }
        }
    }
}

TEST(AnnotationStructure, ArraysSharedAlongManyPathsAreReadOnce) {
    // Node 10+k has /Kids 40+k: 20,000 non-kids, then node 11+k twice, so the
    // paths double at each of 20 levels; every node also shares one /Nums of
    // 20,000 pairs. Reading those arrays again on each of the 100,000 visits the
    // node budget allows would take billions of steps.
    std::string pairs, junk;
    // Keys are the even numbers 0 to 39998, all mapped to element 200. /StructParent 39998 is thus
    // the last pair of the root's /Nums, and 3 is in no node.
    for (int key = 0; key < 20000; ++key) pairs += std::to_string(key * 2) + " 200 0 R ";
    for (int i = 0; i < 20000; ++i) junk += "7 ";
    std::map<uint32_t, std::string> objects = {{1, "<< /Type /Catalog /StructTreeRoot 9 0 R >>"},
                                               {5, "<< /StructParent 3 >>"},
                                               {6, "<< /StructParent 39998 >>"},
                                               {9, "<< /ParentTree 10 0 R >>"},
                                               {200, "<< /ID /shallow >>"},
                                               {99, "[" + pairs + "]"}};
    for (uint32_t level = 0; level <= 20; ++level) {
        const std::string next = std::to_string(11 + level) + " 0 R ";
        objects[10 + level] = "<< /Nums 99 0 R /Kids " + std::to_string(40 + level) + " 0 R >>";
        // Level 20's empty /Kids ends the chain.
        objects[40 + level] = level < 20 ? "[" + junk + next + next + "]" : "[]";
    }
    SafetyLimits limits;
    limits.max_object_count = 100000;
    LoadedPdf pdf(objects, {}, limits);
    // The key in the root is answered although the whole tree could never be walked within the
    // budget.
    EXPECT_EQ(element_answer(pdf, 6), "shallow");
    const Resolver resolver = pdf.resolver();
    StructureLookups lookups(resolver);
    auto missing = annotation_structure_element(lookups, object_dictionary(pdf, 5));
    ASSERT_FALSE(missing);
    // The odd key forces a search of the whole tree, and the 100,001st visit ends it.
    EXPECT_EQ(missing.error(), PdfError::object_count_exceeded(100001, 100000));
}

TEST(AnnotationStructure, ParentTreeLimits) {
    // A chain of kids 10 -> 11 -> ... -> 19; key 5 sits in the last node.
    std::map<uint32_t, std::string> objects = {{1, "<< /Type /Catalog /StructTreeRoot 9 0 R >>"},
                                               {5, "<< /StructParent 5 >>"},
                                               {6, "<< /StructParent 1 >>"},
                                               {9, "<< /ParentTree 10 0 R >>"},
                                               {20, "<< /ID /deep >>"},
                                               {21, "<< /ID /shallow >>"}};
    for (uint32_t node = 10; node < 19; ++node)
        objects[node] =
            "<< /Kids [" + std::to_string(node + 1) + " 0 R] " + (node == 10 ? "/Nums [1 21 0 R]" : "") + " >>";
    objects[19] = "<< /Nums [5 20 0 R] >>";
    struct Case {
        size_t depth;
        size_t object_count;
        std::string deep;
        std::string shallow;
        std::optional<PdfError> error;
    };
    // Node 10 is at depth 0, so node 19 is at depth 9 and is the tenth node visited. Lowering the
    // depth to 8 or the count to 9 loses the deep key with that limit's error. Key 1, in the
    // root's own /Nums, is still answered.
    const Case cases[] = {
        {9, 10, "deep", "shallow", std::nullopt},
        {8, 10, "error", "shallow", PdfError::reference_depth_exceeded(8)},
        {9, 9, "error", "shallow", PdfError::object_count_exceeded(10, 9)},
    };
    for (const Case& c : cases) {
        SafetyLimits limits;
        limits.max_reference_depth = c.depth;
        limits.max_object_count = c.object_count;
        LoadedPdf pdf(objects, {}, limits);
        EXPECT_EQ(element_answer(pdf, 5), c.deep);
        EXPECT_EQ(element_answer(pdf, 6), c.shallow);
        const Resolver resolver = pdf.resolver();
        StructureLookups lookups(resolver);
        auto element = annotation_structure_element(lookups, object_dictionary(pdf, 5));
        // Only the deep key can fail, so the exact error is checked for it alone.
        if (c.error) {
            ASSERT_FALSE(element);
            EXPECT_EQ(element.error(), *c.error);
        }
    }
}

std::string type_answer(StructureLookups& lookups, const pdf::Dictionary& element) {
    // An error gives "error", no standard type gives "none", and otherwise the answer is the
    // type's name.
    auto type = annotation_struct_parent_standard_type(lookups, &element);
    if (!type) return "error";
    return type->has_value() ? std::string(**type) : "none";
}

// Per these cases, an answer is reached at Link or Form. A chain that ends at another name, a
// loop, a dangling or non-name mapping, or a spent budget gives "none".
TEST(AnnotationStructure, StandardTypeThroughTheRoleMap) {
    const std::string role_map =
        "<< /Deep /D1 /D1 /D2 /D2 /Form /Link /P /MyLink /Span /Span /Link /Lonely /Figure /A /B /B /A "
        "/Bad 99 0 R /Num 5 >>";
    struct Case {
        std::string type;
        size_t object_count;
        std::string expected;
    };
    const Case cases[] = {
        {"/Link", 100, "Link"},        // a mapping of Link itself is never read
        {"/MyLink", 100, "Link"},      // standard names are further links
        {"/Span", 100, "Link"},
        {"/Lonely", 100, "none"},      // Figure has no mapping
        {"/A", 100, "none"},           // a loop ends when the budget is spent
        {"/Deep", 100, "Form"},
        {"/Deep", 4, "Form"},          // three lookups, inside a budget of four
        {"/Deep", 3, "none"},          // the budget is spent on reaching Form
        {"/MyLink", 4, "none"},        // only the first four entries are read, as for the structure rules
        {"/Bad", 100, "none"},         // a dangling mapping
        {"/Num", 100, "none"},         // a mapping that is not a name
        {"/Unmapped", 100, "none"},
        {"(Link)", 100, "none"},       // /S must be a name as stored
    };
    for (const Case& c : cases) {
        SafetyLimits limits;
        limits.max_object_count = c.object_count;
        // The budget comes from the limits given to LoadedPdf, so each case loads its own
        // document.
        LoadedPdf pdf({{1, "<< /Type /Catalog /StructTreeRoot 9 0 R >>"},
                       {9, "<< /RoleMap " + role_map + " >>"},
                       {20, "<< /S " + c.type + " >>"}},
                      {}, limits);
        const Resolver resolver = pdf.resolver();
        StructureLookups lookups(resolver);
        EXPECT_EQ(type_answer(lookups, object_dictionary(pdf, 20)), c.expected) << c.type << " " << c.object_count;
    }
}

TEST(AnnotationStructure, SettledRoleAnswersMatchFreshLookups) {
    // Chains that share their tails and a loop; asking in any order must
    // give what a fresh lookup gives. (Budgets that cut a chain are the
    // role map's own tests.)
    const std::string role_map = "<< /C1 /C2 /C2 /C3 /C3 /C4 /C4 /C5 /C5 /Annot /X /C3 /L1 /L2 /L2 /L1 >>";
    const std::vector<std::string> names = {"C1", "C2", "C3", "C4", "C5", "X", "L1", "L2"};
    SafetyLimits limits;
    // A budget of 8 covers the longest chain, C1 to Annot in five steps, so none of the fresh
    // answers is cut short.
    limits.max_object_count = 8;
    std::map<uint32_t, std::string> objects = {{1, "<< /Type /Catalog /StructTreeRoot 9 0 R >>"},
                                               {9, "<< /RoleMap " + role_map + " >>"}};
    for (size_t i = 0; i < names.size(); ++i) objects[uint32_t(20 + i)] = "<< /S /" + names[i] + " >>";
    LoadedPdf pdf(objects, {}, limits);
    const Resolver resolver = pdf.resolver();
    std::vector<std::string> fresh;
    for (size_t i = 0; i < names.size(); ++i) {
        StructureLookups lookups(resolver);
        fresh.push_back(type_answer(lookups, object_dictionary(pdf, uint32_t(20 + i))));
    }
    // X joins the chain at C3 and so ends at Annot; L1 and L2 map to each other and have no
    // answer.
    EXPECT_EQ(fresh, (std::vector<std::string>{"Annot", "Annot", "Annot", "Annot", "Annot", "Annot", "none", "none"}));
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        // One StructureLookups serves a whole shuffled round, so later names may be answered from
        // what earlier ones settled; each must still equal its fresh answer.
        StructureLookups shared(resolver);
        for (size_t i : order)
            EXPECT_EQ(type_answer(shared, object_dictionary(pdf, uint32_t(20 + i))), fresh[i]) << names[i];
    }
}

}  // namespace
}  // namespace tessora::features::annotations
