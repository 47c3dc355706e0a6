// The object parser: values, indirect objects and stream extents, built in an
// ObjectArena (a Document's, or one of the caller's own for bytes outside the
// object table, such as content-stream operands). Iterative with a fixed
// nesting cap, so no input can exhaust the native stack.
#pragma once

#include "base/result.h"
#include "pdf/document.h"
#include "pdf/lexer.h"
#include "pdf/read_error.h"
#include "pdf/value_facts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::pdf {

namespace security {
struct Decryptor;
}

// Arrays and dictionaries nest at most this deep.
inline constexpr size_t kMaxObjectNesting = 256;

class ObjectParser {
public:
    // Names and strings that need no decoding view `buffer` directly, so it
    // must outlive the objects parsed (the input buffer, or bytes the arena or
    // the caller keeps as long).
    ObjectParser(ObjectArena& arena, std::string_view buffer)
        : arena_(arena), buf_(buffer), frames_(std::make_unique_for_overwrite<Frame[]>(kMaxObjectNesting)) {}
    ObjectParser(Document& document, std::string_view buffer) : ObjectParser(document.arena(), buffer) {}

    // Strings parsed from now on are decrypted for this object; nullptr stops it.
    void set_decryption(const security::Decryptor* decryptor, PdfObjectId id) {
        decryptor_ = decryptor;
        object_id_ = id;
    }

    // From now on every value parsed records its facts against these limits
    // (see pdf/value_facts.h); nullptr stops it.
    void set_recording(const ValueLimits* limits) { record_limits_ = limits; }
    bool recording() const { return record_limits_ != nullptr; }
    // The facts of the last value parsed while recording (header_offset and
    // tally left for the caller) and its counts.
    const ValueFacts& recorded_facts() const { return facts_; }
    const ValueTally& recorded_tally() const { return tally_; }
    // Whether that value held a real that single precision may misjudge
    // (ValueLimits::single_precision_may_mislead).
    bool recorded_doubtful_real() const { return doubtful_real_; }
    // Whether a walk of the loaded value finds what the tally counts, its
    // hexadecimal flags aside: not when single precision may misjudge a real,
    // nor when an integer too long for 64 bits loaded as a real.
    bool recorded_as_loaded() const { return !doubtful_real_ && !integer_as_real_; }

    // Content streams have no indirect objects: there "1 0 R" is two operands
    // and an operator, so a caller parsing operands turns reference reading off.
    void set_references_allowed(bool allowed) { references_allowed_ = allowed; }

    // One complete value from the lexer's position; the lexer ends right after
    // it. The lexer may run over any bytes, so values can be read one at a time.
    Result<Object, ReadError> parse_value(lex::Lexer& lexer);

    ObjectArena& arena() { return arena_; }
    std::string_view buffer() const { return buf_; }

private:
    struct Frame {
        bool is_dictionary;
        uint32_t key;  // in the arena's name table: a dictionary's key read last
        size_t first;  // index of the first item/entry in the shared stacks
        size_t first_counted;  // recording: index of the first of its values in counted_
    };
    // Recording: a value inside an open container whose counts are not all zero.
    struct CountedValue {
        size_t entry;  // in a dictionary: the entry's index in entry_keys_
        ValueTally tally;
    };

    std::string_view intern(std::string_view decoded, std::string_view raw);
    // `single_precision_may_mislead`: the limits' judgement of a real token's
    // value, which its caller needs as well (unused for integers).
    ValueTally number_tally(const lex::Token& t, bool single_precision_may_mislead = false) const;
    ValueTally string_tally(const lex::Token& t, size_t length);
    // The counts of the values of the container closing now, from
    // `first_counted` on in counted_; for a dictionary only the last entry of
    // each key from `first` on counts, as only its value is kept.
    ValueTally container_tally(const Frame& frame, size_t built_size) const;

    ObjectArena& arena_;
    std::string_view buf_;
    bool references_allowed_ = true;
    const security::Decryptor* decryptor_ = nullptr;
    PdfObjectId object_id_{};
    std::unique_ptr<Frame[]> frames_;  // room for kMaxObjectNesting
    std::vector<Object> items_;
    // The entries of the open dictionaries: keys and values side by side.
    std::vector<uint32_t> entry_keys_;
    std::vector<Object> entry_values_;
    std::string scratch_;
    const ValueLimits* record_limits_ = nullptr;
    ValueFacts facts_;
    ValueTally tally_;
    bool doubtful_real_ = false;
    bool integer_as_real_ = false;
    // Recording: only the values of the open containers that count
    // something, in the order read: nearly all count nothing, and a tally
    // kept per value cost more than the rest of the recording.
    std::vector<CountedValue> counted_;
};

// Positions of every delimited "endstream" keyword, found by one scan on
// first use, so that streams without a usable /Length cost a lookup each.
class EndstreamIndex {
public:
    explicit EndstreamIndex(std::string_view buffer) : buf_(buffer) {}
    // The first delimited "endstream" at or after `from`.
    std::optional<size_t> next(size_t from);

private:
    std::string_view buf_;
    bool built_ = false;
    std::vector<size_t> positions_;
};

// The value of an indirect /Length, when it can be found without parsing
// another stream; nothing otherwise.
using LengthLookup = std::function<std::optional<int64_t>(PdfObjectId)>;

struct IndirectObject {
    PdfObjectId id;  // from the object's own header
    Object object;
    size_t end = 0;  // one past the object (after endobj when present)
    // When the parser was recording: the value's facts and counts.
    std::optional<ValueFacts> facts{};
    ValueTally tally{};
};

// Reads "N G obj", the value, and for a dictionary followed by "stream" the
// stream data with its extent. `offset` must point at the first digit of N.
Result<IndirectObject, ReadError> parse_indirect_object(ObjectParser& parser, size_t offset,
                                                        const LengthLookup& length_lookup, EndstreamIndex& endstreams);

// Only the "N G obj" header at `offset`, or nothing. `examined_end`, when
// given, receives the position after the last byte read, header or not.
std::optional<PdfObjectId> read_object_header(std::string_view buffer, size_t offset, size_t* examined_end = nullptr);

}  // namespace tessora::pdf
