/*
 * Parses XMP date strings and PDF "D:" date strings into ParsedDate and turns each into
 * milliseconds since 1970-01-01 UTC, so dates_equivalent can compare the instants. XMP dates use
 * the proleptic Gregorian calendar. An XMP date without a zone is placed in the host's local zone
 * through localtime_r: the later instant for a repeated hour, and the earlier offset for a skipped
 * one. PDF dates switch from Julian to Gregorian day numbers, and a missing zone is read as offset
 * 0. xmp_integer_value separately parses signed 32-bit integers.
 */
#include "metadata/dates.h"

#include "text/unicode.h"
#include "text/utf.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace tessora::metadata {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// The calendar's range: years beyond these give no instant.
constexpr int64_t kMinYear = -262143;
constexpr int64_t kMaxYear = 262142;

// Rounds toward negative infinity, where C++ `/` truncates: floor_div(-7, 2) is -4, while -7 / 2
// is -3.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The result takes the sign of b: floor_mod(-7, 2) is 1. instant_millis uses this pair to carry a
// month_index outside 0..11 into the year, so -1 becomes month 11 of the year before.
int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// Days since 1970-01-01 on the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so the leap day falls at the end of a counted year and January
    // and February belong to the year before. Trace for 1970-01-01: y = 1969, era 4, yoe 369, doy
    // 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floor_div(y, 400);
    const int64_t yoe = y - era * 400;
    // The day of the year counted from 1 March: March gives 0, and January (m + 9 = 10) gives 306.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    // Within a 400-year era there are 365 days a year, plus a leap day every 4th year, less one
    // every 100th; that makes 146097 days per era.
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// These return true when the exact result does not fit in int64. `out` then holds a wrapped value,
// which every caller here discards.
bool add_overflows(int64_t a, int64_t b, int64_t& out) { return __builtin_add_overflow(a, b, &out); }
bool mul_overflows(int64_t a, int64_t b, int64_t& out) { return __builtin_mul_overflow(a, b, &out); }

// The offset in seconds east of UTC in force at t in the process's local zone, read from
// tm_gmtoff; empty when localtime_r fails.
std::optional<int32_t> offset_at(time_t t) {
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return static_cast<int32_t>(tm.tm_gmtoff);
}

std::optional<int> unit_digit(char16_t u) { return text::bmp_decimal_digit_value(u); }

// The chosen offset for a local time without offset (see instant_millis).
std::optional<int64_t> local_to_utc_seconds(int64_t local_seconds) {
    // The offsets come back sorted ascending, so front() is the smallest; local time minus it
    // gives the latest UTC instant.
    const std::vector<int32_t> offsets = local_utc_offsets(local_seconds);
    int64_t out = 0;
    if (!offsets.empty()) {
        // One offset, or the repeated hour: the later instant, which is the
        // one with the smaller offset.
        if (!add_overflows(local_seconds, -static_cast<int64_t>(offsets.front()), out)) return out;
    }
    // When no offset maps back (a local time skipped by a forward change) or the subtraction
    // overflowed, the offset in force shortly before is used. So 02:30 in a gap from +1h to +2h
    // resolves with +1h to 01:30 UTC.
    auto before = local_offset_before(local_seconds);
    if (!before) return std::nullopt;
    if (add_overflows(local_seconds, -static_cast<int64_t>(*before), out)) return std::nullopt;
    return out;
}

}  // namespace

// Reads a run of ASCII digits at `position` and advances `position` past them; with no digit,
// `found` stays false and `position` stays put. The value saturates at INT32_MAX while reading and
// is then clamped to [0, max], so "75" with max 59 gives 59, and a 20-digit run cannot overflow.
GatheredInteger gather_xmp_integer(std::string_view text, size_t& position, int32_t max) {
    GatheredInteger out;
    int64_t value = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        out.found = true;
        value = std::min<int64_t>(value * 10 + (text[position] - '0'), std::numeric_limits<int32_t>::max());
        ++position;
    }
    out.value = static_cast<int32_t>(std::clamp<int64_t>(value, 0, max));
    return out;
}

