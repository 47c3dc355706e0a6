// Recognises XPath 1.0 expressions by their grammar alone: any function
// name, argument count, variable or namespace prefix is accepted, since no
// expression is ever evaluated.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessora::xml {

// Parentheses, predicates and function arguments nest at most this deep;
// deeper text is refused so that no input can exhaust the native stack.
inline constexpr size_t kXPathNestingCap = 256;

// True when the whole text is one XPath 1.0 expression (blanks around
// tokens allowed). The empty text and blanks alone are no expression.
bool is_xpath_expression(std::string_view text);

}  // namespace tessora::xml
