/*
 * Walks a PDF's chain of cross-reference sections backwards from the last startxref and turns each
 * one into a Revision: an xref table with its trailer, or a cross-reference stream with its
 * dictionary, each carrying its Prev and XRefStm links, in-use entry counts and layout flags.
 * inspect_revisions drives a pdf::SectionChain, and each revision's links decide which section it
 * visits next. One ScanBudget sized from the input is shared by every table walk and value parse,
 * so a long or self-nesting chain stays bounded. The file also locates stream data: a hand-rolled
 * quick read of the stream dictionary, with the RawParser as the fallback whenever that read is
 * unsure, then /Length and a bounded endstream search. Smaller helpers find line ends, parse
 * startxref and subsection headers, and test keyword boundaries.
 */
#include "core/revisions.h"

#include "pdf/keyword_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace tessora::core::revisions {

using pdf::is_ascii_digit;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;
using raw_parser::kFixedRawDepth;
using raw_parser::kFixedRawValues;
using raw_parser::parse_decimal;
using raw_parser::RawParser;
using raw_parser::RawString;
using raw_parser::RawValue;
using raw_parser::ScanBudget;

namespace {

constexpr size_t kNotFound = std::string_view::npos;

// The field at `index` of a line split at TAB, LF, FF, CR and SPACE.
std::string_view line_field(std::string_view line, size_t index) {
    size_t position = 0;
    // Fields are counted from zero, and next_field advances `position` on each call. For example,
    // "0000000017 00000 n" gives "n" at index 2 and an empty view at index 3.
    for (size_t field = 0;; ++field) {
        auto piece = next_field(line, position);
        if (!piece) return {};
        if (field == index) return *piece;
    }
}

// Clamps to the largest size_t instead of wrapping: (max - 1) + 5 yields max, so offsets and
// counts never fall back to small values.
size_t saturating_add(size_t a, size_t b) {
    return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

// Returns `from` itself when no digit stands there, and callers compare against `from` to detect a
// missing number.
size_t digit_run_end(std::string_view bytes, size_t from) {
    while (from < bytes.size() && is_ascii_digit(static_cast<unsigned char>(bytes[from]))) ++from;
    return from;
}

// Prev is read from every trailer, but XRefStm only when `with_xref_stm` is set, which happens for
// tables and not for streams. A missing key, or a value that as_link does not give, leaves the
// field untouched.
void take_links(Revision& revision, bool with_xref_stm) {
    if (!revision.trailer) return;
    if (const RawValue* prev = revision.trailer->dictionary_value("Prev")) {
        if (auto link = prev->as_link()) revision.prev = *link;
    }
    if (!with_xref_stm) return;
    if (const RawValue* stm = revision.trailer->dictionary_value("XRefStm")) {
        if (auto link = stm->as_link()) revision.xref_stm = *link;
    }
}

// A table section whose xref stands at `offset`; none when it breaks off before its trailer.
std::optional<Revision> read_table(std::string_view bytes, size_t offset, const SafetyLimits& limits,
                                   ScanBudget& budget) {
    const size_t n = bytes.size();
    // The walk over the table's lines shares the budget of the value parses,
    // so that tables nested inside each other cannot make the chain quadratic.
    const size_t walk_limit = std::min(n, saturating_add(offset, budget.remaining()));
    Revision revision;
    revision.offset = offset;

    // Skips the four bytes of the xref keyword. Each CR, LF or CRLF after it counts as one marker.
    size_t p = offset + 4;
    size_t markers = 0;
    while (p < n && (bytes[p] == '\r' || bytes[p] == '\n')) {
        p = after_line_end(bytes, p);
        ++markers;
    }
    const size_t padding_start = p;
    while (p < n && (bytes[p] == '\0' || bytes[p] == '\t' || bytes[p] == '\f' || bytes[p] == ' ')) ++p;
    // The flag holds only for exactly one end of line with no NUL, tab, FF or space padding after
    // it: "xref\r\n0 3" passes, while "xref\n\n" (two markers) and "xref \n" (zero markers) fail.
    revision.xref_eol_ok = markers == 1 && p == padding_start;

    for (;;) {
        // The walk past the limit failed only because of the budget when walk_limit < n. Spending
        // the rest then stops every later read as well. Reaching the true end of the file leaves
        // the budget as it is.
        if (p >= walk_limit) {
            if (walk_limit < n) budget.spend_all();
            return std::nullopt;
        }
        // `p` always sits at a line start here, so "trailer" is recognised only at the start of a
        // line.
        if (bytes.substr(p, 7) == "trailer") break;
        size_t eol = find_line_end(bytes, p, walk_limit);
        if (eol == kNotFound) {
            if (walk_limit < n) budget.spend_all();
            return std::nullopt;
        }
        // An empty line, left by CR/LF runs between subsections, is stepped over.
        if (eol == p) {
            p = after_line_end(bytes, eol);
            continue;
        }
        auto header = parse_subsection_header(bytes.substr(p, eol - p));
        // A line that is neither trailer nor a valid header ends the section as broken, and
        // inspect_revisions then stops the whole walk.
        if (!header) return std::nullopt;
        // ANDed, so a single badly spaced header clears the flag for the whole section.
        revision.subsection_spacing_ok = revision.subsection_spacing_ok && header->single_space;
        p = after_line_end(bytes, eol);
        // Entries are taken as `entry_count` lines found by their line ends, not as fixed 20-byte
        // records. For a header "0 3" over entries f, n, n, in_use_entries becomes 2.
        for (size_t i = 0; i < header->entry_count; ++i) {
            if (p >= walk_limit) {
                if (walk_limit < n) budget.spend_all();
                return std::nullopt;
            }
            size_t entry_end = find_line_end(bytes, p, walk_limit);
            if (entry_end == kNotFound) {
                if (walk_limit < n) budget.spend_all();
                return std::nullopt;
            }
            if (line_field(bytes.substr(p, entry_end - p), 2) == "n") {
                revision.in_use_entries = saturating_add(revision.in_use_entries, 1);
            }
            p = after_line_end(bytes, entry_end);
        }
    }

    (void)budget.spend(p - offset);
    // The trailer dictionary starts just past the seven bytes of "trailer". Its depth and value
    // count come from the caller's SafetyLimits.
    RawParser parser{.bytes = bytes,
                     .position = p + 7,
                     .max_depth = limits.max_reference_depth,
                     .values = StepBudget(limits.max_object_count)};
    // arm before and charge after bracket the parse with the shared budget, counting its scan from
    // p + 7.
    budget.arm(parser);
    revision.trailer = parser.parse_value(0);
    budget.charge(parser, p + 7);
    // A trailer that failed to parse leaves both links unset, so no earlier section is followed
    // from this one.
    take_links(revision, true);
    return revision;
}

// /Index holds [first count first count ...] pairs, and an odd last element is ignored. Counts are
// summed only where both members give as_link. If any pair starts at integer 0, one is taken off
// for the always-free object 0: [0 5 10 3] gives 8 - 1 = 7. A non-array gives 0.
size_t index_in_use_entries(const RawValue& index) {
    const auto* elements = index.as_array();
    if (!elements) return 0;
    size_t total = 0;
    bool starts_at_zero = false;
    for (size_t i = 0; i + 1 < elements->size(); i += 2) {
        const RawValue& first = (*elements)[i];
        const RawValue& count = (*elements)[i + 1];
        if (const __int128* v = first.as_integer(); v && *v == 0) starts_at_zero = true;
        if (first.as_link() && count.as_link()) total = saturating_add(total, *count.as_link());
    }
    // Object 0 is always free.
    if (starts_at_zero && total > 0) --total;
    return total;
}

// A cross-reference stream whose object header stands at `offset`; an empty
// revision when it is no cross-reference stream.
Revision read_stream_section(std::string_view bytes, size_t offset, const SafetyLimits& limits, ScanBudget& budget) {
    Revision revision;
    revision.offset = offset;
    RawParser parser{.bytes = bytes,
                     .position = offset,
                     .max_depth = limits.max_reference_depth,
                     .values = StepBudget(limits.max_object_count)};
    budget.arm(parser);
    std::optional<RawValue> value;
    // The "N G obj" header is matched by hand: object number digits, space or comments, generation
    // digits, space, then the keyword.
    size_t after_number = digit_run_end(bytes, offset);
    if (after_number > offset) {
        parser.position = after_number;
        parser.skip_space_and_comments();
        size_t generation_start = parser.position;
        parser.position = digit_run_end(bytes, parser.position);
        // Both the generation digits and the position after them must lie within the scan limit
        // that the budget set on the parser.
        if (parser.position > generation_start && parser.position < parser.scan_limit) {
            parser.skip_space_and_comments();
            if (parser.consume_keyword("obj")) value = parser.parse_value(0);
        }
    }
    budget.charge(parser, offset);
    // A missing header, a failed parse or a parse cut short by the scan limit returns a revision
    // that carries only its offset.
    if (!value || parser.scan_limit_reached) return revision;
    const RawValue* type = value->dictionary_value("Type");
    // Only a dictionary with /Type /XRef counts; any other object at the offset is not a
    // cross-reference stream.
    if (!type || !type->as_name() || *type->as_name() != "XRef") return revision;

    revision.trailer = std::move(*value);
    // false: XRefStm has no meaning inside a cross-reference stream.
    take_links(revision, false);
    // /Index takes precedence. Without it, /Size less one is used for object 0: /Size 12 gives 11,
    // and /Size 0 gives 0.
    if (const RawValue* index = revision.trailer->dictionary_value("Index")) {
        revision.in_use_entries = index_in_use_entries(*index);
    } else if (const RawValue* size = revision.trailer->dictionary_value("Size")) {
        if (auto count = size->as_link()) revision.in_use_entries = *count > 0 ? *count - 1 : 0;
    }
    return revision;
}

}  // namespace

// Returns the position of the first CR or LF in [from, limit), or npos when there is none.
size_t find_line_end(std::string_view bytes, size_t from, size_t limit) {
    // Window by window, so that a file whose lines all end in CR never makes
    // the LF search run to the end for every line.
    constexpr size_t kWindow = 256;
    limit = std::min(limit, bytes.size());
    for (size_t at = from; at < limit; at += kWindow) {
        const char* window = bytes.data() + at;
        const size_t size = std::min(kWindow, limit - at);
        const auto* lf = static_cast<const char*>(std::memchr(window, '\n', size));
        const size_t before_lf = lf ? size_t(lf - window) : size;
        // CR is searched for only before the first LF in the window, so the earlier of the two
        // wins. For "ab\r\ncd" this is 2, the CR, and after_line_end then steps over the whole
        // CRLF.
        if (const auto* cr = static_cast<const char*>(std::memchr(window, '\r', before_lf))) return at + size_t(cr - window);
        if (lf) return at + before_lf;
    }
    return std::string_view::npos;
}

// `eol` must be inside `bytes`. A CRLF counts as one line end (+2), while a lone CR or LF counts
// as +1.
size_t after_line_end(std::string_view bytes, size_t eol) {
    if (bytes[eol] == '\r' && eol + 1 < bytes.size() && bytes[eol + 1] == '\n') return eol + 2;
    return eol + 1;
}

Result<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes, const SafetyLimits& limits) {
    std::vector<Revision> revisions;
    auto start = final_startxref_parts(bytes);
    // With no %%EOF, or no startxref before it, there is nothing to walk, and the result is an
    // empty list rather than an error.
    if (!start) return revisions;

    const size_t header = pdf::header_position(bytes);
    pdf::SectionChain chain(bytes, header, start->value, limits.max_xref_revisions);
    ScanBudget budget = ScanBudget::for_input(bytes.size());
    // Each step either lands on a table, lands on some other section read as a stream, or has no
    // landing at all.
    while (auto step = chain.next()) {
        const auto& landing = step->landing;
        Revision revision;
        if (landing && landing->is_table) {
            auto table = read_table(bytes, landing->position, limits, budget);
            // A table that breaks off ends the walk. The revisions read so far come back as a
            // success, not as an error.
            if (!table) return revisions;
            revision = std::move(*table);
        } else if (landing) {
            revision = read_stream_section(bytes, landing->position, limits, budget);
        } else {
            // Without a landing, only the offset is recorded: the written value counted from the
            // header position, saturated.
            revision.offset = saturating_add(header, step->written);
        }
        if (landing) revision.origin = landing->origin;
        // The links read from this revision choose the chain's next step, so follow must come
        // after the read.
        chain.follow(revision.prev, revision.xref_stm);
        revisions.push_back(std::move(revision));
    }
    // Exceeding max_xref_revisions turns the whole result into an error instead of a partial list.
    if (chain.passed_limit()) return unexpected(PdfError::reference_depth_exceeded(limits.max_xref_revisions));
    return revisions;
}

