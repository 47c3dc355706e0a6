/*
 * Builds a document's cross-reference index from the last startxref backward. SectionChain yields
 * each section's landing. read_table parses a classic table of 20-byte lines, with recovered
 * offsets optionally laid over them by parse_mended_entry. read_stream_entries decodes a
 * cross-reference stream under the shared decode budget, reusing earlier decodings of the same
 * bytes. read_cross_reference gathers entries newest section first, places a hybrid table's hidden
 * stream between its in-use and free entries, then sorts by number and keeps the first, newest,
 * entry of each.
 */
#include "pdf/xref.h"

#include "pdf/filters.h"
#include "pdf/lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>

namespace tessora::pdf {

namespace {

// Object numbers fit in 32 bits; counts such as /Size may reach one past this maximum.
constexpr uint64_t kMaxObjectNumber = std::numeric_limits<uint32_t>::max();

std::string at(size_t offset) { return " at offset " + std::to_string(offset); }
ReadError malformed_at(std::string_view text, size_t offset) { return malformed(std::string(text) + at(offset)); }

// Consumes one end of line (CR, CR LF or LF) and moves p past it; on false, p is unchanged.
bool end_of_line(std::string_view buf, size_t& p) {
    if (p < buf.size() && buf[p] == '\r') {
        ++p;
        if (p < buf.size() && buf[p] == '\n') ++p;
        return true;
    }
    if (p < buf.size() && buf[p] == '\n') {
        ++p;
        return true;
    }
    return false;
}

// A match followed by a regular character is part of a longer token, so "trailerX" is not the
// keyword; a match that ends the buffer counts.
bool keyword_at(std::string_view buf, size_t p, std::string_view kw) {
    return buf.substr(p, kw.size()) == kw && (p + kw.size() >= buf.size() || !is_pdf_regular(uint8_t(buf[p + kw.size()])));
}

// One section's entries in the order they are listed, with its trailer, which for a stream is the
// stream's dictionary.
struct Section {
    std::vector<Numbered> entries;
    Object trailer;
};

// The 20 bytes of the entry at `p` as `mended` has them: the ten offset
// digits of every mended line that overlaps them rewritten, as the recovery
// would have written them into a copy of the file.
std::optional<XrefEntry> parse_mended_entry(std::string_view buf, size_t p, OffsetOrigin origin,
                                            std::span<const MendedEntry> mended) {
    // Searching from p-9 finds the first mended line whose ten digits could reach byte p: with p =
    // 100 the search starts at 91, whose digits occupy 91 to 100. lower_bound needs the span
    // sorted by line_start.
    constexpr size_t kEntry = 20;
    constexpr size_t kDigits = 10;
    auto first = std::lower_bound(mended.begin(), mended.end(), p < kDigits ? 0 : p - kDigits + 1,
                                  [](const MendedEntry& m, size_t at) { return m.line_start < at; });
    // No mended line reaches the entry's bytes, or the entry would run past the buffer: the bytes
    // are read as stored.
    if (first == mended.end() || first->line_start >= p + kEntry || p + kEntry > buf.size())
        return parse_table_entry(buf, p, origin);
    std::array<char, kEntry> bytes;
    std::copy_n(buf.data() + p, kEntry, bytes.data());
    for (auto it = first; it != mended.end() && it->line_start < p + kEntry; ++it) {
        uint64_t value = it->offset;
        // Digits are written last to first, so an offset of 1234 becomes 0000001234; digits beyond
        // ten are dropped, and only bytes inside this entry are touched.
        for (size_t i = kDigits; i-- > 0; value /= 10) {
            const size_t at = it->line_start + i;
            if (at >= p && at < p + kEntry && at < buf.size()) bytes[at - p] = char('0' + value % 10);
        }
    }
    return parse_table_entry(std::string_view(bytes.data(), kEntry), 0, origin);
}

Result<Section, ReadError> read_table(ObjectParser& parser, size_t offset, OffsetOrigin origin,
                                      std::span<const MendedEntry> mended) {
    std::string_view buf = parser.buffer();
    const size_t n = buf.size();
    // The four bytes at offset are taken as the keyword; blanks and an end of line must follow.
    size_t p = offset + 4;
    while (p < n && (buf[p] == ' ' || buf[p] == '\t')) ++p;
    if (!end_of_line(buf, p)) return unexpected(malformed_at("malformed cross-reference table", offset));
    Section section;
    for (;;) {
        if (p < n && is_ascii_digit(uint8_t(buf[p]))) {
            size_t header = p;
            // A subsection header is the first number, one space, the count, then optional blanks
            // and an end of line.
            auto first = lex::read_unsigned(buf, p, kMaxObjectNumber);
            bool ok = first && p < n && buf[p] == ' ';
            std::optional<uint64_t> count;
            if (ok) {
                ++p;
                count = lex::read_unsigned(buf, p, kMaxObjectNumber + 1);
                ok = bool(count);
            }
            if (ok) {
                while (p < n && (buf[p] == ' ' || buf[p] == '\t')) ++p;
                ok = end_of_line(buf, p);
            }
            if (!ok) return unexpected(malformed_at("malformed cross-reference subsection header", header));
            // Each entry takes 20 bytes, so with 100 bytes left at most 5 entries fit; this is
            // checked before any entry is read.
            if (*count > (n - p) / 20)
                return unexpected(malformed_at("cross-reference subsection runs past the end of the file", header));
            // Both values are at most 2^32, so the sum cannot overflow; with a first number of
            // 4294967290, the count may be at most 6.
            if (*count > 0 && *first + *count - 1 > kMaxObjectNumber)
                return unexpected(malformed_at("cross-reference subsection numbers exceed the object number range", header));
            for (uint64_t i = 0; i < *count; ++i, p += 20) {
                auto entry = mended.empty() ? parse_table_entry(buf, p, origin) : parse_mended_entry(buf, p, origin, mended);
                if (!entry) return unexpected(malformed_at("malformed cross-reference entry", p));
                // The number cannot wrap 32 bits because of the range check above.
                section.entries.push_back({uint32_t(*first + i), *entry});
            }
            continue;
        }
        while (p < n && is_pdf_whitespace(uint8_t(buf[p]))) ++p;
        // A line not starting with a digit ends the subsections; only the trailer keyword may
        // follow, after whitespace.
        if (keyword_at(buf, p, "trailer")) break;
        if (p >= n) return unexpected(malformed_at("cross-reference table has no trailer", offset));
        return unexpected(malformed_at("malformed cross-reference subsection header", p));
    }
    // Parsing starts just past the seven letters of "trailer".
    lex::Lexer lexer(buf, p + 7);
    auto trailer = parser.parse_value(lexer);
    if (!trailer) return unexpected(in_context("trailer does not parse: ", std::move(trailer).error()));
    if (!trailer->is_dictionary()) return unexpected(malformed("trailer is not a dictionary"));
    section.trailer = *trailer;
    return section;
}

// Reads width bytes as one big-endian number; a width of 0 yields 0.
uint64_t read_field(std::string_view data, size_t p, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | uint8_t(data[p + size_t(i)]);
    return v;
}

// The three big-endian fields of the entry at `p`. An entry of at most eight
// bytes with eight bytes standing from `p` is read with one load and a byte
// swap: a stream of tens of thousands of entries would otherwise loop over
// every byte of every field.
std::array<uint64_t, 3> read_fields(std::string_view data, size_t p, const std::array<int, 3>& widths, int total) {
    std::array<uint64_t, 3> fields{};
    // data.size() - p >= 8 means eight bytes are readable from p, even when the entry itself is
    // shorter.
    if (total <= 8 && data.size() - p >= 8) {
        uint64_t word;
        std::memcpy(&word, data.data() + p, 8);
        // After the swap, the entry's first byte is the word's most significant byte.
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        int skip = 0;
        for (size_t i = 0; i < 3; ++i) {
            // A field of bytes starts at most seven bytes in: no shift by 64.
            if (widths[i] > 0) fields[i] = (word << (8 * skip)) >> (64 - 8 * widths[i]);
            skip += widths[i];
        }
        return fields;
    }
    // Near the end of the data, or when an entry spans more than eight bytes, each field is read
    // byte by byte.
    for (size_t i = 0; i < 3; ++i) {
        fields[i] = read_field(data, p, widths[i]);
        p += size_t(widths[i]);
    }
    return fields;
}

// Filter parameters reached through a reference are not followed: the resolver gives null for
// them.
const Object* direct_only(const Object& o) { return o.is_reference() ? nullptr : &o; }

// An absent key gives an empty optional; a present one must be a non-negative integer below the
// file size, so with a size of 1000 the value 999 passes and 1000 fails.
Result<std::optional<size_t>, ReadError> offset_entry(const Dictionary& trailer, std::string_view key, size_t size) {
    const Object* o = trailer.find(key);
    if (!o) return std::optional<size_t>();
    if (!o->is_integer() || o->integer < 0)
        return unexpected(malformed("/" + std::string(key) + " is not a valid offset"));
    if (uint64_t(o->integer) >= size)
        return unexpected(malformed("/" + std::string(key) + " points past the end of the file"));
    return std::optional<size_t>(size_t(o->integer));
}

}  // namespace

Result<std::vector<Numbered>, ReadError> read_stream_entries(const Stream& stream, size_t offset, OffsetOrigin origin,
                                                             LoadDecodeBudget& budget,
                                                             std::span<const DecodedXrefStream> decoded_before,
                                                             std::vector<DecodedXrefStream>* keep) {
    const Dictionary& dict = *stream.dictionary;
    const Object* w = dict.find("W");
    if (!w || !w->is_array() || w->array->size() != 3)
        return unexpected(malformed_at("cross-reference stream has no valid /W", offset));
    std::array<int, 3> widths{};
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        const Object& v = (*w->array)[size_t(i)];
        // A field wider than eight bytes could not be held in a uint64_t.
        if (!v.is_integer() || v.integer < 0 || v.integer > 8)
            return unexpected(malformed_at("cross-reference stream has no valid /W", offset));
        widths[i] = int(v.integer);
        total += widths[i];
    }
    // Widths of 0 0 0 would make every entry zero bytes long.
    if (total == 0) return unexpected(malformed_at("cross-reference stream has no valid /W", offset));
    const Object* size = dict.find("Size");
    // /Size may name one past the largest object number.
    if (!size || !size->is_integer() || size->integer < 0 || uint64_t(size->integer) > kMaxObjectNumber + 1)
        return unexpected(malformed_at("cross-reference stream has no valid /Size", offset));

    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    const Object* index = dict.find("Index");
    if (index) {
        if (!index->is_array() || index->array->size() % 2 != 0)
            return unexpected(malformed_at("cross-reference stream has an invalid /Index", offset));
        for (size_t i = 0; i < index->array->size(); i += 2) {
            const Object& a = (*index->array)[i];
            const Object& b = (*index->array)[i + 1];
            // Each pair is a start and a count; the count may not run past the object number
            // range, so start + count - 1 stays within 32 bits.
            if (!a.is_integer() || !b.is_integer() || a.integer < 0 || b.integer < 0 || uint64_t(a.integer) > kMaxObjectNumber ||
                uint64_t(b.integer) > kMaxObjectNumber + 1 - uint64_t(a.integer))
                return unexpected(malformed_at("cross-reference stream has an invalid /Index", offset));
            ranges.push_back({uint64_t(a.integer), uint64_t(b.integer)});
        }
    } else {
        // Without /Index, the stream covers numbers 0 up to /Size - 1.
        ranges.push_back({0, uint64_t(size->integer)});
    }

