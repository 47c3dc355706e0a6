/*
 * Turns bytes of the buffer into objects held in the arena, without recursion. parse_value reads
 * tokens in one loop and keeps each open array or dictionary as a frame, while the finished items
 * of every level sit on shared stacks; each closing token slices its own items off the top to
 * build its container. When limits are set for recording, only values that count something go into
 * counted_, and each container folds its children's counts into one tally as it closes.
 * parse_indirect_object reads the "N G obj" header and then the value; for a stream it ends the
 * data where /Length says when endstream follows there, and otherwise at the next delimited
 * endstream found by EndstreamIndex, which scans the buffer once on first use.
 */
#include "pdf/parser.h"

#include "pdf/keyword_search.h"
#include "pdf/security.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace tessora::pdf {

using lex::Token;
using lex::TokenType;

// A decode that changed nothing hands back the token's own view, and that view still points into
// the buffer. Otherwise the bytes may live in scratch_, which the next decode reuses, so the arena
// keeps its own copy.
inline std::string_view ObjectParser::intern(std::string_view decoded, std::string_view raw) {
    // Unchanged bytes already live in the stable buffer.
    if (decoded.data() == raw.data() && decoded.size() == raw.size()) return decoded;
    return arena_.store_bytes(decoded);
}

namespace {

// An object holds at most Object::kMaxBytes of a name or string.
ReadError name_too_long() { return {ReadErrorKind::LimitExceeded, "name is longer than 4294967295 bytes"}; }
ReadError string_too_long() { return {ReadErrorKind::LimitExceeded, "string is longer than 4294967295 bytes"}; }
ReadError nested_too_deeply() { return {ReadErrorKind::NestedTooDeeply, "arrays and dictionaries nest too deeply"}; }

// The deepest parenthesis level of a literal string's text (1 when none nests).
uint32_t literal_string_nesting(std::string_view text) {
    // With no '(' the text can nest nothing, and the scan is skipped. For "a(b(c))d" the level
    // goes 1, 2, 3 and back down, so the result is 3.
    if (text.find('(') == std::string_view::npos) return 1;
    uint32_t level = 1, deepest = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        // The byte after a backslash is skipped, so an escaped "\(" or "\)" never changes the
        // level.
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '(') {
            // The level saturates, so a very long run of '(' cannot wrap it back to zero.
            if (level < UINT32_MAX) ++level;
            deepest = std::max(deepest, level);
        } else if (text[i] == ')') {
            --level;
        }
    }
    return deepest;
}

}  // namespace

// The sign is stripped from the text and kept in `negative`, because the value_text readers take
// unsigned digits. There are three cases: an integer token is judged by the lexer's value; a real
// with a point is judged in double precision; and a Real token without a point is a digit run too
// long for 64 bits, which is judged again as an integer.
ValueTally ObjectParser::number_tally(const Token& t, bool single_precision_may_mislead) const {
    const ValueLimits& limits = *record_limits_;
    ValueTally tally;
    std::string_view text = t.text;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    if (t.type == TokenType::Integer) {
        // Within 64 bits the lexer's value is the text's.
        tally.integers = t.integer < limits.min_integer || t.integer > limits.max_integer;
    } else if (text.find('.') != std::string_view::npos) {
        // Where single precision cannot mislead, the lexer's real lies on the
        // same side of every threshold as the text read in double precision.
        const double real =
            single_precision_may_mislead ? value_text::real(text, negative) : double(t.real);
        const bool finite = std::isfinite(real);
        // A value that does not read as finite counts as over both real caps and never as below.
        // 0.0 is never counted as below the smallest nonzero real.
        tally.reals_over_narrow = !finite || std::fabs(real) > limits.max_real_narrow;
        tally.reals_over = !finite || std::fabs(real) > limits.max_real;
        tally.reals_below = finite && real != 0.0 && std::fabs(real) < limits.min_nonzero_real;
    } else if (auto integer = value_text::integer(text, negative)) {
        // Past 128 bits a raw read of the bytes no longer sees an integer.
        tally.integers = *integer < limits.min_integer || *integer > limits.max_integer;
    }
    return tally;
}

