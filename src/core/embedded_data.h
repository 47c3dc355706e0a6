// Built-in data files (data/ in the source tree), embedded at build time.
#pragma once

#include <optional>
#include <string_view>

namespace tessora {

// The bytes of data/<name>, e.g. embedded_data("cmaps/UniGB-UCS2-H").
std::optional<std::string_view> embedded_data(std::string_view name);

}  // namespace tessora