    // The same stored bytes through the same filters under the same limit
    // decode alike: data decoded before stands for this decoding.
    std::shared_ptr<const ByteBuffer> decoded;
    for (const DecodedXrefStream& before : decoded_before) {
        // Sameness is judged by the address and length of the stored bytes, not by their content.
        if (before.stored.data() == stream.data.data() && before.stored.size() == stream.data.size() &&
            before.limit == budget.per_stream) {
            decoded = before.decoded;
            break;
        }
    }
    const bool decoded_here = !decoded;
    const std::string context = "cross-reference stream" + at(offset) + ": ";
    if (decoded_here) {
        auto decoding = filters::decode(stream, budget.per_stream, direct_only);
        if (!decoding) return unexpected(in_context(context, decode_failure(decoding.error())));
        decoded = std::make_shared<const ByteBuffer>(std::move(*decoding));
    }
    // Charged even when reused, so each read counts against the total.
    if (auto over = charge_decoded(budget, decoded->size())) return unexpected(in_context(context, std::move(*over)));
    // Kept only once charged, so that what is kept stays within the budget.
    if (keep && decoded_here) keep->push_back({stream.data, budget.per_stream, decoded});
    const std::string_view data = decoded->view();
    uint64_t count = 0;
    for (auto& r : ranges) count += r.second;  // each at most 2^32, at most data-size pairs: no overflow
    // With 100 decoded bytes and entries of 5 bytes, at most 20 entries may be listed.
    if (count > data.size() / uint64_t(total))
        return unexpected(malformed_at("cross-reference stream data is too short", offset));

