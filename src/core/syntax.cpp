// The file-structure scan: header, end of file, linearization, the raw object scan and the value limits.
#include "core/syntax.h"

#include "core/model.h"
#include "core/object_stream_members.h"
#include "core/object_stream_reals.h"
#include "core/pdfa_limits.h"
#include "core/raw_object_reads.h"
#include "core/revisions.h"
#include "pdf/keyword_search.h"
#include "pdf/lexer.h"
#include "pdf/reader.h"

#include <algorithm>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessora::core::syntax {

using pdf::is_ascii_digit;
using pdf::is_pdf_eol;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;
using raw_parser::kFixedRawDepth;
using raw_parser::kFixedRawValues;
using raw_parser::RawParser;
using raw_parser::RawString;
using raw_parser::RawValue;
using raw_parser::ScanBudget;
using revisions::inspect_revisions;
using revisions::Revision;
using revisions::trailer_id;

namespace {

// The marker is searched for anywhere in the file, so its offset is recorded even when the header
// does not open the file.
constexpr std::string_view kHeaderMarker = "%PDF-";
// Only the last occurrence matters: data_after_last_eof searches backwards for it.
constexpr std::string_view kEofMarker = "%%EOF";
// is_linearized gives up unless the first object starts inside this many leading bytes of the
// file.
constexpr size_t kLinearizationWindow = 1024;

// Both helpers cast to unsigned char first, so bytes of 128 and above reach the classifiers as
// positive values rather than as negative chars.
bool is_eol_byte(char c) { return is_pdf_eol(static_cast<unsigned char>(c)); }
bool is_digit(char c) { return is_ascii_digit(static_cast<unsigned char>(c)); }

// --- delimited keyword positions ---------------------------------------------------

// Whether the keyword of `size` bytes at `p` has no regular byte beside it.
bool delimited_keyword(std::string_view bytes, size_t p, size_t size) {
    // A keyword at the very start of the input has no byte before it and passes this side.
    // Example: in "xobj" the keyword obj at 1 fails, since x is regular.
    if (p > 0 && is_pdf_regular(static_cast<unsigned char>(bytes[p - 1]))) return false;
    const size_t after = p + size;
    // A keyword that ends exactly at the end of the input also counts as delimited after it.
    return after >= bytes.size() || !is_pdf_regular(static_cast<unsigned char>(bytes[after]));
}

// Every delimited occurrence of one keyword, found in one pass, so that the
// per-object searches of the scan are binary searches instead of rescans.
class KeywordIndex {
public:
    // The span only views the positions, so the vectors it points into must outlive the index.
    explicit KeywordIndex(std::span<const size_t> positions) : positions_(positions) {}

    // The first occurrence at or after `start`. The scan asks in file order
    // as a rule, so the search starts from the last answer whenever that
    // cannot skip the one sought, and most answers take a comparison or two.
    std::optional<size_t> first_from(size_t start) {
        const auto begin = positions_.begin();
        size_t index;
        // Case one: the last answer lies before `start`. Example: positions 10, 20, 30 with the
        // last answer at 10. Start 15 takes the next entry, 20, with one comparison. Start 25
        // finds 20 too small and binary searches from there, landing on 30.
        if (last_ < positions_.size() && positions_[last_] < start) {
            index = last_ + 1;
            if (index < positions_.size() && positions_[index] < start)
                index = size_t(std::lower_bound(begin + index, positions_.end(), start) - begin);
        } else if (last_ < positions_.size() && (last_ == 0 || positions_[last_ - 1] < start)) {
            index = last_;
        } else {
            // Otherwise the requests went backwards past earlier entries, or the list is empty,
            // and a full binary search is needed. An empty list gives index 0, which equals its
            // size.
            index = size_t(std::lower_bound(begin, positions_.end(), start) - begin);
        }
        // A miss leaves last_ unchanged, so the next request still starts from the last real
        // answer.
        if (index == positions_.size()) return std::nullopt;
        last_ = index;
        return positions_[index];
    }

private:
    std::span<const size_t> positions_;
    size_t last_ = 0;  // index of the last answer
};

// The declared length of each stream keyword's dictionary text. Objects
// without endobj all reach the same stream keyword, so a backwards search
// for /Length from it would rescan the same bytes once per object; the keys
// are indexed once and each keyword's answer is kept.
class DeclaredLengths {
public:
    // `keys`: every /Length key not run on into a longer name, ascending.
    DeclaredLengths(std::string_view bytes, std::vector<size_t> keys) : bytes_(bytes), keys_(std::move(keys)) {}

