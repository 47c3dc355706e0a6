// Identity text read as shown: each operation's strings walked once, pair by
// pair, into the font's sets of values.
#include "content/identity_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tessora::content {

namespace {

// The two bytes at `at` as one value, high byte first: one load and a swap,
// where shifting and joining two bytes takes four instructions.
[[gnu::always_inline]] inline uint32_t pair_at(const char* data, size_t at) {
    uint16_t pair;
    std::memcpy(&pair, data + at, sizeof pair);
    if constexpr (std::endian::native == std::endian::little) pair = __builtin_bswap16(pair);
    return pair;
}

// The four bytes at `at` as two values, high byte first: the first in the
// high half.
[[gnu::always_inline]] inline uint32_t two_pairs_at(const char* data, size_t at) {
    uint32_t pairs;
    std::memcpy(&pairs, data + at, sizeof pairs);
    if constexpr (std::endian::native == std::endian::little) pairs = __builtin_bswap32(pairs);
    return pairs;
}

}  // namespace

std::vector<uint16_t> DistinctValues::ascending() const {
    std::vector<uint16_t> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

ShownBytes IdentityText::show(std::string_view bytes, bool rendered, bool outside_actual_text) {
    if (rendered && outside_actual_text && !rendered_odd_ && bytes.size() % 2 == 0) {
        // Nearly all text, with nothing else to decide: the rendered
        // sequence's end stays even, and a new value is the only way to CID 0
        // (a known one was an operation's own, searched then).
        const PairsRead pairs = read_into_both(bytes.data(), bytes.size());
        if (!pairs.added) return ShownBytes::CodesKnown;
        shows_cid_0_ = shows_cid_0_ || pairs.zero;
        return ShownBytes::ReadCodes;
    }
    return read(bytes, {.rendered = rendered, .outside_actual_text = outside_actual_text, .operation = true});
}

void IdentityText::add_to_both(uint32_t value) {
    rendered_pairs_.add(uint16_t(value));
    outside_pairs_.add(uint16_t(value));
}

IdentityText::PairsRead IdentityText::read_into_both(const char* data, size_t paired) {
    PairsRead read;
    const uint64_t* const rendered_words = rendered_pairs_.bits();
    const uint64_t* const outside_words = outside_pairs_.bits();
    auto known = [&](uint32_t value) {
        return (rendered_words[value >> 6] & outside_words[value >> 6] & (uint64_t{1} << (value & 63))) != 0;
    };
    // Two pairs a step while both are known, as nearly all are: a loop that
    // calls out nowhere keeps its pointers in registers.
    size_t at = 0;
    for (; at + 4 <= paired; at += 4) {
        const uint32_t pairs = two_pairs_at(data, at);
        if (!known(pairs >> 16) || !known(pairs & 0xFFFF)) break;
    }
    // From the first step with a new value on, pair by pair, adding them.
    for (; at < paired; at += 2) {
        const uint32_t value = pair_at(data, at);
        if (known(value)) continue;
        add_to_both(value);
        read.added = true;
        read.zero |= value == 0;
    }
    return read;
}

ShownBytes IdentityText::read(std::string_view bytes, Reading reading) {
    const bool rendered = reading.rendered;
    const bool outside_actual_text = reading.outside_actual_text;
    // Operations are searched for CID 0 until one shows it. A pair that the
    // values outside every /ActualText hold was an operation's own, so a 0
    // among them was found then.
    const bool find_zero = reading.operation && !shows_cid_0_;
    const char* const data = bytes.data();
    const size_t paired = bytes.size() & ~size_t{1};
    const bool odd = bytes.size() % 2 != 0;
    bool added = false;
    bool zero = false;
    // Whether each set the operation joins pairs its bytes as it does alone.
    const bool paired_alike = rendered ? !rendered_odd_ : outside_actual_text;
    if (rendered && !rendered_odd_ && outside_actual_text) {
        // Nearly all text: rendered outside every /ActualText, after rendered
        // text of an even number of bytes, so that both sets take the pairs
        // of the operation alone. Most are known to both, at one test each.
        const PairsRead pairs = read_into_both(data, paired);
        added = pairs.added;
        zero = pairs.zero;
    } else if (rendered && !rendered_odd_) {
        DistinctValues::Adder add_rendered(rendered_pairs_);
        for (size_t at = 0; at < paired; at += 2) {
            const uint32_t value = pair_at(data, at);
            added |= add_rendered(value);
            zero |= value == 0;
        }
    } else {
        if (outside_actual_text) {
            DistinctValues::Adder add_outside(outside_pairs_);
            for (size_t at = 0; at < paired; at += 2) {
                const uint32_t value = pair_at(data, at);
                if (!add_outside(value)) continue;
                added = true;
                zero |= value == 0;
            }
        } else if (find_zero) {
            for (size_t at = 0; at < paired && !zero; at += 2) zero = pair_at(data, at) == 0;
        }
        if (rendered && !bytes.empty()) {
            // After rendered text of an odd number of bytes, the sequence
            // pairs across operations.
            DistinctValues::Adder add_rendered(rendered_pairs_);
            add_rendered(uint32_t(rendered_last_) << 8 | uint8_t(data[0]));
            for (size_t at = 1; at + 1 < bytes.size(); at += 2) add_rendered(pair_at(data, at));
            rendered_odd_ = !odd;
            rendered_last_ = odd ? 0 : uint8_t(bytes.back());
        }
    }
    if (rendered && paired_alike) {
        rendered_odd_ = odd;
        rendered_last_ = odd ? uint8_t(bytes.back()) : 0;
    }
    if (find_zero) shows_cid_0_ = zero || (odd && bytes.back() == 0);
    return added || odd || !paired_alike ? ShownBytes::ReadCodes : ShownBytes::CodesKnown;
}

void IdentityText::pass_rendered(std::string_view bytes) {
    if (bytes.empty()) return;
    const bool odd = bytes.size() % 2 != 0;
    rendered_odd_ = rendered_odd_ != odd;
    rendered_last_ = rendered_odd_ ? uint8_t(bytes.back()) : 0;
}

void IdentityText::render(std::span<const std::string> texts, std::span<const uint32_t> rendered) {
    // A text rendered again from the same end of the sequence pairs its
    // bytes as it did before, and its values are in the set: it is read once
    // for the even end, and again only from an odd end it has not started
    // from last. Reading it at each rendering would cost its bytes each
    // time, for text a form drawn many times shows again and again.
    constexpr uint16_t kNoEnd = 0xFFFF;
    struct Ends {
        bool even = false;
        uint16_t odd = kNoEnd;  // the odd byte it last started after
    };
    std::vector<Ends> read_from(texts.size());
    for (const uint32_t position : rendered) {
        const std::string& text = texts[position];
        Ends& ends = read_from[position];
        if (rendered_odd_ ? ends.odd == rendered_last_ : ends.even) {
            pass_rendered(text);
            continue;
        }
        if (rendered_odd_)
            ends.odd = rendered_last_;
        else
            ends.even = true;
        render(text);
    }
}

void IdentityText::add(const IdentityText& other, bool rendered_too) {
    DistinctValues::Adder add_outside(outside_pairs_);
    for (const uint16_t value : other.outside_pairs_.values()) add_outside(value);
    shows_cid_0_ = shows_cid_0_ || other.shows_cid_0_;
    if (!rendered_too || (other.rendered_pairs_.empty() && !other.rendered_odd_)) return;
    DistinctValues::Adder add_rendered(rendered_pairs_);
    for (const uint16_t value : other.rendered_pairs_.values()) add_rendered(value);
    rendered_odd_ = other.rendered_odd_;
    rendered_last_ = other.rendered_last_;
}

}  // namespace tessora::content
