/*
 * Parses raw PDF value text by recursive descent into RawValue trees, advancing `position` through
 * `bytes`. Each parse is bounded in three ways: a depth limit, checked against both max_depth and
 * a fixed frame cap; a StepBudget charged once per value; and a scan limit that discards any value
 * it interrupts. A `keep` flag lets the parser walk values deeper than kept_depth, or dictionary
 * entries other than kept_key, for their extent only, without storing their contents. ScanBudget
 * sizes a shared byte allowance from the input length and charges each object read against it.
 */
#include "core/raw_parser.h"

#include "base/depth_guard.h"
#include "pdf/value_facts.h"

namespace tessora::core::raw_parser {

RawValue RawValue::array(std::vector<RawValue> elements) {
    RawValue v;
    v.kind = Kind::Array;
    v.payload = std::move(elements);
    return v;
}

RawValue RawValue::dictionary(std::vector<RawEntry> entries) {
    RawValue v;
    v.kind = Kind::Dictionary;
    v.payload = std::move(entries);
    return v;
}

// The search runs from the back, so with duplicate keys the last one wins, as in
// last_value_per_key.
const RawValue* RawValue::dictionary_value(std::string_view key) const {
    const auto* entries = as_dictionary();
    if (!entries) return nullptr;
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        if (it->key == key) return &it->value;
    }
    return nullptr;
}

std::optional<uint32_t> RawValue::as_link() const {
    const __int128* v = as_integer();
    // Only integers that fit an unsigned 32-bit value qualify. Both -1 and 4294967296 give
    // nullopt.
    if (!v || *v < 0 || *v > 4294967295) return std::nullopt;
    return static_cast<uint32_t>(*v);
}

bool operator==(const RawValue& a, const RawValue& b) { return a.kind == b.kind && a.payload == b.payload; }

void RawParser::skip_space_and_comments() {
    while (!at_end(position)) {
        unsigned char c = bytes[position];
        if (is_pdf_whitespace(c)) {
            ++position;
        } else if (c == '%') {
            while (!at_end(position) && bytes[position] != '\r' && bytes[position] != '\n') ++position;
        } else {
            break;
        }
    }
}

// A match must not run into a regular byte, so "trueX" is not "true". On failure `position` is
// left unchanged, so several keywords can be tried in turn.
bool RawParser::consume_keyword(std::string_view keyword) {
    for (size_t i = 0; i < keyword.size(); ++i) {
        if (at_end(position + i) || bytes[position + i] != keyword[i]) return false;
    }
    size_t after = position + keyword.size();
    if (!at_end(after) && is_pdf_regular(static_cast<unsigned char>(bytes[after]))) return false;
    position = after;
    return true;
}

std::optional<RawValue> RawParser::parse_value(size_t depth) { return parse_value(depth, depth <= kept_depth); }

std::optional<RawValue> RawParser::parse_value(size_t depth, bool keep) {
    // Every container level is one more frame of this function. The fixed cap
    // stands in for max_depth whenever it is lower.
    const DepthGuard frame(frames);
    if (!within_depth_limit(depth, max_depth, DepthRule::refuse_deeper_than_limit) || frame.exceeded())
        return std::nullopt;
    // A value is charged even when it is not kept, so skipped subtrees still count toward the
    // value limit.
    if (!values.charge()) return std::nullopt;
    skip_space_and_comments();
    if (at_end(position)) return std::nullopt;
    // Built where it is returned: a value moved through an optional costs a
    // visit of its variant on each move and each destruction.
    std::optional<RawValue> value = parse_value_at(depth, keep);
    // A value that reached the scan limit is dropped, even if it parsed completely.
    if (scan_limit_reached) value.reset();
    return value;
}

