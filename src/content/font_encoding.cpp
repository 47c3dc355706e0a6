#include "content/font_encoding.h"

#include "text/utf.h"

#include <bitset>
#include <set>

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
        if (code >= 0 && code <= 255) result.differences[uint8_t(code)] = text::sanitize_utf8(resolved->bytes());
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

std::vector<std::string> type3_glyph_names(const SimpleFontEncoding& encoding, std::string_view codes) {
    // A long string names at most 256 codes: each is looked up once.
    std::bitset<256> shown;
    for (char code : codes) shown.set(uint8_t(code));
    std::set<std::string, std::less<>> names;
    for (unsigned code = 0; code < 256; ++code) {
        if (!shown.test(code)) continue;
        if (const auto name = encoding.glyph_name(uint8_t(code))) names.emplace(*name);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace tessora::content
