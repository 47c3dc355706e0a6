#include "core/file_map.h"

#include "core/raw_parser.h"
#include "pdf/keyword_search.h"
#include "pdf/xref.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace tessora::core::file_map {

using pdf::is_ascii_digit;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;
using revisions::inspect_revisions;
using revisions::leading_fields;
using revisions::next_field;
using revisions::Revision;
using raw_parser::parse_decimal;
using raw_parser::ScanBudget;

namespace {

constexpr size_t kNotFound = std::string_view::npos;
constexpr size_t kNoHeader = std::numeric_limits<size_t>::max();

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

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
    return p <= bytes.size() && bytes.substr(p, 4) == "xref" &&
           (p == 0 || !is_pdf_regular(static_cast<unsigned char>(bytes[p - 1]))) &&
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
        const size_t found = revisions::find_line_end(bytes, start, bytes.size());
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

bool starts_trailer_line(std::string_view line) {
    constexpr std::string_view trailer = "trailer";
    return line.starts_with(trailer) &&
           (line.size() == trailer.size() || !is_pdf_regular(static_cast<unsigned char>(line[trailer.size()])));
}

std::optional<size_t> entry_position(std::string_view bytes, const TableEntryLine& entry, size_t header) {
    size_t field = entry.line_start;
    const auto digits = next_field(bytes, field);
    const auto written = digits ? parse_decimal<uint64_t>(*digits) : std::nullopt;
    if (!written) return std::nullopt;
    return pdf::offset_position(*written, entry.origin, header, bytes.size());
}

FileMap FileMap::listed_in(std::string_view bytes) {
    return listing(bytes, tables_of_chain(bytes));
}

FileMap FileMap::listed_in(std::string_view bytes, std::span<const Revision> chain) {
    return listing(bytes, tables_of_chain(bytes, chain));
}

FileMap FileMap::listing(std::string_view bytes, std::span<const ChainTable> chain_tables) {
    FileMap map;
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

void FileMap::walk(std::string_view bytes, const std::function<bool(size_t position, PdfObjectId id)>& visit) {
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

bool FileMap::in_stream_data(size_t position) const {
    auto after = std::upper_bound(streams_.begin(), streams_.end(), position,
                                  [](size_t p, const revisions::StreamExtent& s) { return p < s.keyword; });
    return after != streams_.begin() && position < std::prev(after)->end;
}

std::optional<uint64_t> FileMap::integer_value(std::string_view bytes, PdfObjectId id, ScanBudget& budget) const {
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

void FileMap::note(size_t position, PdfObjectId id) {
    found_.push_back(id);
    const ListedObject object{id.object_number, id.generation};
    auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
    if (it != listed_.end() && *it == object) positions_[size_t(it - listed_.begin())] = position;
}

FileMap FileMap::of(std::string_view bytes) {
    FileMap map = listed_in(bytes);
    map.walk(bytes);
    return map;
}

std::optional<size_t> FileMap::position(ListedObject object) const {
    auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
    if (it == listed_.end() || *it != object) return std::nullopt;
    const size_t position = positions_[size_t(it - listed_.begin())];
    if (position == kNoHeader) return std::nullopt;
    return position;
}

std::optional<size_t> FileMap::position(ListedObject object, size_t& next) const {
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

std::vector<PdfObjectId> FileMap::object_headers() const {
    std::vector<PdfObjectId> headers = found_;
    // Most files number their objects in file order, so the check usually spares the sort.
    if (!std::is_sorted(headers.begin(), headers.end())) std::sort(headers.begin(), headers.end());
    headers.erase(std::unique(headers.begin(), headers.end()), headers.end());
    return headers;
}

}  // namespace tessora::core::file_map
