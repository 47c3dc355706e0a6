#include "core/file_map.h"

#include "core/raw_parser.h"
#include "pdf/filters.h"
#include "pdf/keyword_search.h"
#include "pdf/parser.h"
#include "pdf/xref.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tessora::core::file_map {

using pdf::is_ascii_digit;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;
using revisions::find_bounded_keyword;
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

// Whether "G R" follows the integer that ends at `p`, which makes it a
// reference, not an integer; `read_to` receives where the look stopped.
bool reference_follows(std::string_view bytes, size_t p, size_t& read_to) {
    const auto skip = [&](auto wanted) {
        while (p < bytes.size() && wanted(static_cast<unsigned char>(bytes[p]))) ++p;
    };
    const auto white = [](unsigned char c) { return is_pdf_whitespace(c); };
    skip(white);
    const size_t digits = p;
    skip([](unsigned char c) { return is_ascii_digit(c); });
    const bool generation = p > digits;
    skip(white);
    read_to = p;
    return generation && p < bytes.size() && bytes[p] == 'R' &&
           (p + 1 == bytes.size() || !is_pdf_regular(static_cast<unsigned char>(bytes[p + 1])));
}

// Reads the bytes as the object reader's lexer reads strings, comments and
// names, for the walk of the file map. Every position it is asked about lies
// at or after the last one (the walk goes forward), so the searches keep
// their last answer while it lies ahead.
class Reader {
public:
    Reader(std::string_view bytes, ScanBudget& budget) : bytes_(bytes), budget_(budget) {}

    struct Header {
        size_t start = 0;
        size_t end = 0;  // after obj
        PdfObjectId id;
    };

    // The next header at or after `from` that stands outside strings and
    // comments; none when no more stands in the bytes.
    std::optional<Header> next_header(size_t from) {
        const size_t n = bytes_.size();
        for (size_t p = from; p < n;) {
            const unsigned char c = byte(p);
            if (is_pdf_whitespace(c)) {
                ++p;
            } else if (is_pdf_regular(c)) {
                const size_t end = word_end(p);
                if (auto header = header_ending_at(p, end)) return header;
                p = end;
            } else {
                p = after_delimited(p, std::numeric_limits<size_t>::max()).first;
            }
        }
        return std::nullopt;
    }

    // Where the body that starts at `from` ends, after its endobj, when the
    // lexer's reading reaches an endobj with every dictionary and array
    // closed, before any header, before the end of the bytes and within the
    // budget; none otherwise.
    std::optional<size_t> body_end(size_t from) {
        const size_t n = bytes_.size();
        const size_t limit = budget_.scan_limit_from(from);
        size_t depth = 0;
        size_t p = from;
        std::optional<size_t> end;
        while (p < n && p < limit) {
            const unsigned char c = byte(p);
            if (is_pdf_whitespace(c)) {
                ++p;
                continue;
            }
            if (is_pdf_regular(c)) {
                const size_t word = word_end(p);
                if (bytes_.substr(p, word - p) == "endobj") {
                    if (depth == 0) end = word;
                    p = word;
                    break;
                }
                if (header_ending_at(p, word)) break;
                p = word;
                continue;
            }
            if (c == '<' && p + 1 < n && bytes_[p + 1] == '<') {
                ++depth;
                p += 2;
                continue;
            }
            if (c == '>' && p + 1 < n && bytes_[p + 1] == '>') {
                if (depth > 0) --depth;
                p += 2;
                continue;
            }
            if (c == '[') ++depth;
            if (c == ']' && depth > 0) --depth;
            const auto [after, closed] = after_delimited(p, limit);
            p = after;
            if (!closed) break;
        }
        (void)budget_.spend(std::min(p, n) - from);
        return end;
    }

