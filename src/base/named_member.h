// A record's member with its name, for the tables that state a record's
// members once so that code can walk every one of them by name.
#pragma once

#include <string_view>

namespace tessora {

template <typename Record, typename Value>
struct NamedMember {
    std::string_view name;
    Value Record::*member;
};

}  // namespace tessora
