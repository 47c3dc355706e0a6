/*
 * Tests table layout and the table rules. RowsSpec describes a table row by row: rows_of turns it
 * straight into the TableRows that table_grid_spans lays out, and table_of builds the same shape
 * as structure elements in a Tree, so run can inspect the whole document and compare the finding
 * lists by name. table_grid_spans and table_cell_spans are also called directly with their
 * allowance or memory bounds. The last tests feed shared rows, cells and header lists to check
 * that inspection stays bounded.
 */
#include "features/structure_tables.h"

#include "structure_tree_builder.h"

#include <gtest/gtest.h>

namespace tessora::features::structure {
namespace {

using namespace test_tree;

// One cell of a test table. The defaults give a plain one-by-one TD with no scope, headers or ID,
// and only values that differ from them reach the built dictionary.
struct CellSpec {
    const char* type = "TD";
    int64_t rows = 1;
    int64_t columns = 1;
    // A null scope or id means the entry is left out, not written empty.
    const char* scope = nullptr;
    std::vector<std::string> headers = {};
    const char* id = nullptr;
};
using RowsSpec = std::vector<std::vector<CellSpec>>;

// A Table of TR rows of stored cells; `cells` receives each row's references.
Object table_of(Tree& t, const RowsSpec& spec, std::vector<std::vector<Object>>& cells, bool direct_cells = false) {
    std::vector<Object> rows;
    for (const auto& row_spec : spec) {
        std::vector<Object> row;
        for (const CellSpec& cell : row_spec) {
            Entries attributes;
            // Spans of 1 are left out, so a plain cell gets no /A at all. table_attributes then
            // puts every collected entry into one /A dictionary owned by Table.
            if (cell.rows != 1) attributes.push_back({"RowSpan", integer(cell.rows)});
            if (cell.columns != 1) attributes.push_back({"ColSpan", integer(cell.columns)});
            if (cell.scope) attributes.push_back({"Scope", t.name(cell.scope)});
            if (!cell.headers.empty()) {
                std::vector<Object> headers;
                // Each header name is stored as raw bytes, which lets a test give names that are
                // not valid text.
                for (const std::string& header : cell.headers) headers.push_back(t.string(t.doc.store_bytes(header)));
                attributes.push_back({"Headers", t.doc.array(headers)});
            }
            Entries extra = attributes.empty() ? Entries{} : t.table_attributes(attributes);
            // The ID goes on the element itself, beside /A, so a TH can carry an ID without any
            // table attributes.
            if (cell.id) extra.push_back({"ID", t.string(cell.id)});
            // Stored cells get their own object numbers and can be named by id_of. Direct cells
            // are written inside the TR and are blamed as no object.
            row.push_back(direct_cells ? t.direct(cell.type, {}, extra) : t.element(cell.type, {}, extra));
        }
        // cells is indexed as cells[row][position in the spec row], which is how the expected
        // findings name cells.
        cells.push_back(row);
        rows.push_back(t.element("TR", row));
    }
    return t.element("Table", rows);
}

// Builds the layout input with no PDF objects. Cells lie flat in spec order, and row_ends holds
// the running cell count after each row, so rows of two, zero and one cells give row_ends {2, 2,
// 3}.
TableRows rows_of(const RowsSpec& spec) {
    TableRows rows;
    for (const auto& row : spec) {
        for (const CellSpec& cell : row)
            rows.cells.push_back(TableCell{nullptr, std::nullopt, std::string_view(cell.type) == "TH",
                                           CellSpans{size_t(cell.rows), size_t(cell.columns)}});
        rows.row_ends.push_back(rows.cells.size());
    }
    return rows;
}

TEST(TableGeometry, RowWidthsAndColumnEnds) {
    struct Case {
        const char* name;
        RowsSpec rows;
        std::vector<size_t> widths;
        std::vector<size_t> ends;
    };
    const CellSpec plain;
    // column_ends holds, for each grid column, one past the last row that occupies it. In the
    // row-span case, the two-row cell holds column 0 in row 1, so that row's cells move to columns
    // 1 and 2: widths {2, 3}, ends {2, 2, 2}. In the gap case, row 1's two-column cell cannot
    // start at column 0 because the row span holds column 1, so the grid grows to width 4. In the
    // ragged case, column 0 reaches row 2 but columns 1 and 2 only reach row 1.
    const Case cases[] = {
        {"regular", {{plain, plain}, {plain, plain}}, {2, 2}, {2, 2}},
        {"a header across both columns", {{{"TH", 1, 2}}, {plain, plain}}, {2, 2}, {2, 2}},
        {"a row span pushes the next row right", {{{"TD", 2, 1}, plain}, {plain, plain}}, {2, 3}, {2, 2, 2}},
        {"a narrow cell fills the gap left of a wider one", {{plain, {"TD", 2, 1}, plain}, {{"TD", 1, 2}, plain}},
         {3, 4}, {2, 2, 2, 2}},
        {"a ragged last row", {{plain, plain, plain}, {plain}}, {3, 1}, {2, 1, 1}},
        {"a row without cells", {{plain}, {}, {plain}}, {1, 0, 1}, {3}},
        {"no rows", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Both the grid bound and the allowance are far above what these tables need, so every
        // case must lay out.
        LayoutAllowance allowance{1'000'000};
        auto spans = table_grid_spans(rows_of(c.rows), 1'000'000, allowance);
        ASSERT_TRUE(spans) << c.name;
        EXPECT_EQ(spans->row_widths, c.widths) << c.name;
        EXPECT_EQ(spans->column_ends, c.ends) << c.name;
    }
}

TEST(TableGeometry, GridsBeyondTheBoundsAreNotLaidOut) {
    const CellSpec plain;
    // 2^31 columns in one cell exceed the bound of 1,000,000 passed below. Two widest cells
    // together exceed what an int64 column count can hold.
    const CellSpec wide{"TD", 1, int64_t(1) << 31};
    const CellSpec tall{"TD", int64_t(1) << 31, 1};
    const CellSpec widest{"TD", 1, std::numeric_limits<int64_t>::max()};
    for (const RowsSpec& rows : {RowsSpec{{wide}}, RowsSpec{{plain, widest, widest}}}) {
        // An unbounded allowance shows that the grid bound alone rejects these tables.
        LayoutAllowance allowance{~size_t{0}};
        EXPECT_FALSE(table_grid_spans(rows_of(rows), 1'000'000, allowance));
    }
    // A tall cell needs no positions of its own in the span test.
    LayoutAllowance allowance{1'000};
    // With an allowance of only 1,000, a cell spanning 2^31 rows still lays out. The next row's
    // single cell is pushed right past it, so both rows have width 2.
    auto spans = table_grid_spans(rows_of({{tall, plain}, {plain}}), 1'000'000, allowance);
    ASSERT_TRUE(spans);
    EXPECT_EQ(spans->row_widths, (std::vector<size_t>{2, 2}));
    // The allowance is shared: a table that needs more than is left is not laid out.
    LayoutAllowance small{3};
    // A two-by-two grid does not fit into an allowance of 3.
    EXPECT_FALSE(table_grid_spans(rows_of({{plain, plain}, {plain, plain}}), 1'000'000, small));
}

// Checks the spans table_cell_spans takes from a TD's /A. Only dictionaries with /O Table count, a
// value must be a positive integer, a later array entry wins, and an unresolvable /A leaves the
// default {1, 1}. Expected spans are written as {rows, columns}.
TEST(TableGeometry, CellSpansComeFromTableAttributesOnly) {
    struct Case {
        const char* name;
        std::function<Object(Tree&)> attributes;
        CellSpans expected;
    };
    // Wraps the entries in an attribute dictionary with /O Table placed first.
    auto table = [](Tree& t, Entries entries) {
        entries.insert(entries.begin(), {"O", t.name("Table")});
        return t.doc.dictionary(entries);
    };
    const Case cases[] = {
        {"a layout attribute is not read",
         [&](Tree& t) {
             return t.doc.array({table(t, {{"RowSpan", integer(2)}}),
                                 t.doc.dictionary({{"O", t.name("Layout")}, {"ColSpan", integer(3)}})});
         },
         {2, 1}},
        {"zero and negative spans keep 1",
         [&](Tree& t) { return table(t, {{"ColSpan", integer(0)}, {"RowSpan", integer(-1)}}); }, {1, 1}},
        {"a later dictionary overrides", [&](Tree& t) {
             return t.doc.array({table(t, {{"ColSpan", integer(4)}}), table(t, {{"ColSpan", integer(5)}})});
         }, {1, 5}},
        {"a real is not a span", [&](Tree& t) { return table(t, {{"ColSpan", test_support::real(2)}}); }, {1, 1}},
        {"a dangling /A", [](Tree&) { return ref(999); }, {1, 1}},
    };
    for (const Case& c : cases) {
        Tree t;
        const Object cell = t.doc.dictionary({{"S", t.name("TD")}, {"A", c.attributes(t)}});
        test_support::finish_document(t.doc);
        const test_support::FreshResolver resolver(t.doc);
        // A memory bound far above what one cell's attributes need.
        TableMemory memory(1'000'000);
        auto spans = table_cell_spans(resolver, *cell.dictionary, memory);
        ASSERT_TRUE(spans) << c.name;
        EXPECT_EQ(*spans, c.expected) << c.name;
    }
}

struct TableCase {
    const char* name;
    RowsSpec rows;
    // Which lists fire, given the table and its cells.
    std::function<Fired(const Object&, const std::vector<std::vector<Object>>&)> expected;
    bool direct_cells = false;
};

// Builds the table as the root's kid, inspects the document and compares every finding list. On a
// mismatch, both sides are printed with the blamed object numbers, and direct objects are shown as
// such.
void run(const TableCase& c) {
    Tree t;
    std::vector<std::vector<Object>> cells;
    const Object table = table_of(t, c.rows, cells, c.direct_cells);
    auto summary = t.inspect(table);
    ASSERT_TRUE(summary) << c.name << ": " << summary.error().to_string();
    const Fired actual = fired(*summary);
    const Fired expected = c.expected(table, cells);
    EXPECT_EQ(actual, expected) << c.name << "\n  got:      " << describe(actual)
                                << "\n  expected: " << describe(expected);
}

using Cells = std::vector<std::vector<Object>>;

TEST(TableRules, SpansAndIntersections) {
    const CellSpec plain;
    // In the overlap case, row 1's two-column cell covers column 1, which row 0's two-row cell
    // still holds. Both cells are blamed, the row-span cell first since it was stored first. With
    // direct cells the same layout gives one finding with no object. When the row span pushes row
    // 1 to width 3, only the row-width finding remains. Spans of 2^31 leave the table unlaid out,
    // and no rule fires.
    const TableCase cases[] = {
        {"a regular table", {{plain, plain}, {plain, plain}}, [](const Object&, const Cells&) { return Fired{}; }},
        {"a row span that overlaps a later cell: blamed on both, in object order",
         {{plain, {"TD", 2, 1}}, {{"TD", 1, 2}}},
         [](const Object& table, const Cells& cells) {
             return Fired{{"table_cell_intersection", {id_of(cells[0][1]), id_of(cells[1][0])}},
                          {"table_column_rowspan", {id_of(table)}},
                          {"table_row_columnspan", {id_of(table)}}};
         }},
        {"an overlap of two direct cells is one finding", {{plain, {"TD", 2, 1}}, {{"TD", 1, 2}}},
         [](const Object& table, const Cells&) {
             return Fired{{"table_cell_intersection", {std::nullopt}},
                          {"table_column_rowspan", {id_of(table)}},
                          {"table_row_columnspan", {id_of(table)}}};
         },
         true},
        {"a row wider than the first ends the intersection check",
         {{{"TD", 2, 1}, plain}, {plain, plain}},
         [](const Object& table, const Cells&) { return Fired{{"table_row_columnspan", {id_of(table)}}}; }},
        {"huge spans are not laid out", {{{"TD", int64_t(1) << 31, int64_t(1) << 31}, plain}, {plain}},
         [](const Object&, const Cells&) { return Fired{}; }},
    };
    for (const TableCase& c : cases) run(c);
}

TEST(TableRules, HeadersFoundOrUndefined) {
    const CellSpec plain;
    const CellSpec th1{"TH", 1, 1, nullptr, {}, "h1"};
    const CellSpec th2{"TH", 1, 1, nullptr, {}, "h2"};
    auto none = [](const Object&, const Cells&) { return Fired{}; };
    // A TD with /Headers fails only when it names a string that is no TH's ID; its own ID does not
    // count. A TD without /Headers is judged by a scan over the cells of its row and column, where
    // an unscoped TH alone does not do and a data cell ends the scan. The top-left TD is not
    // judged, and an empty row stops the header checks for the table.
    const TableCase cases[] = {
        {"every TH scoped: no header finding at all",
         {{{"TH", 1, 1, "Column", {}, "h1"}, {"TH", 1, 1, "Row"}}, {plain, {"TD", 1, 1, nullptr, {"x"}}}}, none},
        {"a table without TH", {{plain, plain}, {plain, plain}}, none},
        {"headers named by TH ids", {{th1, th2}, {{"TD", 1, 1, nullptr, {"h1"}}, {"TD", 1, 1, nullptr, {"h2", "h1"}}}},
         none},
        {"undefined header names; a TD at the top left is never judged",
         {{plain, th1}, {{"TD", 1, 1, nullptr, {"h1", "x"}}, {"TD", 1, 1, nullptr, {"x", "y"}}}},
         [](const Object&, const Cells& cells) {
             return Fired{{"table_headers_undefined", {id_of(cells[1][0]), id_of(cells[1][1])}}};
         }},
        {"a header cell naming itself", {{th1}, {{"TD", 1, 1, nullptr, {"me"}, "me"}}},
         [](const Object&, const Cells& cells) { return Fired{{"table_headers_undefined", {id_of(cells[1][0])}}}; }},
        {"a TD under a column header passes; one under unscoped headers only does not",
         {{{"TH", 1, 1, "Column"}, th1}, {plain, plain}},
         [](const Object&, const Cells& cells) { return Fired{{"table_headers_scope", {id_of(cells[1][1])}}}; }},
        {"a row header to the left, across a spanning header",
         {{th1, {"TH", 1, 2, "Both"}}, {{"TH", 1, 1, "Row"}, plain, plain}, {th2, plain, plain}},
         none},
        {"a data cell after a run of headers ends the scan",
         {{{"TH", 1, 1, "Column"}, {"TH", 1, 1, "Row"}}, {plain, plain}, {th1, plain}, {plain, plain}},
         [](const Object&, const Cells& cells) {
             return Fired{{"table_headers_scope", {id_of(cells[1][1]), id_of(cells[2][1]), id_of(cells[3][0]),
                                                   id_of(cells[3][1])}}};
         }},
        {"a data cell under a data cell under an unscoped header",
         {{th1, {"TH", 1, 1, "Row"}}, {plain, plain}, {plain, plain}},
         [](const Object&, const Cells& cells) {
             return Fired{{"table_headers_scope", {id_of(cells[1][0]), id_of(cells[1][1]), id_of(cells[2][0]),
                                                   id_of(cells[2][1])}}};
         }},
        {"an empty row: headers are not judged", {{th1, plain}, {}, {plain, plain}},
         [](const Object& table, const Cells&) { return Fired{{"table_row_columnspan", {id_of(table)}}}; }},
    };
    for (const TableCase& c : cases) run(c);
}

TEST(TableRules, UndefinedHeaderMessagesListTheNamesInOrder) {
    Tree t;
    Cells cells;
    // The first TD names x, h1 and a byte that is not valid text. h1 is the first TH's ID, so the
    // message lists only the other two, in the order given.
    const Object table = table_of(t, {{{"TH", 1, 1, nullptr, {}, "h1"}, {"TH"}},
                                      {{"TD", 1, 1, nullptr, {"x", "h1", "\xFF"}}, {"TD"}}},
                                  cells);
    auto summary = t.inspect(table);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->table_headers_undefined,
              (std::vector<RuleFailure>{{id_of(cells[1][0]),
                                         "a TD references undefined header(s) x, \xEF\xBF\xBD and its headers cannot "
                                         "be determined algorithmically"}}));
    // The TD beside it has no /Headers and only an unscoped TH above it, so it gets the scope
    // message instead.
    EXPECT_EQ(summary->table_headers_scope,
              (std::vector<RuleFailure>{{id_of(cells[1][1]),
                                         "a TD has no /Headers attribute and its headers cannot be determined "
                                         "algorithmically"}}));
}

}  // namespace
}  // namespace tessora::features::structure

namespace tessora::features::structure {
namespace {

// Hostile sizes end in a report or a limit error, with work bounded by what
// the walk visits.
TEST(TableRules, AMillionCellsThroughSharedRowsAndCells) {
    // One TR object is referenced 1,000 times, and each holds the same TD 1,000 times. Walking
    // every path meets the table, 1,000 rows and 1,000,000 cells: more than 1,000,000 objects, but
    // fewer than 2,100,000.
    for (const size_t count : {size_t{1'000'000}, size_t{2'100'000}}) {
        Tree t;
        const Object cell = t.element("TD");
        const Object row = t.element("TR", std::vector<Object>(1000, cell));
        const Object table = t.element("Table", std::vector<Object>(1000, row));
        SafetyLimits limits;
        limits.max_object_count = count;
        auto summary = t.inspect(table, limits);
        if (count == 1'000'000) {
            ASSERT_FALSE(summary);
            EXPECT_EQ(summary.error().kind, PdfError::Kind::ObjectCountExceeded);
        } else {
            ASSERT_TRUE(summary) << summary.error().to_string();
            // Every row has the same width and no TH exists, so a finished walk fires nothing.
            EXPECT_EQ(fired(*summary), Fired{});
        }
    }
}

// 2,000 tables each hold the same TD, whose /Headers is one stored array of 100,000 copies of an
// undefined name. The single expected finding shows the shared cell is reported once, not once per
// table.
TEST(TableRules, TablesSharingOneHugeHeaderList) {
    Tree t;
    std::vector<Object> names(100'000, t.string("nobody"));
    const Object shared_td = t.element(
        "TD", {}, t.table_attributes({{"Headers", t.stored(t.doc.array(names))}}));
    std::vector<Object> tables;
    for (int n = 0; n < 2'000; ++n) {
        // Each table gets its own header row holding a TH with no ID, so nothing defines the name.
        const Object header_row = t.element("TR", {t.element("TH")});
        tables.push_back(t.element("Table", {header_row, t.element("TR", {shared_td})}));
    }
    auto summary = t.inspect(t.doc.array(tables));
    ASSERT_TRUE(summary) << summary.error().to_string();
    ASSERT_EQ(summary->table_headers_undefined.size(), 1u);
    EXPECT_EQ(summary->table_headers_undefined[0].object_id, id_of(shared_td));
}

}  // namespace
}  // namespace tessora::features::structure