// Accepts YYYY[-MM[-DD[Thh[:mm[:ss[.f]]][zone]]]], where zone is Z, ±hh or ±hh:mm. Text may end
// after any complete field, which leaves the later fields at their defaults. A dangling separator
// ("2020-") or any other character where a separator is expected fails. An empty text gives a date
// with only proleptic_gregorian set.
std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
    ParsedDate d;
    d.proleptic_gregorian = true;
    if (text.empty()) return d;
    size_t i = 0;
    const size_t n = text.size();
    auto at = [&](char c) { return i < n && text[i] == c; };

    // A leading '-' is stepped over, and the year is read from the digits alone.
    if (at('-')) ++i;
    GatheredInteger year = gather_xmp_integer(text, i, 9999);
    if (!year.found) return std::nullopt;
    d.year = year.value;
    if (i == n) return d;

    if (!at('-')) return std::nullopt;
    ++i;
    GatheredInteger month = gather_xmp_integer(text, i, 12);
    if (!month.found) return std::nullopt;
    // Month 0 is read as January; month_index is zero-based, so "2020-05" gives 4.
    d.month_index = std::max(month.value, 1) - 1;
    if (i == n) return d;

    if (!at('-')) return std::nullopt;
    ++i;
    GatheredInteger day = gather_xmp_integer(text, i, 31);
    if (!day.found) return std::nullopt;
    // Day 0 is read as 1.
    d.day = std::max(day.value, 1);
    if (i == n) return d;

    if (!at('T')) return std::nullopt;
    ++i;
    GatheredInteger hour = gather_xmp_integer(text, i, 23);
    if (!hour.found) return std::nullopt;
    d.hour = hour.value;
    if (i == n) return d;

    // After the hour either minutes or a zone may follow; "T10Z" leaves minute at its default.
    bool zone_follows = false;
    if (at('+') || at('-') || at('Z')) {
        zone_follows = true;
    } else {
        if (!at(':')) return std::nullopt;
        ++i;
        GatheredInteger minute = gather_xmp_integer(text, i, 59);
        if (!minute.found) return std::nullopt;
        d.minute = minute.value;
        if (i == n) return d;
        if (at('+') || at('-') || at('Z')) {
            zone_follows = true;
        } else {
            if (!at(':')) return std::nullopt;
            ++i;
            GatheredInteger second = gather_xmp_integer(text, i, 59);
            if (!second.found) return std::nullopt;
            d.second = second.value;
            if (at('.')) {
                ++i;
                const size_t start = i;
                GatheredInteger fraction = gather_xmp_integer(text, i, 999999999);
                if (!fraction.found) return std::nullopt;
                int64_t nanos = fraction.value;
                const size_t digits = i - start;
                // The digits read are scaled to nanoseconds: ".5" (one digit) becomes 500000000
                // and gives millisecond 500. Digits past the millisecond are truncated, not
                // rounded.
                if (digits < 9) {
                    for (size_t k = digits; k < 9; ++k) nanos *= 10;
                } else {
                    for (size_t k = 9; k < digits && nanos != 0; ++k) nanos /= 10;
                }
                d.millisecond = static_cast<int32_t>(nanos / 1000000);
            }
            // After the seconds, anything other than the end is taken as the start of a zone,
            // which the checks below accept or reject.
            if (i == n) return d;
            zone_follows = true;
        }
    }
    if (!zone_follows) return std::nullopt;

    if (at('Z')) {
        ++i;
        if (i != n) return std::nullopt;
        d.offset_minutes = 0;
        return d;
    }
    // "+05:30" gives 330 and "-05:30" gives -330. Hours above 23 and minutes above 59 are clamped
    // by gather_xmp_integer rather than rejected.
    int32_t sign = 0;
    if (at('+')) sign = 1;
    else if (at('-')) sign = -1;
    else return std::nullopt;
    ++i;
    GatheredInteger zone_hours = gather_xmp_integer(text, i, 23);
    if (!zone_hours.found) return std::nullopt;
    int32_t zone_minutes = 0;
    if (i < n) {
        if (!at(':')) return std::nullopt;
        ++i;
        GatheredInteger m = gather_xmp_integer(text, i, 59);
        if (!m.found) return std::nullopt;
        zone_minutes = m.value;
    }
    if (i != n) return std::nullopt;
    d.offset_minutes = sign * (zone_hours.value * 60 + zone_minutes);
    return d;
}

