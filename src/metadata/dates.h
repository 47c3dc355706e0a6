// The two date notations a PDF/A document carries for one fact: PDF date
// strings (D:YYYYMMDDHHmmSSOHH'mm') and XMP dates (ISO 8601), reduced to
// instants so that they can be compared; and the lenient integer reader used
// for identification values.
//
// XMP dates lie on the proleptic Gregorian calendar; a PDF date before
// 15 October 1582 on the Julian calendar. A date without offset is read in
// the host's local time zone (TZ honoured through glibc's localtime_r).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessora::metadata {

struct ParsedDate {
    std::optional<int32_t> offset_minutes;  // east of UTC; none: host local time
    int32_t year = 0;
    int32_t month_index = -1;  // month - 1; -1 when not given
    int32_t day = 0;           // 0 when not given
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
    bool proleptic_gregorian = true;  // true for XMP dates, false for PDF dates

    // The XMP date grammar; none when the text is no date. The empty text is a date.
    static std::optional<ParsedDate> from_xmp(std::string_view text);
    // Milliseconds since 1970-01-01T00:00:00Z, or none.
    std::optional<int64_t> instant_millis() const;

    friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

// True when the PDF date string and the XMP date both parse and denote the
// same instant.
bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text);

// Steps of the PDF date reading, over UTF-16 code units with the "D:" prefix
// and any single trailing apostrophe still in place (positions count from
// the "D"). The offset in minutes from position 16, or none when invalid.
std::optional<int32_t> parse_pdf_offset(std::u16string_view units);
// Two digits at position: the default past the end, none for a lone unit or
// a non-digit.
std::optional<int32_t> pdf_optional_pair(std::u16string_view units, size_t position, int32_t default_value);

// Reads the run of ASCII digits at position and moves position past it.
// A run too long for 32 bits saturates before the clamp to 0..max.
struct GatheredInteger {
    bool found = false;  // at least one digit
    int32_t value = 0;
};
GatheredInteger gather_xmp_integer(std::string_view text, size_t& position, int32_t max);

// The UTC offsets (seconds east) that the host's zone maps to a local
// date-time given as seconds since 1970-01-01T00:00 local: none in a skipped
// hour, one normally, two in a repeated hour; ascending.
std::vector<int32_t> local_utc_offsets(int64_t local_seconds);

// The offset in force just before a local time that does not exist: the
// first of the 180 minutes before it that maps to an offset (the smaller of
// two), or none.
std::optional<int32_t> local_offset_before(int64_t local_seconds);

// A signed 32-bit integer written with an optional sign and decimal digits
// of any script of the Basic Multilingual Plane; none otherwise.
std::optional<int32_t> xmp_integer_value(std::string_view text);

}  // namespace tessora::metadata
