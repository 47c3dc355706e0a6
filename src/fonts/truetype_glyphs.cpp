// Presence and widths of the glyphs that rendered bytes select in embedded
// simple TrueType fonts whose encoding the program can answer for.
#include "fontfile/encodings.h"
#include "fontfile/truetype.h"
#include "fonts/font_dictionaries.h"
#include "fonts/glyph_widths.h"
#include "fonts/font_checks.h"
#include "fonts/parsed_program.h"
#include "fonts/truetype_font.h"

#include <bitset>

namespace tessora::fonts {

namespace {

constexpr uint32_t kSymbolAreaStart = 0xF000;

// A symbolic font's byte, through every Unicode, Macintosh and Microsoft
// subtable in table order; the Microsoft Symbol subtable is asked for the
// byte in the symbol area first.
std::optional<uint16_t> symbolic_glyph(const fontfile::RawTrueType& program, uint8_t byte) {
    if (!program.cmap) return std::nullopt;
    for (const fontfile::TrueTypeCmapSubtable subtable : *program.cmap) {
        if (subtable.platform_id == 3 && subtable.encoding_id == 0) {
            if (auto glyph = fontfile::truetype_cmap_lookup(subtable, kSymbolAreaStart + byte)) return glyph;
        } else if (subtable.platform_id != 0 && subtable.platform_id != 1 && subtable.platform_id != 3) {
            continue;
        }
        if (auto glyph = fontfile::truetype_cmap_lookup(subtable, byte)) return glyph;
    }
    return std::nullopt;
}

}  // namespace

Result<void, PdfError> inspect_rendered_truetype_glyphs(FontModel& model, FontResources& resources,
                                                        FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    if (!model.embedded || model.codes().rendered.empty()) return {};
    TESSORA_TRY(descriptor, model.descriptor(resolver));
    if (!descriptor) return {};
    TESSORA_TRY(symbolic, is_symbolic_font(resources, descriptor));
    TESSORA_TRY(encoding, truetype_encoding(resources, model));
    // Only encodings the program's cmap can answer for are checked.
    const bool checked =
        symbolic ? !encoding.base_encoding
                 : (encoding.base_encoding == "WinAnsiEncoding" || encoding.base_encoding == "MacRomanEncoding") &&
                       (!encoding.has_differences || encoding.differences_compliant);
    if (!checked) return {};

    TESSORA_TRY(stream, model.font_file(resolver, FontFileKey::FontFile2));
    if (!stream) return {};
    TESSORA_TRY(parsed, resources.parsed_program(*stream, false));
    if (!parsed->truetype) return {};
    const fontfile::RawTrueType* program = &*parsed->truetype;
    TESSORA_TRY(widths, model.widths(resolver));
    // The character of a byte comes from the base encoding alone: the
    // differences have passed the name check above.
    const auto base = symbolic ? std::nullopt
                               : fontfile::encodings::predefined_encoding_from_pdf_name(*encoding.base_encoding);

    // A question put to the subtables asks each of them at most twice: the
    // work is charged to the step budget by the subtables asked, so that many
    // programs with tens of thousands of encoding records stay bounded.
    auto answer = [&](ParsedProgram::CmapQuestion question) -> Result<std::optional<uint16_t>, PdfError> {
        TESSORA_TRY(glyph, memoised(parsed->cmap_answers, question, [&]() -> Result<std::optional<uint16_t>, PdfError> {
            TESSORA_TRY_VOID(resources.charge_cmap_lookups(program->cmap ? program->cmap->size() : 0));
            if (question.symbolic_byte) return symbolic_glyph(*program, uint8_t(question.code));
            return program->non_symbolic_glyph(char32_t(question.code),
                                               question.mac_roman_code < 0
                                                   ? std::nullopt
                                                   : std::optional<uint8_t>(uint8_t(question.mac_roman_code)));
        }));
        return *glyph;
    };

    for (const uint8_t byte : model.codes().rendered.codes()) {
        const unsigned code = byte;
        std::optional<uint16_t> glyph;
        if (symbolic) {
            TESSORA_TRY(found, answer({true, byte}));
            glyph = found;
        } else if (const auto character = fontfile::encodings::code_unicode(*base, byte)) {
            // A Macintosh cmap is asked by the glyph name's place in Mac OS Roman.
            const auto name = fontfile::encodings::glyph_name(*base, byte);
            const auto mac_roman_code =
                name ? fontfile::encodings::code_of_glyph_name(fontfile::encodings::PredefinedEncoding::MacRoman, *name)
                     : std::nullopt;
            TESSORA_TRY(found, answer({false, *character, mac_roman_code ? int16_t(*mac_roman_code) : int16_t(-1)}));
            glyph = found;
        }
        // The cmap lookups never answer glyph 0, so a byte either reaches
        // a glyph of its own or none at all.
        if (!glyph) {
            findings.notdef_glyph.push_back(
                font_failure(model, "references the .notdef glyph for a rendered byte"));
        }
        if (!glyph || !program->glyph_count || *glyph >= *program->glyph_count) {
            findings.truetype_glyph_presence.push_back(
                font_failure(model, "has no embedded TrueType glyph for rendered byte " + std::to_string(code)));
            continue;
        }
        if (!widths->present() || !program->units_per_em) continue;
        const auto advance = program->glyph_hor_advance(*glyph);
        if (!advance) continue;
        TESSORA_TRY(dictionary_width, widths->width(resolver, byte));
        if (!dictionary_width) continue;
        const double program_width = double(*advance) * 1000.0 / double(*program->units_per_em);
        if (widths_disagree(program_width, *dictionary_width))
            findings.glyph_width.push_back(
                font_failure(model, width_mismatch_text(byte, program_width, "TrueType", *dictionary_width)));
    }
    return {};
}

}  // namespace tessora::fonts
