// The built-in CMap resource files, found by exact name, and the set of CMap
// names that ISO 32000-1 lists as predefined (Table 118), which is a
// different, smaller set used only to classify names.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tessora::fontfile::predefined_cmaps {

// The text of the built-in CMap of that name (exact, case-sensitive); none
// for any other name.
std::optional<std::string_view> get(std::string_view name);

// The 118 names with a built-in file, sorted.
std::span<const std::string_view> names();
// The 61 names of ISO 32000-1 Table 118, sorted; only the tests list them.
std::span<const std::string_view> iso_table_118_names();

}  // namespace tessora::fontfile::predefined_cmaps

namespace tessora::fontfile {

// Whether the name is one of the 61 names of ISO 32000-1 Table 118.
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

}  // namespace tessora::fontfile
