#include "core/repair.h"

#include "core/raw_parser.h"
#include "core/revisions.h"
#include "pdf/keyword_search.h"
#include "pdf/xref.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

namespace tessora::core::repair {

using pdf::hex_digit_value;
using pdf::is_ascii_digit;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;
using revisions::after_line_end;
using revisions::final_section;
using revisions::final_startxref_parts;
using revisions::find_bounded_keyword;
using revisions::inspect_revisions;
using revisions::parse_subsection_header;
using revisions::Revision;
using raw_parser::kFixedRawDepth;
using raw_parser::kFixedRawValues;
using raw_parser::parse_decimal;
using raw_parser::RawParser;
using raw_parser::RawValue;
using raw_parser::ScanBudget;

namespace {

constexpr size_t kNotFound = std::string_view::npos;

// The first CR or LF at or after `from`.
size_t find_line_end(std::string_view bytes, size_t from) { return revisions::find_line_end(bytes, from, bytes.size()); }

// Whether `word` stands at `at`; false past the end.
bool stands_at(std::string_view bytes, size_t at, std::string_view word) {
    return at <= bytes.size() && bytes.substr(at, word.size()) == word;
}

// The value (below 10^10) as ten digits with leading zeros.
std::array<char, 10> ten_digits(uint64_t value) {
    std::array<char, 10> digits;
    for (size_t i = digits.size(); i-- > 0; value /= 10) digits[i] = char('0' + value % 10);
    return digits;
}

std::string_view view_of(const std::array<char, 10>& digits) { return {digits.data(), digits.size()}; }

constexpr uint64_t kTenDigitLimit = 10000000000ull;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Whether a line (without its end of line) ends a table: the trailer keyword
// alone or before white space or a delimiter, as qpdf writes
// "trailer << ... >>" on one line.
constexpr std::string_view kTrailer = "trailer";
bool starts_trailer_line(std::string_view line) {
    return line.starts_with(kTrailer) &&
           (line.size() == kTrailer.size() || !is_pdf_regular(static_cast<unsigned char>(line[kTrailer.size()])));
}

// Whether the xref at `p` that ends its line opens a table by its place on
// the line: it starts the line, or only endobj and white space stand before
// it (iText writes "endobj xref").
bool opens_table_on_its_line(std::string_view bytes, size_t p) {
    if (p == 0 || is_line_end(bytes[p - 1])) return true;
    size_t blanks = p;
    while (blanks > 0 && is_pdf_whitespace(static_cast<unsigned char>(bytes[blanks - 1])) && !is_line_end(bytes[blanks - 1])) {
        --blanks;
    }
    constexpr std::string_view endobj = "endobj";
    if (blanks == p || blanks < endobj.size()) return false;
    const size_t line_start = blanks - endobj.size();
    return bytes.substr(line_start, endobj.size()) == endobj && (line_start == 0 || is_line_end(bytes[line_start - 1]));
}

// The next xref at or after `from` that opens a table by its place on its line.
size_t next_xref_line(std::string_view bytes, size_t from) {
    for (size_t p = bytes.find("xref", from); p != kNotFound; p = bytes.find("xref", p + 1)) {
        const bool ends_line = p + 4 == bytes.size() || is_line_end(bytes[p + 4]);
        if (ends_line && opens_table_on_its_line(bytes, p)) return p;
    }
    return kNotFound;
}

// Whether xref stands at `p` as a keyword, with neither neighbour a regular
// character (the xref inside startxref is none).
bool xref_keyword_at(std::string_view bytes, size_t p) {
    return stands_at(bytes, p, "xref") && (p == 0 || !is_pdf_regular(static_cast<unsigned char>(bytes[p - 1]))) &&
           (p + 4 == bytes.size() || !is_pdf_regular(static_cast<unsigned char>(bytes[p + 4])));
}

// The tables of the chain, ascending: the object reader reads a table
// wherever the final startxref or a /Prev names one, whatever stands before
// it on its line.
std::vector<ChainTable> tables_of_chain(std::string_view bytes, std::span<const Revision> chain) {
    std::vector<ChainTable> tables;
    for (size_t rank = 0; rank < chain.size(); ++rank) {
        const Revision& section = chain[rank];
        if (xref_keyword_at(bytes, section.offset)) tables.push_back({section.offset, section.origin, rank});
    }
    auto by_start = [](const ChainTable& a, const ChainTable& b) { return a.start < b.start; };
    std::stable_sort(tables.begin(), tables.end(), by_start);
    tables.erase(std::unique(tables.begin(), tables.end(),
                             [](const ChainTable& a, const ChainTable& b) { return a.start == b.start; }),
                 tables.end());
    return tables;
}

// The same when the caller has not walked the chain: as many sections as the
// object reader follows; a longer chain names none.
std::vector<ChainTable> tables_of_chain(std::string_view bytes) {
    SafetyLimits limits;
    limits.max_xref_revisions = pdf::kMaxCrossReferenceSections;
    auto chain = inspect_revisions(bytes, limits);
    if (!chain) return {};
    return tables_of_chain(bytes, *chain);
}

// Calls `visit(line_start, line, table)` for every line of `bytes` from a
// table's xref up to its trailer line, without the xref line itself and the
// trailer line; lines end at every CR and at every LF. `table` says where the
// table's offsets count from (as the chain's offset that names the table
// counted, else from the header) and its rank in the chain.
void for_each_table_line(std::string_view bytes, std::span<const ChainTable> chain_tables,
                         const std::function<void(size_t, std::string_view, const ChainTable&)>& visit) {
    // Outside a table only a table's start matters, so the walk jumps to the
    // next one. The search for xref lines keeps its last answer while it lies
    // ahead, so that tables the chain names between them cost no new search.
    size_t next_line = kNotFound;
    bool line_searched = false;
    auto next_start = [&](size_t from) -> ChainTable {
        if (!line_searched || (next_line != kNotFound && next_line < from)) {
            next_line = next_xref_line(bytes, from);
            line_searched = true;
        }
        auto named = std::lower_bound(chain_tables.begin(), chain_tables.end(), from,
                                      [](const ChainTable& t, size_t position) { return t.start < position; });
        if (named == chain_tables.end() || named->start > next_line) return {next_line, pdf::OffsetOrigin::Header, kUnchainedTable};
        return *named;
    };
    ChainTable table = next_start(0);
    for (size_t start = table.start; start != kNotFound;) {
        const size_t found = find_line_end(bytes, start);
        const size_t end = found == kNotFound ? bytes.size() : found;
        std::string_view line = bytes.substr(start, end - start);
        const bool leaves_table = starts_trailer_line(line);
        if (line != "xref" && !leaves_table) visit(start, line, table);
        if (end >= bytes.size()) return;
        if (leaves_table) {
            table = next_start(end + 1);
            start = table.start;
        } else {
            start = end + 1;
        }
    }
}

// Where the offset of an entry line, as written, lands; the header stands at `header`.
std::optional<size_t> entry_position(std::string_view bytes, const TableEntryLine& entry, size_t header) {
    size_t field = entry.line_start;
    const auto digits = next_field(bytes, field);
    const auto written = digits ? parse_decimal<uint64_t>(*digits) : std::nullopt;
    if (!written) return std::nullopt;
    return pdf::offset_position(*written, entry.origin, header, bytes.size());
}

// Where the header whose obj keyword stands at `keyword` starts: "N G obj"
// with white space between the three, however much, and anything before N
// (the reader reads a header wherever an offset names it). None when no
// header ends there.
std::optional<size_t> header_start_before(std::string_view bytes, size_t keyword) {
    if (keyword + 3 < bytes.size() && is_pdf_regular(static_cast<unsigned char>(bytes[keyword + 3]))) return std::nullopt;
    size_t p = keyword;
    auto skip_back = [&](auto is_wanted) {
        const size_t from = p;
        while (p > 0 && is_wanted(static_cast<unsigned char>(bytes[p - 1]))) --p;
        return p < from;
    };
    const auto white = [](unsigned char c) { return is_pdf_whitespace(c); };
    const auto digit = [](unsigned char c) { return is_ascii_digit(c); };
    if (!skip_back(white) || !skip_back(digit) || !skip_back(white) || !skip_back(digit)) return std::nullopt;
    return p;
}

}  // namespace

LeadingFields leading_fields(std::string_view text) {
    LeadingFields fields;
    size_t position = 0;
    while (auto field = next_field(text, position)) {
        if (fields.count < fields.first.size()) fields.first[fields.count] = *field;
        ++fields.count;
    }
    return fields;
}

Result<TableObjectHeaders, PdfError> preflight_object_limit(std::string_view bytes, const SafetyLimits& limits) {
    // The raised count only sizes the value budget of the trailer parses, so
    // that trailers stay readable under very small object limits.
    SafetyLimits walk_limits = limits;
    walk_limits.max_object_count = std::max<size_t>(limits.max_object_count, 1024);
    TESSORA_TRY(revisions, inspect_revisions(bytes, walk_limits));

    // Encrypted files are counted like any other: object headers and
    // cross-reference sections are never encrypted, and a file must not escape
    // the limit by naming /Encrypt.
    size_t declared = 0;
    for (const Revision& revision : revisions) {
        declared = revision.in_use_entries > std::numeric_limits<size_t>::max() - declared
                       ? std::numeric_limits<size_t>::max()
                       : declared + revision.in_use_entries;
    }
    // The headers, at most one more than the limit, cannot make a larger
    // count than declared entries that already pass it.
    if (declared > limits.max_object_count) {
        return unexpected(PdfError::object_count_exceeded(declared, limits.max_object_count));
    }
    TableObjectHeaders map = TableObjectHeaders::listed_in(bytes, revisions);
    size_t headers = 0;
    map.walk(bytes, [&](size_t, PdfObjectId) { return ++headers <= limits.max_object_count; });
    const size_t larger = std::max(declared, headers);
    if (larger > limits.max_object_count) {
        return unexpected(PdfError::object_count_exceeded(larger, limits.max_object_count));
    }
    return map;
}

bool repair_header(std::string& copy) {
    const size_t header = copy.find("%PDF-");
    if (header == kNotFound) return false;
    const size_t eol = find_line_end(copy, header + 5);
    if (eol == kNotFound) return false;
    // Only bytes of the header line itself are mended.
    const auto at = [&](size_t i) -> char& { return copy[header + i]; };
    const size_t line_length = eol - header;
    bool changed = false;
    if (line_length > 7 && at(6) == '.' && is_ascii_digit(static_cast<unsigned char>(at(7))) &&
        !is_ascii_digit(static_cast<unsigned char>(at(5)))) {
        at(5) = '1';
        changed = true;
    }
    if (line_length >= 9 && std::all_of(copy.begin() + static_cast<std::ptrdiff_t>(header + 8),
                                        copy.begin() + static_cast<std::ptrdiff_t>(eol),
                                        [](char c) { return c == ' ' || c == '\t'; })) {
        at(8) = '\n';
        changed = true;
    }
    return changed;
}

bool repair_xref_entry_eols(std::string& copy) {
    pdf::SectionLocator locator(copy);
    const auto table = final_section(copy, locator);
    if (!table || !table->is_table) return false;
    const size_t xref = table->position;
    // Taken before `copy` is rebuilt, which the locator views.
    const size_t header = locator.header();

    std::vector<size_t> insert_before;  // end-of-line positions that get a SPACE
    size_t line = xref + 4;
    for (;;) {
        const size_t eol = find_line_end(copy, line);
        if (eol == kNotFound) break;
        std::string_view text = std::string_view(copy).substr(line, eol - line);
        if (starts_trailer_line(text)) break;
        const size_t next = after_line_end(copy, eol);
        const bool one_byte_marker = next == eol + 1;
        const auto [fields, count] = leading_fields(text);
        if (count >= 3 && (fields[2] == "n" || fields[2] == "f") && one_byte_marker && copy[eol - 1] != ' ') {
            insert_before.push_back(eol);
        }
        line = next;
    }
    if (insert_before.empty()) return false;

    std::string rebuilt;
    rebuilt.reserve(copy.size() + insert_before.size());
    size_t from = 0;
    for (size_t at : insert_before) {
        rebuilt.append(copy, from, at - from);
        rebuilt.push_back(' ');
        from = at;
    }
    rebuilt.append(copy, from, std::string::npos);
    copy = std::move(rebuilt);

    // The table moved nothing before it, so the keyword keeps its position.
    if (auto parts = final_startxref_parts(copy)) {
        const uint64_t offset = pdf::offset_of(xref, table->origin, header).value_or(0);
        copy.replace(parts->digits_begin, parts->digits_end - parts->digits_begin, std::to_string(offset));
    }
    return true;
}

bool repair_xref_layout(std::string& copy) {
    pdf::SectionLocator locator(copy);
    auto section = final_section(copy, locator);
    bool changed = false;
    const size_t n = copy.size();
    // Tables reached through /Prev could overlap each other; the chain reads
    // no more than the shared budget, so that cannot make it quadratic.
    ScanBudget budget = ScanBudget::for_input(n);
    std::unordered_set<size_t> visited;
    for (;;) {
        if (!section || !section->is_table || !visited.insert(section->position).second) break;
        const size_t position = section->position;
        if (position + 5 < n && copy[position + 4] == '\n' && copy[position + 5] == '\n') {
            copy[position + 4] = ' ';
            changed = true;
        }
        const size_t first_lf = copy.find('\n', position + 4);
        if (first_lf == kNotFound) break;

        std::optional<size_t> prev;
        size_t line = first_lf + 1;
        for (;;) {
            if (line >= n) break;
            size_t run_end = line;
            while (run_end < n && is_field_separator(static_cast<unsigned char>(copy[run_end]))) ++run_end;
            if (run_end > line && run_end < n && is_ascii_digit(static_cast<unsigned char>(copy[run_end]))) {
                std::fill(copy.begin() + static_cast<std::ptrdiff_t>(line), copy.begin() + static_cast<std::ptrdiff_t>(run_end), '0');
                changed = true;
            }
            const size_t eol = find_line_end(copy, line);
            const size_t line_end = eol == kNotFound ? n : eol;
            const size_t next = eol == kNotFound ? n : after_line_end(copy, eol);
            if (!budget.spend(next - line)) break;
            std::string_view text = std::string_view(copy).substr(line, line_end - line);

            if (starts_trailer_line(text)) {
                const size_t dictionary = line + kTrailer.size();
                RawParser parser{.bytes = copy,
                                 .position = dictionary,
                                 .max_depth = kFixedRawDepth,
                                 .values = StepBudget(kFixedRawValues)};
                budget.arm(parser);
                auto trailer = parser.parse_value(0);
                budget.charge(parser, dictionary);
                if (trailer && trailer->as_dictionary()) {
                    if (const RawValue* value = trailer->dictionary_value("Prev")) prev = value->as_link();
                }
                break;
            }
            if (text.empty()) {
                if (eol == kNotFound) break;
                line = next;
                continue;
            }

            // Subsection header: mend the separator, keeping both numbers and the line length.
            size_t first_end = 0;
            while (first_end < text.size() && is_ascii_digit(static_cast<unsigned char>(text[first_end]))) ++first_end;
            size_t second_start = first_end;
            while (second_start < text.size() && !is_ascii_digit(static_cast<unsigned char>(text[second_start]))) ++second_start;
            const size_t separator = second_start - first_end;
            if (first_end > 0 && second_start < text.size() && (separator != 1 || text[first_end] != ' ')) {
                std::string mended = std::string(separator - 1, '0');
                mended.append(copy, line, first_end);
                mended.push_back(' ');
                copy.replace(line, mended.size(), mended);
                changed = true;
                text = std::string_view(copy).substr(line, line_end - line);
            }
            auto header = parse_subsection_header(text);
            if (!header) break;
            line = next;
            bool ended = false;
            for (size_t i = 0; i < header->entry_count; ++i) {
                if (line >= n) {
                    ended = true;
                    break;
                }
                const size_t entry_eol = find_line_end(copy, line);
                const size_t entry_next = entry_eol == kNotFound ? n : after_line_end(copy, entry_eol);
                if (!budget.spend(entry_next - line)) {
                    ended = true;
                    break;
                }
                line = entry_next;
            }
            if (ended) break;
        }
        if (!prev) break;
        section = locator.land(*prev, section->origin);
    }
    return changed;
}

namespace {

constexpr size_t kNoHeader = std::numeric_limits<size_t>::max();

// Visits the in-use entries of the lines between xref and trailer: the start
// of each entry's line and the object it lists (the subsection's current
// number and the entry's generation as written).
void for_each_in_use_table_entry(std::string_view bytes, std::span<const ChainTable> chain_tables,
                                 const std::function<void(const TableEntryLine&)>& visit) {
    std::optional<uint64_t> current;
    for_each_table_line(bytes, chain_tables, [&](size_t start, std::string_view line, const ChainTable& table) {
        const auto [fields, count] = leading_fields(line);
        if (count == 2) {
            auto first = parse_decimal<uint64_t>(fields[0]);
            if (first && parse_decimal<uint64_t>(fields[1])) {
                current = *first;
                return;
            }
        }
        if (!current || count < 3 || (fields[2] != "n" && fields[2] != "f")) return;
        if (fields[2] == "n" && line.size() >= 10 && *current <= std::numeric_limits<uint32_t>::max()) {
            if (auto generation = parse_decimal<uint32_t>(fields[1])) {
                visit(TableEntryLine{start, ListedObject{uint32_t(*current), *generation}, table.origin, table.chain_rank});
            }
        }
        ++*current;
    });
}

}  // namespace

TableObjectHeaders TableObjectHeaders::listed_in(std::string_view bytes) {
    return listing(bytes, tables_of_chain(bytes));
}

TableObjectHeaders TableObjectHeaders::listed_in(std::string_view bytes, std::span<const Revision> chain) {
    return listing(bytes, tables_of_chain(bytes, chain));
}

TableObjectHeaders TableObjectHeaders::listing(std::string_view bytes, std::span<const ChainTable> chain_tables) {
    TableObjectHeaders map;
    for_each_in_use_table_entry(bytes, chain_tables, [&](const TableEntryLine& entry) { map.entries_.push_back(entry); });
    map.listed_.reserve(map.entries_.size());
    for (const auto& entry : map.entries_) map.listed_.push_back(entry.object);
    // Tables list their objects by number, so the check usually spares the sort.
    if (!std::is_sorted(map.listed_.begin(), map.listed_.end())) std::sort(map.listed_.begin(), map.listed_.end());
    map.listed_.erase(std::unique(map.listed_.begin(), map.listed_.end()), map.listed_.end());
    map.positions_.assign(map.listed_.size(), kNoHeader);
    map.header_ = pdf::header_position(bytes);
    // The newest entry is the one of the table first in the chain; of two in
    // one table, the first.
    map.newest_entry_.assign(map.listed_.size(), kNoHeader);
    size_t next_listed = 0;
    for (size_t i = 0; i < map.entries_.size(); ++i) {
        const TableEntryLine& entry = map.entries_[i];
        size_t index = next_listed < map.listed_.size() && map.listed_[next_listed] == entry.object
                           ? next_listed
                           : size_t(std::lower_bound(map.listed_.begin(), map.listed_.end(), entry.object) -
                                    map.listed_.begin());
        next_listed = index + 1;
        size_t& newest = map.newest_entry_[index];
        if (newest == kNoHeader || entry.chain_rank < map.entries_[newest].chain_rank) newest = i;
    }
    return map;
}

void TableObjectHeaders::walk(std::string_view bytes, const std::function<bool(size_t position, PdfObjectId id)>& visit) {
    ScanBudget budget = ScanBudget::for_input(bytes.size());
    const revisions::IndirectLength length = [&](PdfObjectId id) { return integer_value(bytes, id, budget); };
    for (size_t from = 0;;) {
        // Through obj's j, which names and keywords seldom hold.
        const size_t keyword = pdf::find_anchored(bytes, "obj", 2, from);
        if (keyword == kNotFound) return;
        from = keyword + 3;
        const auto start = header_start_before(bytes, keyword);
        if (!start) continue;
        size_t header_end = *start;
        const auto id = pdf::read_object_header(bytes, *start, &header_end);
        if (!id || header_end != from) continue;
        note(*start, *id);
        if (visit && !visit(*start, *id)) return;
        if (auto stream = revisions::stream_after_object(bytes, bytes.size(), from, &budget, length)) {
            streams_.push_back(*stream);
            from = std::max(from, stream->end);
        }
    }
}

bool TableObjectHeaders::in_stream_data(size_t position) const {
    auto after = std::upper_bound(streams_.begin(), streams_.end(), position,
                                  [](size_t p, const revisions::StreamExtent& s) { return p < s.keyword; });
    return after != streams_.begin() && position < std::prev(after)->end;
}

std::optional<uint64_t> TableObjectHeaders::integer_value(std::string_view bytes, PdfObjectId id,
                                                          ScanBudget& budget) const {
    const ListedObject object{id.object_number, id.generation};
    auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
    if (it == listed_.end() || *it != object) return std::nullopt;
    const size_t newest = newest_entry_[size_t(it - listed_.begin())];
    if (newest == kNoHeader) return std::nullopt;
    const TableEntryLine& entry = entries_[newest];
    auto at = entry_position(bytes, entry, header_);
    if (!at) return std::nullopt;
    // Many streams may name one length, or lengths whose entries all point
    // into one long run of white space: what is read is charged.
    if (budget.remaining() == 0) return std::nullopt;
    size_t p = *at;
    const bool header = pdf::read_object_header(bytes, p, &p) == id;
    while (header && p < bytes.size() && is_pdf_whitespace(static_cast<unsigned char>(bytes[p]))) ++p;
    const size_t digits = p;
    while (header && p < bytes.size() && is_ascii_digit(static_cast<unsigned char>(bytes[p]))) ++p;
    if (!budget.spend(p - *at + 1) || !header) return std::nullopt;
    if (p < bytes.size() && is_pdf_regular(static_cast<unsigned char>(bytes[p]))) return std::nullopt;
    return parse_decimal<uint64_t>(bytes.substr(digits, p - digits));
}

void TableObjectHeaders::note(size_t position, PdfObjectId id) {
    found_.push_back(id);
    const ListedObject object{id.object_number, id.generation};
    auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
    if (it != listed_.end() && *it == object) positions_[size_t(it - listed_.begin())] = position;
}

TableObjectHeaders TableObjectHeaders::of(std::string_view bytes) {
    TableObjectHeaders map = listed_in(bytes);
    map.walk(bytes);
    return map;
}

std::optional<size_t> TableObjectHeaders::position(ListedObject object) const {
    auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
    if (it == listed_.end() || *it != object) return std::nullopt;
    const size_t position = positions_[size_t(it - listed_.begin())];
    if (position == kNoHeader) return std::nullopt;
    return position;
}

std::optional<size_t> TableObjectHeaders::position(ListedObject object, size_t& next) const {
    size_t index = next;
    if (index >= listed_.size() || listed_[index] != object) {
        auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
        if (it == listed_.end() || *it != object) return std::nullopt;
        index = size_t(it - listed_.begin());
    }
    next = index + 1;
    if (positions_[index] == kNoHeader) return std::nullopt;
    return positions_[index];
}

std::vector<PdfObjectId> TableObjectHeaders::object_headers() const {
    std::vector<PdfObjectId> headers = found_;
    // Most files number their objects in file order, so the check usually spares the sort.
    if (!std::is_sorted(headers.begin(), headers.end())) std::sort(headers.begin(), headers.end());
    headers.erase(std::unique(headers.begin(), headers.end()), headers.end());
    return headers;
}

namespace {

// Whether the entry's offset, as written, names a header of the object it
// lists. Entries may all point into one long run of white space, so what is
// read is charged; once `budget` is spent every entry reads as right and
// stays.
bool holds_own_header(std::string_view bytes, const TableEntryLine& entry, size_t header, ScanBudget& budget) {
    const auto at = entry_position(bytes, entry, header);
    if (!at) return false;
    if (budget.remaining() == 0) return true;
    size_t examined = *at;
    const auto id = pdf::read_object_header(bytes, *at, &examined);
    if (!budget.spend(examined - *at + 1)) return true;
    return id && id->object_number == entry.object.number && id->generation == entry.object.generation;
}

}  // namespace

bool repair_xref_offsets(std::string& copy, const TableObjectHeaders& headers) {
    bool changed = false;
    size_t next_listed = 0;
    const size_t header = pdf::header_position(copy);
    ScanBudget budget = ScanBudget::for_input(copy.size());
    for (const TableEntryLine& entry : headers.entries()) {
        const auto position = headers.position(entry.object, next_listed);
        if (headers.in_stream_data(entry.line_start) || holds_own_header(copy, entry, header, budget)) continue;
        const auto offset = position ? pdf::offset_of(*position, entry.origin, header) : std::nullopt;
        if (!offset || *offset >= kTenDigitLimit) continue;
        const auto digits = ten_digits(*offset);
        if (stands_at(copy, entry.line_start, view_of(digits))) continue;
        copy.replace(entry.line_start, 10, view_of(digits));
        changed = true;
    }
    return changed;
}

bool repair_xref_offsets(std::string& copy) { return repair_xref_offsets(copy, TableObjectHeaders::of(copy)); }

bool repair_hex_strings(std::string& copy) { return repair_hex_strings(copy, TableObjectHeaders::of(copy)); }

bool repair_hex_strings(std::string& copy, const TableObjectHeaders& headers) {
    // The walk meets the streams in file order; those it stepped over end
    // where it found their ends, any other at the next endstream.
    const auto streams = headers.streams();
    size_t next_stream = 0;
    auto stream_end = [&](size_t keyword) -> std::optional<size_t> {
        while (next_stream < streams.size() && streams[next_stream].keyword < keyword) ++next_stream;
        if (next_stream < streams.size() && streams[next_stream].keyword == keyword) return streams[next_stream].end;
        if (auto end = find_bounded_keyword(copy, "endstream", keyword + 6)) return *end + 9;
        return std::nullopt;
    };
    bool changed = false;
    const size_t n = copy.size();
    size_t nesting = 0;  // literal string parentheses
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(copy[i]);
        if (nesting > 0) {
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '(') ++nesting;
            if (c == ')') --nesting;
            ++i;
            continue;
        }
        switch (c) {
            case '%': {
                const size_t eol = find_line_end(copy, i);
                if (eol == kNotFound) return changed;
                i = eol;
                continue;
            }
            case '(':
                nesting = 1;
                ++i;
                continue;
            case '<':
                if (i + 1 < n && copy[i + 1] == '<') {
                    i += 2;
                    continue;
                }
                for (++i; i < n && copy[i] != '>'; ++i) {
                    const unsigned char d = static_cast<unsigned char>(copy[i]);
                    if (!is_pdf_whitespace(d) && hex_digit_value(d) < 0) {
                        copy[i] = '0';
                        changed = true;
                    }
                }
                ++i;
                continue;
            default:
                break;
        }
        if (c == 's' && stands_at(copy, i, "stream") &&
            (i == 0 || !is_pdf_regular(static_cast<unsigned char>(copy[i - 1]))) &&
            (i + 6 == n || !is_pdf_regular(static_cast<unsigned char>(copy[i + 6])))) {
            auto end = stream_end(i);
            if (!end) return changed;
            i = *end;
            continue;
        }
        ++i;
    }
    return changed;
}

ObjectReaderInput repair_for_object_reader(std::string_view bytes, const TableObjectHeaders* headers_of_input) {
    std::string copy(bytes);
    bool changed = repair_header(copy);
    changed |= repair_xref_entry_eols(copy);
    changed |= repair_xref_layout(copy);
    // The map is taken once the layout is mended, so that it reads the
    // subsections as the offsets repair and the object reader will; the
    // input's map serves only while the copy is still the input.
    std::optional<TableObjectHeaders> headers_of_copy;
    if (changed || !headers_of_input) headers_of_copy = TableObjectHeaders::of(copy);
    const TableObjectHeaders& headers = headers_of_copy ? *headers_of_copy : *headers_of_input;
    changed |= repair_xref_offsets(copy, headers);
    changed |= repair_hex_strings(copy, headers);
    ObjectReaderInput input{std::nullopt, headers.object_headers()};
    if (changed) input.repaired = std::move(copy);
    return input;
}

}  // namespace tessora::core::repair
