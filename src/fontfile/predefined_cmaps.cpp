/*
 * Maps the name of a built-in CMap to its embedded text and reports which names belong to each of
 * two fixed lists. Both lists are constexpr arrays kept sorted, so every membership test is a
 * binary search. get() checks a name against the full list before it builds the data path, so an
 * unknown name never reaches embedded_data. names() and iso_table_118_names() return views of the
 * arrays, which last for the whole program.
 */
#include "fontfile/predefined_cmaps.h"

#include "core/embedded_data.h"

#include <algorithm>
#include <array>
#include <string>

namespace tessora::fontfile::predefined_cmaps {

namespace {

using namespace std::string_view_literals;

// Sorted by bytes, so that a lookup is a binary search.
constexpr std::array kNames = {
    "83pv-RKSJ-H"sv, "90ms-RKSJ-H"sv, "90ms-RKSJ-V"sv, "90msp-RKSJ-H"sv, "90msp-RKSJ-V"sv, "90pv-RKSJ-H"sv,
    "90pv-RKSJ-V"sv, "Add-RKSJ-H"sv, "Add-RKSJ-V"sv, "Adobe-CNS1-0"sv, "Adobe-CNS1-1"sv, "Adobe-CNS1-2"sv,
    "Adobe-CNS1-3"sv, "Adobe-CNS1-4"sv, "Adobe-CNS1-5"sv, "Adobe-CNS1-6"sv, "Adobe-CNS1-7"sv, "Adobe-CNS1-UCS2"sv,
    "Adobe-GB1-0"sv, "Adobe-GB1-1"sv, "Adobe-GB1-2"sv, "Adobe-GB1-3"sv, "Adobe-GB1-4"sv, "Adobe-GB1-5"sv,
    "Adobe-GB1-6"sv, "Adobe-GB1-UCS2"sv, "Adobe-Japan1-0"sv, "Adobe-Japan1-1"sv, "Adobe-Japan1-2"sv,
    "Adobe-Japan1-3"sv, "Adobe-Japan1-4"sv, "Adobe-Japan1-5"sv, "Adobe-Japan1-6"sv, "Adobe-Japan1-7"sv,
    "Adobe-Japan1-UCS2"sv, "Adobe-Japan2-0"sv, "Adobe-KR-0"sv, "Adobe-KR-1"sv, "Adobe-KR-2"sv, "Adobe-KR-3"sv,
    "Adobe-KR-4"sv, "Adobe-KR-5"sv, "Adobe-KR-6"sv, "Adobe-KR-7"sv, "Adobe-KR-8"sv, "Adobe-KR-9"sv,
    "Adobe-KR-UCS2"sv, "Adobe-Korea1-0"sv, "Adobe-Korea1-1"sv, "Adobe-Korea1-2"sv, "Adobe-Korea1-UCS2"sv,
    "B5pc-H"sv, "B5pc-V"sv, "CNS-EUC-H"sv, "CNS-EUC-V"sv, "ETen-B5-H"sv, "ETen-B5-V"sv, "ETenms-B5-H"sv,
    "ETenms-B5-V"sv, "EUC-H"sv, "EUC-V"sv, "Ext-RKSJ-H"sv, "Ext-RKSJ-V"sv, "GB-EUC-H"sv, "GB-EUC-V"sv, "GB-H"sv,
    "GB-V"sv, "GBK-EUC-H"sv, "GBK-EUC-V"sv, "GBK2K-H"sv, "GBK2K-V"sv, "GBKp-EUC-H"sv, "GBKp-EUC-V"sv, "GBT-EUC-H"sv,
    "GBT-EUC-V"sv, "GBT-H"sv, "GBT-V"sv, "GBTpc-EUC-H"sv, "GBTpc-EUC-V"sv, "GBpc-EUC-H"sv, "GBpc-EUC-V"sv, "H"sv,
    "HKscs-B5-H"sv, "HKscs-B5-V"sv, "Identity-H"sv, "Identity-V"sv, "KSC-EUC-H"sv, "KSC-EUC-V"sv, "KSCms-UHC-H"sv,
    "KSCms-UHC-HW-H"sv, "KSCms-UHC-HW-V"sv, "KSCms-UHC-V"sv, "KSCpc-EUC-H"sv, "KSCpc-EUC-V"sv, "UniAKR-UTF16-H"sv,
    "UniCNS-UCS2-H"sv, "UniCNS-UCS2-V"sv, "UniCNS-UTF16-H"sv, "UniCNS-UTF16-V"sv, "UniGB-UCS2-H"sv,
    "UniGB-UCS2-V"sv, "UniGB-UTF16-H"sv, "UniGB-UTF16-V"sv, "UniGB-UTF32-H"sv, "UniGB-UTF32-V"sv, "UniGB-UTF8-H"sv,
    "UniGB-UTF8-V"sv, "UniJIS-UCS2-H"sv, "UniJIS-UCS2-HW-H"sv, "UniJIS-UCS2-HW-V"sv, "UniJIS-UCS2-V"sv,
    "UniJIS-UTF16-H"sv, "UniJIS-UTF16-V"sv, "UniKS-UCS2-H"sv, "UniKS-UCS2-V"sv, "UniKS-UTF16-H"sv,
    "UniKS-UTF16-V"sv, "V"sv,
};

// A shorter list used only by is_pdfa_2_3_predefined_cmap. get() and names() use kNames alone, so
// a name such as UniGB-UTF32-H is found by get() but is not in this list.
constexpr std::array kIsoTable118Names = {
    "83pv-RKSJ-H"sv, "90ms-RKSJ-H"sv, "90ms-RKSJ-V"sv, "90msp-RKSJ-H"sv, "90msp-RKSJ-V"sv, "90pv-RKSJ-H"sv,
    "Add-RKSJ-H"sv, "Add-RKSJ-V"sv, "B5pc-H"sv, "B5pc-V"sv, "CNS-EUC-H"sv, "CNS-EUC-V"sv, "ETen-B5-H"sv,
    "ETen-B5-V"sv, "ETenms-B5-H"sv, "ETenms-B5-V"sv, "EUC-H"sv, "EUC-V"sv, "Ext-RKSJ-H"sv, "Ext-RKSJ-V"sv,
    "GB-EUC-H"sv, "GB-EUC-V"sv, "GBK-EUC-H"sv, "GBK-EUC-V"sv, "GBK2K-H"sv, "GBK2K-V"sv, "GBKp-EUC-H"sv,
    "GBKp-EUC-V"sv, "GBpc-EUC-H"sv, "GBpc-EUC-V"sv, "H"sv, "HKscs-B5-H"sv, "HKscs-B5-V"sv, "Identity-H"sv,
    "Identity-V"sv, "KSC-EUC-H"sv, "KSC-EUC-V"sv, "KSCms-UHC-H"sv, "KSCms-UHC-HW-H"sv, "KSCms-UHC-HW-V"sv,
    "KSCms-UHC-V"sv, "KSCpc-EUC-H"sv, "UniCNS-UCS2-H"sv, "UniCNS-UCS2-V"sv, "UniCNS-UTF16-H"sv, "UniCNS-UTF16-V"sv,
    "UniGB-UCS2-H"sv, "UniGB-UCS2-V"sv, "UniGB-UTF16-H"sv, "UniGB-UTF16-V"sv, "UniJIS-UCS2-H"sv,
    "UniJIS-UCS2-HW-H"sv, "UniJIS-UCS2-HW-V"sv, "UniJIS-UCS2-V"sv, "UniJIS-UTF16-H"sv, "UniJIS-UTF16-V"sv,
    "UniKS-UCS2-H"sv, "UniKS-UCS2-V"sv, "UniKS-UTF16-H"sv, "UniKS-UTF16-V"sv, "V"sv,
};

// Counts and order are checked at compile time: adding, removing or misplacing a name breaks the
// build until the count and order agree, because binary_search gives wrong answers on unsorted
// input.
static_assert(kNames.size() == 118);
static_assert(kIsoTable118Names.size() == 61);
static_assert(std::is_sorted(kNames.begin(), kNames.end()));
static_assert(std::is_sorted(kIsoTable118Names.begin(), kIsoTable118Names.end()));

// Works for both arrays despite their different sizes; std::string_view compares bytes, which is
// the order the static_asserts check.
template <size_t N>
bool contains(const std::array<std::string_view, N>& sorted, std::string_view name) {
    return std::binary_search(sorted.begin(), sorted.end(), name);
}

}  // namespace

std::optional<std::string_view> get(std::string_view name) {
    // Only listed names reach the data directory: a name is never a path.
    if (!contains(kNames, name)) return std::nullopt;
    // Built only after the membership test: get("Identity-H") reads cmaps/Identity-H, while any
    // unlisted name returns none before a path exists. The result is embedded_data's, passed on
    // unchanged.
    std::string path = "cmaps/";
    path.append(name);
    return embedded_data(path);
}

std::span<const std::string_view> names() { return kNames; }

std::span<const std::string_view> iso_table_118_names() { return kIsoTable118Names; }

}  // namespace tessora::fontfile::predefined_cmaps

namespace tessora::fontfile {

// Tests only the shorter list: Adobe-Japan1-6 and UniGB-UTF8-H are built-in names here, yet both
// give false.
bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
    return predefined_cmaps::contains(predefined_cmaps::kIsoTable118Names, name);
}

}  // namespace tessora::fontfile