    // The first endobj at or after `from` found by a plain search, when no
    // header stands at a line start before it.
    std::optional<size_t> endobj_before_next_line_header(size_t from) {
        if (endobj_ == kNotFound || endobj_ < from) {
            auto found = find_bounded_keyword(bytes_, "endobj", from);
            endobj_ = found ? *found : bytes_.size();
        }
        if (endobj_ >= bytes_.size()) return std::nullopt;
        if (line_header_ == kNotFound || line_header_ < from) line_header_ = next_line_header(from);
        if (line_header_ < endobj_) return std::nullopt;
        return endobj_ + 6;
    }

private:
    unsigned char byte(size_t p) const { return static_cast<unsigned char>(bytes_[p]); }

    size_t word_end(size_t p) const {
        while (p < bytes_.size() && is_pdf_regular(byte(p))) ++p;
        return p;
    }

    // The header whose obj keyword is the word [start, end).
    std::optional<Header> header_ending_at(size_t start, size_t end) const {
        if (end - start != 3 || bytes_.substr(start, 3) != "obj") return std::nullopt;
        const auto header = header_start_before(bytes_, start);
        if (!header) return std::nullopt;
        size_t header_end = *header;
        const auto id = pdf::read_object_header(bytes_, *header, &header_end);
        if (!id || header_end != end) return std::nullopt;
        return Header{*header, end, *id};
    }

    // Whether a header stands at `p`, the start of a line.
    bool header_at_line_start(size_t p) const {
        return p < bytes_.size() && is_ascii_digit(byte(p)) && pdf::read_object_header(bytes_, p).has_value();
    }

    // Whether the byte at `p` ends a line whose next one starts with a header.
    bool line_header_after(size_t p) const {
        const unsigned char c = byte(p);
        if (c == '\n' || (c == '\r' && (p + 1 >= bytes_.size() || bytes_[p + 1] != '\n'))) return header_at_line_start(p + 1);
        return false;
    }

    size_t next_line_header(size_t from) const {
        const size_t n = bytes_.size();
        for (size_t p = from; p < n;) {
            const size_t eol = revisions::find_line_end(bytes_, p, n);
            if (eol == kNotFound) return n;
            const size_t next = revisions::after_line_end(bytes_, eol);
            if (header_at_line_start(next)) return next;
            p = next;
        }
        return n;
    }

    // Past the delimiter at `p` and what it opens: a comment to its line's
    // end ("%%EOF" alone, which updates follow on its line), a string to its
    // close, a name to its end. A string that a header at a line start
    // interrupts ends before that header, and so does one that reaches `limit`
    // or the end; the second part is false then.
    std::pair<size_t, bool> after_delimited(size_t p, size_t limit) const {
        const size_t n = std::min(bytes_.size(), limit);
        const unsigned char c = byte(p);
        if (c == '%') {
            if (bytes_.substr(p, 5) == "%%EOF") return {p + 5, true};
            const size_t eol = revisions::find_line_end(bytes_, p, n);
            return {eol == kNotFound ? n : eol, true};
        }
        if (c == '/') return {word_end(p + 1), true};
        if (c == '(') {
            size_t nesting = 1;
            for (size_t q = p + 1; q < n; ++q) {
                const unsigned char b = byte(q);
                if (b == '\\') {
                    if (++q >= n) break;
                } else if (b == '(') {
                    ++nesting;
                } else if (b == ')' && --nesting == 0) {
                    return {q + 1, true};
                }
                if (line_header_after(q)) return {q + 1, false};
            }
            return {n, false};
        }
        if (c == '<') {
            if (p + 1 < n && bytes_[p + 1] == '<') return {p + 2, true};
            for (size_t q = p + 1; q < n; ++q) {
                if (bytes_[q] == '>') return {q + 1, true};
                if (line_header_after(q)) return {q + 1, false};
            }
            return {n, false};
        }
        return {p + 1, true};
    }

    std::string_view bytes_;
    ScanBudget& budget_;
    size_t endobj_ = kNotFound;
    size_t line_header_ = kNotFound;
};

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