std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes) {
    // The last %%EOF, then the last startxref before it. Line ends between them are not checked.
    const size_t eof = bytes.rfind("%%EOF");
    if (eof == kNotFound) return std::nullopt;
    const size_t keyword = bytes.substr(0, eof).rfind("startxref");
    if (keyword == kNotFound) return std::nullopt;
    size_t p = keyword + 9;
    while (p < bytes.size() && is_pdf_whitespace(static_cast<unsigned char>(bytes[p]))) ++p;
    const size_t digits_end = digit_run_end(bytes, p);
    auto value = parse_decimal<size_t>(bytes.substr(p, digits_end - p));
    if (!value) return std::nullopt;
    // For "startxref\n1234\n%%EOF" this gives the digits' begin and end positions and the value
    // 1234.
    return StartxrefParts{p, digits_end, *value};
}

std::optional<pdf::SectionLanding> final_section(std::string_view bytes, pdf::SectionLocator& locator) {
    auto parts = final_startxref_parts(bytes);
    if (!parts) return std::nullopt;
    return locator.land(parts->value);
}

// Asks whether `position` sits just after a "%%EOF", optionally followed by one line end, that
// closes a "startxref N" whose N is in `prevs`. `prevs` must be sorted, because it is searched
// with binary_search.
bool ends_earlier_revision(std::string_view bytes, size_t position, std::span<const size_t> prevs) {
    constexpr std::string_view kMarker = "%%EOF";
    constexpr std::string_view kStartxref = "startxref";
    if (prevs.empty() || position > bytes.size()) return false;
    const auto marker_ends_at = [&](size_t end) {
        return end >= kMarker.size() && bytes.substr(end - kMarker.size(), kMarker.size()) == kMarker;
    };
    size_t marker_end = position;
    if (!marker_ends_at(marker_end)) {
        if (position >= 2 && bytes[position - 2] == '\r' && bytes[position - 1] == '\n') {
            marker_end = position - 2;
        } else if (position >= 1 && (bytes[position - 1] == '\n' || bytes[position - 1] == '\r')) {
            // A CR whose LF follows is half an end of line.
            if (bytes[position - 1] == '\r' && position < bytes.size() && bytes[position] == '\n') return false;
            marker_end = position - 1;
        } else {
            return false;
        }
        if (!marker_ends_at(marker_end)) return false;
    }
    const auto white_space_start = [&](size_t end) {
        while (end > 0 && is_pdf_whitespace(static_cast<unsigned char>(bytes[end - 1]))) --end;
        return end;
    };
    const size_t digits_end = white_space_start(marker_end - kMarker.size());
    // White space is required between the digits and %%EOF, and again between startxref and the
    // digits, so "120%%EOF" fails. "startxref\n120\n%%EOF\n" with prevs {120} succeeds.
    if (digits_end == marker_end - kMarker.size()) return false;
    size_t digits_begin = digits_end;
    while (digits_begin > 0 && is_ascii_digit(static_cast<unsigned char>(bytes[digits_begin - 1]))) --digits_begin;
    if (digits_begin == digits_end) return false;
    const size_t keyword_end = white_space_start(digits_begin);
    if (keyword_end == digits_begin || keyword_end < kStartxref.size() ||
        bytes.substr(keyword_end - kStartxref.size(), kStartxref.size()) != kStartxref)
        return false;
    const auto offset = parse_decimal<size_t>(bytes.substr(digits_begin, digits_end - digits_begin));
    return offset && std::binary_search(prevs.begin(), prevs.end(), *offset);
}