    // raw_stream_declared_length of the bytes from `value_start` to the stream keyword at `stream`.
    std::optional<size_t> of(size_t value_start, size_t stream, const pdf::Document& document) {
        // A key that ends the text is the last one and has no number after it.
        if (stream - value_start >= kLength.size() && bytes_.substr(stream - kLength.size(), kLength.size()) == kLength)
            return std::nullopt;
        // The last key inside the text is the last indexed one ending before the keyword.
        if (stream < kLength.size() + 1) return std::nullopt;
        // Keys starting at or before stream - 8 end with at least one byte to spare before the
        // keyword; a key that touches the keyword was refused above. Example: a keyword at 100
        // accepts a key at 92 but not one at 93.
        auto it = std::upper_bound(keys_.begin(), keys_.end(), stream - kLength.size() - 1);
        // When the last key before the keyword lies before this object's value start, it belongs
        // to an earlier object, so this stream has no /Length of its own.
        if (it == keys_.begin() || *std::prev(it) < value_start) return std::nullopt;
        const size_t key = *std::prev(it);
        // The chosen key depends only on the keyword position, so one cached answer serves every
        // object that reaches the same keyword.
        auto [cached, inserted] = by_keyword_.try_emplace(stream);
        // The text passed on starts at the key, so the backward search inside finds this same key
        // without rescanning earlier bytes; the document lets it follow an indirect length.
        if (inserted) cached->second = raw_stream_declared_length(bytes_.substr(key, stream - key), document);
        return cached->second;
    }

