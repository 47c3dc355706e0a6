// Table geometry: rows and cell spans read from the structure tree, the grid they lay out, and the checks over it.
#include "features/structure_tables.h"

#include "base/kept_until_exit.h"
#include "base/siphash.h"
#include "text/utf.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <utility>

namespace tessora::features::structure {

namespace {

constexpr size_t kMaxSize = std::numeric_limits<size_t>::max();
// Positions or header entries each object the walk may visit buys for the
// layouts of the whole tree.
constexpr size_t kLayoutWorkPerObject = 64;

// Clamps at kMaxSize instead of wrapping, so a huge RowSpan or ColSpan yields an end that no cap
// accepts rather than a small wrapped number.
size_t saturating_add(size_t a, size_t b) { return b > kMaxSize - a ? kMaxSize : a + b; }

// Calls `read` with each Table-owned attribute dictionary of the resolved /A
// value: the array's elements (at most max_object_count) or the value itself,
// each resolved, that are dictionaries whose /O resolves to the name Table.
template <typename Read>
Result<void, PdfError> for_each_table_attribute(const Resolver& resolver, const pdf::Object& attributes, Read read) {
    // A non-array /A is treated as a one-item list holding itself.
    std::span<const pdf::Object> items(&attributes, 1);
    if (attributes.is_array())
        items = attributes.array->items.first(std::min(resolver.limits().max_object_count, attributes.array->size()));
    for (const pdf::Object& item : items) {
        TESSORA_TRY(resolved, resolver.resolve(item));
        if (!resolved || !resolved->is_dictionary()) continue;
        TESSORA_TRY(owner, resolver.name(*resolved->dictionary, "O"));
        // Dictionaries whose /O is missing, not a name, or another owner are skipped.
        if (owner != "Table") continue;
        // An error from `read` stops the loop and is returned.
        TESSORA_TRY_VOID(read(*resolved->dictionary));
    }
    return {};
}

// Reads what `read_all` gathers from the cell's /A once per /A value.
template <typename Value, typename ReadAll>
Result<const Value*, PdfError> memoised_attributes(const Resolver& resolver, const pdf::Dictionary& cell,
                                                  std::unordered_map<ObjectKey, Value>& memo, ReadAll read_all) {
    // One shared empty Value for cells without a usable /A, so callers always get a pointer.
    static const Value& kNone = kept_until_exit(Value{});
    TESSORA_TRY(attributes, resolver.entry(cell, "A"));
    // An /A that resolves to neither an array nor a dictionary counts as absent.
    if (!attributes || !(attributes->is_array() || attributes->is_dictionary())) return &kNone;
    // The /A as stored: every cell that names the same object, or holds the
    // same direct array or dictionary, shares one entry.
    TESSORA_TRY(kept, memoised(memo, *ObjectKey::of(*cell.find("A")), [&]() -> Result<Value, PdfError> {
        Value value;
        TESSORA_TRY_VOID(for_each_table_attribute(resolver, *attributes, [&](const pdf::Dictionary& dictionary) {
            return read_all(dictionary, value);
        }));
        return value;
    }));
    // The pointer refers to the memo entry, so cells sharing one stored /A get the same pointer;
    // header_failures keys its undefined-header memo on it.
    return kept;
}

Result<const HeaderAttributes*, PdfError> header_attributes(const Resolver& resolver, const pdf::Dictionary& cell,
                                                            TableMemory& memory) {
    const size_t kid_limit = resolver.limits().max_object_count;
    return memoised_attributes(
        resolver, cell, memory.header_attributes,
        [&](const pdf::Dictionary& dictionary, HeaderAttributes& read) -> Result<void, PdfError> {
            // /Headers entries accumulate across every Table dictionary of the /A, each array read
            // up to max_object_count items; items that do not resolve to strings are skipped.
            TESSORA_TRY(headers, resolver.array(dictionary, "Headers"));
            if (headers) {
                for (const pdf::Object& item : headers->items.first(std::min(kid_limit, headers->size()))) {
                    TESSORA_TRY(header, resolver.resolve(item));
                    if (header && header->is_string()) read.headers.push_back(header->bytes());
                }
            }
            // The first dictionary with a /Scope name sets the scope; later ones cannot replace
            // it.
            if (!read.scope) {
                TESSORA_TRY(scope, resolver.name(dictionary, "Scope"));
                read.scope = scope;
            }
            return {};
        });
}

// The mark for an empty position; make_grid refuses tables of kEmpty or more cells, so no cell
// index can equal it.
constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

// A dense grid of cell indexes, row after row.
struct Grid {
    size_t rows = 0;
    size_t columns = 0;
    std::vector<uint32_t> positions;

