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

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// A Type 3 font as its text runs it, read once: its /CharProcs and
// /Resources, and the glyphs its codes select, so that text shown again
// builds no glyph names or lookups again. A glyph is a name the encoding
// gives a code and /CharProcs holds; codes naming one glyph share it, and
// glyphs are numbered in byte order of their names, the order in which the
// glyphs one text selects run.
struct Type3Font {
    struct Glyph {
        std::string_view name;  // the encoding's, which the encodings cache keeps
        const pdf::Object* procedure = nullptr;  // the /CharProcs entry as stored
        // Learnt when the glyph first runs, as its procedure always reads the
        // same: whether it is a stream, and the resources it names itself.
        enum class Reading : uint8_t { Unread, NotAStream, Stream, StreamWithResources } reading = Reading::Unread;
        const pdf::Dictionary* own_resources = nullptr;  // with StreamWithResources: none when no dictionary
        // Where the glyph runs under `Type3Font::location_label`, built when
        // first needed and never changed afterwards: a glyph running inside
        // itself may still be using it.
        std::string location;
    };
    static constexpr uint16_t kNoGlyph = 0xFFFF;

    // Of every code, or of `only_codes` alone.
    Type3Font(const pdf::Dictionary* procedures, const pdf::Dictionary* resources,
              const fontfile::encodings::SimpleFontEncoding& encoding,
              std::optional<std::string_view> only_codes = std::nullopt);

    // Calls `visit` with each distinct glyph the codes select, in glyph order,
    // and stops at its first error.
    template <typename Visit>
    Result<void, PdfError> for_each_glyph(std::string_view codes, Visit&& visit) {
        if (codes.size() == 1) {
            const uint16_t only = glyph_of_code[uint8_t(codes[0])];
            if (only == kNoGlyph) return {};
            return visit(glyphs[only]);
        }
        std::array<uint64_t, 4> selected{};
        for (char code : codes) {
            const uint16_t glyph = glyph_of_code[uint8_t(code)];
            if (glyph != kNoGlyph) selected[glyph / 64] |= uint64_t(1) << (glyph % 64);
        }
        for (size_t word = 0; word < selected.size(); ++word) {
            for (uint64_t bits = selected[word]; bits != 0; bits &= bits - 1) {
                TESSORA_TRY_VOID(visit(glyphs[word * 64 + size_t(__builtin_ctzll(bits))]));
            }
        }
        return {};
    }

    const pdf::Dictionary* procedures = nullptr;
    const pdf::Dictionary* resources = nullptr;
    std::vector<Glyph> glyphs;
    std::array<uint16_t, 256> glyph_of_code{};
    // The font label the glyphs' locations are built for: the first that
    // showed text with the font. Text shown under another label builds its
    // locations each time.
    std::optional<std::string> location_label;
};

// The Type 3 fonts that showed text, each read once, with their encodings.
// It keeps a bounded number of fonts and of location bytes: past either,
// fonts are read and locations built again for each text, as without it.
class Type3Fonts {
public:
    // The font's reading, or none when it has no /CharProcs dictionary; its
    // errors are those of reading /CharProcs, /Resources and /Encoding, in
    // that order, and are met again at every text. Past the bound the
    // reading of the shown `codes` alone is put in `uncached`, which the
    // caller keeps while it runs the glyphs: glyphs run inside them may read
    // other fonts.
    Result<Type3Font*, PdfError> of(const Resolver& resolver, const pdf::Dictionary& font, std::string_view codes,
                                    std::unique_ptr<Type3Font>& uncached);
    // Whether a location of this many bytes may be kept; counts it when so.
    bool keeps_location(size_t bytes);

private:
    static constexpr size_t kMaxFonts = 1024;
    static constexpr size_t kMaxLocationBytes = size_t(4) << 20;

    SimpleFontEncodings encodings_;
    // By the font dictionary as the resolver answers it; none for a font
    // without /CharProcs.
    std::unordered_map<ObjectKey, std::unique_ptr<Type3Font>> fonts_;
    size_t location_bytes_ = 0;
};

}  // namespace tessora::content
