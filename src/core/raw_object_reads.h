// Raw reads of one object's value that agree with the object reader: the same
// bounds, duplicate keys read as loaded, and when the reader's facts stand in for a read.
#pragma once

#include "core/limits.h"
#include "core/raw_parser.h"
#include "pdf/value_facts.h"

#include <cstddef>
#include <string_view>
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

}  // namespace tessora::core::syntax
