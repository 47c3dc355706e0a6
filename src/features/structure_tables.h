// The table rules that need a table's geometry: whether all rows span the same
// number of columns and all columns the same number of rows, whether two cells
// overlap, and whether every data cell has headers, named through /Headers or
// found from the header cells' /Scope.
//
// Grids are bounded. A table is laid out only while its grid (rows, row-span
// overhang included, times columns; or the column-end list of the span test)
// holds at most max_object_count positions, and all tables of one tree share
// one allowance of 64 × max_object_count positions scanned and header names
// compared. So a /ColSpan or /RowSpan of 2^31 on one cell, or many tables
// sharing one huge cell, cannot make the work outgrow the kids the walk may
// visit. A table beyond either bound is one the rules cannot lay out: no span,
// intersection or header findings for it. Grid positions hold cell indexes,
// never copies of cells or of their header lists.
#pragma once

#include "base/result.h"
#include "base/siphash.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/object_key.h"
#include "core/resolver.h"
#include "features/structure_kids.h"
#include "features/structure_tree.h"
#include "pdf/object.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessora::features::structure {

// Rows and columns one cell covers, from its /A attribute dictionaries owned
// by Table: a later dictionary overrides an earlier one, and only positive
// integers replace the default of 1.
struct CellSpans {
    size_t rows = 1;
    size_t columns = 1;
    friend bool operator==(const CellSpans&, const CellSpans&) = default;
};

// The /Headers strings and first /Scope name of a cell's Table attributes.
struct HeaderAttributes {
    std::vector<std::string_view> headers;  // in order, duplicates kept
    std::optional<std::string_view> scope;
};

// Work left for laying out the tables of one tree.
struct LayoutAllowance {
    size_t remaining = 0;
    // Takes `amount`; false, taking nothing, when not that much is left.
    bool take(size_t amount);
};

// The span, intersection and header findings of one Table element.
struct TableFindings {
    bool unequal_column_row_spans = false;
    bool unequal_row_column_spans = false;
    std::vector<RuleFailure> cell_intersection;
    std::vector<RuleFailure> headers_without_scope;  // TDs without /Headers
    // TDs naming undefined headers, each with the joined names. The names are
    // held once per header list, however many tables share the cell.
    struct UndefinedHeaders {
        std::optional<PdfObjectId> cell;
        const std::string* names;
    };
    std::vector<UndefinedHeaders> headers_undefined;
    // Set once the findings went into the tree's lists: a later visit of the
    // same table would add only findings the lists already hold.
    bool recorded = false;
};

// The finding of a TD whose /Headers name headers the table does not have.
RuleFailure undefined_headers_failure(const TableFindings::UndefinedHeaders& undefined);

// What the table rules keep across the elements of one tree: the attributes
// of each /A value and the findings of each Table dictionary, so that shared
// attribute arrays are read once and a Table reached along many paths is laid
// out once.
struct TableMemory {
    explicit TableMemory(size_t max_object_count);

    size_t position_cap;
    LayoutAllowance allowance;
    std::unordered_map<ObjectKey, CellSpans> spans;                    // by the stored /A value
    std::unordered_map<ObjectKey, HeaderAttributes> header_attributes;  // by the stored /A value
    std::unordered_map<ObjectKey, TableFindings> tables;  // by the Table dictionary resolved
    // Each distinct set of header-cell identifiers, numbered, and the
    // undefined entries of a header list against a numbered set (none when
    // all are defined), so that tables sharing cells judge them once.
    std::unordered_map<std::string, size_t, InputHash> header_id_sets;
    std::map<std::pair<const HeaderAttributes*, size_t>, std::optional<std::string>> undefined_headers;
    // Undefined-header findings already made, by cell and names.
    std::set<std::pair<std::optional<PdfObjectId>, const std::string*>> undefined_reported;
};

struct TableCell {
    const pdf::Dictionary* dictionary = nullptr;
    std::optional<PdfObjectId> object_id;  // as stored in the row's /K
    bool is_header = false;                // TH, else TD
    CellSpans spans;
};

// The TH and TD cells of a table's rows (TR kids of the Table and of its
// THead, TBody and TFoot kids, in /K order), row after row.
struct TableRows {
    std::vector<TableCell> cells;
    std::vector<size_t> row_ends;  // row r holds cells [row_ends[r-1], row_ends[r])
    bool complete = true;          // false when the kids read passed max_object_count

    size_t row_count() const { return row_ends.size(); }
    std::span<const TableCell> row(size_t r) const {
        const size_t begin = r == 0 ? 0 : row_ends[r - 1];
        return std::span<const TableCell>(cells).subspan(begin, row_ends[r] - begin);
    }
};

Result<CellSpans, PdfError> table_cell_spans(const Resolver& resolver, const pdf::Dictionary& cell,
                                             TableMemory& memory);

// `table_kids` are the Table's own kids, as the kid rules read them.
Result<TableRows, PdfError> table_rows(const Resolver& resolver, const DirectKids& table_kids,
                                       const RoleMap& role_map, TableMemory& memory);

// The width of each row and, per column, the end of the last row it is
// occupied to, placing each cell at the first free stretch of the row from
// the left. None when the table cannot be laid out.
struct GridSpans {
    std::vector<size_t> row_widths;
    std::vector<size_t> column_ends;
};
std::optional<GridSpans> table_grid_spans(const TableRows& rows, size_t position_cap, LayoutAllowance& allowance);

// The span, intersection and header findings of one Table element, worked out
// at the first visit of its dictionary.
Result<TableFindings*, PdfError> inspect_table(const Resolver& resolver, const pdf::Dictionary& table,
                                                     const DirectKids& table_kids, const RoleMap& role_map,
                                                     TableMemory& memory);

}  // namespace tessora::features::structure
