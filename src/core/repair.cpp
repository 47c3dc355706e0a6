#include "core/repair.h"

#include "core/raw_parser.h"
#include "core/revisions.h"
#include "pdf/keyword_search.h"
#include "pdf/xref.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <vector>

namespace tessora::core::repair {

using pdf::hex_digit_value;
using pdf::is_ascii_digit;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;
using file_map::entry_position;
using file_map::FileMap;
using file_map::starts_trailer_line;
using file_map::TableEntryLine;
using revisions::after_line_end;
using revisions::final_section;
using revisions::final_startxref_parts;
using revisions::find_bounded_keyword;
using revisions::inspect_revisions;
using revisions::is_field_separator;
using revisions::leading_fields;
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

constexpr std::string_view kTrailer = "trailer";

}  // namespace

Result<FileMap, PdfError> preflight_object_limit(std::string_view bytes, const SafetyLimits& limits) {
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
    FileMap map = FileMap::listed_in(bytes, revisions, limits.max_decoded_stream_size);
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
    const auto start = final_startxref_parts(copy);
    if (!start) return false;
    // The chain views `copy`, which this mends in place without moving a byte.
    pdf::SectionChain chain(copy, pdf::header_position(copy), start->value, pdf::kMaxCrossReferenceSections);
    bool changed = false;
    const size_t n = copy.size();
    // Tables reached through /Prev could overlap each other; the chain reads
    // no more than the shared budget, so that cannot make it quadratic.
    ScanBudget budget = ScanBudget::for_input(n);
    while (auto step = chain.next()) {
        // Only tables are laid out in lines; the chain ends at the first section that is none.
        if (!step->landing || !step->landing->is_table) break;
        const size_t position = step->landing->position;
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
        chain.follow(prev);
    }
    return changed;
}

std::vector<pdf::MendedEntry> mended_entries(std::string_view bytes, const FileMap& map) {
    std::vector<pdf::MendedEntry> mended;
    size_t next_listed = 0;
    const size_t header = pdf::header_position(bytes);
    for (const TableEntryLine& entry : map.entries()) {
        const auto position = map.position(entry.object, next_listed);
        // Right is what the object reader reads: the object's own header,
        // outside the strings and bodies of the objects it reads.
        const auto at = entry_position(bytes, entry, header);
        if (map.in_stream_data(entry.line_start) || (at && map.holds_header(*at, entry.object))) continue;
        const auto offset = position ? pdf::offset_of(*position, entry.origin, header) : std::nullopt;
        if (!offset || *offset >= kTenDigitLimit) continue;
        if (stands_at(bytes, entry.line_start, view_of(ten_digits(*offset)))) continue;
        mended.push_back({entry.line_start, *offset});
    }
    return mended;
}

bool repair_hex_strings(std::string& copy, const FileMap& headers) {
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

Recovery recover_for_object_reader(std::string_view bytes, const FileMap& map_of_input) {
    std::string copy(bytes);
    bool copy_changed = repair_header(copy);
    copy_changed |= repair_xref_entry_eols(copy);
    copy_changed |= repair_xref_layout(copy);
    // The map is taken again once the layout is mended, so that it reads the
    // subsections as the object reader will; the input's map serves while the
    // copy is still the input.
    std::optional<FileMap> map_of_copy;
    if (copy_changed) map_of_copy = FileMap::of(copy, map_of_input.decoded_limit());
    const FileMap& map = map_of_copy ? *map_of_copy : map_of_input;
    Recovery recovery;
    recovery.entries = mended_entries(copy, map);
    copy_changed |= repair_hex_strings(copy, map);
    recovery.object_headers = map.object_headers();
    if (copy_changed) recovery.bytes = std::move(copy);
    return recovery;
}

}  // namespace tessora::core::repair