std::optional<RawValue> RawParser::parse_value_at(size_t depth, bool keep) {
    const unsigned char c = bytes[position];
    switch (c) {
        case '(':
            return parse_literal_string(keep);
        case '/':
            return parse_name(keep);
        case '<':
            // Only arrays and dictionaries raise the depth. Scalars parse at their container's
            // depth.
            if (!at_end(position + 1) && bytes[position + 1] == '<') return parse_dictionary(depth + 1);
            return parse_hex_string(keep);
        case '[':
            return parse_array(depth + 1);
        case '+':
        case '-': {
            // The sign byte is consumed here, and text_start stays on it so that read_number can
            // see the sign and refuse a signed reference.
            const size_t text_start = position++;
            return read_number(text_start, keep);
        }
        case 't':
        case 'f':
        case 'n':
            // A failed "true" test on an 'f' byte leaves `position` unchanged, so "false" can
            // still match. Any other word starting with t, f or n, such as "nul", is read as an
            // Other token.
            if (consume_keyword("true") || consume_keyword("false")) return RawValue::boolean();
            if (consume_keyword("null")) return RawValue::null();
            return read_token();
        default:
            // A leading dot, as in ".5", starts a real number.
            if (is_ascii_digit(c) || c == '.') return read_number(position, keep);
            return read_token();
    }
}

// When the current byte is a delimiter, nothing is consumed. parse_array detects that and ends the
// array.
RawValue RawParser::read_token() {
    while (!at_end(position) && is_pdf_regular(static_cast<unsigned char>(bytes[position]))) ++position;
    return RawValue::other();
}

// Reads digits with at most one dot; a second dot ends the number. An integer is then followed by
// a lookahead for "gen R". For example, "12 0 R" gives reference {12, 0}, and "12 0 obj" rewinds
// to give integer 12.
std::optional<RawValue> RawParser::read_number(size_t text_start, bool keep) {
    size_t digits_start = position;
    bool seen_digit = false;
    bool seen_dot = false;
    while (!at_end(position)) {
        unsigned char c = bytes[position];
        if (is_ascii_digit(c)) {
            seen_digit = true;
        } else if (c == '.' && !seen_dot) {
            seen_dot = true;
        } else {
            break;
        }
        ++position;
    }
    if (!seen_digit) return std::nullopt;
    const size_t number_end = position;

    if (!seen_dot) {
        skip_space_and_comments();
        size_t generation_start = position;
        while (!at_end(position) && is_ascii_digit(static_cast<unsigned char>(bytes[position]))) ++position;
        if (position > generation_start) {
            const std::string_view generation = bytes.substr(generation_start, position - generation_start);
            skip_space_and_comments();
            if (consume_keyword("R")) {
                // A number above the uint32 range, a generation above the uint16 range, or a
                // signed first number gives a reference with no id. For example, "+12 0 R" gives
                // such a reference.
                auto number = parse_decimal<uint32_t>(bytes.substr(digits_start, number_end - digits_start));
                auto generation_value = parse_decimal<uint16_t>(generation);
                if (number && generation_value && text_start == digits_start)
                    return RawValue::reference(PdfObjectId{*number, *generation_value});
                return RawValue::reference();
            }
        }
        // The rewind puts `position` back after the first number, so a following "0" is read as a
        // value of its own.
        position = number_end;
    }

    // An unkept number still advances `position` over its text.
    if (!keep) return RawValue::other();
    const bool negative = text_start < digits_start && bytes[text_start] == '-';
    std::string_view text = bytes.substr(digits_start, number_end - digits_start);
    if (seen_dot) return RawValue::real(pdf::value_text::real(text, negative));
    auto integer = pdf::value_text::integer(text, negative);
    // An integer whose text value_text::integer cannot represent becomes Other.
    if (!integer) return RawValue::other();
    return RawValue::integer(*integer);
}

