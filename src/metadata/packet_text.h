// Turning the bytes of an XMP packet into text before the XML parser sees
// it. Decoding never fails: UTF-32 and UTF-16 are recognised by their
// byte-order mark or by zero bytes, UTF-8 is taken as it is when valid, and
// anything else is read byte by byte with Latin-1 and Windows-1252 meanings.
#pragma once

#include <string>
#include <string_view>

namespace tessora::metadata {

// The packet's text as UTF-8.
std::string decode_xmp_packet(std::string_view bytes);

// Complete groups of four bytes as code units; a unit that is no scalar value
// becomes U+FFFD, and so does an incomplete final group.
std::string decode_utf32(std::string_view bytes, bool big_endian);

// Replaces the control characters XML forbids, raw or as character
// references (&#1; &#x1F; ...), by one space each; TAB, LF and CR stay.
void repair_xml_controls(std::string& text);

}  // namespace tessora::metadata
