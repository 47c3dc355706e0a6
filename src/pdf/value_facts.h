// What the file-structure checks read of an indirect object's value as
// written, recorded by the object parser while it loads the object, so that
// the raw-byte scan does not parse the object a second time. Numbers are
// judged on their text (integers in 128 bits, reals in double precision),
// strings on their length before any decryption, and a dictionary's values
// only for the last entry of each key, as a raw parse of the bytes sees them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessora::pdf {

// Single precision moves a real by far less than a hundredth of itself: a
// real between these fractions of a threshold may lie on either side of it.
inline constexpr double kBelowThreshold = 0.99;
inline constexpr double kAboveThreshold = 1.01;

// The thresholds values are counted against; a value counts when it lies
// beyond them.
struct ValueLimits {
    int64_t min_integer = 0;
    int64_t max_integer = 0;
    double max_real_narrow = 0;  // the stricter cap on the magnitude of reals
    double max_real = 0;
    double min_nonzero_real = 0;
    size_t max_string_length = 0;
    size_t max_string_length_narrow = 0;  // the stricter cap on string lengths
    size_t max_name_length = 0;
    size_t max_array_length = 0;
    size_t max_dictionary_entries = 0;  // entries whose value is not null

    // Whether a real kept in single precision may lie on the other side of a
    // real threshold than its text read in double precision: an infinity, a
    // zero, or a value close to a threshold. Errs on the side of yes.
    bool single_precision_may_mislead(float real) const;
    // Whether a real lies plainly inside every threshold: finite, not zero,
    // at most 0.99 of each cap and at least 1.01 of the minimum, so that it
    // counts against none and single precision cannot move it across one.
    // Nearly every real does, and is judged by this test alone (inline: a
    // document holds hundreds of thousands of reals).
    bool plainly_within(float real) const {
        const double magnitude = std::fabs(double(real));
        return std::isfinite(magnitude) && magnitude != 0 && magnitude >= min_nonzero_real * kAboveThreshold &&
               magnitude <= max_real_narrow * kBelowThreshold && magnitude <= max_real * kBelowThreshold;
    }
};

// How many values of one object lie beyond each threshold.
struct ValueTally {
    uint32_t integers = 0;
    uint32_t reals_over_narrow = 0;  // not finite or beyond max_real_narrow
    uint32_t reals_over = 0;         // not finite or beyond max_real
    uint32_t reals_below = 0;        // finite, non-zero and below min_nonzero_real
    uint32_t strings_over = 0;
    uint32_t strings_over_narrow = 0;
    uint32_t names = 0;
    uint32_t arrays = 0;
    uint32_t dictionaries = 0;
    bool hex_odd_length = false;
    bool hex_invalid_character = false;

    bool empty() const {
        return integers == 0 && reals_over_narrow == 0 && reals_over == 0 && reals_below == 0 && strings_over == 0 &&
               strings_over_narrow == 0 && names == 0 && arrays == 0 && dictionaries == 0 && !hex_odd_length &&
               !hex_invalid_character;
    }
    // Inline: every value of every object adds its counts to its container's.
    void add(const ValueTally& other) {
        integers += other.integers;
        reals_over_narrow += other.reals_over_narrow;
        reals_over += other.reals_over;
        reals_below += other.reals_below;
        strings_over += other.strings_over;
        strings_over_narrow += other.strings_over_narrow;
        names += other.names;
        arrays += other.arrays;
        dictionaries += other.dictionaries;
        hex_odd_length = hex_odd_length || other.hex_odd_length;
        hex_invalid_character = hex_invalid_character || other.hex_invalid_character;
    }
};

// One indirect object as its value was read from the file.
struct ValueFacts {
    size_t header_offset = 0;  // where "N G obj" starts
    size_t value_start = 0;    // the value's first byte
    size_t value_end = 0;      // one past its last byte
    uint32_t values = 0;       // values read, containers and elements alike (dictionary keys are not values)
    uint32_t deepest = 0;      // container nesting around the most deeply nested value (0: the value itself)
    // Deepest parenthesis level inside a literal string, 1 when none nests
    // (saturating).
    uint32_t string_nesting = 0;
    uint32_t tally = kNoTally;  // index into the document's tallies; kNoTally when every count is zero

    static constexpr uint32_t kNoTally = UINT32_MAX;
};

// One object held in an object stream as its value was read from the
// stream's decoded bytes: `facts.header_offset` is where the member's text
// starts in them.
struct MemberValueFacts {
    uint32_t number = 0;
    size_t stream_size = 0;  // of the stream's decoded bytes
    ValueFacts facts;
};

namespace value_text {
// The integer that a run of digits (no sign) means in 128 bits; none when it
// does not fit.
std::optional<__int128> integer(std::string_view digits, bool negative);
// The real that digits with one dot mean in double precision; beyond the
// range of a double it is an infinity (non-zero integer part) or zero.
double real(std::string_view digits_and_dot, bool negative);
}  // namespace value_text

}  // namespace tessora::pdf
