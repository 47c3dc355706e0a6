// What content reads of a simple font's dictionary to show its glyphs: the
// /Encoding as a base encoding plus /Differences, and the Type 3 glyph
// procedures that shown codes select through it. It lives with content, the
// lowest layer that needs it (Type 3 glyph procedures run as content); the
// font checks read the same encoding from here.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/object_key.h"
#include "core/resolver.h"
#include "fontfile/encodings.h"
#include "pdf/object.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace tessora::content {

// Reads /Encoding: a name sets the base encoding; a dictionary gives
// /BaseEncoding and /Differences; anything else gives nothing. A /Differences
// array is walked with a running code that an integer sets and every name
// (stored or not, when a code is held) advances; codes outside 0 to 255 are
// not stored, and an addition past the 64-bit range leaves no code held.
// The only error is a breached reference depth.
Result<fontfile::encodings::SimpleFontEncoding, PdfError> simple_font_encoding(const Resolver& resolver,
                                                                               const pdf::Dictionary& font);

// Simple-font encodings read once per /Encoding dictionary, however many
// fonts name it and however often they show text: a /Differences array of a
// hundred thousand entries is read once, not once per font or operation. It
// owns every encoding it hands out: one entry per encoding dictionary met,
// each what its array holds, and one per base encoding that a name (or no
// dictionary) gives, so it is bounded by the document.
class SimpleFontEncodings {
public:
    using Encoding = std::shared_ptr<const fontfile::encodings::SimpleFontEncoding>;
    // As simple_font_encoding reads the font's /Encoding; it lives as long as
    // this cache.
    Result<const fontfile::encodings::SimpleFontEncoding*, PdfError> of(const Resolver& resolver,
                                                                        const pdf::Dictionary& font);

private:
    std::unordered_map<ObjectKey, Encoding> by_dictionary_;  // by the /Encoding dictionary resolved
    std::map<std::optional<fontfile::encodings::PredefinedEncoding>, Encoding> by_base_encoding_;
};

// The distinct glyph names that the codes select under a simple-font
// encoding, in byte order of the names; codes without a name are dropped.
std::vector<std::string> type3_glyph_names(const fontfile::encodings::SimpleFontEncoding& encoding,
                                           std::string_view codes);

}  // namespace tessora::content