std::optional<size_t> find_bounded_keyword(std::string_view bytes, std::string_view keyword, size_t start) {
    if (keyword.empty()) return std::nullopt;
    size_t p = start;
    // Through the keyword's last byte: for endstream, the m that names and
    // keywords hold far less often than an e.
    while ((p = pdf::find_anchored(bytes, keyword, keyword.size() - 1, p)) != kNotFound) {
        // A match counts only when the bytes on both sides are delimiters, white space or the ends
        // of the bytes, so "endstreamx" is skipped. After a rejected match the search resumes one
        // byte later.
        const bool before_ok = p == 0 || !is_pdf_regular(static_cast<unsigned char>(bytes[p - 1]));
        const size_t after = p + keyword.size();
        const bool after_ok = after == bytes.size() || !is_pdf_regular(static_cast<unsigned char>(bytes[after]));
        if (before_ok && after_ok) return p;
        ++p;
    }
    return std::nullopt;
}

// `count` counts every field, but only as many fields as `first` holds are stored, so count may
// exceed what was kept.
LeadingFields leading_fields(std::string_view text) {
    LeadingFields fields;
    size_t position = 0;
    while (auto field = next_field(text, position)) {
        if (fields.count < fields.first.size()) fields.first[fields.count] = *field;
        ++fields.count;
    }
    return fields;
}