// Returns the decoded name without its slash. When `keep` is false it returns an empty string but
// still advances past the name.
std::optional<std::string> RawParser::read_name_bytes(bool keep) {
    if (at_end(position) || bytes[position] != '/') return std::nullopt;
    ++position;
    // Most names hold no escape: their run of regular bytes is the name.
    // A run cut by the scan limit ends there as the byte loop below ends,
    // having recorded the limit.
    const size_t stop = std::min(bytes.size(), scan_limit);
    size_t end = position;
    while (end < stop && is_pdf_regular(static_cast<unsigned char>(bytes[end])) && bytes[end] != '#') ++end;
    // The fast path applies when the run ends without a '#'. The name is then the raw run, with no
    // decoding needed.
    if (end == stop || bytes[end] != '#') {
        const std::string_view run = bytes.substr(position, end - position);
        position = end;
        (void)at_end(position);
        return keep ? std::string(run) : std::string();
    }
    std::string name;
    // Bytes are copied a run at a time: only an escape breaks a run.
    size_t run = position;
    while (!at_end(position)) {
        unsigned char c = bytes[position];
        if (!is_pdf_regular(c)) break;
        // An escape needs two more bytes within the input, both hex digits. Otherwise the '#'
        // stays a literal byte. For example, "/A#20B" reads as "A B" and "/A#zz" reads as "A#zz".
        if (c == '#' && !at_end(position + 1) && !at_end(position + 2)) {
            int high = hex_digit_value(static_cast<unsigned char>(bytes[position + 1]));
            int low = hex_digit_value(static_cast<unsigned char>(bytes[position + 2]));
            if (high >= 0 && low >= 0) {
                if (keep) {
                    name.append(bytes.substr(run, position - run));
                    name.push_back(static_cast<char>(high * 16 + low));
                }
                position += 3;
                run = position;
                continue;
            }
        }
        ++position;
    }
    if (keep) name.append(bytes.substr(run, position - run));
    return name;
}

std::optional<RawValue> RawParser::parse_name(bool keep) {
    auto name = read_name_bytes(keep);
    if (!name) return std::nullopt;
    return RawValue::name(std::move(*name));
}

// `level` counts open parentheses. Balanced inner parentheses are kept as bytes, so "(a(b)c)"
// yields "a(b)c".
std::optional<RawValue> RawParser::parse_literal_string(bool keep) {
    if (at_end(position) || bytes[position] != '(') return std::nullopt;
    ++position;
    size_t level = 1;
    RawString s;
    const auto put = [&s, keep](char c) {
        if (keep) s.bytes.push_back(c);
    };
    for (;;) {
        if (at_end(position)) return std::nullopt;
        char c = bytes[position++];
        switch (c) {
            case '(':
                // An opening parenthesis at level max_depth ends the parse with no value.
                if (!within_depth_limit(level, max_depth, DepthRule::refuse_at_limit)) return std::nullopt;
                put(c);
                ++level;
                break;
            case ')':
                if (level == 1) {
                    s.length = s.bytes.size();
                    return RawValue::string(std::move(s));
                }
                put(c);
                --level;
                break;
            // A bare CR and a CR LF pair are both stored as one LF.
            case '\r':
                put('\n');
                if (!at_end(position) && bytes[position] == '\n') ++position;
                break;
            case '\\': {
                if (at_end(position)) return std::nullopt;
                char e = bytes[position++];
                switch (e) {
                    case 'n': put('\n'); break;
                    case 'r': put('\r'); break;
                    case 't': put('\t'); break;
                    case 'b': put('\b'); break;
                    case 'f': put('\f'); break;
                    // A backslash before a line end is a line continuation and stores nothing.
                    case '\n': break;
                    case '\r':
                        if (!at_end(position) && bytes[position] == '\n') ++position;
                        break;
                    default:
                        // Reads up to three octal digits and masks the result to a byte. So "\101"
                        // stores 65 and "\0053" stores 5 and then '3'.
                        if (e >= '0' && e <= '7') {
                            unsigned value = unsigned(e - '0');
                            for (int i = 0; i < 2 && !at_end(position) && bytes[position] >= '0' &&
                                            bytes[position] <= '7';
                                 ++i) {
                                value = value * 8 + unsigned(bytes[position++] - '0');
                            }
                            put(static_cast<char>(value & 0xFF));
                        } else {
                            // An unknown escape stores the escaped byte without its backslash.
                            put(e);
                        }
                }
                break;
            }
            default:
                put(c);
        }
    }
}

