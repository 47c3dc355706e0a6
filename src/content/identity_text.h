// The text of a Type 0 font whose /Encoding names Identity-H or Identity-V,
// read as it is shown. Every code of such a font is two bytes and its CID is
// its value, so all the font checks learn from its text is which values it
// shows: the rendered text read as one sequence, and each operation read
// alone. Those values are kept as sets, and the text itself is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {

// Distinct 16-bit values (two-byte codes, CIDs): a bit each to tell a new
// one, and the values in the order met, so that neither a list as long as
// the text is sorted nor all 65,536 bits read for each of many fonts. The
// bits are taken at the first value, so a set that holds none costs nothing.
class DistinctValues {
public:
    void add(uint16_t value) { Adder(*this)(value); }
    bool contains(uint16_t value) const { return !seen_.empty() && (seen_[value >> 6] >> (value & 63) & 1); }
    bool empty() const { return values_.empty(); }
    const std::vector<uint16_t>& values() const { return values_; }  // in the order met
    std::vector<uint16_t> ascending() const;

    // Adds values with the bits held in a local pointer: long texts meet the
    // same few values again and again, and a call for each, or a load of the
    // member that every pushed value might have changed, cost several times
    // the test of the bit.
    class Adder {
    public:
        explicit Adder(DistinctValues& set) : set_(set), words_(set.bits()) {}
        // Whether `value` is new. It is below 0x10000, as a wide integer
        // that indexes the bits without a conversion.
        [[gnu::always_inline]] bool operator()(uint32_t value) {
            const uint64_t bit = uint64_t{1} << (value & 63);
            uint64_t& word = words_[value >> 6];
            if (word & bit) return false;
            word |= bit;
            set_.values_.push_back(uint16_t(value));
            return true;
        }

    private:
        DistinctValues& set_;
        uint64_t* words_;
    };

    // Equal when they hold the same values, in whatever order they met them.
    friend bool operator==(const DistinctValues& a, const DistinctValues& b) {
        return a.values_.size() == b.values_.size() && a.ascending() == b.ascending();
    }

    // The bits, taken now if they were not.
    uint64_t* bits() {
        if (seen_.empty()) seen_.assign(kWords, 0);
        return seen_.data();
    }

private:
    static constexpr size_t kWords = 0x10000 / 64;

    std::vector<uint64_t> seen_;  // empty until the first value
    std::vector<uint16_t> values_;
};

// Whether the bytes of an operation shown must still be read for the font's
// byte codes (the rendered ones, those outside every /ActualText), or those
// codes hold them already.
enum class ShownBytes { CodesKnown, ReadCodes };

// One font's text as its values: the pairs of the rendered sequence, those
// of each operation outside every /ActualText, and whether some operation
// shows CID 0.
class IdentityText {
public:
    // One text-showing operation, in any rendering mode: its values joined
    // to the rendered sequence's when `rendered`, and to those outside every
    // /ActualText when `outside_actual_text`. Its codes are known when it
    // added no value to a set it joins and each of its bytes lies in one of
    // its pairs, as the byte codes kept beside those sets hold the bytes of
    // every operation that added a value.
    ShownBytes show(std::string_view bytes, bool rendered, bool outside_actual_text);
    // The same apart, for text kept whole: the rendered sequence goes on
    // with `bytes`, and an operation shows `bytes`.
    void render(std::string_view bytes) { read(bytes, {.rendered = true}); }
    // The rendered sequence goes on with `texts` in the order `rendered`
    // gives their positions: text kept whole, where most texts are rendered
    // many times over.
    void render(std::span<const std::string> texts, std::span<const uint32_t> rendered);
    void operation(std::string_view bytes, bool outside_actual_text) {
        read(bytes, {.outside_actual_text = outside_actual_text, .operation = true});
    }
    // Another font use's text after this one's: its operations, and its
    // rendered text with `rendered_too`. Content keeps one use of a font, so
    // another is only ever added to one that rendered nothing; after rendered
    // text of an odd number of bytes, the other's rendered values would pair
    // differently, and are taken as they were read.
    void add(const IdentityText& other, bool rendered_too);
    // Text read into these sets before, from where the rendered sequence
    // ends now and with the same operations inside /ActualText, read again:
    // the sets only grow, so they hold every value it would add, and only the
    // sequence's end moves, to where the first reading left it.
    void read_again(std::optional<uint8_t> odd_byte_after) {
        rendered_odd_ = odd_byte_after.has_value();
        rendered_last_ = odd_byte_after.value_or(0);
    }

    // The values of the rendered sequence's pairs: a text that starts at an
    // odd offset pairs its first byte with the byte before. Empty when fewer
    // than two bytes were rendered.
    const DistinctValues& rendered_pairs() const { return rendered_pairs_; }
    // The last rendered byte when the sequence is of an odd number of bytes:
    // one more CID, but no code.
    std::optional<uint8_t> rendered_odd_byte() const {
        return rendered_odd_ ? std::optional<uint8_t>(rendered_last_) : std::nullopt;
    }
    // The values of the pairs of the operations outside every /ActualText,
    // each read alone.
    const DistinctValues& pairs_outside_actual_text() const { return outside_pairs_; }
    // Some operation, read alone, holds CID 0: a pair of zeros, or an odd
    // last byte 0.
    bool an_operation_shows_cid_0() const { return shows_cid_0_; }

    // How far the sets have grown, and where the rendered sequence ends. The
    // sets only grow: text read in changed nothing where this is the same
    // after as before.
    struct Extent {
        size_t rendered = 0;
        size_t outside = 0;
        std::optional<uint8_t> odd_byte;
        bool cid_0 = false;

        friend bool operator==(const Extent&, const Extent&) = default;
    };
    Extent extent() const {
        return {rendered_pairs_.values().size(), outside_pairs_.values().size(), rendered_odd_byte(), shows_cid_0_};
    }

    friend bool operator==(const IdentityText&, const IdentityText&) = default;

private:
    // Which sets bytes join, and how they are read.
    struct Reading {
        bool rendered = false;             // the rendered sequence goes on with them
        bool outside_actual_text = false;  // their pairs join those outside every /ActualText
        bool operation = false;            // an operation read alone, its pairs searched for CID 0
    };
    ShownBytes read(std::string_view bytes, Reading reading);
    // Where the rendered sequence ends after `bytes` more, their values
    // known to the sets.
    void pass_rendered(std::string_view bytes);
    // The pairs of the `paired` bytes at `data`, an even number, added to
    // both sets: whether one was new to either, and whether a new one was 0.
    struct PairsRead {
        bool added = false;
        bool zero = false;
    };
    PairsRead read_into_both(const char* data, size_t paired);
    // The rare part of read(): `value`, new to one of the sets of an
    // operation that joins both, added to each.
    [[gnu::noinline]] void add_to_both(uint32_t value);

    DistinctValues rendered_pairs_;
    bool rendered_odd_ = false;
    uint8_t rendered_last_ = 0;  // when odd
    DistinctValues outside_pairs_;
    bool shows_cid_0_ = false;
};

}  // namespace tessora::content
