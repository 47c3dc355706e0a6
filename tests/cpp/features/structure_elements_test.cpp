/*
 * Checks the structure-element rules end to end. Each case builds the /K of a structure tree root
 * with the Tree builder. It fills a Fired map with the lists it expects to hold findings and the
 * objects each list should blame. run() compares that map with the one read from the inspection
 * summary. Separate tests cover an element reached through two parents, reference loops that must
 * end the whole inspection with a depth error, and a large class list shared by many Form
 * elements.
 */
#include "features/structure_tree.h"

#include "structure_tree_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora::features::structure {
namespace {

using namespace test_tree;
using Id = std::optional<PdfObjectId>;

// Shortens id_of for the expected maps. A direct element, one not stored in the document, is
// expected as std::nullopt, as in the /P case below.
Id id(const Object& object) { return id_of(object); }

// Each case builds the root's /K and says which lists fire, blaming whom.
struct Case {
    const char* name;
    // Gets a fresh Tree and an empty Fired. It returns the object placed as the root's /K and
    // writes into Fired only the lists that should fire, so a case that leaves Fired alone expects
    // no findings at all.
    std::function<Object(Tree&, Fired&)> build;
};

void run(const Case& c) {
    // Each case gets its own Tree, so a RoleMap or ClassMap that one case pushes onto root_entries
    // never reaches another case.
    Tree tree;
    Fired expected;
    const Object kids = c.build(tree, expected);
    auto summary = tree.inspect(kids);
    // A failed inspection stops only this case: the fatal assertion returns from run, and the
    // caller's loop goes on to the next case.
    ASSERT_TRUE(summary) << c.name << ": " << summary.error().to_string();
    const Fired actual = fired(*summary);
    // Compares the whole map, so an extra list that fires, a missing list, or a different blamed
    // set all fail; describe() prints both sides.
    EXPECT_EQ(actual, expected) << c.name << "\n  got:      " << describe(actual)
                                << "\n  expected: " << describe(expected);
}

TEST(StructureElementRules, ParentsAndKidsOfListsTablesAndContents) {
    const Case cases[] = {
        {"a well-formed list and table", [](Tree& t, Fired&) {
             // A TH with a Scope attribute, a leading Caption, then THead and TBody, plus list and
             // TOC captions placed first: no rule fires, so Fired stays empty.
             const Object th = t.element("TH", {}, t.table_attributes({{"Scope", t.name("Column")}}));
             const Object head = t.element("THead", {t.element("TR", {th})});
             const Object body = t.element("TBody", {t.element("TR", {t.element("TD")})});
             const Object table = t.element("Table", {t.element("Caption"), head, body});
             const Object list = t.element("L", {t.element("Caption"), t.element("LI", {t.element("Lbl"),
                                                                                       t.element("LBody")})});
             // A TOC may hold a nested TOC beside TOCI and a leading Caption.
             const Object toc = t.element("TOC", {t.element("Caption"), t.element("TOCI"), t.element("TOC")});
             return t.element("Document", {table, list, toc});
         }},
        {"table and list parts outside their parents", [](Tree& t, Fired& f) {
             const Object td = t.element("TD");
             const Object tr = t.element("TR", {td});
             const Object th = t.element("TH");
             const Object li = t.element("LI");
             const Object lbody = t.element("LBody");
             const Object head = t.element("THead");
             const Object body = t.element("TBody");
             const Object foot = t.element("TFoot");
             const Object toci = t.element("TOCI");
             // Every part sits directly under a Div, so each parent rule blames the misplaced part
             // itself. The TD is not blamed because its parent is a TR.
             f = {{"tr_parent", {id(tr)}}, {"th_parent", {id(th)}}, {"li_parent", {id(li)}},
                  {"lbody_parent", {id(lbody)}}, {"thead_parent", {id(head)}}, {"tbody_parent", {id(body)}},
                  {"tfoot_parent", {id(foot)}}, {"toci_parent", {id(toci)}}};
             return t.element("Div", {tr, th, li, lbody, head, body, foot, toci});
         }},
        {"parents judged by their mapped types, TOCI by its own name", [](Tree& t, Fired&) {
             // MyTable, MyCell and MyTOC are judged by their role-mapped standard types, so the TR
             // under MyTable and the TOCI under MyTOC have valid parents.
             const Object table = t.element("MyTable", {t.element("TR", {t.element("MyCell")})});
             const Object toc = t.element("MyTOC", {t.element("TOCI")});
             const Object entry = t.element("MyEntry");  // maps to TOCI, not held to the TOC parent rule
             // Role map entries go into the root's entries, which inspect() reads, so pushing them
             // after the elements are built is enough.
             t.root_entries.push_back({"RoleMap", t.doc.dictionary({{"MyTable", t.name("Table")},
                                                                    {"MyCell", t.name("TD")},
                                                                    {"MyTOC", t.name("TOC")},
                                                                    {"MyEntry", t.name("TOCI")}})});
             return t.element("Div", {table, toc, entry});
         }},
        {"a missing or null /P; a /P to a missing object counts", [](Tree& t, Fired& f) {
             // Three stored P elements: one without /P, one with a null /P, and one whose /P
             // points at object 999, which the document never holds.
             const Object missing = t.stored(t.doc.dictionary({{"S", t.name("P")}}));
             const Object null = t.stored(t.doc.dictionary({{"S", t.name("P")}, {"P", Object::null()}}));
             const Object dangling = t.stored(t.doc.dictionary({{"S", t.name("P")}, {"P", ref(999)}}));
             const Object direct = t.doc.dictionary({{"S", t.name("Span")}});
             // The dangling /P still counts as a parent and is not blamed. The std::nullopt stands
             // for the direct Span, which has no /P and no object id.
             f = {{"struct_element_parent", {id(missing), id(null), std::nullopt}}};
             return t.doc.array({missing, null, dangling, direct});
         }},
        {"invalid kids of rows, lists, items, sections and tables", [](Tree& t, Fired& f) {
             // A marked-content reference and the integer 3 are allowed in a row; only the Span
             // makes tr_kids fire.
             const Object mcr = t.doc.dictionary({{"Type", t.name("MCR")}, {"MCID", integer(0)}});
             const Object tr = t.element("TR", {t.element("TD"), mcr, integer(3), t.element("Span")});
             // A kid of an unmapped type does not make a row's kids invalid, but it does make a
             // list's kids invalid.
             const Object tr_unmapped = t.element("TR", {t.element("TD"), t.element("Unmapped")});
             const Object l_unmapped = t.element("L", {t.element("LI"), t.element("Unmapped")});
             const Object li = t.element("LI", {t.element("P")});
             // A TD directly under THead breaks both the THead kid rule and the TD parent rule.
             const Object td_in_head = t.element("TD");
             const Object head = t.element("THead", {td_in_head});
             // THead and TBody are valid table kids; the trailing P fires table_kids.
             const Object table = t.element("Table", {head, t.element("TBody"), t.element("P")});
             // Both rows sit under the Div, so tr_parent blames them. The LI under the Div fires
             // li_parent as well as li_kids for its P.
             f = {{"tr_kids", {id(tr)}},          {"l_kids", {id(l_unmapped)}}, {"li_kids", {id(li)}},
                  {"thead_kids", {id(head)}},     {"td_parent", {id(td_in_head)}},
                  {"table_kids", {id(table)}},    {"tr_parent", {id(tr), id(tr_unmapped)}},
                  {"li_parent", {id(li)}}};
             return t.element("Div", {tr, tr_unmapped, l_unmapped, li, table});
         }},
        {"captions: position in lists and contents, count and position in tables", [](Tree& t, Fired& f) {
             // A Caption after the LI is misplaced. list_first shows the valid order and is not
             // blamed.
             const Object list = t.element("L", {t.element("LI"), t.element("Caption")});
             const Object list_first = t.element("L", {t.element("Caption"), t.element("LI")});
             // Odd has no mapping, so it fires l_kids. A Caption after it still counts as not
             // first in a list.
             const Object list_after_unmapped = t.element("L", {t.element("Odd"), t.element("Caption")});
             const Object toc = t.element("TOC", {t.element("TOCI"), t.element("Caption")});
             // Two captions fire the count rule, and the second, neither first nor last, also
             // fires the position rule. A caption between rows fires only the position rule.
             const Object two = t.element("Table", {t.element("Caption"), t.element("Caption"), t.element("TR")});
             const Object middle = t.element("Table", {t.element("TR"), t.element("Caption"), t.element("TR")});
             // In a table an unmapped kid before the Caption is not counted for position, so this
             // table fires only table_kids.
             const Object unmapped_first = t.element("Table", {t.element("Odd"), t.element("Caption"),
                                                               t.element("TR")});
             f = {{"l_caption", {id(list), id(list_after_unmapped)}},
                  {"l_kids", {id(list_after_unmapped)}},
                  {"toc_caption", {id(toc)}},
                  {"table_caption_count", {id(two)}},
                  {"table_caption_position", {id(two), id(middle)}},
                  {"table_kids", {id(unmapped_first)}}};
             return t.element("Div", {list, list_first, list_after_unmapped, toc, two, middle, unmapped_first});
         }},
        {"table sections: counts and a head or foot without a body", [](Tree& t, Fired& f) {
             // Two THeads or two TFoots fire the count rules. A THead with rows but no TBody, or a
             // lone TFoot, fires the matching without-body rule. A lone TBody fires nothing.
             const Object heads = t.element("Table", {t.element("THead"), t.element("THead"), t.element("TBody")});
             const Object feet = t.element("Table", {t.element("TBody"), t.element("TFoot"), t.element("TFoot")});
             const Object head_only = t.element("Table", {t.element("THead"), t.element("TR")});
             const Object foot_only = t.element("Table", {t.element("TFoot")});
             const Object body_only = t.element("Table", {t.element("TBody")});
             f = {{"table_thead_count", {id(heads)}}, {"table_tfoot_count", {id(feet)}},
                  {"table_thead_tbody", {id(head_only)}}, {"table_tfoot_tbody", {id(foot_only)}}};
             return t.element("Div", {heads, feet, head_only, foot_only, body_only});
         }},
        {"a TOC's kids are judged at each kid and blame the kid", [](Tree& t, Fired& f) {
             // The TOCI is valid. The P and the unmapped Odd are each blamed in toc_kids, not the
             // TOC that holds them.
             const Object p = t.element("P");
             const Object odd = t.element("Odd");
             f = {{"toc_kids", {id(p), id(odd)}}};
             return t.element("TOC", {t.element("TOCI"), p, odd});
         }},
    };
    for (const Case& c : cases) run(c);
}

TEST(StructureElementRules, HeadingsNotesAlternativeTextFormsLanguageAndNames) {
    const Case cases[] = {
        {"a skipped heading level and a first heading that is not H1", [](Tree& t, Fired& f) {
             // The first heading is H2 rather than H1, and H5 follows H1 skipping levels. Stepping
             // back from H3 to H2, or to H1, is allowed.
             const Object h2 = t.element("H2");
             const Object h3 = t.element("H3");
             const Object h5 = t.element("H5");
             f = {{"heading_nesting", {id(h2), id(h5)}}};
             return t.doc.array({h2, h3, t.element("H2"), t.element("H1"), h5});
         }},
        {"H elements only count beside numbered headings, before or after them", [](Tree& t, Fired& f) {
             // An H, and Heading mapped to H, both fire heading_structure beside the numbered H1,
             // even though both come before it.
             const Object h = t.element("H");
             const Object mapped = t.element("Heading");
             t.root_entries.push_back({"RoleMap", t.doc.dictionary({{"Heading", t.name("H")}})});
             f = {{"heading_structure", {id(h), id(mapped)}}};
             return t.doc.array({h, mapped, t.element("H1")});
         }},
        {"H elements alone; two H kids of one element", [](Tree& t, Fired& f) {
             // A Div with two H kids is blamed once in heading_child_count. A Sect whose /K is a
             // single H, stored with its own /P, fires nothing.
             const Object div = t.element("Div", {t.element("H"), t.element("P"), t.element("H")});
             const Object single = t.stored(t.doc.dictionary({{"S", t.name("Sect")}, {"P", ref(2)},
                                                              {"K", t.element("H")}}));
             f = {{"heading_child_count", {id(div)}}};
             return t.doc.array({div, single});
         }},
        {"Notes: missing or empty /ID, and one /ID shared by three", [](Tree& t, Fired& f) {
             // A missing /ID and an empty one both fire note_id. All three Notes sharing "a" are
             // blamed for uniqueness, the first one included; the lone "b" is not.
             const Object without = t.element("Note");
             const Object empty = t.element("Note", {}, {{"ID", t.string("")}});
             const Object first = t.element("Note", {}, {{"ID", t.string("a")}});
             const Object other = t.element("Note", {}, {{"ID", t.string("b")}});
             const Object second = t.element("Note", {}, {{"ID", t.string("a")}});
             const Object third = t.element("Note", {}, {{"ID", t.string("a")}});
             f = {{"note_id", {id(without), id(empty)}}, {"note_id_unique", {id(first), id(second), id(third)}}};
             return t.doc.array({without, empty, first, other, second, third});
         }},
        {"Figure and Formula: a non-empty /Alt or any /ActualText", [](Tree& t, Fired& f) {
             // An empty /Alt counts as missing, but an /ActualText passes even when empty. Chart,
             // mapped to Figure, is held to the Figure rule.
             const Object bare = t.element("Figure");
             const Object empty_alt = t.element("Figure", {}, {{"Alt", t.string("")}});
             const Object alt = t.element("Figure", {}, {{"Alt", t.string("a chart")}});
             const Object actual = t.element("Figure", {}, {{"ActualText", t.string("")}});
             // A Formula with an empty /Alt fires formula_alternative_text. The Formula with
             // /ActualText, given last in the Div, passes.
             const Object formula = t.element("Formula", {}, {{"Alt", t.string("")}});
             const Object mapped = t.element("Chart");
             t.root_entries.push_back({"RoleMap", t.doc.dictionary({{"Chart", t.name("Figure")}})});
             f = {{"figure_alternative_text", {id(bare), id(empty_alt), id(mapped)}},
                  {"formula_alternative_text", {id(formula)}}};
             return t.element("Div", {bare, empty_alt, alt, actual, formula, mapped, t.element("Formula", {},
                                      {{"ActualText", t.string("x")}})},
                              {{"Lang", t.string("en")}});
         }},
        {"Form: a PrintField role, a class with a role, or exactly one widget reference", [](Tree& t, Fired& f) {
             // Two attribute dictionaries, both with a Role. Only the one whose owner is
             // PrintField satisfies the Form rule; the Layout one does not.
             const Object role = t.doc.dictionary({{"O", t.name("PrintField")}, {"Role", t.name("rb")}});
             const Object layout = t.doc.dictionary({{"O", t.name("Layout")}, {"Role", t.name("rb")}});
             const Object widget = t.stored(t.doc.dictionary({{"Subtype", t.name("Widget")}}));
             const Object text = t.stored(t.doc.dictionary({{"Subtype", t.name("Text")}}));
             // Wraps a target in an OBJR dictionary so a Form can reference an annotation as its
             // kid.
             auto objr = [&](Object target) {
                 return t.doc.dictionary({{"Type", t.name("OBJR")}, {"Obj", target}});
             };
             // The class withRole leads to the PrintField attribute, and the class plain leads to
             // the Layout one.
             t.root_entries.push_back({"ClassMap", t.doc.dictionary({{"withRole", role}, {"plain", layout}})});
             // Passes because the PrintField attribute appears somewhere in the /A array.
             const Object by_attribute = t.element("Form", {}, {{"A", t.doc.array({layout, role})}});
             // Passes: the unknown class name is skipped and withRole is found.
             const Object by_class = t.element("Form", {}, {{"C", t.doc.array({t.name("nothing"),
                                                                               t.name("withRole")})}});
             // Passes: a Layout attribute in /A does not stop the class withRole from counting.
             const Object attribute_then_class =
                 t.element("Form", {}, {{"A", layout}, {"C", t.name("withRole")}});
             // Passes with one OBJR to a stored Widget, whether /K is an array or the OBJR alone.
             const Object by_widget = t.element("Form", {objr(widget)});
             const Object widget_alone = t.stored(t.doc.dictionary({{"S", t.name("Form")}, {"P", ref(2)},
                                                                    {"K", objr(widget)}}));
             // These fail and are blamed in form_children: two widget references, a widget that is
             // a direct object rather than a stored one, a Text annotation, and a class that leads
             // only to a Layout attribute.
             const Object two_widgets = t.element("Form", {objr(widget), objr(widget)});
             const Object direct_widget = t.element("Form", {objr(t.doc.dictionary({{"Subtype",
                                                                                    t.name("Widget")}}))});
             const Object not_a_widget = t.element("Form", {objr(text)});
             const Object plain_class = t.element("Form", {}, {{"C", t.name("plain")}});
             // One stored attribute array and one stored class array, each shared by two elements.
             const Object shared_roles = t.stored(t.doc.array({layout, role}));
             const Object shared_plain = t.stored(t.doc.array({t.name("plain")}));
             // Both elements using the shared PrintField array pass, and both elements using the
             // shared plain class are blamed, so each element is judged on its own even when the
             // array is shared.
             const Object first_by_shared = t.element("Form", {}, {{"A", shared_roles}});
             const Object second_by_shared = t.element("Form", {}, {{"A", shared_roles}, {"C", shared_plain}});
             const Object first_plain = t.element("Form", {}, {{"C", shared_plain}});
             const Object second_plain = t.element("Form", {}, {{"A", layout}, {"C", shared_plain}});
             f = {{"form_children", {id(two_widgets), id(direct_widget), id(not_a_widget), id(plain_class),
                                     id(first_plain), id(second_plain)}}};
             return t.doc.array({by_attribute, by_class, attribute_then_class, by_widget, widget_alone, two_widgets,
                                 direct_widget, not_a_widget, plain_class, first_by_shared, second_by_shared,
                                 first_plain, second_plain});
         }},
        {"language tags by grammar, and /S names that are not UTF-8", [](Tree& t, Fired& f) {
             // An empty tag fires only lang_pdfua, and "de-1996" fires only lang_pdfa1. "en_GB"
             // fires all three rules.
             const Object empty = t.element("P", {}, {{"Lang", t.string("")}});
             const Object digits = t.element("P", {}, {{"Lang", t.string("de-1996")}});
             const Object bad = t.element("P", {}, {{"Lang", t.string("en_GB")}});
             // Both names are expected in structure_type_names_not_utf8. The RoleMap entry that
             // maps the second name to P does not spare it.
             const Object broken = t.element("\xC3\x28");
             const Object mapped = t.element("\xC3\x29");
             t.root_entries.push_back({"RoleMap", t.doc.dictionary({{"\xC3\x29", t.name("P")}})});
             f = {{"lang_pdfua", {id(empty), id(bad)}},
                  {"lang_pdfa1", {id(digits), id(bad)}},
                  {"lang_pdfa2", {id(bad)}},
                  {"structure_type_names_not_utf8", {id(broken), id(mapped)}}};
             return t.doc.array({empty, digits, bad, broken, mapped});
         }},
    };
    for (const Case& c : cases) run(c);
}

TEST(StructureElementRules, AnElementReachedTwiceKeepsOneFindingPerObject) {
    // A Note shared by two parents meets its own /ID again.
    Tree t;
    // The Note and the Figure appear in the root array and again inside the Div, so each is
    // reached twice. The Note meets its own /ID on the second visit and is blamed once; the
    // Figure's missing /Alt is also listed once.
    const Object note = t.element("Note", {}, {{"ID", t.string("n")}});
    const Object figure = t.element("Figure");
    auto summary = t.inspect(t.doc.array({note, figure, t.element("Div", {note, figure})}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(fired(*summary), (Fired{{"note_id_unique", {id(note)}}, {"figure_alternative_text", {id(figure)}}}));
}

TEST(StructureElementRules, OverLongChainsInKidsAndAttributesEndTheRun) {
    struct Case {
        const char* name;
        std::function<Object(Tree&)> build;
    };
    // Objects 900 and 901 refer to each other, so resolving ref 900 never reaches a direct object
    // and hits the depth limit.
    auto loop = [](Tree& t) {
        add_object(t.doc, 900, ref(901));
        add_object(t.doc, 901, ref(900));
        return ref(900);
    };
    const Case cases[] = {
        {"a list kid after the deciding one", [&](Tree& t) {
             // The P already makes the list's kids invalid, yet the loop after it is still
             // reached, and its error ends the inspection.
             return t.element("L", {t.element("P"), loop(t)});
         }},
        {"a Form attribute", [&](Tree& t) { return t.element("Form", {}, {{"A", t.doc.array({loop(t)})}}); }},
        {"a table cell's attributes", [&](Tree& t) {
             return t.element("Table", {t.element("TR", {t.element("TD", {}, {{"A", loop(t)}})})});
         }},
        {"a Figure's /Alt", [&](Tree& t) { return t.element("Figure", {}, {{"Alt", loop(t)}}); }},
    };
    for (const Case& c : cases) {
        Tree t;
        auto summary = t.inspect(c.build(t));
        // Each case must fail the whole inspection with the depth error carrying 256, rather than
        // report findings.
        ASSERT_FALSE(summary) << c.name;
        EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(256)) << c.name;
    }
}

TEST(StructureElementRules, FormsSharingAHugeClassListCostOneLookupPerClass) {
    Tree t;
    // 200,000 class names, each mapped to a Layout attribute with no Role, are listed in one
    // stored array that 1,000 Forms share.
    const size_t count = 200'000;
    Entries classes;
    std::vector<Object> names;
    const Object no_role = t.doc.dictionary({{"O", t.name("Layout")}});
    for (size_t n = 0; n < count; ++n) {
        // store_bytes keeps the name's bytes in the document, so the string_view outlives the
        // temporary string it was built from.
        const std::string_view name = t.doc.store_bytes("c" + std::to_string(n));
        classes.push_back({name, no_role});
        names.push_back(t.name(name));
    }
    t.root_entries.push_back({"ClassMap", t.doc.dictionary(classes)});
    const Object shared = t.stored(t.doc.array(names));
    std::vector<Object> forms;
    for (int n = 0; n < 1'000; ++n) forms.push_back(t.element("Form", {}, {{"C", shared}}));
    auto summary = t.inspect(t.doc.array(forms));
    ASSERT_TRUE(summary) << summary.error().to_string();
    // No Form has a PrintField role or any kids, so every one is blamed. The test checks only that
    // count; the cost shows only in run time.
    EXPECT_EQ(summary->form_children.size(), forms.size());
}

}  // namespace
}  // namespace tessora::features::structure