// `length` is the decoded byte count before any decryption. Hex digits are counted with white
// space skipped, so "<A B C>" holds three digits and is flagged as odd. A literal string raises
// facts_.string_nesting to the deepest nesting seen in any string of the value; parse_value resets
// it to 1 at the start of each value.
ValueTally ObjectParser::string_tally(const Token& t, size_t length) {
    const ValueLimits& limits = *record_limits_;
    ValueTally tally;
    tally.strings_over = length > limits.max_string_length;
    tally.strings_over_narrow = length > limits.max_string_length_narrow;
    if (t.type == TokenType::HexString) {
        size_t digits = 0;
        for (char c : t.text) digits += !is_pdf_whitespace(uint8_t(c));
        tally.hex_odd_length = digits % 2 == 1;
    } else {
        facts_.string_nesting = std::max(facts_.string_nesting, literal_string_nesting(t.text));
    }
    return tally;
}

// Arrays, and dictionaries whose built size equals the number of entries read, have no repeated
// keys, so every counted child is added.
ValueTally ObjectParser::container_tally(const Frame& frame, size_t built_size) const {
    ValueTally tally;
    const size_t end = counted_.size();
    if (!frame.is_dictionary || built_size == entry_keys_.size() - frame.first) {
        for (size_t k = frame.first_counted; k < end; ++k) tally.add(counted_[k].tally);
        return tally;
    }
    // Repeated keys: only the last entry of each counts, as its value is the one kept.
    std::unordered_set<uint32_t> seen;
    // The walk runs backwards over the entries, and k runs backwards through counted_ in step with
    // it, because counted_ holds entry indices in rising order. For keys A, B, A with counted
    // entries 0 and 2: i=2 is the last A and is added; i=1 is not counted and is skipped; i=0 is
    // an earlier A, so it is dropped but still consumes its counted_ slot.
    size_t k = end;
    for (size_t i = entry_keys_.size(); i-- > frame.first && k > frame.first_counted;) {
        const bool last_of_key = seen.insert(entry_keys_[i]).second;
        if (counted_[k - 1].entry != i) continue;
        if (last_of_key) tally.add(counted_[k - 1].tally);
        --k;
    }
    return tally;
}