    // Shared with find_file_keywords so that the index and the lookup agree on the key's bytes.
    static constexpr std::string_view kLength = "/Length";

private:
    std::string_view bytes_;
    std::vector<size_t> keys_;
    // Answers by stream keyword position; a result of none is cached too.
    std::unordered_map<size_t, std::optional<size_t>> by_keyword_;
};

// The keywords a scan of the whole file looks for, each list ascending.
struct FileKeywords {
    StreamKeywords stream;
    std::vector<size_t> endobjs;  // delimited
    // Moved into DeclaredLengths when the scan starts, so this list is empty afterwards.
    std::vector<size_t> length_keys;
};

// Each index holds a span into a FileKeywords, which must stay alive while these are used.
struct Keywords {
    KeywordIndex endobj;
    KeywordIndex stream;
    KeywordIndex endstream;
    DeclaredLengths declared_lengths;
};

// --- header, end of file, linearization --------------------------------------------

void inspect_header(std::string_view bytes, HeaderSummary& header) {
    // The first %PDF- anywhere in the input is taken, and header_offset is set even when the
    // marker does not start the file.
    size_t p = bytes.find(kHeaderMarker);
    if (p == std::string_view::npos) return;
    header.header_offset = p;
    // Without an end of line after the marker nothing further is judged, so the validity flags
    // keep their defaults.
    size_t h = bytes.find_first_of("\r\n", p);
    if (h == std::string_view::npos) return;
    // The header is valid only when the marker opens the file and the line is exactly eight bytes:
    // %PDF-, a digit, a dot and a digit. Example: "%PDF-1.7\n" gives h = 8 and sets both flags.
    // "%PDF-2.0" is valid but not 1.x. "%PDF-1.10" fails on length.
    if (p == 0 && h == 8 && is_digit(bytes[5]) && bytes[6] == '.' && is_digit(bytes[7])) {
        header.header_valid = true;
        header.header_1x_valid = bytes[5] == '1' && bytes[7] >= '0' && bytes[7] <= '7';
    }
    // CR LF counts as one end of line; a lone CR or LF counts as one byte.
    size_t line = h + ((bytes[h] == '\r' && h + 1 < bytes.size() && bytes[h + 1] == '\n') ? 2 : 1);
    // The second line must be a comment with at least four bytes after its percent sign, which
    // also keeps the four reads below within range.
    if (line < bytes.size() && bytes[line] == '%' && bytes.size() - line > 4) {
        // The comment counts as binary only when all four of those bytes are 128 or more.
        header.binary_comment = std::all_of(bytes.begin() + line + 1, bytes.begin() + line + 5,
                                            [](char c) { return static_cast<unsigned char>(c) >= 128; });
    }
}

// Returns true when the file has no %%EOF at all.
bool data_after_last_eof(std::string_view bytes) {
    size_t p = bytes.rfind(kEofMarker);
    if (p == std::string_view::npos) return true;
    std::string_view rest = bytes.substr(p + kEofMarker.size());
    // At most one end of line (CR, LF or CR LF) may follow the last marker; a space or a second LF
    // counts as data.
    return !(rest.empty() || rest == "\r" || rest == "\n" || rest == "\r\n");
}

// Reads "digits, space, digits, space, obj" with a raw parser; true when all are there.
bool read_object_header(RawParser& parser) {
    auto digits = [&] {
        size_t start = parser.position;
        while (!parser.at_end(parser.position) && is_digit(parser.bytes[parser.position])) ++parser.position;
        return parser.position > start;
    };
    if (!digits()) return false;
    parser.skip_space_and_comments();
    if (!digits()) return false;
    parser.skip_space_and_comments();
    return parser.consume_keyword("obj");
}

bool is_linearized(std::string_view bytes) {
    size_t p = bytes.find(kHeaderMarker);
    if (p == std::string_view::npos) return false;
    size_t h = bytes.find_first_of("\r\n", p);
    if (h == std::string_view::npos) return false;
    // Starts just after the header line's end of line, reading CR LF as one.
    size_t start = h + ((bytes[h] == '\r' && h + 1 < bytes.size() && bytes[h + 1] == '\n') ? 2 : 1);
    // A header line that reaches past the window leaves no room for the first object.
    if (start >= std::min(bytes.size(), kLinearizationWindow)) return false;

    // Fixed depth and value caps, not the caller's limits, bound this small parse of the leading
    // bytes.
    RawParser parser{.bytes = bytes,
                     .position = start,
                     .max_depth = kFixedRawDepth,
                     .values = StepBudget(kFixedRawValues)};
    parser.skip_space_and_comments();
    const size_t object_start = parser.position;
    // The first object must start with a digit inside the window; comments and white space before
    // it are allowed.
    if (object_start >= kLinearizationWindow || object_start >= bytes.size() || !is_digit(bytes[object_start]))
        return false;
    if (!read_object_header(parser)) return false;
    auto value = parser.parse_value(0);
    if (!value || !value->as_dictionary()) return false;
    const RawValue* linearized = value->dictionary_value("Linearized");
    // A /Linearized key whose value is null counts as absent.
    if (!linearized || linearized->kind == RawValue::Kind::Null) return false;
    const RawValue* length = value->dictionary_value("L");
    // /L must be an integer equal to the file's byte count, and the 128-bit compare keeps a huge
    // /L from wrapping. Example: /L 5000 in a 5001-byte file gives false.
    const __int128* declared = length ? length->as_integer() : nullptr;
    return declared && *declared == static_cast<__int128>(bytes.size());
}

void inspect_trailer_ids(const std::vector<Revision>& revisions, HeaderSummary& header) {
    // With no revisions, both trailer ids stay unset.
    if (revisions.empty()) return;
    // Revisions are ranked by file offset. On ties, minmax_element keeps the first for the minimum
    // and the last for the maximum.
    auto [lowest, highest] = std::minmax_element(
        revisions.begin(), revisions.end(), [](const Revision& a, const Revision& b) { return a.offset < b.offset; });
    auto id_of = [](const Revision& revision) -> std::optional<std::string> {
        if (!revision.trailer) return std::nullopt;
        return trailer_id(*revision.trailer);
    };
    // The last trailer is the one at the highest offset, whatever order the revisions arrive in.
    header.last_trailer_id = id_of(*highest);
    // The first trailer's id is recorded only for linearized files, so header.linearized must be
    // set before this runs.
    if (header.linearized) {
        header.first_trailer_id = id_of(*lowest);
        header.first_trailer_has_id = header.first_trailer_id.has_value();
    }
}

// --- the raw object scan -----------------------------------------------------------

std::optional<RawStreamLocation> locate_stream(std::string_view bytes, size_t value_start,
                                               const pdf::Document& document, Keywords& keywords) {
    // Both searches start at the value, so the keyword indexes move forward through the file as
    // the objects are handled in order.
    auto endobj = keywords.endobj.first_from(value_start);
    if (!endobj) return std::nullopt;
    auto stream = keywords.stream.first_from(value_start);
    // A stream keyword past this object's endobj belongs to a later object; six is the keyword's
    // length.
    if (!stream || *stream + 6 > *endobj) return std::nullopt;
    size_t q = *stream + 6;
    if (q >= bytes.size()) return std::nullopt;
    while (q < bytes.size() && (bytes[q] == ' ' || bytes[q] == '\t')) ++q;
    if (q >= bytes.size()) return std::nullopt;
    size_t data_start;
    // CR LF, a lone CR or a lone LF ends the keyword line. Any other byte there means no stream
    // location is recorded.
    if (bytes[q] == '\r') {
        data_start = (q + 1 < bytes.size() && bytes[q + 1] == '\n') ? q + 2 : q + 1;
    } else if (bytes[q] == '\n') {
        data_start = q + 1;
    } else {
        return std::nullopt;
    }
    RawStreamLocation location;
    location.data_start = data_start;
    // This is the first endstream after the data and may be absent; the later length checks
    // measure against it.
    location.endstream_position = keywords.endstream.first_from(data_start);
    // The declared length is read from the dictionary text between the value start and the stream
    // keyword.
    location.declared_length = keywords.declared_lengths.of(value_start, *stream, document);
    return location;
}

bool header_well_spaced(std::string_view bytes, size_t first_digit, RawParser& parser) {
    // Each separator must be exactly one white-space byte.
    auto digits = [&] {
        size_t start = parser.position;
        while (!parser.at_end(parser.position) && is_digit(bytes[parser.position])) ++parser.position;
        return parser.position > start;
    };
    auto single_space = [&] {
        size_t start = parser.position;
        parser.skip_space_and_comments();
        return parser.position == start + 1 && is_pdf_whitespace(static_cast<unsigned char>(bytes[start]));
    };
    // Each part runs even after an earlier part failed, so the parser still moves past the header;
    // the caller resumes from its position.
    bool ok = digits();
    ok = single_space() && ok;
    ok = digits() && ok;
    ok = single_space() && ok;
    // Without the obj keyword the header is invalid, whatever its spacing.
    if (!parser.consume_keyword("obj")) return false;
    if (!ok) return false;
    // The object must start a line: the byte before its first digit must be an end of line, unless
    // the object opens the file.
    if (first_digit > 0 && !is_eol_byte(bytes[first_digit - 1])) return false;
    // obj must also be followed by an end of line, so an obj at the very end of the input fails.
    // Example: "\n1 0 obj\n" passes, and "\n1  0 obj\n" fails on the double space.
    return parser.position < bytes.size() && is_eol_byte(bytes[parser.position]);
}

// An empty body ("N G obj endobj") is null, as the object reader reads it,
// and leaves the parser at its endobj.
std::optional<RawValue> parse_object_body(RawParser& parser) {
    const size_t start = parser.position;
    // The parser is put back before endobj, so the endobj search that follows starts ahead of it
    // and finds it.
    if (parser.consume_keyword("endobj")) {
        parser.position = start;
        return RawValue::null();
    }
    return parser.parse_value(0);
}

bool endobj_well_spaced(std::string_view bytes, size_t from, Keywords& keywords) {
    // Searches from `from`, the end of what was read, so an endobj inside the value or the stream
    // data is passed over.
    auto endobj = keywords.endobj.first_from(from);
    if (!endobj) return false;
    if (*endobj > 0 && !is_eol_byte(bytes[*endobj - 1])) return false;
    // endobj is six bytes long. An endobj that ends the file fails, since nothing follows it.
    size_t after = *endobj + 6;
    return after < bytes.size() && is_eol_byte(bytes[after]);
}

void add_tally(const pdf::ValueTally& tally, PdfObjectId id, SyntaxSummary& summary) {
    core::object_limits::ObjectLimitsSummary& limits = summary.object_limits;
    // Each count becomes that many copies of the id. Example: tally.integers = 3 appends the id
    // three times, matching the walks, which append once per offending value.
    limits.integers_out_of_range.insert(limits.integers_out_of_range.end(), tally.integers, id);
    limits.reals_out_of_pdfa1_range.insert(limits.reals_out_of_pdfa1_range.end(), tally.reals_over_narrow, id);
    limits.reals_out_of_range.insert(limits.reals_out_of_range.end(), tally.reals_over, id);
    limits.reals_below_minimum.insert(limits.reals_below_minimum.end(), tally.reals_below, id);
    limits.strings_over_65535.insert(limits.strings_over_65535.end(), tally.strings_over, id);
    limits.strings_over_32767.insert(limits.strings_over_32767.end(), tally.strings_over_narrow, id);
    limits.names_over_127.insert(limits.names_over_127.end(), tally.names, id);
    limits.arrays_over_8191.insert(limits.arrays_over_8191.end(), tally.arrays, id);
    limits.dictionaries_over_4095.insert(limits.dictionaries_over_4095.end(), tally.dictionaries, id);
    // The hex flags are only set here, never cleared, so one finding anywhere stays set.
    if (tally.hex_odd_length) summary.hex_string_odd_length = true;
    if (tally.hex_invalid_character) summary.hex_string_invalid_character = true;
}

size_t saturating_add(size_t a, size_t b) {
    // Clamps at the maximum instead of wrapping. Example: max - 1 plus 5 gives max.
    return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

// The objects the raw scan read, ascending: it takes them in the order of the
// cross-reference entries, which hold each number once, ascending. A sorted
// list, as a node-based set cost an allocation and a cache miss per object in
// files without object streams.
using ScannedObjects = std::vector<PdfObjectId>;

// Whether the scan took each object asked of it: a walk of ascending ids,
// as the document's table gives them, moves through the list once.
class ScannedCursor {
public:
    explicit ScannedCursor(const ScannedObjects& taken) : taken_(taken) {}
    bool contains(PdfObjectId id) {
        // An id below the last one passed is answered by a binary search that leaves the cursor
        // where it is. Example with taken 1, 3, 5: contains(3) moves to index 1, contains(4) moves
        // on to 5 and answers false, and contains(2) then binary searches.
        if (next_ > 0 && id < taken_[next_ - 1]) return std::binary_search(taken_.begin(), taken_.end(), id);
        while (next_ < taken_.size() && taken_[next_] < id) ++next_;
        return next_ < taken_.size() && taken_[next_] == id;
    }

private:
    const ScannedObjects& taken_;
    size_t next_ = 0;
};

void scan_raw_objects(std::string_view bytes, const pdf::Document& document, const SafetyLimits& limits,
                      FileKeywords& found, SyntaxSummary& summary, ScannedObjects& taken) {
    // The length keys are moved into DeclaredLengths here, while the other three indexes view
    // `found`'s vectors, which the caller keeps alive.
    Keywords keywords{KeywordIndex(found.endobjs), KeywordIndex(found.stream.streams),
                      KeywordIndex(found.stream.endstreams), DeclaredLengths(bytes, std::move(found.length_keys))};
    // Objects that overlap (an offset inside another object's string) would
    // otherwise make the value parses reread the same bytes again and again.
    ScanBudget budget = ScanBudget::for_input(bytes.size());
    // The reader's facts describe these very bytes only when it read them as
    // written: a repaired copy, or entries the recovery mended, leave the
    // scan to its own reading, as for any file the reader refused.
    const bool reader_read_these_bytes =
        document.source().data() == bytes.data() && document.source().size() == bytes.size() &&
        !document.entries_mended();
    // Kept across objects and passed to every value_facts_at call.
    size_t next_facts = 0;

    for (const auto& [number, entry] : document.xref_entries()) {
        // Entries of other types are not read here, which leaves them to the walk of loaded
        // objects in inspect.
        if (entry.type != pdf::XrefEntry::Type::InUse) continue;
        const PdfObjectId id{number, static_cast<uint16_t>(entry.field3)};
        // The id is recorded before its offset is checked, so an object whose offset yields no
        // position still counts as scanned and is not walked again later.
        taken.push_back(id);
        // Where the reader read the object: its offset counts as its section's did.
        const auto found = pdf::offset_position(entry.field2, entry.origin, summary.header.header_offset, bytes.size());
        if (!found) continue;
        const size_t position = *found;

        // Each object's parser starts at its own offset but draws on the shared budget.
        RawParser parser = object_parser(bytes, position, limits, budget);
        parser.skip_space_and_comments();
        const size_t first_digit = parser.position;
        // A bad header only sets the flag; the scan goes on from wherever the header check
        // stopped.
        if (!header_well_spaced(bytes, first_digit, parser)) summary.indirect_object_syntax_invalid = true;

        parser.skip_space_and_comments();
        const size_t value_start = parser.position;
        // The reader's facts are used only when the reader read these very bytes as written.
        const pdf::ValueFacts* facts = reader_read_these_bytes ? document.value_facts_at(position, next_facts) : nullptr;
        // Facts that do not hold at this value start, or within the limits and budget, are
        // dropped, and the value is parsed instead.
        if (facts && !facts_hold(*facts, value_start, position, bytes.size(), limits, budget)) facts = nullptr;
        std::optional<RawValue> value;
        // With facts, the parser jumps to the value's end without rereading it.
        if (facts) parser.position = facts->value_end;
        else value = parse_object_body(parser);
        budget.charge(parser, position);

        // Streams are located from the raw bytes whether or not the value was parsed.
        if (auto location = locate_stream(bytes, value_start, document, keywords))
            summary.raw_streams[id] = *location;

        // By default, the endobj search starts where the value ended.
        size_t endobj_from = parser.position;
        // For a loaded stream the search starts after its data instead, so bytes that spell endobj
        // inside the data are not taken as the object's end.
        if (const pdf::Object* loaded = document.find(id); loaded && loaded->is_stream()) {
            const pdf::Stream& stream = *loaded->stream;
            // Only a data position of zero or more is used, and saturating_add keeps a huge data
            // size from wrapping.
            if (stream.data_position >= 0)
                endobj_from = saturating_add(static_cast<size_t>(stream.data_position), stream.data.size());
        }
        if (!endobj_well_spaced(bytes, endobj_from, keywords)) summary.indirect_object_syntax_invalid = true;

        // Findings come from the reader's tally when the facts held, and otherwise from the parsed
        // value. When neither exists, the object adds no value findings.
        if (facts) add_tally(document.value_tally(*facts), id, summary);
        else if (value) collect_value_findings(*value, id, summary);
    }
}

}  // namespace

// --- value limits ------------------------------------------------------------------

namespace {

// The three checks are independent, so one real can add the id to more than one list.
void record_real(double value, PdfObjectId id, core::object_limits::ObjectLimitsSummary& limits) {
    if (core::pdfa_limits::real_out_of_pdfa1_range(value)) limits.reals_out_of_pdfa1_range.push_back(id);
    if (core::pdfa_limits::real_out_of_range(value)) limits.reals_out_of_range.push_back(id);
    if (core::pdfa_limits::real_below_minimum(value)) limits.reals_below_minimum.push_back(id);
}

// The two thresholds are checked separately, so one long string can add the id to both lists.
void record_string_length(size_t length, PdfObjectId id, core::object_limits::ObjectLimitsSummary& limits) {
    if (length > core::pdfa_limits::kMaxStringLengthPdfA1) limits.strings_over_65535.push_back(id);
    if (length > core::pdfa_limits::kMaxStringLengthPdfA2) limits.strings_over_32767.push_back(id);
}

}  // namespace

void collect_value_findings(const RawValue& value, PdfObjectId id, SyntaxSummary& summary) {
    core::object_limits::ObjectLimitsSummary& limits = summary.object_limits;
    // An explicit stack is used instead of recursion, so deeply nested values cannot exhaust the
    // call stack.
    std::vector<const RawValue*> pending{&value};
    while (!pending.empty()) {
        const RawValue& current = *pending.back();
        pending.pop_back();
        switch (current.kind) {
            case RawValue::Kind::Integer: {
                // Each offending value appends the id once, so the same id can appear many times.
                if (core::pdfa_limits::integer_out_of_range(*current.as_integer())) limits.integers_out_of_range.push_back(id);
                break;
            }
            case RawValue::Kind::Real:
                record_real(*current.as_real(), id, limits);
                break;
            case RawValue::Kind::Name:
                if (current.as_name()->size() > core::pdfa_limits::kMaxNameLength) limits.names_over_127.push_back(id);
                break;
            case RawValue::Kind::String: {
                const RawString& string = *current.as_string();
                record_string_length(string.length, id, limits);
                // An odd number of hex digits, or a byte that is not a hex digit, only sets a
                // summary flag; no id is kept for it.
                if (string.is_hex && string.hex_digit_count % 2 == 1) summary.hex_string_odd_length = true;
                if (string.is_hex && !string.hex_digits_valid) summary.hex_string_invalid_character = true;
                break;
            }
            case RawValue::Kind::Array: {
                const std::vector<RawValue>& elements = *current.as_array();
                if (elements.size() > core::pdfa_limits::kMaxArrayLength) limits.arrays_over_8191.push_back(id);
                // Elements are pushed in reverse so they are popped, and their findings appended,
                // in written order.
                for (auto it = elements.rbegin(); it != elements.rend(); ++it) pending.push_back(&*it);
                break;
            }
            case RawValue::Kind::Dictionary: {
                // Entries are counted from last_value_per_key's list, and null values do not count
                // toward the entry limit. Example: << /A 1 /B null >> counts one entry.
                const std::vector<const RawValue*> values = last_value_per_key(*current.as_dictionary());
                size_t non_null = std::count_if(values.begin(), values.end(), [](const RawValue* v) {
                    return v->kind != RawValue::Kind::Null;
                });
                if (non_null > core::pdfa_limits::kMaxDictionaryEntries) limits.dictionaries_over_4095.push_back(id);
                for (auto it = values.rbegin(); it != values.rend(); ++it) pending.push_back(*it);
                break;
            }
            default:
                break;
        }
    }
}

void collect_object_reader_value_findings(const pdf::Object& object, PdfObjectId id, SyntaxSummary& summary,
                                          const pdf::ValueTally* written_reals) {
    core::object_limits::ObjectLimitsSummary& limits = summary.object_limits;
    // A given tally of written values is added first, and the walk below then skips the loaded
    // reals so they are not counted twice.
    if (written_reals) add_tally(*written_reals, id, summary);
    std::vector<const pdf::Object*> pending{&object};
    while (!pending.empty()) {
        const pdf::Object& current = *pending.back();
        pending.pop_back();
        switch (current.kind) {
            case pdf::Kind::Integer:
                if (core::pdfa_limits::integer_out_of_range(current.integer)) limits.integers_out_of_range.push_back(id);
                break;
            case pdf::Kind::Real:
                if (!written_reals) record_real(static_cast<double>(current.real), id, limits);
                break;
            case pdf::Kind::Name:
                if (current.bytes().size() > core::pdfa_limits::kMaxNameLength) limits.names_over_127.push_back(id);
                break;
            // Only the length is checked here; the hex flags come only from raw parses and
            // tallies.
            case pdf::Kind::String:
                record_string_length(current.bytes().size(), id, limits);
                break;
            case pdf::Kind::Array: {
                const pdf::Array& array = *current.array;
                if (array.size() > core::pdfa_limits::kMaxArrayLength) limits.arrays_over_8191.push_back(id);
                // Elements are pushed from the back so they pop in order.
                for (size_t i = array.size(); i-- > 0;) pending.push_back(&array[i]);
                break;
            }
            case pdf::Kind::Dictionary:
            case pdf::Kind::Stream: {
                // A stream is checked through its dictionary only; its data is not walked.
                const pdf::Dictionary* dictionary = current.as_dictionary();
                // A dictionary or stream kind without a dictionary is skipped.
                if (!dictionary) break;
                size_t non_null = std::count_if(dictionary->begin(), dictionary->end(),
                                                [](const pdf::Dictionary::Entry& e) { return !e.value.is_null(); });
                if (non_null > core::pdfa_limits::kMaxDictionaryEntries) limits.dictionaries_over_4095.push_back(id);
                for (size_t i = dictionary->size(); i-- > 0;) pending.push_back(&dictionary->value(i));
                break;
            }
            default:
                break;
        }
    }
}

pdf::ValueLimits value_limits() {
    // Builds the pdf-side thresholds from the same pdfa_limits constants that the walks in this
    // file test.
    pdf::ValueLimits limits;
    limits.min_integer = core::pdfa_limits::kMinInteger;
    limits.max_integer = core::pdfa_limits::kMaxInteger;
    limits.max_real_narrow = core::pdfa_limits::kMaxRealPdfA1;
    limits.max_real = core::pdfa_limits::kMaxReal;
    limits.min_nonzero_real = core::pdfa_limits::kMinNonZeroReal;
    limits.max_string_length = core::pdfa_limits::kMaxStringLengthPdfA1;
    limits.max_string_length_narrow = core::pdfa_limits::kMaxStringLengthPdfA2;
    limits.max_name_length = core::pdfa_limits::kMaxNameLength;
    limits.max_array_length = core::pdfa_limits::kMaxArrayLength;
    limits.max_dictionary_entries = core::pdfa_limits::kMaxDictionaryEntries;
    return limits;
}

// --- declared stream length --------------------------------------------------------

std::optional<size_t> raw_stream_declared_length(std::string_view text, const pdf::Document& document) {
    constexpr std::string_view kLength = "/Length";
    size_t key = std::string_view::npos;
    // Searches backwards for the last /Length that does not run on into a longer name; stopping at
    // p == 0 keeps p - 1 from wrapping. Example: in "/Length 5 /LengthX 7" the later match is
    // refused and the first one is taken.
    for (size_t p = text.rfind(kLength); p != std::string_view::npos; p = p == 0 ? std::string_view::npos
                                                                               : text.rfind(kLength, p - 1)) {
        size_t after = p + kLength.size();
        if (after >= text.size() || !is_pdf_regular(static_cast<unsigned char>(text[after]))) {
            key = p;
            break;
        }
    }
    if (key == std::string_view::npos) return std::nullopt;

    size_t position = key + kLength.size();
    auto skip_white = [&] {
        while (position < text.size() && is_pdf_whitespace(static_cast<unsigned char>(text[position]))) ++position;
    };
    // A run of digits as a number; none when empty or too large for `Max`.
    auto read_number = [&](uint64_t max) -> std::optional<uint64_t> {
        size_t start = position;
        uint64_t value = 0;
        bool overflow = false;
        while (position < text.size() && is_digit(text[position])) {
            uint64_t digit = static_cast<uint64_t>(text[position] - '0');
            // value > (max - digit) / 10 is exactly value * 10 + digit > max, tested without
            // overflowing. Example with max 65535: value 6553 and digit 6 give 6553 > 6552, so it
            // overflows.
            if (value > (max - digit) / 10) overflow = true;
            else value = value * 10 + digit;
            // Digits are still consumed after an overflow, so the position ends past the whole
            // run.
            ++position;
        }
        if (position == start || overflow) return std::nullopt;
        return value;
    };

    skip_white();
    // The first number is bounded by size_t, since it may be the length itself.
    auto first = read_number(std::numeric_limits<size_t>::max());
    if (!first) return std::nullopt;

    skip_white();
    const size_t second_start = position;
    while (position < text.size() && is_digit(text[position])) ++position;
    const size_t second_end = position;
    skip_white();
    // A reference needs a second run of digits, at least one white-space byte after it, and then
    // R. Example: "/Length 12 0 R" is a reference, while "/Length 12 0" and "/Length 12" both give
    // 12.
    const bool is_reference = second_end > second_start && position > second_end && position < text.size() &&
                              text[position] == 'R';
    if (!is_reference) return static_cast<size_t>(*first);

    // Rereads the second run with the 16-bit bound of a generation.
    position = second_start;
    auto generation = read_number(std::numeric_limits<uint16_t>::max());
    // An object number wider than 32 bits cannot name an object.
    if (!generation || *first > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const pdf::Object* target =
        document.find(PdfObjectId{static_cast<uint32_t>(*first), static_cast<uint16_t>(*generation)});
    // The target must be a loaded integer from 0 to 4294967295; a missing target or one of another
    // kind gives none. Example: 5 0 R naming the integer -1 gives none.
    if (!target || !target->is_integer() || target->integer < 0 || target->integer > 4294967295LL)
        return std::nullopt;
    return static_cast<size_t>(target->integer);
}

// --- stream keywords -----------------------------------------------------------------

namespace {

constexpr std::string_view kEnd = "end";
constexpr std::string_view kStream = "stream";

// Sorts the stream keyword at `p` into the lists. Every endstream holds a
// stream three bytes in, which the regular d before it keeps from standing
// as a keyword: what stands before it tells them apart.
void note_stream_keyword(std::string_view bytes, size_t p, StreamKeywords& found) {
    // Example: "endstream" at 100 reports a stream at 103, whose three preceding bytes spell end,
    // so 100 is recorded as an endstream if it is delimited there.
    if (p >= kEnd.size() && bytes.substr(p - kEnd.size(), kEnd.size()) == kEnd) {
        const size_t endstream = p - kEnd.size();
        // A preceding end that is not delimited, as in "xendstream", records neither keyword.
        if (delimited_keyword(bytes, endstream, kEnd.size() + kStream.size())) found.endstreams.push_back(endstream);
    } else if (delimited_keyword(bytes, p, kStream.size())) {
        found.streams.push_back(p);
    }
}

}  // namespace

StreamKeywords find_stream_keywords(std::string_view bytes) {
    StreamKeywords found;
    // Each search resumes one byte past the last hit.
    for (size_t p = pdf::find_stream_keyword(bytes); p != std::string_view::npos;
         p = pdf::find_stream_keyword(bytes, p + 1))
        note_stream_keyword(bytes, p, found);
    return found;
}

namespace {

// The stream, endstream and endobj keywords and the /Length keys, found
// through their rare bytes and the byte before each (the am of stream, the bj
// of endobj, the /L of /Length) in one pass over the file.
FileKeywords find_file_keywords(std::string_view bytes) {
    constexpr std::string_view kEndobj = "endobj";
    constexpr std::string_view kLength = DeclaredLengths::kLength;
    FileKeywords found;
    // Where the keyword whose byte `index` stands at `p` starts, if it stands there.
    auto start_of = [bytes](std::string_view keyword, size_t index, size_t p) -> std::optional<size_t> {
        if (p < index || bytes.size() - (p - index) < keyword.size() || bytes.substr(p - index, keyword.size()) != keyword)
            return std::nullopt;
        return p - index;
    };
    std::vector<size_t> pair_ends;
    // The pairs searched are a then m of stream, b then j of endobj, and slash then L of /Length;
    // each reported position is that of the second byte.
    pdf::find_pair_ends(bytes, {kStream[4], kEndobj[4], kLength[0]}, {kStream[5], kEndobj[5], kLength[1]}, pair_ends);
    for (const size_t p : pair_ends) {
        // The second byte tells the keyword apart: m for stream, j for endobj, and otherwise the
        // /Length case.
        if (bytes[p] == kStream[5]) {
            if (auto start = start_of(kStream, 5, p)) note_stream_keyword(bytes, *start, found.stream);
        } else if (bytes[p] == kEndobj[5]) {
            auto start = start_of(kEndobj, 5, p);
            // endobj is kept only when delimited on both sides.
            if (start && delimited_keyword(bytes, *start, kEndobj.size())) found.endobjs.push_back(*start);
        } else if (auto start = start_of(kLength, 1, p)) {
            // A longer name that opens with Length is no /Length key.
            const size_t after = *start + kLength.size();
            if (after >= bytes.size() || !is_pdf_regular(static_cast<unsigned char>(bytes[after])))
                found.length_keys.push_back(*start);
        }
    }
    return found;
}

}  // namespace

// --- the scan ------------------------------------------------------------------------

Result<SyntaxSummary, PdfError> inspect(std::string_view bytes, const pdf::Document& document,
                                        const SafetyLimits& limits) {
    // Revisions are read first, and their error ends the whole inspection.
    TESSORA_TRY(revisions, inspect_revisions(bytes, limits));

    SyntaxSummary summary;
    inspect_header(bytes, summary.header);
    summary.header.post_eof_data = data_after_last_eof(bytes);
    // Must be set before inspect_trailer_ids, which reads it.
    summary.header.linearized = is_linearized(bytes);
    inspect_trailer_ids(revisions, summary.header);

    ScannedObjects taken;
    // One pass over the file finds every keyword the scan needs.
    FileKeywords keywords = find_file_keywords(bytes);
    scan_raw_objects(bytes, document, limits, keywords, summary, taken);
    // Moved out only after the scan, whose indexes view these lists.
    summary.stream_keywords = std::move(keywords.stream);

    // Tallies of reals as written inside object streams, keyed by object id.
    const std::unordered_map<PdfObjectId, pdf::ValueTally> written = object_stream_reals(document, limits);
    XrefCursor cursor(document);
    ScannedCursor scanned(taken);
    // Objects the raw scan took are skipped, so no object's values are counted twice.
    for (const pdf::Document::TableEntry& entry : document.objects()) {
        if (scanned.contains(entry.id)) continue;
        // A recorded tally for an object-stream member is used instead of walking its loaded
        // value.
        if (const pdf::ValueTally* recorded = recorded_member_tally(document, entry.id, cursor)) {
            // A walk of the loaded value cannot tell hexadecimal strings apart.
            pdf::ValueTally counts = *recorded;
            counts.hex_odd_length = counts.hex_invalid_character = false;
            add_tally(counts, entry.id, summary);
            continue;
        }
        // Otherwise the loaded value is walked, with written reals supplied when the object stream
        // recorded them.
        auto reals = written.find(entry.id);
        collect_object_reader_value_findings(entry.object, entry.id, summary,
                                             reals == written.end() ? nullptr : &reals->second);
    }

    // Counted from the in-use cross-reference entries, not from the loaded objects.
    summary.object_limits.indirect_object_count_exceeded =
        core::model::count_in_use_xref_entries(document) > core::pdfa_limits::kMaxIndirectObjects;

    for (const Revision& revision : revisions) {
        // One bad revision is enough to set each flag.
        if (!revision.subsection_spacing_ok) summary.xref_subsection_spacing_invalid = true;
        if (!revision.xref_eol_ok) summary.xref_eol_invalid = true;
        // Trailer values are checked under id 0 0, since a trailer has no object number.
        if (revision.trailer) collect_value_findings(*revision.trailer, PdfObjectId{0, 0}, summary);
        if (revision.prev) summary.section_prevs.push_back(*revision.prev);
    }
    // Sorted and deduplicated, so two revisions naming the same previous section give one entry.
    std::sort(summary.section_prevs.begin(), summary.section_prevs.end());
    summary.section_prevs.erase(std::unique(summary.section_prevs.begin(), summary.section_prevs.end()),
                                summary.section_prevs.end());
    return summary;
}

}  // namespace tessora::core::syntax
