/*
 * Reads a simple font's /Encoding into a base encoding plus a table of /Differences names, and
 * builds Type 3 font readings on top of it. read_encoding does the reading. simple_font_encoding
 * calls it directly, while SimpleFontEncodings::of keeps one result per encoding dictionary and
 * one per base encoding, and hands out pointers that live as long as the cache. Type3Fonts::of
 * reads /CharProcs, /Resources and the encoding through its own encoding cache, and keeps one
 * Type3Font per font up to a bound. Past that bound the caller owns a reading of the shown codes
 * alone.
 */
#include "content/font_encoding.h"

#include <algorithm>

namespace tessora::content {

using fontfile::encodings::predefined_encoding_from_pdf_name;
using fontfile::encodings::SimpleFontEncoding;

namespace {

// The font's /Encoding entry, resolved.
Result<SimpleFontEncoding, PdfError> read_encoding(const Resolver& resolver, const std::optional<pdf::Object>& encoding) {
    SimpleFontEncoding result;
    if (!encoding) return result;
    if (encoding->is_name()) {
        result.base_encoding = predefined_encoding_from_pdf_name(encoding->bytes());
        return result;
    }
    if (!encoding->is_dictionary()) return result;
    const pdf::Dictionary& dictionary = *encoding->dictionary;

    TESSORA_TRY(base, resolver.name(dictionary, "BaseEncoding"));
    if (base) result.base_encoding = predefined_encoding_from_pdf_name(*base);

    TESSORA_TRY(differences, resolver.array(dictionary, "Differences"));
    if (!differences) return result;
    // The running code: an integer sets it and each name after it advances it by one, so [10 /a
    // /b] stores /a at 10 and /b at 11.
    int64_t code = 0;
    bool holds_code = false;
    for (const pdf::Object& element : *differences) {
        TESSORA_TRY(resolved, resolver.resolve(element));
        if (!resolved) continue;
        if (resolved->is_integer()) {
            code = resolved->integer;
            holds_code = true;
            continue;
        }
        if (!resolved->is_name() || !holds_code) continue;
        // A code outside 0 to 255 stores nothing, but the next line still advances it.
        if (code >= 0 && code <= 255) result.differences[uint8_t(code)] = std::string(resolved->bytes());
        // At the largest 64-bit value the addition fails, so no code is held and names are skipped
        // until the next integer.
        holds_code = !__builtin_add_overflow(code, int64_t{1}, &code);
    }
    return result;
}

}  // namespace

Result<SimpleFontEncoding, PdfError> simple_font_encoding(const Resolver& resolver, const pdf::Dictionary& font) {
    TESSORA_TRY(encoding, resolver.entry(font, "Encoding"));
    return read_encoding(resolver, encoding);
}

Result<const SimpleFontEncoding*, PdfError> SimpleFontEncodings::of(const Resolver& resolver,
                                                                    const pdf::Dictionary& font) {
    TESSORA_TRY(encoding, resolver.entry(font, "Encoding"));
    // Only a dictionary encoding is keyed by its own record, and it is looked up before reading,
    // so a large /Differences array is read once.
    const pdf::Dictionary* dictionary = encoding && encoding->is_dictionary() ? encoding->dictionary : nullptr;
    if (dictionary)
        if (auto known = by_dictionary_.find(ObjectKey::record(*dictionary)); known != by_dictionary_.end()) return known->second.get();
    TESSORA_TRY(read, read_encoding(resolver, encoding));
    if (dictionary) {
        Encoding& kept = by_dictionary_[ObjectKey::record(*dictionary)];
        kept = std::make_shared<const SimpleFontEncoding>(std::move(read));
        return kept.get();
    }
    // Without a dictionary the encoding is its base encoding alone.
    Encoding& kept = by_base_encoding_[read.base_encoding];
    if (!kept) kept = std::make_shared<const SimpleFontEncoding>(std::move(read));
    return kept.get();
}

Type3Font::Type3Font(const pdf::Dictionary* procedures_in, const pdf::Dictionary* resources_in,
                     const SimpleFontEncoding& encoding, std::optional<std::string_view> only_codes)
    : procedures(procedures_in), resources(resources_in) {
    glyph_of_code.fill(kNoGlyph);
    std::array<bool, 256> wanted;
    // With no only_codes every code is wanted; otherwise only the bytes of the shown codes are.
    wanted.fill(!only_codes);
    if (only_codes)
        for (char code : *only_codes) wanted[uint8_t(code)] = true;
    // Each code's name once; the glyphs, distinct names that /CharProcs
    // holds, numbered in byte order of their names.
    std::array<std::optional<std::string_view>, 256> names;
    std::vector<std::string_view> sorted;
    for (unsigned code = 0; code < 256; ++code) {
        if (!wanted[code]) continue;
        const auto name = encoding.glyph_name(uint8_t(code));
        // A code whose name /CharProcs lacks keeps kNoGlyph and selects nothing.
        if (!name || !procedures->find(*name)) continue;
        names[code] = *name;
        sorted.push_back(*name);
    }
    // Sorting and removing duplicates gives each distinct name one glyph, so codes 65 and 97 that
    // both name /a share a glyph.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    glyphs.reserve(sorted.size());
    for (std::string_view name : sorted) {
        Glyph& glyph = glyphs.emplace_back();
        glyph.name = name;
        glyph.procedure = procedures->find(name);
    }
    for (unsigned code = 0; code < 256; ++code) {
        if (!names[code]) continue;
        // lower_bound finds the name's position in sorted, which is its glyph number because
        // glyphs was built in the same order.
        glyph_of_code[code] = uint16_t(std::lower_bound(sorted.begin(), sorted.end(), *names[code]) - sorted.begin());
    }
}

Result<Type3Font*, PdfError> Type3Fonts::of(const Resolver& resolver, const pdf::Dictionary& font,
                                            std::string_view codes, std::unique_ptr<Type3Font>& uncached) {
    const ObjectKey key = ObjectKey::record(font);
    if (auto known = fonts_.find(key); known != fonts_.end()) return known->second.get();
    TESSORA_TRY(procedures, resolver.dictionary(font, "CharProcs"));
    if (!procedures) {
        // A font without /CharProcs is remembered as null while the bound allows, so later texts
        // skip reading it.
        if (fonts_.size() < kMaxFonts) fonts_.emplace(key, nullptr);
        return nullptr;
    }
    TESSORA_TRY(resources, resolver.dictionary(font, "Resources"));
    TESSORA_TRY(encoding, encodings_.of(resolver, font));
    if (fonts_.size() >= kMaxFonts) {
        // Past kMaxFonts only the shown codes are mapped, and the caller owns the reading.
        uncached = std::make_unique<Type3Font>(procedures, resources, *encoding, codes);
        return uncached.get();
    }
    // A kept reading maps every code, so any later text with this font can use it.
    return fonts_.emplace(key, std::make_unique<Type3Font>(procedures, resources, *encoding)).first->second.get();
}

bool Type3Fonts::keeps_location(size_t bytes) {
    // A location that would pass the byte bound is refused and not counted.
    if (location_bytes_ + bytes > kMaxLocationBytes) return false;
    location_bytes_ += bytes;
    return true;
}

}  // namespace tessora::content