// The result is empty for a year out of range, on any overflow, or for a PDF date without an
// offset. The day is added as a count from the first of the month and is not checked against the
// month's length, so 31 February runs into March.
std::optional<int64_t> ParsedDate::instant_millis() const {
    const int64_t year_n = static_cast<int64_t>(year) + floor_div(month_index, 12);
    const int64_t month0 = floor_mod(month_index, 12);

    if (proleptic_gregorian) {
        if (year_n < kMinYear || year_n > kMaxYear) return std::nullopt;
        const int64_t days = days_from_civil(year_n, month0 + 1, 1) + (static_cast<int64_t>(day) - 1);
        const int64_t local_seconds =
            days * kSecondsPerDay + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
        int64_t utc_seconds = 0;
        // An explicit offset is subtracted, so 12:00 at +05:30 is 06:30 UTC. Without one, the
        // host's local zone decides.
        if (offset_minutes) {
            utc_seconds = local_seconds - static_cast<int64_t>(*offset_minutes) * 60;
        } else {
            auto utc = local_to_utc_seconds(local_seconds);
            if (!utc) return std::nullopt;
            utc_seconds = *utc;
        }
        int64_t millis = 0;
        if (mul_overflows(utc_seconds, 1000, millis) || add_overflows(millis, millisecond, millis)) return std::nullopt;
        return millis;
    }

    // PDF dates: Julian day numbers, switching to the Gregorian calendar on
    // 15 October 1582 (day number 2299161).
    if (!offset_minutes) return std::nullopt;
    const int64_t m = month0 + 1;
    const int64_t d = day;
    // The day number is computed twice from one shared part: once with the Gregorian century
    // corrections and once without (Julian). Trace for 1970-01-01: a = 1, y = 6769, n = 10, common
    // = 2472684, gregorian = 2440588, so day_number - 2440588 is 0.
    const int64_t a = m <= 2 ? 1 : 0;
    const int64_t y = year_n + 4800 - a;
    const int64_t n = m + 12 * a - 3;
    const int64_t common = d + floor_div(153 * n + 2, 5) + 365 * y + floor_div(y, 4);
    const int64_t gregorian = common - floor_div(y, 100) + floor_div(y, 400) - 32045;
    const int64_t julian = common - 32083;
    // Dates whose Gregorian number is 2299161 or more are read as Gregorian and earlier ones as
    // Julian. A PDF date in 1500 and an XMP date with the same fields therefore give different
    // instants.
    const int64_t day_number = gregorian > 2299160 ? gregorian : julian;
    int64_t out = 0;
    if (mul_overflows(day_number - 2440588, 86400000, out)) return std::nullopt;
    const int64_t parts[] = {static_cast<int64_t>(hour) * 3600000, static_cast<int64_t>(minute) * 60000,
                             static_cast<int64_t>(second) * 1000, millisecond,
                             -static_cast<int64_t>(*offset_minutes) * 60000};
    // Each part is added under its own overflow check; the offset is subtracted last.
    for (int64_t p : parts)
        if (add_overflows(out, p, out)) return std::nullopt;
    return out;
}

// Returns every offset (in seconds east of UTC) under which local_seconds names a real instant in
// the host zone, in ascending order. That is one in the usual case, two in a repeated hour and
// none in a skipped hour.
std::vector<int32_t> local_utc_offsets(int64_t local_seconds) {
    tzset();  // take up a TZ set since the last look-up
    // Every offset a zone can take lies within a day of UTC, so the instants
    // that could show this local time lie within a day of it: collect the
    // offsets in force over that window and keep those that map back.
    std::vector<int32_t> candidates;
    // 109 look-ups, from local_seconds - 27h to + 27h; each distinct offset is kept once.
    constexpr int64_t kWindow = 27 * 3600;
    constexpr int64_t kStep = 1800;
    for (int64_t delta = -kWindow; delta <= kWindow; delta += kStep) {
        int64_t probe = 0;
        if (add_overflows(local_seconds, delta, probe)) continue;
        auto offset = offset_at(static_cast<time_t>(probe));
        if (offset && std::find(candidates.begin(), candidates.end(), *offset) == candidates.end())
            candidates.push_back(*offset);
    }
    std::vector<int32_t> valid;
    for (int32_t offset : candidates) {
        int64_t utc = 0;
        // A candidate is valid when the zone really uses it at the instant it implies. With +3600
        // and +7200 both seen, a local time in a repeated hour maps back under both, and one in a
        // skipped hour under neither.
        if (add_overflows(local_seconds, -static_cast<int64_t>(offset), utc)) continue;
        auto actual = offset_at(static_cast<time_t>(utc));
        if (actual && *actual == offset) valid.push_back(offset);
    }
    std::sort(valid.begin(), valid.end());
    return valid;
}

// Steps back one minute at a time, up to 180 minutes, to the nearest earlier local time that has
// an offset, and returns its smallest offset; empty when none of those minutes has one.
std::optional<int32_t> local_offset_before(int64_t local_seconds) {
    for (int64_t minutes = 1; minutes <= 180; ++minutes) {
        const int64_t t = local_seconds - minutes * 60;
        const std::vector<int32_t> offsets = local_utc_offsets(t);
        if (offsets.empty()) continue;
        int64_t out = 0;
        if (add_overflows(local_seconds, -static_cast<int64_t>(offsets.front()), out)) continue;
        return offsets.front();
    }
    return std::nullopt;
}

// A field absent because `position` is past the end gives default_value; a lone trailing digit or
// a non-digit fails. For "D:2020" at 6 this gives the default, and for "D:20201" at 6 it fails.
std::optional<int32_t> pdf_optional_pair(std::u16string_view units, size_t position, int32_t default_value) {
    if (position >= units.size()) return default_value;
    if (position + 1 >= units.size()) return std::nullopt;
    auto first = unit_digit(units[position]);
    auto second = unit_digit(units[position + 1]);
    if (!first || !second) return std::nullopt;
    return *first * 10 + *second;
}

