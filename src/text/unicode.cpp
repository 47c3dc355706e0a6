/*
 * Answers digit-value and full case-mapping questions by binary search over the generated tables,
 * each of which must be sorted by code point.
 */
#include "text/unicode.h"

#include "text/unicode_tables.h"

#include <algorithm>

namespace tessora::text {

namespace {

// A miss returns the default CaseMapping: length one, holding c itself.
CaseMapping lookup(const tables::CaseEntry* table, size_t count, char32_t c) {
    const tables::CaseEntry* end = table + count;
    const tables::CaseEntry* it =
        std::lower_bound(table, end, c, [](const tables::CaseEntry& e, char32_t v) { return e.code_point < v; });
    CaseMapping out;
    if (it == end || it->code_point != c) {
        out.chars[0] = c;
        return out;
    }
    out.length = it->length;
    for (int i = 0; i < it->length; ++i) out.chars[i] = it->mapped[i];
    return out;
}

}  // namespace

std::string_view unicode_version() { return tables::kUnicodeVersion; }

std::optional<int> bmp_decimal_digit_value(char16_t unit) {
    const tables::DigitRun* begin = tables::kBmpDigitRuns;
    const tables::DigitRun* end = begin + tables::kBmpDigitRunCount;
    const tables::DigitRun* it =
        std::upper_bound(begin, end, unit, [](char16_t v, const tables::DigitRun& r) { return v < r.first; });
    if (it == begin) return std::nullopt;
    --it;
    if (unit > it->last) return std::nullopt;
    // The value is the distance from the run's zero modulo 10, so the unit first+13 gives 3.
    return (unit - it->first) % 10;
}

CaseMapping to_upper_full(char32_t c) { return lookup(tables::kUpperCase, tables::kUpperCaseCount, c); }
CaseMapping to_lower_full(char32_t c) { return lookup(tables::kLowerCase, tables::kLowerCaseCount, c); }

}  // namespace tessora::text