    // Row-major: position (row, column) sits at row × columns + column.
    uint32_t& at(size_t row, size_t column) { return positions[row * columns + column]; }
    uint32_t at(size_t row, size_t column) const { return positions[row * columns + column]; }
    // The first empty column of `row` at or after `cursor`; `columns` when none.
    size_t first_empty(size_t row, size_t cursor) const {
        while (cursor < columns && at(row, cursor) != kEmpty) ++cursor;
        return cursor;
    }
};

// A grid of `rows` × `columns` empty positions, when the table's bounds allow it.
std::optional<Grid> make_grid(size_t rows, size_t columns, size_t cell_count, size_t position_cap,
                              LayoutAllowance& allowance) {
    if (cell_count >= kEmpty) return std::nullopt;
    // The division form rejects rows × columns above position_cap without computing a product that
    // could overflow. With zero columns the grid is made but holds no positions.
    if (columns != 0 && rows > position_cap / columns) return std::nullopt;
    // The whole grid is paid from the allowance shared by every table of the tree; if it cannot be
    // paid, the check gives up.
    if (!allowance.take(rows * columns)) return std::nullopt;
    Grid grid{rows, columns, {}};
    grid.positions.assign(rows * columns, kEmpty);
    return grid;
}

// The sum of the first row's column spans; none when it passes the size range.
std::optional<size_t> column_count(const TableRows& rows) {
    size_t columns = 0;
    // The first row fixes the width for both grid checks; a later cell that overflows it makes
    // those checks give up.
    for (const TableCell& cell : rows.row(0)) {
        if (cell.spans.columns > kMaxSize - columns) return std::nullopt;
        columns += cell.spans.columns;
    }
    return columns;
}

bool all_equal(const std::vector<size_t>& values) {
    // True for an empty list and for a single value.
    return std::ranges::adjacent_find(values, std::not_equal_to<>()) == values.end();
}

std::vector<RuleFailure> cell_intersection_failures(const TableRows& rows, size_t position_cap,
                                                    LayoutAllowance& allowance) {
    // Only complete tables whose first row has a nonzero width are checked.
    if (rows.row_count() == 0 || !rows.complete) return {};
    const auto columns = column_count(rows);
    if (!columns || *columns == 0) return {};
    // The grid is tall enough for every row span, even one reaching past the last row, so such
    // spans are placed rather than rejected. Example: two rows where a row-0 cell has RowSpan 3
    // give height 3; a saturated span makes make_grid refuse.
    size_t height = rows.row_count();
    for (size_t r = 0; r < rows.row_count(); ++r)
        for (const TableCell& cell : rows.row(r)) height = std::max(height, saturating_add(r, cell.spans.rows));
    auto grid = make_grid(height, *columns, rows.cells.size(), position_cap, allowance);
    if (!grid) return {};
    for (size_t r = 0; r < rows.row_count(); ++r) {
        const size_t row_begin = r == 0 ? 0 : rows.row_ends[r - 1];
        size_t cursor = 0;
        for (size_t i = row_begin; i < rows.row_ends[r]; ++i) {
            const CellSpans spans = rows.cells[i].spans;
            // Each cell starts at the first free column at or after the previous cell's end,
            // skipping positions taken by row spans from above.
            const size_t start = grid->first_empty(r, cursor);
            // A cell overflowing the width abandons the check with no findings.
            if (spans.columns > *columns - std::min(start, *columns)) return {};
            for (size_t row = r; row < r + spans.rows; ++row) {
                for (size_t column = start; column < start + spans.columns; ++column) {
                    // Example: row 0 holds A and B, B with RowSpan 2 in column 1; row 1 holds C
                    // with ColSpan 2, which starts at column 0 and meets B at (1, 1), so C and B
                    // are reported.
                    const uint32_t occupant = grid->at(row, column);
                    if (occupant == kEmpty) continue;
                    // Only the first overlap of a table is reported, once per
                    // distinct identifier of the two cells, absent first.
                    std::optional<PdfObjectId> ids[] = {rows.cells[i].object_id, rows.cells[occupant].object_id};
                    // std::optional orders an absent value before any present one; two equal
                    // identifiers yield one failure.
                    std::sort(std::begin(ids), std::end(ids));
                    std::vector<RuleFailure> failures;
                    for (size_t k = 0; k < 2; ++k)
                        if (k == 0 || ids[k] != ids[k - 1])
                            failures.push_back({ids[k], "a table cell has an intersection with another table cell"});
                    return failures;
                }
            }
            // Marking happens only after the check, so a cell never meets itself.
            for (size_t row = r; row < r + spans.rows; ++row)
                for (size_t column = start; column < start + spans.columns; ++column)
                    grid->at(row, column) = uint32_t(i);
            cursor = start + spans.columns;
        }
    }
    return {};
}

// A cell placed in the header grid, with what the header rules read of it.
struct PlacedCell {
    const TableCell* cell;
    size_t row;
    size_t column;
    std::optional<std::string_view> id;
    const HeaderAttributes* attributes;
};

bool scope_is(const PlacedCell& cell, std::string_view a, std::string_view b) {
    return cell.attributes->scope && (*cell.attributes->scope == a || *cell.attributes->scope == b);
}

// For every position, whether scanning from it towards row 0 (`vertical`) or
// column 0 finds a header cell scoped that way before a run of header cells
// ends at a data cell: the scan passes over empty positions and over data
// cells until a header cell starts a run. Worked out once per grid, so each
// data cell asks only its own rows and columns.
std::vector<uint8_t> connected_headers(const Grid& grid, const std::vector<PlacedCell>& placed, bool vertical) {
    std::vector<uint8_t> found(grid.positions.size(), 0);
    const size_t lines = vertical ? grid.columns : grid.rows;
    const size_t length = vertical ? grid.rows : grid.columns;
    // Example, one column from row 0: TH scoped Column, TD, TH unscoped, TD. The stored values are
    // true, true, false, false, because the unscoped TH starts a run that reaches the TD in row 1
    // before any scoped header.
    for (size_t line = 0; line < lines; ++line) {
        bool before_fresh = false;    // the scan before this position, no run started
        bool before_started = false;  // the same scan with a run started
        for (size_t step = 0; step < length; ++step) {
            const size_t row = vertical ? step : line;
            const size_t column = vertical ? line : step;
            const uint32_t index = grid.at(row, column);
            // fresh answers a scan that starts here; started answers a scan that reaches here
            // inside a run. Empty positions keep both.
            bool fresh = before_fresh, started = before_started;
            if (index != kEmpty) {
                const PlacedCell& cell = placed[index];
                if (!cell.cell->is_header) {
                    // A scan starting at a data cell passes over it, but a run that reaches it
                    // ends there without a scoped header, so started becomes false.
                    started = false;
                } else if (vertical ? scope_is(cell, "Column", "Both") : scope_is(cell, "Row", "Both")) {
                    fresh = started = true;
                } else {
                    // A header of another scope or none starts or continues a run, so a scan from
                    // here answers as a run going on toward 0 would.
                    fresh = started = before_started;
                }
            }
            found[row * grid.columns + column] = fresh;
            before_fresh = fresh;
            before_started = started;
        }
    }
    return found;
}

struct HeaderFailures {
    std::vector<RuleFailure> without_scope;
    std::vector<TableFindings::UndefinedHeaders> undefined;
};

Result<HeaderFailures, PdfError> header_failures(const Resolver& resolver, const TableRows& rows,
                                                 TableMemory& memory) {
    // Lays the cells out again on a grid exactly as tall as the rows. Unlike the intersection
    // check it gives up on any overlap or on a row span past the last row.
    if (rows.row_count() == 0 || !rows.complete) return HeaderFailures{};
    const auto columns = column_count(rows);
    // Zero columns are allowed here; the grid then has no positions.
    if (!columns) return HeaderFailures{};
    auto grid = make_grid(rows.row_count(), *columns, rows.cells.size(), memory.position_cap, memory.allowance);
    if (!grid) return HeaderFailures{};
    std::vector<PlacedCell> placed;
    for (size_t r = 0; r < rows.row_count(); ++r) {
        size_t cursor = 0;
        bool any_placed = false;
        for (const TableCell& cell : rows.row(r)) {
            const size_t start = grid->first_empty(r, cursor);
            if (cell.spans.columns > *columns - std::min(start, *columns)) return HeaderFailures{};
            if (cell.spans.rows > rows.row_count() - r) return HeaderFailures{};
            for (size_t row = r; row < r + cell.spans.rows; ++row)
                for (size_t column = start; column < start + cell.spans.columns; ++column)
                    if (grid->at(row, column) != kEmpty) return HeaderFailures{};
            // The /ID and attributes are read only for cells that fit, before their positions are
            // marked.
            TESSORA_TRY(id, resolver.string(*cell.dictionary, "ID"));
            TESSORA_TRY(attributes, header_attributes(resolver, *cell.dictionary, memory));
            for (size_t row = r; row < r + cell.spans.rows; ++row)
                for (size_t column = start; column < start + cell.spans.columns; ++column)
                    grid->at(row, column) = uint32_t(placed.size());
            placed.push_back(PlacedCell{&cell, r, start, id, attributes});
            cursor = start + cell.spans.columns;
            any_placed = true;
        }
        // A row with no cells, in a table with columns, abandons the check.
        if (!any_placed && *columns != 0) return HeaderFailures{};
    }

    std::unordered_set<std::string_view, InputHash> header_ids;
    // With no header cells, or with every header cell scoped, nothing is reported, not even
    // undefined /Headers names.
    bool every_header_scoped = true;
    for (const PlacedCell& cell : placed) {
        if (!cell.cell->is_header) continue;
        // An empty /ID defines no header identifier.
        if (cell.id && !cell.id->empty()) header_ids.insert(*cell.id);
        every_header_scoped = every_header_scoped && cell.attributes->scope;
    }
    if (every_header_scoped) return HeaderFailures{};

    const std::vector<uint8_t> above = connected_headers(*grid, placed, true);
    const std::vector<uint8_t> left = connected_headers(*grid, placed, false);
    auto has_connected_header = [&](const PlacedCell& cell) {
        const CellSpans spans = cell.cell->spans;
        // Looks only at the positions just above the cell's columns and just left of its rows; row
        // 0 or column 0 has nothing on that side.
        if (cell.row > 0)
            for (size_t column = cell.column; column < cell.column + spans.columns; ++column)
                if (above[(cell.row - 1) * grid->columns + column]) return true;
        if (cell.column > 0)
            for (size_t row = cell.row; row < cell.row + spans.rows; ++row)
                if (left[row * grid->columns + cell.column - 1]) return true;
        return false;
    };
    // The table's header identifiers, as one numbered set.
    std::vector<std::string_view> sorted_ids(header_ids.begin(), header_ids.end());
    std::ranges::sort(sorted_ids);
    // Sorted, length-prefixed identifiers give one key per distinct set, whatever their order.
    // Example: {"b", "a1"} becomes "2:a11:b", and {"a", "b"} gives "1:a1:b", distinct from a
    // single "a1:b" ("4:a1:b").
    std::string set_key;
    for (std::string_view header_id : sorted_ids) {
        set_key += std::to_string(header_id.size()) + ':';
        set_key += header_id;
    }
    const size_t set_number =
        memory.header_id_sets.try_emplace(std::move(set_key), memory.header_id_sets.size()).first->second;

    HeaderFailures failures;
    for (const PlacedCell& cell : placed) {
        // Header cells and the top-left cell are never judged.
        if (cell.cell->is_header || (cell.row == 0 && cell.column == 0)) continue;
        const std::vector<std::string_view>& headers = cell.attributes->headers;
        if (headers.empty()) {
            if (!has_connected_header(cell))
                failures.without_scope.push_back(
                    {cell.cell->object_id,
                     "a TD has no /Headers attribute and its headers cannot be determined algorithmically"});
            continue;
        }
        // The undefined names depend only on the attribute record and the table's identifier set,
        // so cells sharing both, even in other tables, share one computation.
        auto [entry, fresh] = memory.undefined_headers.try_emplace({cell.attributes, set_number});
        if (fresh) {
            // Running out of allowance drops every finding of this table, including those already
            // gathered.
            if (!memory.allowance.take(headers.size())) return HeaderFailures{};
            std::string joined;
            bool any_undefined = false;
            // Names keep /Headers order, sanitized and comma separated; duplicates repeat.
            // Example: /Headers [(h1) (x) (y)] with identifiers {h1} gives "x, y".
            for (std::string_view header : headers) {
                if (header_ids.contains(header)) continue;
                if (any_undefined) joined += ", ";
                joined += text::sanitize_utf8(header);
                any_undefined = true;
            }
            // When every name is defined the entry stays empty and the cell is not reported.
            if (any_undefined) entry->second = std::move(joined);
        }
        // Undefined names are not reported for a cell that scope connects to a header.
        if (entry->second && !has_connected_header(cell))
            failures.undefined.push_back({cell.cell->object_id, &*entry->second});
    }
    return failures;
}

}  // namespace

bool LayoutAllowance::take(size_t amount) {
    // All or nothing: a request larger than what remains takes nothing and leaves the remaining
    // amount as it was.
    if (amount > remaining) return false;
    remaining -= amount;
    return true;
}

// Example: max_object_count 1,000,000 gives position_cap 1,000,000 and one allowance of 64,000,000
// for every table of the tree; the product saturates at kMaxSize instead of overflowing.
TableMemory::TableMemory(size_t max_object_count)
    : position_cap(max_object_count),
      allowance{max_object_count > kMaxSize / kLayoutWorkPerObject ? kMaxSize
                                                                    : max_object_count * kLayoutWorkPerObject} {}

Result<CellSpans, PdfError> table_cell_spans(const Resolver& resolver, const pdf::Dictionary& cell,
                                             TableMemory& memory) {
    TESSORA_TRY(spans, memoised_attributes(resolver, cell, memory.spans,
                                           [&](const pdf::Dictionary& dictionary,
                                               CellSpans& read) -> Result<void, PdfError> {
                                               TESSORA_TRY(rows, resolver.integer(dictionary, "RowSpan"));
                                               // Only positive spans are taken; when several Table
                                               // dictionaries give a span, the later value replaces
                                               // the earlier one.
                                               if (rows && *rows > 0) read.rows = size_t(*rows);
                                               TESSORA_TRY(columns, resolver.integer(dictionary, "ColSpan"));
                                               if (columns && *columns > 0) read.columns = size_t(*columns);
                                               return {};
                                           }));
    return *spans;
}

Result<TableRows, PdfError> table_rows(const Resolver& resolver, const DirectKids& table_kids,
                                       const RoleMap& role_map, TableMemory& memory) {
    TableRows rows;
    // Every kid read here is one the walk visits too; past max_object_count
    // the walk fails on its own, so the read stops there.
    size_t kids_read = table_kids.items_read;
    const size_t kid_limit = resolver.limits().max_object_count;
    auto read_kids = [&](const pdf::Dictionary& element) -> Result<std::optional<std::vector<DirectKid>>, PdfError> {
        TESSORA_TRY(kids, read_direct_kids(resolver, element, role_map));
        kids_read = saturating_add(kids_read, kids.items_read);
        // Past the limit the kids are not examined, and the caller marks the rows incomplete.
        if (kids_read > kid_limit) return std::optional<std::vector<DirectKid>>{};
        // A kid-chain error met in a section or row fails the whole read.
        TESSORA_TRY(resolved, direct_structure_kids(kids));
        return std::optional<std::vector<DirectKid>>(std::move(resolved));
    };
    auto add_row = [&](const pdf::Dictionary& row) -> Result<bool, PdfError> {
        TESSORA_TRY(cells, read_kids(row));
        if (!cells) return false;
        for (const DirectKid& kid : *cells) {
            // Only TH and TD become cells; other kids of a TR are skipped.
            if (*kid.type != "TH" && *kid.type != "TD") continue;
            TESSORA_TRY(spans, table_cell_spans(resolver, *kid.dictionary, memory));
            rows.cells.push_back(TableCell{kid.dictionary, kid.object_id, *kid.type == "TH", spans});
        }
        // An end is recorded even for a TR with no cells, so that row still counts, with zero
        // cells.
        rows.row_ends.push_back(rows.cells.size());
        return true;
    };

    TESSORA_TRY(kids, direct_structure_kids(table_kids));
    for (const DirectKid& kid : kids) {
        std::vector<DirectKid> section_rows;
        // A TR directly under the table is a row of its own; sections contribute their TR kids in
        // order; Caption and other kids add no rows.
        if (*kid.type == "TR") {
            section_rows.push_back(kid);
        } else if (*kid.type == "THead" || *kid.type == "TBody" || *kid.type == "TFoot") {
            TESSORA_TRY(section_kids, read_kids(*kid.dictionary));
            if (!section_kids) {
                // The rows read so far are returned; the grid checks skip incomplete tables.
                rows.complete = false;
                return rows;
            }
            section_rows = std::move(*section_kids);
        }
        for (const DirectKid& row : section_rows) {
            if (*row.type != "TR") continue;
            TESSORA_TRY(added, add_row(*row.dictionary));
            if (!added) {
                rows.complete = false;
                return rows;
            }
        }
    }
    return rows;
}

std::optional<GridSpans> table_grid_spans(const TableRows& rows, size_t position_cap, LayoutAllowance& allowance) {
    if (!rows.complete) return std::nullopt;
    GridSpans spans;
    // column_ends[c] is the row just past the last cell covering column c, so column c is free in
    // row r when its end is at most r.
    std::vector<size_t>& ends = spans.column_ends;
    for (size_t r = 0; r < rows.row_count(); ++r) {
        // Work of this row: positions scanned, filled or added.
        size_t work = 0;
        size_t width = ends.size();
        while (width > 0 && ends[width - 1] <= r) --width;
        work += ends.size() - width;
        // Columns before `first_free` are all occupied in this row, so no
        // cell can start there.
        size_t first_free = 0;
        auto skip_occupied = [&] {
            while (first_free < ends.size() && ends[first_free] > r) ++first_free, ++work;
        };
        skip_occupied();
        for (const TableCell& cell : rows.row(r)) {
            size_t start = first_free;
            // Searches for a run of free columns as wide as the cell; an occupied column restarts
            // the search just past it, and reaching the end of the known columns stops it, since
            // columns added later are free.
            while (start < ends.size()) {
                size_t column = start;
                const size_t stop = saturating_add(start, cell.spans.columns);
                while (column < ends.size() && column < stop && ends[column] <= r) ++column;
                work += column - start;
                if (column == ends.size() || column == stop) break;
                start = column + 1;
            }
            const size_t end = saturating_add(start, cell.spans.columns);
            if (end > position_cap) return std::nullopt;
            if (end > ends.size()) {
                work += end - ends.size();
                // Example: row 0 holds A with ColSpan 2, row 1 holds B alone. After row 0 the ends
                // are [1, 1] with width 2; B sets column 0's end to 2, giving ends [2, 1] and
                // widths [2, 1], so both unequal findings hold.
                ends.resize(end, 0);
            }
            std::fill(ends.begin() + ptrdiff_t(start), ends.begin() + ptrdiff_t(end),
                      saturating_add(r, cell.spans.rows));
            work += cell.spans.columns;
            width = std::max(width, end);
            skip_occupied();
            // Work is paid per cell and for the row's remainder, so a huge table gives up as soon
            // as the shared allowance runs out.
            if (!allowance.take(work)) return std::nullopt;
            work = 0;
        }
        if (!allowance.take(work)) return std::nullopt;
        spans.row_widths.push_back(width);
    }
    return spans;
}

RuleFailure undefined_headers_failure(const TableFindings::UndefinedHeaders& undefined) {
    return {undefined.cell, "a TD references undefined header(s) " + *undefined.names +
                                " and its headers cannot be determined algorithmically"};
}

Result<TableFindings*, PdfError> inspect_table(const Resolver& resolver, const pdf::Dictionary& table,
                                                     const DirectKids& table_kids, const RoleMap& role_map,
                                                     TableMemory& memory) {
    // Each table dictionary is inspected once per tree; later calls get the stored findings.
    return memoised(memory.tables, ObjectKey::record(table), [&]() -> Result<TableFindings, PdfError> {
        TESSORA_TRY(rows, table_rows(resolver, table_kids, role_map, memory));
        TableFindings findings;
        // All three checks draw on one allowance, so once it runs out, the later checks of this
        // and every later table give up; the span findings are then left unset.
        if (auto spans = table_grid_spans(rows, memory.position_cap, memory.allowance)) {
            findings.unequal_column_row_spans = !all_equal(spans->column_ends);
            findings.unequal_row_column_spans = !all_equal(spans->row_widths);
        }
        findings.cell_intersection = cell_intersection_failures(rows, memory.position_cap, memory.allowance);
        TESSORA_TRY(headers, header_failures(resolver, rows, memory));
        findings.headers_without_scope = std::move(headers.without_scope);
        findings.headers_undefined = std::move(headers.undefined);
        return findings;
    });
}

}  // namespace tessora::features::structure