    std::vector<Numbered> entries;
    entries.reserve(size_t(count));
    size_t p = 0;
    for (auto& r : ranges) {
        for (uint64_t i = 0; i < r.second; ++i) {
            const std::array<uint64_t, 3> fields = read_fields(data, p, widths, total);
            // A type field of width zero defaults to type 1, in use.
            const uint64_t type = widths[0] ? fields[0] : 1;
            const uint64_t f2 = fields[1];
            const uint64_t f3 = fields[2];
            p += size_t(total);
            XrefEntry e;
            if (type == 0) e.type = XrefEntry::Type::Free;
            else if (type == 1) e.type = XrefEntry::Type::InUse;
            else if (type == 2) e.type = XrefEntry::Type::Compressed;
            else continue;  // other types read as references to null
            e.field2 = f2;
            // field3 is clamped to fit 32 bits rather than wrapped.
            e.field3 = uint32_t(std::min<uint64_t>(f3, std::numeric_limits<uint32_t>::max()));
            e.origin = origin;
            // The number fits 32 bits because of the /Index check.
            entries.push_back({uint32_t(r.first + i), e});
        }
    }
    return entries;
}

std::optional<ReadError> charge_decoded(LoadDecodeBudget& budget, size_t decoded_size) {
    // On failure, the remaining budget is left as it was.
    if (decoded_size > budget.total_remaining)
        return ReadError{ReadErrorKind::LimitExceeded, "streams decoded while loading exceed the total limit of " +
                                                           std::to_string(budget.total_limit) + " bytes"};
    budget.total_remaining -= decoded_size;
    return std::nullopt;
}

