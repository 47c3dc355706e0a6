// A PDF value read straight from the input bytes, independently of the object
// reader: duplicate dictionary keys, hexadecimal strings with odd or invalid
// digits and out-of-range numbers stay visible. The parser never fails hard:
// a value that cannot be read is simply absent, and every parse is bounded by
// a nesting depth and a count of values. A value cut at the depth is absent
// like one cut by any other limit: its callers decide what the absence means
// (the file-structure scan and the repair never fail on it).
#pragma once

#include "base/step_budget.h"
#include "pdf/byte_classes.h"
#include "pdf/object.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessora::core::raw_parser {

// The raw scans read bytes with the object reader's classes.
using pdf::hex_digit_value;
using pdf::is_ascii_digit;
using pdf::is_pdf_blank;
using pdf::is_pdf_delimiter;
using pdf::is_pdf_eol;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;

// A run of decimal digits that fits `T`; none for an empty run, another
// character or an overflow.
template <typename T>
constexpr std::optional<T> parse_decimal(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    T value = 0;
    for (char d : digits) {
        if (!is_ascii_digit(static_cast<unsigned char>(d))) return std::nullopt;
        const T digit = T(d - '0');
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = T(value * 10 + digit);
    }
    return value;
}
// Limits of the parses that do not follow the caller's SafetyLimits (byte
// repair, linearization probe, end-of-stream finder).
inline constexpr size_t kFixedRawDepth = 128;
inline constexpr size_t kFixedRawValues = 32768;

struct RawString {
    std::string bytes;           // decoded bytes
    size_t length = 0;           // bytes.size()
    size_t hex_digit_count = 0;  // non-white-space bytes between < and >; 0 for a literal string
    bool is_hex = false;
    bool hex_digits_valid = true;  // false when a hexadecimal string held a non-hex byte

    friend bool operator==(const RawString&, const RawString&) = default;
};

struct RawValue;
struct RawEntry;

struct RawValue {
    enum class Kind : uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Reference, Other };

    Kind kind = Kind::Null;
    // Integer: __int128; Real: double; Name: bytes after #xx decoding;
    // String; Array; Dictionary (file order, duplicates kept); Reference: the
    // object it names, when its numbers fit an object id. Null, Boolean and
    // Other retain nothing.
    std::variant<std::monostate, __int128, double, std::string, RawString, std::vector<RawValue>, std::vector<RawEntry>,
                 PdfObjectId>
        payload;

    // Defined after RawEntry: building a value needs the payload's
    // destructor, which needs RawEntry complete (clang insists).
    static RawValue null();
    static RawValue boolean();
    static RawValue reference(std::optional<PdfObjectId> id = std::nullopt);
    static RawValue other();
    static RawValue integer(__int128 v);
    static RawValue real(double v);
    static RawValue name(std::string bytes);
    static RawValue string(RawString s);
    static RawValue array(std::vector<RawValue> elements);
    static RawValue dictionary(std::vector<RawEntry> entries);

    // Typed views; nullptr when the value is of another kind.
    const __int128* as_integer() const { return kind == Kind::Integer ? &std::get<1>(payload) : nullptr; }
    const double* as_real() const { return kind == Kind::Real ? &std::get<2>(payload) : nullptr; }
    const std::string* as_name() const { return kind == Kind::Name ? &std::get<3>(payload) : nullptr; }
    const RawString* as_string() const { return kind == Kind::String ? &std::get<4>(payload) : nullptr; }
    const std::vector<RawValue>* as_array() const { return kind == Kind::Array ? &std::get<5>(payload) : nullptr; }
    const std::vector<RawEntry>* as_dictionary() const {
        return kind == Kind::Dictionary ? &std::get<6>(payload) : nullptr;
    }
    const PdfObjectId* as_reference() const { return kind == Kind::Reference ? std::get_if<7>(&payload) : nullptr; }

    // The value of the last entry with that key (the last duplicate wins);
    // none when this is not a dictionary or the key is absent.
    const RawValue* dictionary_value(std::string_view key) const;

    // An integer from 0 to 4294967295 (the only form that counts as a
    // cross-reference link, /Length, /Size or /Index number).
    std::optional<uint32_t> as_link() const;

    friend bool operator==(const RawValue&, const RawValue&);
};

struct RawEntry {
    std::string key;
    RawValue value;

    friend bool operator==(const RawEntry&, const RawEntry&) = default;
};