Result<Object, ReadError> ObjectParser::parse_value(lex::Lexer& outer) {
    // A copy that the loop may keep in registers (the caller's lexer is
    // memory any call might change), its position handed back however the
    // parse ends.
    lex::Lexer lexer = outer;
    // The destructor runs on every return, errors included, so the caller's lexer always ends
    // where this copy stopped.
    struct HandBack {
        lex::Lexer& to;
        const lex::Lexer& from;
        ~HandBack() { to.seek(from.position()); }
    } hand_back{outer, lexer};
    // This is a fixed array of kMaxObjectNesting frames; the depth check before each push keeps
    // the index inside it.
    Frame* const frames = frames_.get();
    size_t depth = 0;  // open containers, frames[depth - 1] the innermost
    // The stacks are cleared here because a parse that ended in an error leaves its partial
    // entries behind.
    items_.clear();
    entry_keys_.clear();
    entry_values_.clear();
    const ValueLimits* const limits = record_limits_;
    // value_start is taken after the leading white space, so it falls on the value's first byte.
    if (limits) {
        facts_ = ValueFacts{};
        facts_.string_nesting = 1;
        lexer.skip_whitespace();
        facts_.value_start = lexer.position();
        doubtful_real_ = false;
        integer_as_real_ = false;
        counted_.clear();
    }
    // Kept apart from the frames and the facts, so that they stay in registers.
    bool want_key = false;  // the innermost container is a dictionary that awaits a key
    // Counted as each container closes, not per token: every value but the
    // outermost went into a container, one level below it.
    uint64_t values = 1;
    // Only a container holding at least one item raises `deepest`, to its own level. For "[[1]]"
    // the result is 2, while for "[[]]" it is 1, because the empty inner array is not counted.
    uint32_t deepest = 0;
    // Recording: the counts of the value just read, when it counts something.
    ValueTally counts;
    bool counted = false;
    auto keep_counts = [&](const ValueTally& tally) {
        if (tally.empty()) return;
        counts = tally;
        counted = true;
    };
    for (;;) {
        Token t = lexer.next();
        // Inside a dictionary that awaits a key, a name becomes the frame's key as a name-table
        // index. A '>>' falls through to the switch, which closes the dictionary, and any other
        // token is an error.
        if (want_key) {
            if (t.type == TokenType::Name) {
                frames[depth - 1].key =
                    arena_.intern_key(t.verbatim ? t.text : intern(lex::decode_escaped_name(t.text, scratch_), t.text));
                want_key = false;
                continue;
            }
            if (t.type != TokenType::DictClose) {
                if (t.type == TokenType::End) return unexpected(malformed("unexpected end of data in a dictionary"));
                if (t.type == TokenType::Error) return unexpected(malformed(std::string(t.text)));
                return unexpected(malformed("dictionary key is not a name"));
            }
        }

        Object value;
        counted = false;
        switch (t.type) {
            case TokenType::End: return unexpected(malformed("unexpected end of data"));
            case TokenType::Error: return unexpected(malformed(std::string(t.text)));
            case TokenType::Integer: {
                value = Object::make_integer(t.integer);
                // A non-negative integer that fits in 32 bits may begin "N G R". If the generation
                // is past 65535, the lexer is put back to just after N before the error is
                // returned, so the position handed back does not include the tail.
                if (references_allowed_ && t.integer >= 0 && t.integer <= int64_t(std::numeric_limits<uint32_t>::max())) {
                    size_t before = lexer.position();
                    if (auto gen = lexer.match_reference_tail()) {
                        if (*gen > std::numeric_limits<uint16_t>::max()) {
                            lexer.seek(before);
                            return unexpected(malformed("reference generation out of range"));
                        }
                        value = Object::make_reference({uint32_t(t.integer), uint16_t(*gen)});
                    }
                }
                // A reference has been made by this point, so it counts nothing. Only a plain
                // integer outside the limits gets a tally.
                if (limits && value.is_integer() && (t.integer < limits->min_integer || t.integer > limits->max_integer))
                    keep_counts(number_tally(t));
                break;
            }
            case TokenType::Real:
                value = Object::make_real(t.real);
                if (limits) {
                    // Digits without a point read as an integer up to
                    // kShortIntegerDigits of them: only a longer text can
                    // be a real without a point, and a shorter one needs no search.
                    const bool point =
                        t.text.size() <= lex::kShortIntegerDigits || t.text.find('.') != std::string_view::npos;
                    // A Real token without a point marks the value: its tally then differs from
                    // what a walk of the loaded real would find.
                    integer_as_real_ = integer_as_real_ || !point;
                    // Reals that plainly lie within every limit skip the tally. The judgement of
                    // single precision is reused for both the doubtful flag and the tally.
                    if (!point || !limits->plainly_within(t.real)) {
                        const bool may_mislead = limits->single_precision_may_mislead(t.real);
                        doubtful_real_ = doubtful_real_ || may_mislead;
                        keep_counts(number_tally(t, may_mislead));
                    }
                }
                break;
            case TokenType::Name: {
                const std::string_view name = t.verbatim ? t.text : lex::decode_escaped_name(t.text, scratch_);
                if (name.size() > Object::kMaxBytes) return unexpected(name_too_long());
                value = Object::make_name(intern(name, t.text));
                // An over-long name counts as one name, whatever its length.
                if (limits && name.size() > limits->max_name_length) keep_counts(ValueTally{.names = 1});
                break;
            }
            case TokenType::LiteralString:
            case TokenType::HexString: {
                std::string_view bytes;
                if (t.type == TokenType::LiteralString) {
                    bytes = t.verbatim ? t.text : lex::decode_literal_string(t.text, scratch_);
                } else {
                    auto hex = lex::decode_hex_string(t.text, scratch_);
                    if (!hex) return unexpected(malformed("hexadecimal string holds a non-hexadecimal character"));
                    bytes = *hex;
                }
                if (bytes.size() > Object::kMaxBytes) return unexpected(string_too_long());
                // Judged as written: before any decryption.
                if (limits) keep_counts(string_tally(t, bytes.size()));
                // Decrypted bytes are new, so the arena stores them. A literal string may still
                // view the buffer through intern. Decoded hex bytes are never the token's own
                // text, so they are always copied.
                if (decryptor_) {
                    std::string plain = security::decrypt_string(*decryptor_, object_id_, bytes);
                    value = Object::make_string(arena_.store_bytes(plain));
                } else if (t.type == TokenType::LiteralString) {
                    value = Object::make_string(intern(bytes, t.text));
                } else {
                    value = Object::make_string(arena_.store_bytes(bytes));
                }
                break;
            }
            case TokenType::ArrayOpen:
            case TokenType::DictOpen:
                // The depth is checked before the push, so a 257th level of nesting is refused.
                if (depth >= kMaxObjectNesting) return unexpected(nested_too_deeply());
                want_key = t.type == TokenType::DictOpen;
                // A frame records where its items start on the shared stacks and in counted_; its
                // key slot starts at 0 until a name fills it.
                frames[depth++] = {want_key, 0, want_key ? entry_keys_.size() : items_.size(), counted_.size()};
                continue;
            case TokenType::ArrayClose: {
                if (depth == 0 || frames[depth - 1].is_dictionary) return unexpected(malformed("unexpected ']'"));
                const Frame& f = frames[--depth];
                const size_t count = items_.size() - f.first;
                // Each closed container adds its item count to the total of values: "[1 2]" gives
                // 1 + 2 = 3.
                values += count;
                if (count != 0) deepest = std::max(deepest, uint32_t(depth + 1));
                value = arena_.array(std::span<const Object>(items_.data() + f.first, count));
                // A tally is folded only when a child counted something or the array passes its
                // length cap. Truncating counted_ removes the children's entries, so the array's
                // own tally takes their place in its parent.
                if (limits && (f.first_counted != counted_.size() || count > limits->max_array_length)) {
                    ValueTally tally = container_tally(f, count);
                    tally.arrays += count > limits->max_array_length;
                    counted_.resize(f.first_counted);
                    keep_counts(tally);
                }
                items_.resize(f.first);
                break;
            }
            case TokenType::DictClose: {
                if (depth == 0 || !frames[depth - 1].is_dictionary) return unexpected(malformed("unexpected '>>'"));
                // If no key awaits, a key was read without its value: "<< /A >>" ends here.
                if (!want_key) return unexpected(malformed("dictionary key without a value"));
                const Frame& f = frames[--depth];
                const size_t count = entry_keys_.size() - f.first;
                values += count;
                if (count != 0) deepest = std::max(deepest, uint32_t(depth + 1));
                const Dictionary* built = arena_.make_dictionary(std::span<const uint32_t>(entry_keys_.data() + f.first, count),
                                                                 std::span<const Object>(entry_values_.data() + f.first, count));
                value = Object::make_dictionary(built);
                // A dictionary of no more entries than the cap counts nothing of its own.
                if (limits && (f.first_counted != counted_.size() || count > limits->max_dictionary_entries)) {
                    // built->size() can fall below `count` when keys repeat, and container_tally
                    // keeps only the last value of each key. Null-valued entries are not counted
                    // toward the entry cap.
                    ValueTally tally = container_tally(f, built->size());
                    size_t non_null = 0;
                    for (size_t i = 0; i < built->size(); ++i) non_null += !built->value(i).is_null();
                    tally.dictionaries += non_null > limits->max_dictionary_entries;
                    counted_.resize(f.first_counted);
                    keep_counts(tally);
                }
                entry_keys_.resize(f.first);
                entry_values_.resize(f.first);
                break;
            }
            case TokenType::Keyword:
                if (t.text == "true") value = Object::make_bool(true);
                else if (t.text == "false") value = Object::make_bool(false);
                else if (t.text == "null") value = Object::null();
                else return unexpected(malformed("unexpected keyword '" + std::string(t.text.substr(0, 32)) + "'"));
                break;
        }

        // At depth 0 the value just read is the whole value. The count of values saturates at
        // UINT32_MAX instead of wrapping.
        if (depth == 0) {
            if (limits) {
                tally_ = counted ? counts : ValueTally{};
                facts_.values = uint32_t(std::min<uint64_t>(values, UINT32_MAX));
                facts_.deepest = deepest;
                facts_.value_end = lexer.position();
            }
            return value;
        }
        const Frame& f = frames[depth - 1];
        if (f.is_dictionary) {
            // The counted entry keeps the index the value is about to take, which is what
            // container_tally matches against.
            if (counted) counted_.push_back({entry_keys_.size(), counts});
            entry_keys_.push_back(f.key);
            entry_values_.push_back(value);
        } else {
            if (counted) counted_.push_back({items_.size(), counts});
            items_.push_back(value);
            // Numbers and references in an array ("[0 0 612 792]", "[3 0 R 5 0 R]"),
            // read one after another while each follows one space: most
            // arrays hold nothing else. A number the limits count, a
            // reference that does not read, and any other token are left to
            // the loop, which reads them again from the space before them.
            const std::string_view bytes = lexer.buffer();
            for (size_t pos = lexer.position();
                 pos + 1 < bytes.size() && bytes[pos] == ' ' && lex::starts_like_a_number(uint8_t(bytes[pos + 1]));) {
                Token item;
                size_t end = 0;
                // Only a number the short reader accepts is taken here; anything else leaves the
                // position at the space, so the main loop reads it in full.
                if (!lex::read_short_number(bytes, pos + 1, item, end)) break;
                if (item.type == TokenType::Real) {
                    // Reals outside the plain limits, integers outside the integer limits, and
                    // generations past 65535 break out of the fast loop. The main loop then reads
                    // them again, so they are tallied or reported there; items taken here never
                    // enter counted_.
                    if (limits && !limits->plainly_within(item.real)) break;
                    items_.push_back(Object::make_real(item.real));
                    pos = end;
                    lexer.seek(pos);
                    continue;
                }
                const int64_t integer = item.integer;
                if (references_allowed_ && integer >= 0 && integer <= int64_t(std::numeric_limits<uint32_t>::max())) {
                    lex::Lexer tail(bytes, end);
                    if (auto gen = tail.match_reference_tail()) {
                        if (*gen > std::numeric_limits<uint16_t>::max()) break;
                        items_.push_back(Object::make_reference({uint32_t(integer), uint16_t(*gen)}));
                        pos = tail.position();
                        lexer.seek(pos);
                        continue;
                    }
                }
                if (limits && (integer < limits->min_integer || integer > limits->max_integer)) break;
                items_.push_back(Object::make_integer(integer));
                pos = end;
                lexer.seek(pos);
            }
        }
        // After a value is stored, a dictionary awaits its next key again.
        want_key = f.is_dictionary;
    }
}