ReadError decode_failure(const DecodeError& error) {
    // A decoder that hit its limit maps to LimitExceeded; any other failure maps to Undecodable.
    return {error.limit_exceeded() ? ReadErrorKind::LimitExceeded : ReadErrorKind::Undecodable, error.message};
}

std::optional<XrefEntry> parse_table_entry(std::string_view buf, size_t p, OffsetOrigin origin) {
    // An entry is exactly 20 bytes: ten offset digits, a space, five generation digits, a space, n
    // or f, and a two-byte end of line; "0000000017 00000 n\r\n" reads as in use at offset 17,
    // generation 0.
    if (p + 20 > buf.size()) return std::nullopt;
    std::string_view e = buf.substr(p, 20);
    uint64_t offset = 0;
    uint32_t generation = 0;
    // Ten digits reach at most 9999999999, which fits 64 bits.
    for (int i = 0; i < 10; ++i) {
        if (!is_ascii_digit(uint8_t(e[i]))) return std::nullopt;
        offset = offset * 10 + uint64_t(e[i] - '0');
    }
    if (e[10] != ' ' || e[16] != ' ') return std::nullopt;
    for (int i = 11; i < 16; ++i) {
        if (!is_ascii_digit(uint8_t(e[i]))) return std::nullopt;
        generation = generation * 10 + uint32_t(e[i] - '0');
    }
    std::string_view eol = e.substr(18, 2);
    // Only three two-byte line ends are accepted: space CR, space LF and CR LF.
    if (eol != " \r" && eol != " \n" && eol != "\r\n") return std::nullopt;
    XrefEntry entry;
    if (e[17] == 'n') entry.type = XrefEntry::Type::InUse;
    else if (e[17] == 'f') entry.type = XrefEntry::Type::Free;
    else return std::nullopt;
    entry.field2 = offset;
    entry.field3 = generation;
    entry.origin = origin;
    return entry;
}

