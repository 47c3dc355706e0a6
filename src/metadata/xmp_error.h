// Why an XML text taken from the file (the XMP packet, XFA form data) is not
// read: the kind, and the text that reports it.
#pragma once

#include "base/kinded_error.h"

#include <cstdint>

namespace tessora::metadata {

enum class XmpErrorKind : uint8_t {
    Unterminated,        // a tag or construct that never ends
    DeclarationRefused,  // a DTD or a declaration other than a comment or CDATA
    TooDeep,             // nesting past the depth limit
    MalformedXml,        // text that the XML parser refuses
    NotXmpRdf,           // well-formed XML whose RDF the XMP rules do not allow
};

using XmpError = KindedError<XmpErrorKind>;

}  // namespace tessora::metadata
