// The raw generated tables behind text/unicode.h; read them through that header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessora::text::tables {

struct DigitRun {
    char16_t first;  // digit zero
    char16_t last;
};

struct CaseEntry {
    char32_t code_point;
    char32_t mapped[3];
    uint8_t length;
};

extern const char kUnicodeVersion[];
extern const DigitRun kBmpDigitRuns[];
extern const size_t kBmpDigitRunCount;
extern const CaseEntry kUpperCase[];
extern const size_t kUpperCaseCount;
extern const CaseEntry kLowerCase[];
extern const size_t kLowerCaseCount;

}  // namespace tessora::text::tables