// Whitespace is skipped. A non-hex byte counts as a digit but reads as 0 and clears
// hex_digits_valid. With an odd count, the last nibble is padded: "<ABC>" gives the bytes AB and
// C0.
std::optional<RawValue> RawParser::parse_hex_string(bool keep) {
    if (at_end(position) || bytes[position] != '<') return std::nullopt;
    ++position;
    RawString s;
    s.is_hex = true;
    int pending_high = -1;
    for (;;) {
        if (at_end(position)) return std::nullopt;
        unsigned char c = static_cast<unsigned char>(bytes[position++]);
        if (c == '>') break;
        if (is_pdf_whitespace(c)) continue;
        ++s.hex_digit_count;
        int nibble = hex_digit_value(c);
        if (nibble < 0) {
            nibble = 0;
            s.hex_digits_valid = false;
        }
        if (pending_high < 0) {
            pending_high = nibble;
        } else {
            if (keep) s.bytes.push_back(static_cast<char>(pending_high * 16 + nibble));
            pending_high = -1;
        }
    }
    if (pending_high >= 0 && keep) s.bytes.push_back(static_cast<char>(pending_high * 16));
    s.length = s.bytes.size();
    return RawValue::string(std::move(s));
}

std::optional<RawValue> RawParser::parse_array(size_t depth) {
    if (at_end(position) || bytes[position] != '[') return std::nullopt;
    ++position;
    std::vector<RawValue> elements;
    for (;;) {
        skip_space_and_comments();
        if (at_end(position)) return std::nullopt;
        if (bytes[position] == ']') {
            ++position;
            return RawValue::array(std::move(elements));
        }
        const size_t before = position;
        auto element = parse_value(depth);
        if (!element) return std::nullopt;
        if (position == before) {
            // A delimiter that no rule consumes (a stray ) or }) would be read
            // again and again until the value count runs out; the array can
            // only end without a value, so end it now.
            (void)values.charge(values.limit() - values.used());
            return std::nullopt;
        }
        // Elements deeper than kept_depth are parsed to find the array's end, but they are not
        // stored.
        if (depth <= kept_depth) elements.push_back(std::move(*element));
    }
}

std::optional<RawValue> RawParser::parse_dictionary(size_t depth) {
    if (at_end(position + 1) || bytes[position] != '<' || bytes[position + 1] != '<') return std::nullopt;
    position += 2;
    std::vector<RawEntry> entries;
    for (;;) {
        skip_space_and_comments();
        if (at_end(position)) return std::nullopt;
        if (bytes[position] == '>' && !at_end(position + 1) && bytes[position + 1] == '>') {
            position += 2;
            return RawValue::dictionary(std::move(entries));
        }
        // A key that is not a name makes the whole dictionary fail.
        auto key = read_name_bytes(depth <= kept_depth);
        if (!key) return std::nullopt;
        // With a kept_key set, only entries with that key are stored. All other values are parsed
        // but not stored.
        const bool keep = depth <= kept_depth && (kept_key.empty() || *key == kept_key);
        auto value = parse_value(depth, keep);
        if (!value) return std::nullopt;
        if (keep) entries.push_back(RawEntry{std::move(*key), std::move(*value)});
    }
}

// The budget is twice the input plus 65536, saturating at the size_t maximum. For example, a
// 1000-byte input gets 67536 steps.
ScanBudget ScanBudget::for_input(size_t input_size) {
    // Twice the input, plus room for small inputs: values that do not overlap
    // read each byte about once.
    const size_t max = std::numeric_limits<size_t>::max();
    size_t doubled = input_size > max / 2 ? max : input_size * 2;
    return ScanBudget{StepBudget(doubled > max - 65536 ? max : doubled + 65536)};
}

// Reaching the scan limit spends the whole budget. Otherwise the span read is charged, and a
// read_to not past start charges nothing.
void ScanBudget::charge(size_t start, size_t read_to, bool scan_limit_reached) {
    if (scan_limit_reached) {
        spend_all();
        return;
    }
    (void)spend(read_to > start ? read_to - start : 0);
}

}  // namespace tessora::core::raw_parser