std::optional<SubsectionHeader> parse_subsection_header(std::string_view line) {
    // Older Distiller versions end the line with a SPACE; only the spacing
    // between the two numbers is constrained.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // The first number must start the line. Anything after the trailing-blank trim must be
    // non-digits followed by a second run of digits that reaches the end.
    const size_t first_end = digit_run_end(line, 0);
    if (first_end == 0) return std::nullopt;
    size_t second_start = first_end;
    while (second_start < line.size() && !is_ascii_digit(static_cast<unsigned char>(line[second_start]))) {
        ++second_start;
    }
    if (second_start == first_end || second_start == line.size()) return std::nullopt;
    const size_t second_end = digit_run_end(line, second_start);
    if (second_end != line.size()) return std::nullopt;
    auto count = parse_decimal<size_t>(line.substr(second_start));
    if (!count) return std::nullopt;
    // single_space holds only when the separator is exactly one SPACE: "0 12" gives {12, true}, "0
    // 12" gives {12, false}, and "0 12x" is rejected.
    return SubsectionHeader{*count, line.substr(first_end, second_start - first_end) == " "};
}

namespace {

// Where the data of a stream starts after its keyword, which ends at `p`:
// past spaces and tabs, after one end of line; none without one.
std::optional<size_t> data_start_after_keyword(std::string_view view, size_t p) {
    while (p < view.size() && (view[p] == ' ' || view[p] == '\t')) ++p;
    // Spaces and tabs may follow the keyword, but an end of line must come before the data.
    // Otherwise there is no data start.
    if (p >= view.size() || (view[p] != '\r' && view[p] != '\n')) return std::nullopt;
    return after_line_end(view, p);
}

}  // namespace

