/*
 * Tests date handling for XMP and PDF metadata. XMP text is parsed into a ParsedDate, where
 * out-of-range fields are clamped rather than rejected, and then turned into UTC milliseconds. A
 * date without a zone is read in the host's local time, so ScopedTimeZone sets TZ for a block and
 * restores it afterwards. The tests cover skipped and repeated daylight-saving hours, whether a
 * PDF date string equals an XMP date, the single parsing steps, and XMP integer values with
 * non-ASCII digits.
 */
#include "metadata/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace tessora::metadata {
namespace {

// Sets TZ for one test and restores the previous value afterwards.
class ScopedTimeZone {
public:
    // The old TZ is copied into a std::string because a later setenv may overwrite the memory
    // getenv returned.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        // had_ tells an unset TZ from an empty one, so the destructor can unset TZ instead of
        // setting it to an empty string.
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", tz, 1);
        // tzset makes the C library read TZ again before the next local-time conversion.
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

// Worked: 18262 days times 86400 is 1577836800 seconds, plus 43200 for noon, times 1000.
constexpr int64_t kMs2020 = 1577880000000;  // 2020-01-01T12:00:00Z

// A failed parse or conversion is recorded and 0 is returned, so the calling test keeps running.
int64_t utc_millis(const char* xmp) {
    auto d = ParsedDate::from_xmp(xmp);
    EXPECT_TRUE(d) << xmp;
    auto ms = d ? d->instant_millis() : std::nullopt;
    EXPECT_TRUE(ms) << xmp;
    return ms.value_or(0);
}

TEST(XmpDates, Grammar) {
    struct Case {
        const char* text;
        bool is_date;
    };
    // Out-of-range field values such as month 13 still parse; the rejects are bad separators,
    // trailing text, incomplete parts and non-ASCII digits.
    const Case cases[] = {
        {"", true}, {"2020", true}, {"-2020", true}, {"2020-05", true}, {"2020-1-5", true},
        {"2020-13-45T25:61:61", true}, {"2020-01-01T10", true}, {"2020-01-01T10Z", true},
        {"2020-01-01T10:00", true}, {"2020-01-01T10:00+01:00", true}, {"2020-01-01T10:00:00.5", true},
        {"2020-01-01T10:00:00.123456789123-03", true}, {"2020-01-01T10:00:00+0530", true},
        {"2020-01-01T10:00:00X05:00", false}, {"2020-01-01T10:00:00Z ", false}, {"2020-01-01T10:00:00+05:", false},
        {"2020-01-01T10:00:00.", false}, {"2020-", false}, {"2020-01-01T", false}, {"2020-01-01 10:00", false},
        {"-", false}, {"x", false}, {"2020/01", false}, {"2020-01-01T10;00", false}, {"2020-01-01T10:00:00+05:00:00", false},
        {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA0", false},  // Arabic-Indic digits are no XMP digits
    };
    for (const Case& c : cases) EXPECT_EQ(ParsedDate::from_xmp(c.text).has_value(), c.is_date) << c.text;

    // Each field clamps to its maximum: month 13 becomes index 11 (zero-based), day 45 becomes 31,
    // and 25:61:61 becomes 23:59:59. With no zone written, no offset is set.
    const ParsedDate clamped = *ParsedDate::from_xmp("2020-13-45T25:61:61");
    EXPECT_EQ(clamped.month_index, 11);
    EXPECT_EQ(clamped.day, 31);
    EXPECT_EQ(clamped.hour, 23);
    EXPECT_EQ(clamped.minute, 59);
    EXPECT_EQ(clamped.second, 59);
    EXPECT_EQ(clamped.offset_minutes, std::nullopt);

    // The empty string parses to year 0, with month_index -1 standing for no month.
    const ParsedDate empty = *ParsedDate::from_xmp("");
    EXPECT_EQ(empty.year, 0);
    EXPECT_EQ(empty.month_index, -1);
    EXPECT_EQ(empty.day, 0);

    // Month 00 becomes index 0 and day 00 becomes 1.
    EXPECT_EQ(ParsedDate::from_xmp("2020-00-00")->month_index, 0);  // month and day clamp up to 1
    EXPECT_EQ(ParsedDate::from_xmp("2020-00-00")->day, 1);
    EXPECT_EQ(ParsedDate::from_xmp("99999")->year, 9999);
    // A zone written without a colon is one digit run of hours, clamped.
    EXPECT_EQ(ParsedDate::from_xmp("2020-01-01T10:00:00+0530")->offset_minutes, 23 * 60);
    // With a colon, the hours and minutes are read apart: -05:30 gives -330 minutes.
    EXPECT_EQ(ParsedDate::from_xmp("2020-01-01T10-05:30")->offset_minutes, -(5 * 60 + 30));
    // Fractions scale to nine digits before the milliseconds are taken.
    EXPECT_EQ(ParsedDate::from_xmp("2020-01-01T10:00:00.5Z")->millisecond, 500);
    // Worked: .0123 scales to 012300000 nanoseconds, which is 12 ms.
    EXPECT_EQ(ParsedDate::from_xmp("2020-01-01T10:00:00.0123Z")->millisecond, 12);
    EXPECT_EQ(ParsedDate::from_xmp("2020-01-01T10:00:00.1234567891Z")->millisecond, 99);  // clamped, then scaled
}

// Runs of 2<<20 digits (2097152) must still parse or compare and give clamped or bounded results.
TEST(XmpDates, LongDigitRunsStayCheap) {
    const std::string year(2 << 20, '7');
    EXPECT_EQ(ParsedDate::from_xmp(year)->year, 9999);
    const std::string fraction = "2020-01-01T10:00:00." + std::string(2 << 20, '9') + "Z";
    EXPECT_EQ(ParsedDate::from_xmp(fraction)->millisecond, 0);
    EXPECT_FALSE(dates_equivalent("D:" + std::string(1 << 20, '1'), "2020"));
    // Over a million leading zeros still give 5.
    EXPECT_EQ(xmp_integer_value(std::string(1 << 20, '0') + "5"), 5);
}

TEST(XmpDates, InstantsWithOffsets) {
    EXPECT_EQ(utc_millis("2020-01-01T12:00:00Z"), kMs2020);
    // 17:00 at +05:00 is 12:00 UTC.
    EXPECT_EQ(utc_millis("2020-01-01T17:00:00+05:00"), kMs2020);
    EXPECT_EQ(utc_millis("2020-01-01T12:00:00.250Z"), kMs2020 + 250);
    // A written day of 00 clamps to the first.
    EXPECT_EQ(utc_millis("2020-05-00T00:00Z"), utc_millis("2020-05-01T00:00Z"));
    // XMP years use the proleptic Gregorian calendar: year 0 starts 719528 days before 1970, times
    // 86400000 ms.
    EXPECT_EQ(utc_millis("0000-01-01T00:00Z"), -62167219200000);
}

TEST(XmpDates, LocalTimeFollowsTheHostZone) {
    {
        ScopedTimeZone tz("UTC0");
        // A year alone is 30 November of the year before, at local midnight.
        EXPECT_EQ(utc_millis("2020"), utc_millis("2019-11-30T00:00:00Z"));
        // A year and month without a day also lands on the last day of the month before.
        EXPECT_EQ(utc_millis("2020-05"), utc_millis("2020-04-30T00:00:00Z"));
        // The empty date: year 0, no month, no day: 30 November of year -1
        // (a leading "-" never makes a year negative, so no XMP text names it).
        EXPECT_EQ(utc_millis(""), -62169984000000);
        EXPECT_EQ(utc_millis("-0001"), utc_millis("0000-11-30T00:00:00Z"));
    }
    {
        ScopedTimeZone tz("EST5");
        // Under EST5, local 07:00 is five hours behind 12:00 UTC.
        EXPECT_EQ(utc_millis("2020-01-01T07:00:00"), kMs2020);
    }
}

TEST(XmpDates, SkippedAndRepeatedHours) {
    // Checked with a named zone and with the equivalent POSIX rule: central European time, summer
    // time from the last Sunday of March at 02:00 to the last Sunday of October at 03:00.
    for (const char* zone : {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        ScopedTimeZone tz(zone);
        // Spring: 02:00 to 03:00 on 28 March 2021 does not exist; the offset
        // in force before the gap (+01:00) is used.
        EXPECT_EQ(local_utc_offsets(1616898600).size(), 0u) << zone;  // 2021-03-28T02:30 local
        EXPECT_EQ(local_offset_before(1616898600), 3600) << zone;
        EXPECT_EQ(utc_millis("2021-03-28T02:30:00"), utc_millis("2021-03-28T02:30:00+01:00")) << zone;
        // Autumn: 02:00 to 03:00 on 31 October 2021 happens twice; the later
        // instant (+01:00) is taken.
        EXPECT_EQ(local_utc_offsets(1635647400), (std::vector<int32_t>{3600, 7200})) << zone;
        EXPECT_EQ(utc_millis("2021-10-31T02:30:00"), utc_millis("2021-10-31T02:30:00+01:00")) << zone;
        // Ordinary times.
        EXPECT_EQ(utc_millis("2021-07-01T12:00:00"), utc_millis("2021-07-01T12:00:00+02:00")) << zone;
        EXPECT_EQ(utc_millis("2021-01-01T12:00:00"), utc_millis("2021-01-01T12:00:00+01:00")) << zone;
        // Worked: 03:30 at +02:00 is 01:30 UTC, and 02:30 in the gap read at +01:00 is also 01:30
        // UTC.
        EXPECT_TRUE(dates_equivalent("D:20210328033000+02'00'", "2021-03-28T02:30:00")) << zone;
    }
}

TEST(PdfDates, Equivalence) {
    ScopedTimeZone tz("UTC0");
    struct Case {
        const char* pdf;
        const char* xmp;
        bool equal;
    };
    // Under UTC, a PDF offset may drop its trailing apostrophe or minutes, and a lone + means UTC.
    // Out-of-range offsets also fall back to UTC. A PDF date before 1582-10-15 is counted in the
    // Julian calendar, so its 4 October matches the proleptic Gregorian 14 October on the XMP
    // side. Out-of-range PDF fields roll into the next or previous unit instead of clamping.
    const Case cases[] = {
        {"D:20200101120000+05'00'", "2020-01-01T12:00:00+05:00", true},
        {"D:20200101120000+05'00", "2020-01-01T12:00:00+05:00", true},
        {"D:20200101120000+05", "2020-01-01T12:00:00+05:00", true},
        {"D:20200101120000+05'", "2020-01-01T12:00:00+05:00", true},
        {"D:20200101120000-08'30'", "2020-01-01T12:00:00-08:30", true},
        {"D:20200101120000Z", "2020-01-01T12:00:00Z", true},
        {"D:20200101120000", "2020-01-01T12:00:00Z", true},
        {"D:2020", "2020-01-01T00:00:00Z", true},
        {"D:202006", "2020-06-01T00:00:00Z", true},
        {"D:20200101120000+", "2020-01-01T12:00:00Z", true},
        {"D:20200101120000+05'00''", "2020-01-01T12:00:00+05:00", false},
        {"D:20200101120000+05'0", "2020-01-01T12:00:00+05:00", false},
        {"D:20200101120000+0", "2020-01-01T12:00:00+05:00", false},
        {"D:20200101120000+05:00", "2020-01-01T12:00:00+05:00", false},
        {"D:20200101120000+25'00'", "2020-01-01T12:00:00Z", true},   // out of range: UTC
        {"D:20200101120000+05'60'", "2020-01-01T12:00:00Z", true},
        {"D:20200101120000Z05'00'", "2020-01-01T12:00:00Z", false},
        {"D:20200101120000Z00'00'", "2020-01-01T12:00:00Z", true},
        {"D:20200101120000X", "2020-01-01T12:00:00Z", false},
        {"D:15821004000000Z", "1582-10-14T00:00:00Z", true},  // Julian calendar
        {"D:15821015000000Z", "1582-10-15T00:00:00Z", true},
        {"D:20201301000000Z", "2021-01-01T00:00:00Z", true},  // month 13 shifts
        {"D:20200100000000Z", "2019-12-31T00:00:00Z", true},  // day 0 shifts
        {"D:20200101300000Z", "2020-01-02T06:00:00Z", true},  // hour 30 shifts
        {"D:20200001000000Z", "2019-12-01T00:00:00Z", true},  // month 0 shifts back
        {"D:\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA0", "2020-01-01T00:00:00Z", true},  // Arabic-Indic digits
        {"D:2020010", "2020-01-01T00:00:00Z", false},  // a lone unit
        {"D:202O", "2020", false},
        {"D:20", "2020", false},
        {"20200101", "2020-01-01T00:00:00Z", false},
        {"D:", "", false},
        {"D:20200101120000Z", "2020-01-01T12:00:00X", false},
        {"D:20200101120000Z", "2020-01-01T12:00:01Z", false},
        {"D:20200101120000+05'00'+", "2020-01-01T12:00:00+05:00", false},  // too long
    };
    for (const Case& c : cases) EXPECT_EQ(dates_equivalent(c.pdf, c.xmp), c.equal) << c.pdf << " vs " << c.xmp;
}

TEST(PdfDates, Steps) {
    const std::u16string date = u"D:20200102";
    // pdf_optional_pair reads two digits at an index, or returns the given default at the end of
    // the text. A lone digit or a non-digit gives nullopt.
    EXPECT_EQ(pdf_optional_pair(date, 6, 1), 1);
    EXPECT_EQ(pdf_optional_pair(date, 8, 1), 2);
    EXPECT_EQ(pdf_optional_pair(date, 10, 0), 0);
    EXPECT_EQ(pdf_optional_pair(u"D:2020010", 8, 1), std::nullopt);
    EXPECT_EQ(pdf_optional_pair(u"D:20200a", 6, 1), std::nullopt);
    // With no zone the offset is 0. Worked: -05'30 gives -(5*60+30) = -330, and -05' gives -300.
    // Minutes without the apostrophe, or a single minute digit, give nullopt.
    EXPECT_EQ(parse_pdf_offset(u"D:20200101120000"), 0);
    EXPECT_EQ(parse_pdf_offset(u"D:20200101120000-0530"), std::nullopt);
    EXPECT_EQ(parse_pdf_offset(u"D:20200101120000-05'30"), -330);
    EXPECT_EQ(parse_pdf_offset(u"D:20200101120000-05'"), -300);
    EXPECT_EQ(parse_pdf_offset(u"D:20200101120000-05'3"), std::nullopt);

    // Starting at index 2, the run 0042 is read as 42, clamped to the maximum 31, and pos moves
    // past it to 6.
    size_t pos = 2;
    GatheredInteger g = gather_xmp_integer("T:0042rest", pos, 31);
    EXPECT_TRUE(g.found);
    EXPECT_EQ(g.value, 31);
    EXPECT_EQ(pos, 6u);
    // At a non-digit nothing is found and pos stays where it was.
    g = gather_xmp_integer("T:0042rest", pos, 31);
    EXPECT_FALSE(g.found);
    EXPECT_EQ(pos, 6u);
}

// A sign may lead, and decimal digits from other scripts count, such as Arabic-Indic three and
// fullwidth 1 and 2. The value must fit in int32_t, and any space, dot, doubled sign or lone sign
// rejects the text.
TEST(XmpIntegers, Values) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"7", 7}, {"+7", 7}, {"-7", -7}, {"\xD9\xA3", 3}, {"\xEF\xBC\x91\xEF\xBC\x92", 12},  // fullwidth 1 2
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"+-1", std::nullopt},
        {"\xF0\x9D\x9F\x8E", std::nullopt},  // a mathematical digit outside the basic plane
    };
    for (const Case& c : cases) EXPECT_EQ(xmp_integer_value(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tessora::metadata