std::optional<size_t> EndstreamIndex::next(size_t from) {
    // The index is built on the first call only. The forward scan leaves positions_ in rising
    // order, which lower_bound needs.
    if (!built_) {
        built_ = true;
        constexpr std::string_view kw = "endstream";
        const size_t n = buf_.size();
        size_t p = 0;
        while ((p = find_endstream_keyword(buf_, p)) != std::string_view::npos) {
            // The keyword must stand alone, so "xendstream" or "endstreamx" is skipped.
            bool before_ok = p == 0 || !is_pdf_regular(uint8_t(buf_[p - 1]));
            bool after_ok = p + kw.size() >= n || !is_pdf_regular(uint8_t(buf_[p + kw.size()]));
            if (before_ok && after_ok) positions_.push_back(p);
            p += kw.size();
        }
    }
    auto it = std::lower_bound(positions_.begin(), positions_.end(), from);
    if (it == positions_.end()) return std::nullopt;
    return *it;
}

namespace {

// This returns false when no white space stands at p, so "1 0obj" fails as a header.
bool skip_required_whitespace(std::string_view buf, size_t& p) {
    size_t start = p;
    while (p < buf.size() && is_pdf_whitespace(uint8_t(buf[p]))) ++p;
    return p > start;
}

bool keyword_at(std::string_view buf, size_t p, std::string_view kw) {
    // The keyword must be followed by a delimiter, white space or the end of the buffer, so "objx"
    // is not "obj".
    return buf.substr(p, kw.size()) == kw && (p + kw.size() >= buf.size() || !is_pdf_regular(uint8_t(buf[p + kw.size()])));
}

std::optional<PdfObjectId> read_header(std::string_view buf, size_t& p) {
    // The object number is capped at 32 bits and the generation at 16. On failure, p stays where
    // reading stopped.
    auto number = lex::read_unsigned(buf, p, std::numeric_limits<uint32_t>::max());
    if (!number || !skip_required_whitespace(buf, p)) return std::nullopt;
    auto generation = lex::read_unsigned(buf, p, std::numeric_limits<uint16_t>::max());
    if (!generation || !skip_required_whitespace(buf, p)) return std::nullopt;
    if (!keyword_at(buf, p, "obj")) return std::nullopt;
    p += 3;
    return PdfObjectId{uint32_t(*number), uint16_t(*generation)};
}

// Whether the data of length `length` from `start` is followed by endstream
// (after an optional end of line).
bool length_fits(std::string_view buf, size_t start, int64_t length) {
    // The data must fit in the buffer. Then CR, LF or CRLF may stand before "endstream": with
    // length 5 and "hello\r\nendstream", e skips both bytes and matches.
    if (length < 0 || uint64_t(length) > buf.size() - start) return false;
    size_t e = start + size_t(length);
    if (e < buf.size() && buf[e] == '\r') ++e;
    if (e < buf.size() && buf[e] == '\n' && (e == start + size_t(length) || buf[e - 1] == '\r')) ++e;
    return buf.substr(e, 9) == "endstream";
}

}  // namespace

