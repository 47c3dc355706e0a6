// What the rule layer knows about each validation profile: its three
// spellings, the groups rules test, and the number of implemented checks.
#pragma once

#include "core/profile.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace tessora::rules::profiles {

constexpr uint8_t profile_number(ValidationProfile p) { return static_cast<uint8_t>(p); }

// The profile with this number, or none past the last one.
std::optional<ValidationProfile> profile_from_number(unsigned number);

// "PdfA1b" ... "PdfUa2": the profile's debug text.
std::string_view profile_variant_name(ValidationProfile p);
// "1b" ... "ua2": the profile's name in the JSON report.
std::string_view profile_json_name(ValidationProfile p);

// Checks the driver implements for the profile; 0 for the profiles that are
// only known by name.
uint32_t implemented_check_count(ValidationProfile p);

// A set of profiles, for rule rows and group tests.
struct ProfileSet {
    uint16_t bits = 0;

    static constexpr ProfileSet of(std::initializer_list<ValidationProfile> profiles) {
        ProfileSet set;
        for (ValidationProfile p : profiles) set.bits = uint16_t(set.bits | (1u << profile_number(p)));
        return set;
    }
    constexpr bool contains(ValidationProfile p) const { return (bits >> profile_number(p)) & 1u; }
    friend constexpr ProfileSet operator|(ProfileSet a, ProfileSet b) { return {uint16_t(a.bits | b.bits)}; }
    friend constexpr bool operator==(ProfileSet, ProfileSet) = default;
};

inline constexpr unsigned kValidationProfileBits = (1u << kValidationProfileCount) - 1u;

// Every profile except those of `excluded`.
constexpr ProfileSet all_profiles_except(ProfileSet excluded) {
    return ProfileSet{uint16_t(kValidationProfileBits & ~unsigned(excluded.bits))};
}

// The sets the rule tables name, spelt with the profiles' short names.
using enum ValidationProfile;
inline constexpr ProfileSet kAll = all_profiles_except({});
inline constexpr ProfileSet kPdfA1 = ProfileSet::of({PdfA1b, PdfA1a});
inline constexpr ProfileSet kPdfA2 = ProfileSet::of({PdfA2b, PdfA2a, PdfA2u});
inline constexpr ProfileSet kPdfA3 = ProfileSet::of({PdfA3b, PdfA3a, PdfA3u});
inline constexpr ProfileSet kPdfA2Or3 = kPdfA2 | kPdfA3;
// The profiles the PDF/A path of the rule driver serves.
inline constexpr ProfileSet kPdfA1To3 = kPdfA1 | kPdfA2Or3;
inline constexpr ProfileSet kPdfA4 = ProfileSet::of({PdfA4, PdfA4e, PdfA4f});
inline constexpr ProfileSet kPdfUa = ProfileSet::of({PdfUa1, PdfUa2});
inline constexpr ProfileSet kLevelA = ProfileSet::of({PdfA1a, PdfA2a, PdfA3a});
inline constexpr ProfileSet kLevelB = ProfileSet::of({PdfA1b, PdfA2b, PdfA3b});
inline constexpr ProfileSet kLevelU = ProfileSet::of({PdfA2u, PdfA3u});
inline constexpr ProfileSet kImplemented = kPdfA1To3 | ProfileSet::of({PdfUa1});
// Every profile outside PDF/A-2/3 takes the PDF/A-1 rows of a rule table.
inline constexpr ProfileSet kPdfA1Rules = all_profiles_except(kPdfA2Or3);

constexpr bool is_pdfa1(ValidationProfile p) { return kPdfA1.contains(p); }
constexpr bool is_pdfa2(ValidationProfile p) { return kPdfA2.contains(p); }
constexpr bool is_pdfa3(ValidationProfile p) { return kPdfA3.contains(p); }
constexpr bool is_pdfa2_or_3(ValidationProfile p) { return kPdfA2Or3.contains(p); }
// is_pdfa4 and is_level_b complete the family; only the tests ask them.
constexpr bool is_pdfa4(ValidationProfile p) { return kPdfA4.contains(p); }
constexpr bool is_pdfua(ValidationProfile p) { return kPdfUa.contains(p); }
constexpr bool is_level_a(ValidationProfile p) { return kLevelA.contains(p); }
constexpr bool is_level_b(ValidationProfile p) { return kLevelB.contains(p); }
constexpr bool is_level_u(ValidationProfile p) { return kLevelU.contains(p); }
constexpr bool is_implemented(ValidationProfile p) { return kImplemented.contains(p); }

// The rule-identifier prefix that PDF/A-2 and PDF/A-3 reports show in place
// of "PDFA1A"/"PDFA1B" ("PDFA2B" ...); none for every other profile.
std::optional<std::string_view> pdfa_report_prefix(ValidationProfile p);

}  // namespace tessora::rules::profiles
