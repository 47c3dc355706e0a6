// The raw reads of one object's value that the file scan and the object-stream reals share.
#include "core/raw_object_reads.h"

#include "base/depth_guard.h"

#include <algorithm>

namespace tessora::core::syntax {

using raw_parser::RawEntry;
using raw_parser::RawParser;
using raw_parser::RawValue;
using raw_parser::ScanBudget;

std::vector<const RawValue*> last_value_per_key(const std::vector<RawEntry>& dictionary) {
    std::vector<const RawEntry*> entries;
    for (const RawEntry& entry : dictionary) entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(), [](const RawEntry* a, const RawEntry* b) { return a->key < b->key; });
    std::vector<const RawValue*> values;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1]->key == entries[i]->key) continue;
        values.push_back(&entries[i]->value);
    }
    return values;
}

bool facts_hold(const pdf::ValueFacts& facts, size_t value_start, size_t position, size_t input_size,
                const SafetyLimits& limits, const ScanBudget& budget) {
    if (facts.value_start != value_start || facts.value_end < value_start) return false;
    if (facts.values > limits.max_object_count) return false;
    if (!within_depth_limit(facts.deepest, limits.max_reference_depth, DepthRule::refuse_deeper_than_limit) ||
        !within_depth_limit(facts.deepest, kNativeRecursionCap, DepthRule::refuse_at_limit))
        return false;
    // A parenthesis opening at level L breaches a nesting limit of L.
    if (facts.string_nesting > 1 &&
        !within_depth_limit(facts.string_nesting, limits.max_reference_depth, DepthRule::refuse_deeper_than_limit))
        return false;
    // The shared byte budget must not end inside the value.
    return budget.remaining() >= input_size - position;
}

RawParser object_parser(std::string_view bytes, size_t position, const SafetyLimits& limits, const ScanBudget& budget) {
    RawParser parser{.bytes = bytes,
                     .position = position,
                     .max_depth = limits.max_reference_depth,
                     .values = StepBudget(limits.max_object_count)};
    budget.arm(parser);
    return parser;
}

}  // namespace tessora::core::syntax