inline RawValue RawValue::null() { return {}; }
inline RawValue RawValue::boolean() { return {Kind::Boolean, {}}; }
inline RawValue RawValue::reference(std::optional<PdfObjectId> id) {
    if (id) return {Kind::Reference, *id};
    return {Kind::Reference, {}};
}
inline RawValue RawValue::other() { return {Kind::Other, {}}; }
inline RawValue RawValue::integer(__int128 v) { return {Kind::Integer, v}; }
inline RawValue RawValue::real(double v) { return {Kind::Real, v}; }
inline RawValue RawValue::name(std::string bytes) { return {Kind::Name, std::move(bytes)}; }
inline RawValue RawValue::string(RawString s) { return {Kind::String, std::move(s)}; }

// Reads one value at a time from borrowed bytes. Callers build a fresh parser
// for every value they read, at the position where it starts.
struct RawParser {
    std::string_view bytes;
    size_t position = 0;
    size_t max_depth = 0;  // deepest container nesting, and deepest ( nesting of a literal string
    // The values this parser may start (its limit) and has started (used).
    StepBudget values{0};
    // A parse that would read at or beyond this position (before the end of
    // `bytes`) gives no value. Walks that read many values share one byte
    // budget through it (see ScanBudget), so that values overlapping each
    // other cannot make them rescan the input from every position.
    size_t scan_limit = std::numeric_limits<size_t>::max();
    bool scan_limit_reached = false;
    size_t frames = 0;  // of parse_value on the native stack
    // Values inside containers nested deeper than this are read for their
    // extent alone: the parse ends where a full one ends, spends the same
    // budgets and succeeds or fails alike, but those containers stay empty.
    // A walk that reads only a dictionary's own entries (1) spares building
    // the arrays, strings and numbers its values hold.
    size_t kept_depth = std::numeric_limits<size_t>::max();
    // When set, a dictionary keeps only its entries under this key; the
    // others are read for their extent alone, as values past kept_depth are.
    // A walk that needs one entry of a dictionary (1, "Length") spares
    // building the rest.
    std::string_view kept_key{};

    // One value at `depth` (callers start at 0); the position is left after it.
    std::optional<RawValue> parse_value(size_t depth);
    void skip_space_and_comments();
    // True, with the position moved past it, when `keyword` stands at the
    // position and is followed by white space, a delimiter or the end.
    bool consume_keyword(std::string_view keyword);
    // `keep` false reads the value for its extent alone (see kept_depth).
    std::optional<RawValue> parse_name(bool keep = true);
    std::optional<RawValue> parse_array(size_t depth);
    std::optional<RawValue> parse_dictionary(size_t depth);
    std::optional<RawValue> parse_hex_string(bool keep = true);
    std::optional<RawValue> parse_literal_string(bool keep = true);

    // True at the end of the bytes; also at the scan limit, which it records.
    bool at_end(size_t at) {
        if (at >= bytes.size()) return true;
        if (at >= scan_limit) {
            scan_limit_reached = true;
            return true;
        }
        return false;
    }

private:
    // One value at `depth`, built when `keep` (see kept_depth and kept_key).
    std::optional<RawValue> parse_value(size_t depth, bool keep);
    // The value that starts at the position, past white space and the limits.
    std::optional<RawValue> parse_value_at(size_t depth, bool keep);
    std::optional<std::string> read_name_bytes(bool keep);
    std::optional<RawValue> read_number(size_t text_start, bool keep);
    RawValue read_token();
};

// Bytes that the value parses of one walk may read together. Sized so that a
// file whose values do not overlap never exhausts it.
struct ScanBudget {
    StepBudget bytes{0};

    static ScanBudget for_input(size_t input_size);
    // The bytes left to read.
    size_t remaining() const { return bytes.limit() - std::min(bytes.used(), bytes.limit()); }
    // Counts `count` bytes read; false once they pass what was left.
    bool spend(size_t count) { return bytes.charge(count); }
    void spend_all() { (void)bytes.charge(std::numeric_limits<size_t>::max()); }
    // Bounds `parser` by what is left, starting at its position.
    void arm(RawParser& parser) const { parser.scan_limit = scan_limit_from(parser.position); }
    // The scan limit of a parse that starts at `position`.
    size_t scan_limit_from(size_t position) const {
        const size_t max = std::numeric_limits<size_t>::max();
        return position > max - remaining() ? max : position + remaining();
    }
    // Charges what the parser read since `start`.
    void charge(const RawParser& parser, size_t start) { charge(start, parser.position, parser.scan_limit_reached); }
    // Charges a read from `start` that stopped at `read_to`: all that is
    // left when it ran into the scan limit.
    void charge(size_t start, size_t read_to, bool scan_limit_reached);
};

}  // namespace tessora::core::raw_parser