Result<CrossReference, ReadError> read_cross_reference(ObjectParser& parser, EndstreamIndex& endstreams,
                                                         LoadDecodeBudget& budget, size_t header,
                                                         std::span<const MendedEntry> mended,
                                                         std::span<const DecodedXrefStream> decoded_before) {
    std::string_view buf = parser.buffer();
    CrossReference result;

    // The last startxref in the file names the newest section.
    size_t sx = buf.rfind("startxref");
    if (sx == std::string_view::npos) return unexpected(malformed("startxref not found"));
    size_t p = sx + 9;
    while (p < buf.size() && is_pdf_whitespace(uint8_t(buf[p]))) ++p;
    auto start = lex::read_unsigned(buf, p, std::numeric_limits<uint64_t>::max());
    if (!start) return unexpected(malformed("startxref has no offset"));
    if (*start >= buf.size()) return unexpected(malformed("startxref points past the end of the file"));

    // The error of a section offset that names no section.
    auto not_a_section = [](SectionLink link) {
        return malformed(std::string(link == SectionLink::Startxref ? "startxref" : "a cross-reference offset") +
                         " does not point at a cross-reference table or stream");
    };

    // Offsets that differ only in leading zeros of the object number reach
    // the same stream; it is read once, however many offsets name it.
    std::unordered_set<int64_t> streams_read;
    // Reads the stream section where `step` landed; the object is kept for
    // the table. False when that stream was already read from another position.
    auto read_stream_section = [&](const ChainStep& step, Section& out) -> Result<bool, ReadError> {
        // A table where a stream was expected, a non-stream object, or a stream without /Type
        // /XRef all give the same error.
        const SectionLanding& landing = *step.landing;
        if (landing.is_table) return unexpected(not_a_section(step.link));
        auto parsed = parse_indirect_object(parser, landing.position, LengthLookup(), endstreams);
        const Object* type = parsed && parsed->object.is_stream() ? parsed->object.stream->dictionary->find("Type") : nullptr;
        if (!type || !type->is_name("XRef")) return unexpected(not_a_section(step.link));
        // Streams are keyed by where their data starts, so two offsets reaching the same object
        // count once.
        if (!streams_read.insert(parsed->object.stream->data_position).second) return false;
        auto entries =
            read_stream_entries(*parsed->object.stream, landing.position, landing.origin, budget, decoded_before);
        if (!entries) return unexpected(std::move(entries).error());
        out.entries = std::move(*entries);
        out.trailer = Object::make_dictionary(parsed->object.stream->dictionary);
        result.streams.push_back({parsed->id, landing.position, landing.origin});
        result.parsed.emplace(landing.position, std::move(*parsed));
        return true;
    };

    std::vector<Numbered> all;
    // In a hybrid section the table's in-use entries come first, then the
    // stream's entries, then the table's free entries: these wait here for
    // the hidden stream, which the chain gives right after its table.
    std::vector<Numbered> table_free;
    auto take_table_free = [&] {
        all.insert(all.end(), table_free.begin(), table_free.end());
        table_free.clear();
    };
    SectionChain chain(buf, header, *start, kMaxCrossReferenceSections);
    bool newest = true;
    while (auto step = chain.next()) {
        // A step whose offset lands on no section ends reading with an error.
        if (!step->landing) return unexpected(not_a_section(step->link));
        const bool hidden = step->link == SectionLink::XRefStm;
        // A non-hidden step starts a new section, so free entries still held from the previous
        // table, which added no hidden stream, go in first.
        if (!hidden) take_table_free();
        Section section;
        const bool is_table = step->landing->is_table;
        if (is_table) {
            auto table = read_table(parser, step->landing->position, step->landing->origin, mended);
            if (!table) return unexpected(std::move(table).error());
            section = std::move(*table);
        } else {
            auto r = read_stream_section(*step, section);
            if (!r) return unexpected(std::move(r).error());
            if (!*r) {
                // A hidden stream read before adds nothing; a main-chain stream read before stops
                // the walk.
                if (hidden) continue;
                break;  // a stream already read ends the chain like a /Prev loop
            }
        }
        if (hidden) {
            all.insert(all.end(), section.entries.begin(), section.entries.end());
            take_table_free();
            continue;
        }
        const Dictionary& trailer = *section.trailer.dictionary;
        // The first section reached is the newest; its trailer becomes the document's trailer.
        if (newest) {
            result.trailer = section.trailer;
            result.is_stream = !is_table;
            newest = false;
        }
        std::optional<uint64_t> xref_stm;
        if (is_table) {
            auto stm = offset_entry(trailer, "XRefStm", buf.size());
            if (!stm) return unexpected(std::move(stm).error());
            if (*stm) xref_stm = **stm;
            for (const auto& e : section.entries)
                (e.entry.type == XrefEntry::Type::Free ? table_free : all).push_back(e);
        } else {
            all.insert(all.end(), section.entries.begin(), section.entries.end());
        }
        // Held free entries count toward the limit too.
        if (all.size() + table_free.size() > kMaxCrossReferenceEntries)
            return unexpected(ReadError{ReadErrorKind::LimitExceeded, "too many cross-reference entries"});
        auto prev = offset_entry(trailer, "Prev", buf.size());
        if (!prev) return unexpected(std::move(prev).error());
        // Hands /Prev and /XRefStm, when present and inside the file, to the chain for its next
        // steps.
        chain.follow(*prev, xref_stm);
    }
    // When the chain reports its section limit passed, loading fails rather than keeping a partial
    // index.
    if (chain.passed_limit())
        return unexpected(ReadError{ReadErrorKind::LimitExceeded, "too many cross-reference sections"});
    // Free entries still held from the oldest table go in last.
    take_table_free();

    // Newest first in `all`: a stable sort keeps the first definition of each
    // number. One section usually lists its numbers in order already, and
    // the sort would still move every entry.
    const auto by_number = [](const Numbered& a, const Numbered& b) { return a.number < b.number; };
    if (!std::is_sorted(all.begin(), all.end(), by_number)) std::stable_sort(all.begin(), all.end(), by_number);
    result.entries.reserve(all.size());
    // Equal numbers are adjacent after the sort, newest first, so only the first is kept: number 5
    // at offset 900 in a newer section and at 100 in an older one keeps 900.
    for (const auto& e : all)
        if (result.entries.empty() || result.entries.back().first != e.number) result.entries.push_back({e.number, e.entry});
    return result;
}

}  // namespace tessora::pdf