// After "D:", units 2..15 hold YYYYMMDDHHmmSS; the zone mark is at 16, its hours at 17-18, an
// apostrophe at 19 and its minutes at 20-21. No mark gives 0, as does "Z" alone. "+05'30" gives
// 330, and both "+05" and "+05'" give 300, while "+05'3" fails.
std::optional<int32_t> parse_pdf_offset(std::u16string_view units) {
    const size_t n = units.size();
    if (n <= 16) return 0;
    const char16_t mark = units[16];
    int32_t sign = 0;
    if (mark == u'+') sign = 1;
    else if (mark == u'-') sign = -1;
    else if (mark != u'Z') return std::nullopt;
    if (n == 17) return 0;
    if (n == 18) return std::nullopt;
    auto hours = pdf_optional_pair(units, 17, 0);
    if (!hours) return std::nullopt;
    int32_t minutes = 0;
    if (n > 19) {
        if (units[19] != u'\'') return std::nullopt;
        if (n == 21) return std::nullopt;
        if (n >= 22) {
            auto m = pdf_optional_pair(units, 20, 0);
            if (!m) return std::nullopt;
            minutes = *m;
        }
    }
    if (sign == 0) {
        // "Z" followed by an offset: only a zero one keeps the date valid.
        if (*hours != 0 || minutes != 0) return std::nullopt;
        return 0;
    }
    // Hours above 23 or minutes above 59 give offset 0 rather than failing.
    if (*hours <= 23 && minutes <= 59) return sign * (*hours * 60 + minutes);
    return 0;
}

// The PDF text must start with "D:". One trailing apostrophe is dropped (a doubled one fails), and
// what remains must be 6 to 22 UTF-16 units. Missing fields default to 1 January, 00:00:00, offset
// 0. So "D:20200101120000+05'30'" matches "2020-01-01T06:30:00Z", and "D:2020" matches
// "2020-01-01T00:00:00Z".
bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text) {
    std::u16string units = text::utf8_to_utf16(pdf_text);
    if (units.size() < 2 || units[0] != u'D' || units[1] != u':') return false;
    if (units.back() == u'\'') {
        if (units.size() >= 2 && units[units.size() - 2] == u'\'') return false;
        units.pop_back();
    }
    if (units.size() < 6 || units.size() > 22) return false;
    int32_t year = 0;
    for (size_t i = 2; i < 6; ++i) {
        auto digit = unit_digit(units[i]);
        if (!digit) return false;
        year = year * 10 + *digit;
    }
    // Month, day, hour, minute and second follow the year in pairs at these positions. A month of
    // 00 gives month_index -1, which instant_millis carries into December of the year before.
    const size_t positions[] = {6, 8, 10, 12, 14};
    const int32_t defaults[] = {1, 1, 0, 0, 0};
    int32_t fields[5];
    for (size_t k = 0; k < 5; ++k) {
        auto v = pdf_optional_pair(units, positions[k], defaults[k]);
        if (!v) return false;
        fields[k] = *v;
    }
    auto offset = parse_pdf_offset(units);
    if (!offset) return false;

    ParsedDate pdf;
    pdf.proleptic_gregorian = false;
    pdf.offset_minutes = *offset;
    pdf.year = year;
    pdf.month_index = fields[0] - 1;
    pdf.day = fields[1];
    pdf.hour = fields[2];
    pdf.minute = fields[3];
    pdf.second = fields[4];
    pdf.millisecond = 0;

    auto xmp = ParsedDate::from_xmp(xmp_text);
    if (!xmp) return false;
    auto a = pdf.instant_millis();
    auto b = xmp->instant_millis();
    return a && b && *a == *b;
}

// Parses a decimal integer in int32 range, with digits as unit_digit accepts them and an optional
// leading + or -. The limit admits -2147483648 but not +2147483648. Empty text, a bare sign or any
// other unit gives an empty result.
std::optional<int32_t> xmp_integer_value(std::string_view text) {
    const std::u16string units = text::utf8_to_utf16(text);
    if (units.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (units[0] == u'+' || units[0] == u'-') {
        negative = units[0] == u'-';
        ++i;
    }
    if (i == units.size()) return std::nullopt;
    const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
    int64_t magnitude = 0;
    for (; i < units.size(); ++i) {
        auto digit = unit_digit(units[i]);
        if (!digit) return std::nullopt;
        magnitude = magnitude * 10 + *digit;
        // Checking after every digit keeps magnitude below 2147483648 * 10 + 9, well within int64.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace tessora::metadata