FileMap FileMap::listed_in(std::string_view bytes, size_t decoded_limit) {
    // As many sections as the object reader follows; a longer chain names none.
    SafetyLimits limits;
    limits.max_xref_revisions = pdf::kMaxCrossReferenceSections;
    auto chain = inspect_revisions(bytes, limits);
    return listed_in(bytes, chain ? std::span<const Revision>(*chain) : std::span<const Revision>(), decoded_limit);
}

FileMap FileMap::listed_in(std::string_view bytes, std::span<const Revision> chain, size_t decoded_limit) {
    FileMap map = listing(bytes, tables_of_chain(bytes, chain));
    map.decoded_limit_ = decoded_limit;
    map.chain_read_ = map.list_streams(bytes, chain);
    if (map.chain_read_) map.note_landings(bytes);
    return map;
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

bool FileMap::list_streams(std::string_view bytes, std::span<const Revision> chain) {
    pdf::ObjectArena arena;
    pdf::ObjectParser parser(arena, bytes);
    pdf::EndstreamIndex endstreams(bytes);
    // All the streams together decode under the limit of one.
    pdf::LoadDecodeBudget budget{decoded_limit_, decoded_limit_, decoded_limit_};
    bool read_whole = !chain.empty();
    for (size_t rank = 0; rank < chain.size(); ++rank) {
        const Revision& section = chain[rank];
        if (xref_keyword_at(bytes, section.offset)) continue;
        auto parsed = section.trailer ? pdf::parse_indirect_object(parser, section.offset, {}, endstreams)
                                      : unexpected(pdf::malformed("no section"));
        auto entries = parsed && parsed->object.is_stream()
                           ? pdf::read_stream_entries(*parsed->object.stream, section.offset, section.origin, budget,
                                                      {}, &decoded_xref_streams_)
                           : unexpected(pdf::malformed("no cross-reference stream"));
        if (!entries) {
            read_whole = false;
            continue;
        }
        stream_listings_.reserve(stream_listings_.size() + entries->size());
        for (const pdf::Numbered& e : *entries) stream_listings_.push_back({e.number, e.entry, rank});
    }
    // The newest of each number is the one first in the chain; of two in one
    // stream, the first. A chain of one stream usually lists its numbers in
    // order, which spares the sort.
    const auto by_number = [](const StreamListing& a, const StreamListing& b) {
        return std::tie(a.number, a.chain_rank) < std::tie(b.number, b.chain_rank);
    };
    if (!std::is_sorted(stream_listings_.begin(), stream_listings_.end(), by_number))
        std::stable_sort(stream_listings_.begin(), stream_listings_.end(), by_number);
    stream_listings_.erase(std::unique(stream_listings_.begin(), stream_listings_.end(),
                                       [](const StreamListing& a, const StreamListing& b) { return a.number == b.number; }),
                           stream_listings_.end());
    return read_whole;
}

const FileMap::StreamListing* FileMap::stream_listing(uint32_t number) const {
    auto it = std::lower_bound(stream_listings_.begin(), stream_listings_.end(), number,
                               [](const StreamListing& s, uint32_t n) { return s.number < n; });
    if (it == stream_listings_.end() || it->number != number) return nullptr;
    return &*it;
}

void FileMap::note_landings(std::string_view bytes) {
    // A number's newest entry is a table's or a stream's, whichever stands
    // first in the chain.
    auto table_rank = [&](uint32_t number) {
        size_t rank = kUnchainedTable;
        for (auto it = std::lower_bound(listed_.begin(), listed_.end(), ListedObject{number, 0});
             it != listed_.end() && it->number == number; ++it) {
            const size_t newest = newest_entry_[size_t(it - listed_.begin())];
            if (newest != kNoHeader) rank = std::min(rank, entries_[newest].chain_rank);
        }
        return rank;
    };
    for (size_t i = 0; i < listed_.size(); ++i) {
        const TableEntryLine& entry = entries_[newest_entry_[i]];
        const StreamListing* stream = stream_listing(entry.object.number);
        if (stream && stream->chain_rank < entry.chain_rank) continue;
        if (auto at = entry_position(bytes, entry, header_)) landings_.push_back({*at, entry.object});
    }
    for (const StreamListing& stream : stream_listings_) {
        if (stream.entry.type != pdf::XrefEntry::Type::InUse || table_rank(stream.number) < stream.chain_rank) continue;
        if (auto at = pdf::offset_position(stream.entry.field2, stream.entry.origin, header_, bytes.size()))
            landings_.push_back({*at, ListedObject{stream.number, stream.entry.field3}});
    }
    std::sort(landings_.begin(), landings_.end());
}

void FileMap::walk(std::string_view bytes, const std::function<bool(size_t position, PdfObjectId id)>& visit) {
    (void)walk_headers(bytes, visit);
    endstreams_.reset();
    // Headers come in file order, but for one that shares the digits before
    // a body's end.
    const auto by_position = [](const Landing& a, const Landing& b) { return a.position < b.position; };
    if (!std::is_sorted(noted_.begin(), noted_.end(), by_position))
        std::stable_sort(noted_.begin(), noted_.end(), by_position);
}

bool FileMap::walk_headers(std::string_view bytes, const std::function<bool(size_t position, PdfObjectId id)>& visit) {
    ScanBudget budget = ScanBudget::for_input(bytes.size());
    const revisions::IndirectLength length = [&](PdfObjectId id) { return integer_value(bytes, id, budget); };
    Reader reader(bytes, budget);
    for (size_t from = 0;;) {
        const auto header = reader.next_header(from);
        if (!header) return true;
        note(header->start, header->id);
        if (visit && !visit(header->start, header->id)) return false;
        // The body: a stream's data stepped over by its /Length, any other
        // value read to its endobj; one that does not end so ends at the
        // first endobj, unless a header at a line start stands before it.
        std::optional<size_t> end;
        bool read_whole = true;
        if (auto stream = revisions::stream_after_object(bytes, bytes.size(), header->end, &budget, length)) {
            streams_.push_back(*stream);
            end = stream->end;
        } else if (!(end = reader.body_end(header->end))) {
            read_whole = false;
            end = reader.endobj_before_next_line_header(header->end);
        }
        if (!end) {
            from = header->end;
            continue;
        }
        // The headers inside a body that no newest entry lists, or that the
        // walk could not read to its end, stay present: an entry for their
        // object is then refused and mended, never read as free.
        if ((!read_whole || !listed_at(header->start, header->id)) &&
            !note_header_texts(bytes, header->end, *end, visit))
            return false;
        from = std::max(header->end, *end);
    }
}

bool FileMap::listed_at(size_t position, PdfObjectId id) const {
    if (!chain_read_) return true;
    return std::binary_search(landings_.begin(), landings_.end(),
                              Landing{position, ListedObject{id.object_number, id.generation}});
}

bool FileMap::note_header_texts(std::string_view bytes, size_t from, size_t to,
                                const std::function<bool(size_t position, PdfObjectId id)>& visit) {
    const std::string_view inside = bytes.substr(0, to);
    // Through obj's j, which names and keywords seldom hold.
    for (size_t keyword = from; (keyword = pdf::find_anchored(inside, "obj", 2, keyword)) != kNotFound; keyword += 3) {
        const auto start = header_start_before(inside, keyword);
        if (!start || *start < from) continue;
        size_t header_end = *start;
        const auto id = pdf::read_object_header(inside, *start, &header_end);
        if (!id || header_end != keyword + 3) continue;
        note(*start, *id);
        if (visit && !visit(*start, *id)) return false;
    }
    return true;
}

bool FileMap::in_stream_data(size_t position) const {
    auto after = std::upper_bound(streams_.begin(), streams_.end(), position,
                                  [](size_t p, const revisions::StreamExtent& s) { return p < s.keyword; });
    return after != streams_.begin() && position < std::prev(after)->end;
}

std::optional<uint64_t> FileMap::integer_value(std::string_view bytes, PdfObjectId id, ScanBudget& budget) {
    const ListedObject object{id.object_number, id.generation};
    const TableEntryLine* table = nullptr;
    auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
    if (it != listed_.end() && *it == object && newest_entry_[size_t(it - listed_.begin())] != kNoHeader)
        table = &entries_[newest_entry_[size_t(it - listed_.begin())]];
    const StreamListing* stream = stream_listing(id.object_number);
    if (stream && (!table || stream->chain_rank < table->chain_rank)) {
        const pdf::XrefEntry& entry = stream->entry;
        if (entry.type == pdf::XrefEntry::Type::Compressed) return member_integer(bytes, entry.field2, entry.field3, budget);
        if (entry.type != pdf::XrefEntry::Type::InUse) return std::nullopt;
        auto at = pdf::offset_position(entry.field2, entry.origin, header_, bytes.size());
        if (!at) return std::nullopt;
        return integer_at(bytes, *at, id, budget);
    }
    if (!table) return std::nullopt;
    auto at = entry_position(bytes, *table, header_);
    if (!at) return std::nullopt;
    return integer_at(bytes, *at, id, budget);
}

std::optional<uint64_t> FileMap::integer_at(std::string_view bytes, size_t position, PdfObjectId id, ScanBudget& budget) {
    // Many streams may name one length, or lengths whose entries all point
    // into one long run of white space: what is read is charged.
    if (budget.remaining() == 0) return std::nullopt;
    size_t p = position;
    const bool header = pdf::read_object_header(bytes, p, &p) == id;
    while (header && p < bytes.size() && is_pdf_whitespace(static_cast<unsigned char>(bytes[p]))) ++p;
    const size_t digits = p;
    while (header && p < bytes.size() && is_ascii_digit(static_cast<unsigned char>(bytes[p]))) ++p;
    size_t read_to = p;
    const bool reference = header && p > digits && reference_follows(bytes, p, read_to);
    if (!budget.spend(read_to - position + 1) || !header || reference) return std::nullopt;
    if (p < bytes.size() && is_pdf_regular(static_cast<unsigned char>(bytes[p]))) return std::nullopt;
    return parse_decimal<uint64_t>(bytes.substr(digits, p - digits));
}

std::optional<size_t> FileMap::newest_position(std::string_view bytes, uint32_t number) const {
    std::optional<size_t> at;
    size_t rank = kUnchainedTable;
    bool listed = false;
    for (auto it = std::lower_bound(listed_.begin(), listed_.end(), ListedObject{number, 0});
         it != listed_.end() && it->number == number; ++it) {
        const TableEntryLine& entry = entries_[newest_entry_[size_t(it - listed_.begin())]];
        if (listed && entry.chain_rank >= rank) continue;
        at = entry_position(bytes, entry, header_);
        rank = entry.chain_rank;
        listed = true;
    }
    const StreamListing* stream = stream_listing(number);
    if (!stream || (listed && stream->chain_rank >= rank)) return at;
    if (stream->entry.type != pdf::XrefEntry::Type::InUse) return std::nullopt;
    return pdf::offset_position(stream->entry.field2, stream->entry.origin, header_, bytes.size());
}

FileMap::DecodedObjectStream FileMap::read_object_stream(std::string_view data, size_t first) {
    // The members' header: pairs of a number and an offset from /First.
    DecodedObjectStream stream{std::string(data), {}};
    size_t p = 0;
    const auto next_number = [&]() -> std::optional<uint64_t> {
        while (p < first && is_pdf_whitespace(static_cast<unsigned char>(data[p]))) ++p;
        const size_t start = p;
        while (p < first && is_ascii_digit(static_cast<unsigned char>(data[p]))) ++p;
        return parse_decimal<uint64_t>(data.substr(start, p - start));
    };
    for (;;) {
        const auto number = next_number();
        const auto offset = next_number();
        if (!number || !offset || *offset > data.size() - first) return stream;
        stream.offsets.push_back(first + size_t(*offset));
    }
}

std::optional<uint64_t> FileMap::member_integer(std::string_view bytes, uint64_t stream, uint64_t index,
                                                ScanBudget& budget) {
    auto cached = object_streams_.find(stream);
    if (cached == object_streams_.end()) {
        // Decoded once, whatever number of lengths it holds, and charged to
        // the walk's budget: what it decodes, or its limit when it fails.
        std::optional<DecodedObjectStream> decoded;
        const auto at = stream <= std::numeric_limits<uint32_t>::max() ? newest_position(bytes, uint32_t(stream))
                                                                        : std::nullopt;
        if (at && budget.remaining() > 0) {
            pdf::ObjectArena arena;
            pdf::ObjectParser parser(arena, bytes);
            // One index of endstream keywords serves every object stream of the walk.
            if (!endstreams_) endstreams_ = std::make_unique<pdf::EndstreamIndex>(bytes);
            auto parsed = pdf::parse_indirect_object(parser, *at, {}, *endstreams_);
            if (parsed && parsed->object.is_stream()) {
                const auto direct_only = [](const pdf::Object& o) { return o.is_reference() ? nullptr : &o; };
                auto data = pdf::filters::decode(*parsed->object.stream, decoded_limit_, direct_only);
                if (budget.spend(data ? data->size() : decoded_limit_) && data) {
                    const pdf::Dictionary& dictionary = *parsed->object.stream->dictionary;
                    const pdf::Object* first = dictionary.find("First");
                    if (first && first->is_integer() && first->integer >= 0 && uint64_t(first->integer) <= data->size())
                        decoded = read_object_stream(data->view(), size_t(first->integer));
                }
            }
        }
        cached = object_streams_.emplace(stream, std::move(decoded)).first;
    }
    if (!cached->second || index >= cached->second->offsets.size()) return std::nullopt;
    const std::string_view data = cached->second->data;
    const size_t member = cached->second->offsets[size_t(index)];
    size_t q = member;
    while (q < data.size() && is_pdf_whitespace(static_cast<unsigned char>(data[q]))) ++q;
    const size_t digits = q;
    while (q < data.size() && is_ascii_digit(static_cast<unsigned char>(data[q]))) ++q;
    size_t read_to = q;
    const bool reference = q > digits && reference_follows(data, q, read_to);
    if (!budget.spend(read_to - member + 1) || reference) return std::nullopt;
    if (q < data.size() && is_pdf_regular(static_cast<unsigned char>(data[q]))) return std::nullopt;
    return parse_decimal<uint64_t>(data.substr(digits, q - digits));
}

void FileMap::note(size_t position, PdfObjectId id) {
    noted_.push_back({position, ListedObject{id.object_number, id.generation}});
    const ListedObject object{id.object_number, id.generation};
    auto it = std::lower_bound(listed_.begin(), listed_.end(), object);
    if (it != listed_.end() && *it == object) positions_[size_t(it - listed_.begin())] = position;
}

FileMap FileMap::of(std::string_view bytes, size_t decoded_limit) {
    FileMap map = listed_in(bytes, decoded_limit);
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
    std::vector<PdfObjectId> headers;
    headers.reserve(noted_.size());
    for (const Landing& noted : noted_) headers.push_back({noted.object.number, uint16_t(noted.object.generation)});
    // Most files number their objects in file order, so the check usually spares the sort.
    if (!std::is_sorted(headers.begin(), headers.end())) std::sort(headers.begin(), headers.end());
    headers.erase(std::unique(headers.begin(), headers.end()), headers.end());
    return headers;
}

bool FileMap::holds_header(size_t position, ListedObject object) const {
    // The walk notes headers in file order.
    auto it = std::lower_bound(noted_.begin(), noted_.end(), position,
                               [](const Landing& noted, size_t p) { return noted.position < p; });
    return it != noted_.end() && it->position == position && it->object == object;
}

}  // namespace tessora::core::file_map