std::optional<PdfObjectId> read_object_header(std::string_view buffer, size_t offset, size_t* examined_end) {
    auto id = read_header(buffer, offset);
    // examined_end gets the position reached whether or not a header was read.
    if (examined_end) *examined_end = offset;
    return id;
}

Result<IndirectObject, ReadError> parse_indirect_object(ObjectParser& parser, size_t offset,
                                                          const LengthLookup& length_lookup, EndstreamIndex& endstreams) {
    std::string_view buf = parser.buffer();
    if (offset >= buf.size()) return unexpected(malformed("offset is past the end of the file"));
    size_t p = offset;
    auto id = read_header(buf, p);
    if (!id) return unexpected(malformed("no object header"));

    lex::Lexer lexer(buf, p);
    // Writers put "N G obj endobj" for objects nothing refers to; other
    // readers take the empty body as null, and so does this one.
    lexer.skip_whitespace();
    const size_t body_start = lexer.position();
    if (lexer.match_keyword("endobj")) {
        // The empty body takes null, and its end falls after endobj. Its facts span no bytes.
        IndirectObject result{*id, Object::null(), lexer.position(), std::nullopt, {}};
        if (parser.recording()) {
            result.facts = ValueFacts{
                .header_offset = offset, .value_start = body_start, .value_end = body_start, .string_nesting = 1};
        }
        return result;
    }
    auto value = parser.parse_value(lexer);
    if (!value) return unexpected(std::move(value).error());

    IndirectObject result{*id, *value, lexer.position(), std::nullopt, {}};
    if (parser.recording()) {
        result.facts = parser.recorded_facts();
        // The parser cannot see the header, so its offset is filled in here.
        result.facts->header_offset = offset;
        result.tally = parser.recorded_tally();
    }
    if (lexer.match_keyword("endobj")) {
        result.end = lexer.position();
        return result;
    }
    // For a value followed by neither keyword, end falls right after the value.
    if (!lexer.match_keyword("stream")) return result;  // a missing endobj is tolerated
    if (!value->is_dictionary()) return unexpected(malformed("stream keyword after a value that is not a dictionary"));

    // The data begins after the end of line that follows the keyword.
    size_t s = lexer.position();
    while (s < buf.size() && (buf[s] == ' ' || buf[s] == '\t')) ++s;
    // Spaces and tabs are skipped, then one CR, CRLF or LF; the data starts after them.
    if (s < buf.size() && buf[s] == '\r') {
        ++s;
        if (s < buf.size() && buf[s] == '\n') ++s;
    } else if (s < buf.size() && buf[s] == '\n') {
        ++s;
    }

    const Dictionary* dict = value->dictionary;
    std::optional<int64_t> length;
    if (const Object* l = dict->find("Length")) {
        // A /Length given by reference is read only through the lookup, and only when one was
        // supplied.
        if (l->is_integer()) length = l->integer;
        else if (l->is_reference() && length_lookup) length = length_lookup(l->reference);
    }
    size_t data_end;
    size_t after;
    if (length && length_fits(buf, s, *length)) {
        data_end = s + size_t(*length);
        // length_fits has already found "endstream" within two bytes after the data, so this
        // search finds that keyword.
        after = buf.find("endstream", data_end) + 9;
    } else {
        // Without a usable length, the data runs to the first delimited endstream after its start.
        // A trailing LF and then a CR are trimmed, so "abc\r\nendstream" yields "abc".
        auto es = endstreams.next(s);
        if (!es) return unexpected(malformed("stream has no endstream"));
        data_end = *es;
        if (data_end > s && buf[data_end - 1] == '\n') --data_end;
        if (data_end > s && buf[data_end - 1] == '\r') --data_end;
        after = *es + 9;
    }
    result.object = parser.arena().stream(dict, buf.substr(s, data_end - s), int64_t(s));
    lexer.seek(after);
    // endobj is optional here, so end falls after it when present and otherwise after endstream.
    lexer.match_keyword("endobj");
    result.end = lexer.position();
    return result;
}

}  // namespace tessora::pdf