// Fallback read of a stream dictionary with the fixed raw parser. read_to and scan_limit_reached
// are filled on every return, for the caller's budget charge.
StreamHead read_stream_head(std::string_view view, size_t start, size_t scan_limit) {
    RawParser parser{.bytes = view,
                     .position = start,
                     .max_depth = kFixedRawDepth,
                     .values = StepBudget(kFixedRawValues)};
    // Only the dictionary's own /Length is read: its other values are
    // stepped over unbuilt.
    parser.kept_depth = 1;
    parser.kept_key = "Length";
    parser.scan_limit = scan_limit;
    StreamHead head;
    auto read = [&]() {
        head.read_to = parser.position;
        head.scan_limit_reached = parser.scan_limit_reached;
        return head;
    };

    // Only a dictionary can start a stream; looking first spares parsing any other value.
    parser.skip_space_and_comments();
    // Two bytes are needed to see "<<". Anything else yields a head with stream unset.
    if (parser.at_end(parser.position + 1) || view[parser.position] != '<' || view[parser.position + 1] != '<')
        return read();
    auto value = parser.parse_value(0);
    if (!value || !value->as_dictionary()) return read();
    parser.skip_space_and_comments();
    // The keyword position is taken before it is consumed, so StreamExtent starts at "stream"
    // itself.
    const size_t keyword = parser.position;
    if (!parser.consume_keyword("stream")) return read();
    const auto data_start = data_start_after_keyword(view, parser.position);
    if (!data_start) return read();
    parser.position = *data_start;
    head.stream = true;
    head.keyword = keyword;
    head.data_start = parser.position;
    // /Length is either a direct number or a reference. Any other value leaves both unset, and the
    // caller then searches for endstream.
    if (const RawValue* length_value = value->dictionary_value("Length")) {
        if (auto direct = length_value->as_link()) {
            head.direct_length = *direct;
        } else if (const auto* reference = length_value->as_reference()) {
            head.length_reference = *reference;
        }
    }
    return read();
}

