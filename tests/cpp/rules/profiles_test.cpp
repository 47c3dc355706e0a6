#include "rules/profiles.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessora::rules::profiles {
namespace {

// PDF/A-1b's and PDF/UA-1's check totals are counted from the rule tables,
// one per identifier their rows report; pinning them here, and only here,
// catches a row that changes the count of checks a report shows. The other
// implemented profiles count fixed numbers that live in the profile table
// alone: an implemented profile has checks, one only known by name has none.
TEST(Profiles, TableOfSpellingsAndCounts) {
    struct Row {
        ValidationProfile profile;
        int number;
        const char* variant;
        const char* display;
        const char* json;
        bool implemented;
        std::optional<uint32_t> counted_checks = std::nullopt;  // the profiles whose total the rule tables give
    };
    const Row rows[] = {
        {PdfA1b, 0, "PdfA1b", "PDF/A-1b", "1b", true, 134},  {PdfA1a, 1, "PdfA1a", "PDF/A-1a", "1a", true},
        {PdfA2b, 2, "PdfA2b", "PDF/A-2b", "2b", true},       {PdfA2a, 3, "PdfA2a", "PDF/A-2a", "2a", true},
        {PdfA2u, 4, "PdfA2u", "PDF/A-2u", "2u", true},       {PdfA3b, 5, "PdfA3b", "PDF/A-3b", "3b", true},
        {PdfA3a, 6, "PdfA3a", "PDF/A-3a", "3a", true},       {PdfA3u, 7, "PdfA3u", "PDF/A-3u", "3u", true},
        {PdfA4, 8, "PdfA4", "PDF/A-4", "4", false},          {PdfA4e, 9, "PdfA4e", "PDF/A-4e", "4e", false},
        {PdfA4f, 10, "PdfA4f", "PDF/A-4f", "4f", false},     {PdfUa1, 11, "PdfUa1", "PDF/UA-1", "ua1", true, 104},
        {PdfUa2, 12, "PdfUa2", "PDF/UA-2", "ua2", false},
    };
    ASSERT_EQ(std::size(rows), size_t(kValidationProfileCount));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.variant);
        EXPECT_EQ(profile_number(r.profile), r.number);
        EXPECT_EQ(profile_from_number(unsigned(r.number)), r.profile);
        EXPECT_EQ(profile_variant_name(r.profile), r.variant);
        EXPECT_EQ(profile_display_name(r.profile), r.display);
        EXPECT_EQ(profile_json_name(r.profile), r.json);
        EXPECT_EQ(is_implemented(r.profile), r.implemented);
        EXPECT_EQ(implemented_check_count(r.profile) > 0, r.implemented);
        if (r.counted_checks) {
            EXPECT_EQ(implemented_check_count(r.profile), *r.counted_checks);
        }
    }
    EXPECT_EQ(profile_from_number(13), std::nullopt);
    EXPECT_EQ(implemented_check_count(static_cast<ValidationProfile>(200)), 0u);
}

TEST(Profiles, GroupsByNumber) {
    auto members = [](bool (*test)(ValidationProfile)) {
        std::string out;
        for (int n = 0; n < kValidationProfileCount; ++n) {
            if (test(static_cast<ValidationProfile>(n))) out += std::to_string(n) + " ";
        }
        return out;
    };
    EXPECT_EQ(members(is_pdfa1), "0 1 ");
    EXPECT_EQ(members(is_pdfa2), "2 3 4 ");
    EXPECT_EQ(members(is_pdfa3), "5 6 7 ");
    EXPECT_EQ(members(is_pdfa2_or_3), "2 3 4 5 6 7 ");
    EXPECT_EQ(members(is_pdfa4), "8 9 10 ");
    EXPECT_EQ(members(is_pdfua), "11 12 ");
    EXPECT_EQ(members(is_level_a), "1 3 6 ");
    EXPECT_EQ(members(is_level_b), "0 2 5 ");
    EXPECT_EQ(members(is_level_u), "4 7 ");
    EXPECT_EQ(members(is_implemented), "0 1 2 3 4 5 6 7 11 ");
}

}  // namespace
}  // namespace tessora::rules::profiles
