// Guards around every parse of XML taken from a PDF file (the XMP packet,
// the XFA form data): a byte scan before the parser refuses declarations,
// constructs that never end and over-deep nesting, and a tree walk after it
// measures the depth once more.
#pragma once

#include "base/result.h"
#include "metadata/xmp_error.h"
#include "xml/tree.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::metadata::xml_safety {

// The depth both callers pass.
inline constexpr size_t kXmlDepthLimit = 128;

struct TagEnd {
    size_t end = 0;             // just after the tag's '>'
    bool self_closing = false;  // the tag ends with "/" (blanks allowed before '>')
    friend bool operator==(const TagEnd&, const TagEnd&) = default;
};

// Scans one tag from start (the byte after '<'), skipping quoted runs.
// Fails with "unterminated XML tag".
Result<TagEnd, XmpError> find_xml_tag_end(std::string_view xml, size_t start);

// Fails with "unterminated XML construct", "unterminated XML tag",
// "DTD and XML declarations other than comments or CDATA are disabled" or
// "XML nesting depth exceeds {limit}".
Result<void, XmpError> preflight_xml_depth(std::string_view xml, size_t depth_limit);

// Fails with "XML nesting depth exceeds {limit}" when some element has more
// than depth_limit element ancestors-or-self.
Result<void, XmpError> validate_xml_depth(const xml::Document& document, size_t depth_limit);

}  // namespace tessora::metadata::xml_safety

namespace tessora::metadata {

// Byte positions in [start, end) at which a CDATA section begins, skipping
// comments and tags; an unterminated construct ends the list quietly. Empty
// unless start < end <= text length.
std::vector<size_t> cdata_positions(std::string_view text, size_t start, size_t end);

}  // namespace tessora::metadata