namespace {

// Bounds of the quick read: far inside the raw parser's own, so that no
// dictionary it reads is one the parser would refuse.
constexpr size_t kQuickDepth = 32;
constexpr size_t kQuickStringNesting = 64;
constexpr size_t kQuickValues = kFixedRawValues / 2;
// 18 decimal digits stay below 10^18, so the value always fits uint64 without overflow checks.
constexpr size_t kQuickLengthDigits = 18;

}  // namespace

// Returns none whenever it is unsure, which sends the caller to read_stream_head. It returns a
// head with stream unset only when it is sure the bytes are no stream.
std::optional<StreamHead> quick_stream_head(std::string_view view, size_t start, size_t scan_limit) {
    // Every byte read lies before `end`: how the raw parser reads the end of
    // the bytes and the scan limit (which it records) is left to it.
    const size_t end = std::min(view.size(), scan_limit);
    const char* const bytes = view.data();
    const auto regular = [&](size_t at) { return is_pdf_regular(static_cast<unsigned char>(bytes[at])); };
    size_t p = start;
    // White space up to the next byte, false at the end or at a comment.
    const auto to_next_byte = [&]() {
        while (p < end && is_pdf_whitespace(static_cast<unsigned char>(bytes[p]))) ++p;
        return p < end && bytes[p] != '%';
    };
    // The end of the run of regular bytes from `from`; none when it reaches `end`.
    const auto run_end = [&](size_t from) -> std::optional<size_t> {
        while (from < end && regular(from)) ++from;
        if (from >= end) return std::nullopt;
        return from;
    };
    // The end of the run of digits from `from`; none when it reaches `end`.
    const auto digits_end = [&](size_t from) -> std::optional<size_t> {
        while (from < end && is_ascii_digit(static_cast<unsigned char>(bytes[from]))) ++from;
        if (from >= end) return std::nullopt;
        return from;
    };
    // After an integer ending at `q`, the end of "<ws> G <ws> R" when it
    // follows, as the raw parser looks for a reference; `q` when not; none
    // when unsure. `generation` receives G's digits.
    const auto reference_tail = [&](size_t q, std::string_view& generation) -> std::optional<size_t> {
        p = q;
        if (!to_next_byte()) return std::nullopt;
        const size_t first = p;
        const auto last = digits_end(first);
        if (!last) return std::nullopt;
        if (*last == first) return q;
        p = *last;
        if (!to_next_byte()) return std::nullopt;
        if (bytes[p] != 'R') return q;
        if (p + 1 >= end) return std::nullopt;
        if (regular(p + 1)) return q;
        generation = view.substr(first, *last - first);
        return p + 1;
    };

    StreamHead head;
    // An empty start, a comment, or fewer than two bytes left is handed to the parser.
    if (!to_next_byte() || p + 1 >= end) return std::nullopt;
    if (bytes[p] != '<' || bytes[p + 1] != '<') {
        head.read_to = p;
        return head;
    }
    // The open containers, the stream dictionary first: true for a dictionary.
    std::array<bool, kQuickDepth> dictionary{};
    size_t depth = 1;
    dictionary[0] = true;
    // Counts the stream dictionary itself, so the cap at kQuickValues covers every value read.
    size_t values = 1;
    p += 2;
    // The last /Length of the stream dictionary.
    std::optional<uint64_t> direct_length;
    std::optional<PdfObjectId> length_reference;
    while (depth > 0) {
        if (!to_next_byte()) return std::nullopt;
        bool length_value = false;
        // Inside a dictionary only ">>" or a /Key may come next, and any other byte is left to the
        // parser.
        if (dictionary[depth - 1]) {
            if (bytes[p] == '>') {
                if (p + 1 >= end || bytes[p + 1] != '>') return std::nullopt;
                p += 2;
                --depth;
                continue;
            }
            if (bytes[p] != '/') return std::nullopt;
            const auto key_end = run_end(p + 1);
            if (!key_end) return std::nullopt;
            if (depth == 1) {
                const std::string_view key = view.substr(p + 1, *key_end - p - 1);
                // A name with a # escape could spell Length once decoded, which only the parser
                // does.
                if (key.find('#') != std::string_view::npos) return std::nullopt;
                length_value = key == "Length";
            }
            p = *key_end;
            if (!to_next_byte()) return std::nullopt;
        } else if (bytes[p] == ']') {
            ++p;
            --depth;
            continue;
        }

        if (++values > kQuickValues) return std::nullopt;
        const char c = bytes[p];
        if (length_value) {
            // Digits alone, or a reference: anything else is left to the parser.
            const auto number_end = digits_end(p);
            // For example, "/Length 345" yields a direct length of 345, and "/Length 12 0 R"
            // yields the reference 12 0. A real number, a sign or a digit run glued to a regular
            // byte is left to the parser.
            if (!number_end || *number_end == p || *number_end - p > kQuickLengthDigits || regular(*number_end))
                return std::nullopt;
            const std::string_view number = view.substr(p, *number_end - p);
            std::string_view generation;
            const auto after = reference_tail(*number_end, generation);
            if (!after) return std::nullopt;
            // A repeated /Length replaces the earlier one. A direct value above uint32 max leaves
            // neither set.
            direct_length.reset();
            length_reference.reset();
            if (generation.empty()) {
                const auto value = parse_decimal<uint64_t>(number);
                if (value && *value <= std::numeric_limits<uint32_t>::max()) direct_length = *value;
            } else {
                const auto object = parse_decimal<uint32_t>(number);
                const auto generation_value = parse_decimal<uint16_t>(generation);
                if (object && generation_value) length_reference = PdfObjectId{*object, *generation_value};
            }
            p = *after;
            continue;
        }
        switch (c) {
            case '(': {
                // Parentheses nest inside a literal string, and a backslash takes the next byte
                // whatever it is. Nesting reaching kQuickStringNesting is left to the parser.
                size_t nesting = 1;
                size_t q = p + 1;
                for (;;) {
                    if (q >= end) return std::nullopt;
                    const char b = bytes[q++];
                    if (b == '\\') {
                        if (q >= end) return std::nullopt;
                        ++q;
                    } else if (b == '(') {
                        if (++nesting >= kQuickStringNesting) return std::nullopt;
                    } else if (b == ')' && --nesting == 0) {
                        break;
                    }
                }
                p = q;
                break;
            }
            case '<':
                if (p + 1 >= end) return std::nullopt;
                if (bytes[p + 1] == '<') {
                    if (depth == kQuickDepth) return std::nullopt;
                    dictionary[depth++] = true;
                    p += 2;
                } else {
                    // A hex string runs to its first '>'.
                    const void* close = std::memchr(bytes + p + 1, '>', end - p - 1);
                    if (!close) return std::nullopt;
                    p = size_t(static_cast<const char*>(close) - bytes) + 1;
                }
                break;
            case '[':
                if (depth == kQuickDepth) return std::nullopt;
                dictionary[depth++] = false;
                ++p;
                break;
            case '/': {
                const auto name_end = run_end(p + 1);
                if (!name_end) return std::nullopt;
                p = *name_end;
                break;
            }
            default:
                if (c == '+' || c == '-' || c == '.' || is_ascii_digit(static_cast<unsigned char>(c))) {
                    // A number that ends where its word ends.
                    size_t q = p + (c == '+' || c == '-');
                    bool digit = false;
                    bool point = false;
                    for (; q < end; ++q) {
                        const char b = bytes[q];
                        if (is_ascii_digit(static_cast<unsigned char>(b))) digit = true;
                        else if (b == '.' && !point) point = true;
                        else break;
                    }
                    // Sign, digits and at most one point. "1.5.2" stops at the second point, which
                    // is a regular byte, and so is left to the parser.
                    if (!digit || q >= end || regular(q)) return std::nullopt;
                    std::string_view generation;
                    // Only an integer can start an "N G R" reference, so real numbers skip the
                    // tail check.
                    const auto after = point ? std::optional<size_t>(q) : reference_tail(q, generation);
                    if (!after) return std::nullopt;
                    p = *after;
                    break;
                }
                // A keyword or any other word; a byte that starts none is
                // left to the parser.
                const auto word_end = run_end(p);
                if (!word_end || *word_end == p) return std::nullopt;
                p = *word_end;
        }
    }

    // Seven bytes are needed: the keyword plus the byte after it, which must not be regular, so
    // "streamx" is refused.
    if (!to_next_byte() || p + 6 >= end) return std::nullopt;
    const size_t keyword = p;
    if (std::string_view(bytes + p, 6) != "stream" || regular(p + 6)) {
        head.read_to = keyword;
        return head;
    }
    head.read_to = keyword + 6;
    const auto data_start = data_start_after_keyword(view, head.read_to);
    // "stream" without a line end yields a head with stream unset, and read_to past the keyword.
    if (!data_start) return head;
    head.stream = true;
    head.keyword = keyword;
    head.data_start = head.read_to = *data_start;
    head.direct_length = direct_length;
    head.length_reference = length_reference;
    return head;
}

