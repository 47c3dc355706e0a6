// What the two files of the syntax scan share: the raw scan's helpers
// (syntax.cpp) and the reals of object-stream members (object_stream_reals.cpp).
#pragma once

#include "core/limits.h"
#include "core/raw_parser.h"
#include "pdf/document.h"
#include "pdf/object.h"
#include "pdf/value_facts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessora::core::syntax {

// A raw dictionary's values, one per key (the last duplicate wins, as in a
// loaded dictionary), in key order.
std::vector<const raw_parser::RawValue*> last_value_per_key(const std::vector<raw_parser::RawEntry>& dictionary);

// Whether a raw parse of the value from `position` under these limits would
// read what the object reader recorded: the whole value, with no limit met.
bool facts_hold(const pdf::ValueFacts& facts, size_t value_start, size_t position, size_t input_size,
                const SafetyLimits& limits, const raw_parser::ScanBudget& budget);

// A parser for the object whose text starts at `position`, bounded by the
// limits and by what is left of the walk's byte budget.
raw_parser::RawParser object_parser(std::string_view bytes, size_t position, const SafetyLimits& limits,
                                    const raw_parser::ScanBudget& budget);

// An object held in an object stream: its number and its index there, as its
// cross-reference entry gives them.
struct Member {
    uint32_t number;
    uint32_t index;
};

// The verdicts on the reals of the given members of one object stream, read
// in double precision: from the reader's facts where they show what a raw
// parse of the member's text would read, else from such a parse.
void read_object_stream_reals(const pdf::Document& document, uint32_t stream_number,
                              const std::vector<Member>& members, const SafetyLimits& limits,
                              std::unordered_map<PdfObjectId, pdf::ValueTally>& out);

// Whether single precision may have misjudged a real the object holds.
bool holds_misleading_real(const pdf::Object& object);

}  // namespace tessora::core::syntax