std::optional<StreamExtent> stream_after_object(std::string_view bytes, size_t end, size_t start, ScanBudget* budget,
                                                const IndirectLength& indirect_length) {
    const std::string_view view = bytes.substr(0, std::min(end, bytes.size()));
    // Without a budget, the scan is unlimited.
    const size_t scan_limit = budget ? budget->scan_limit_from(start) : std::numeric_limits<size_t>::max();
    // Most stream dictionaries are read quickly; the parser reads the rest.
    const std::optional<StreamHead> quick = quick_stream_head(view, start, scan_limit);
    const StreamHead head = quick ? *quick : read_stream_head(view, start, scan_limit);
    // The scan is charged from `start` to where the head read stopped, whether or not a stream was
    // found.
    if (budget) budget->charge(start, head.read_to, head.scan_limit_reached);
    if (!head.stream) return std::nullopt;
    const size_t keyword = head.keyword;
    const size_t data_start = head.data_start;
    std::optional<uint64_t> length = head.direct_length;
    // A reference is resolved through the caller's callback. With no callback, only a direct
    // length is used.
    if (!length && head.length_reference && indirect_length) length = indirect_length(*head.length_reference);
    // Compared by subtraction, so a huge /Length cannot overflow data_start + length.
    if (length && *length <= view.size() - data_start) {
        const size_t data_end = data_start + size_t(*length);
        size_t after = data_end;
        while (after < view.size() && is_pdf_whitespace(static_cast<unsigned char>(view[after]))) ++after;
        // Lengths of many streams may point into one long run of white space.
        const bool affordable = !budget || budget->spend(after - data_end);
        if (affordable &&
            find_bounded_keyword(view.substr(0, std::min(view.size(), after + 9)), "endstream", after) == after) {
            return StreamExtent{keyword, after + 9};
        }
    }
    // With no usable length, the first bounded endstream after the data start ends the stream,
    // even if it lies inside the data.
    if (auto found = find_bounded_keyword(view, "endstream", data_start)) return StreamExtent{keyword, *found + 9};
    // With no endstream at all, the stream runs to `end`.
    return StreamExtent{keyword, end};
}

// Concatenates the bytes of every string element of /ID and skips other elements. An /ID array
// with no strings gives an empty string, not none.
std::optional<std::string> trailer_id(const RawValue& trailer) {
    const RawValue* id = trailer.dictionary_value("ID");
    if (!id || !id->as_array()) return std::nullopt;
    std::string bytes;
    for (const RawValue& element : *id->as_array()) {
        if (const RawString* s = element.as_string()) bytes += s->bytes;
    }
    return bytes;
}

}  // namespace tessora::core::revisions
