// Rendered text must map to Unicode: every code that a visible font renders
// needs a valid value in the font's ToUnicode CMap, unless the font's
// encoding, glyph names or character collection already give the mapping.
#include "content/font_encoding.h"
#include "fontfile/encodings.h"
#include "fontfile/type1.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"
#include "fonts/font_model.h"
#include "fonts/parsed_program.h"
#include "fonts/type0_cmap_checks.h"
#include "fonts/type1_program.h"
#include "text/utf.h"

#include <algorithm>

namespace tessora::fonts {

namespace {

using fontfile::encodings::PredefinedEncoding;

// A reader maps every name of the Latin character set and of the Symbol set
// to Unicode by its tables, whichever mix of the two a font uses; so glyphs
// named only so give their text without a ToUnicode CMap. An empty list
// gives nothing.
class GlyphNameList {
public:
    void add(std::string_view name) {
        named_ = true;
        all_mapped_ = all_mapped_ && (fontfile::encodings::is_latin_set_glyph_name(name) ||
                                      fontfile::encodings::is_symbol_set_glyph_name(name));
    }
    bool map_to_unicode() const { return named_ && all_mapped_; }

private:
    bool named_ = false;
    bool all_mapped_ = true;
};

// Type 1 fonts whose /CharSet or rendered glyph names are all Latin or
// Symbol names map to Unicode through those names.
Result<bool, PdfError> type1_names_exempt(FontResources& resources, FontModel& font,
                                          const fontfile::encodings::SimpleFontEncoding& encoding,
                                          const content::ByteCodes& rendered) {
    TESSORA_TRY(descriptor, font.descriptor(resources.resolver));
    if (descriptor) {
        TESSORA_TRY(charset, resources.resolver.string(*descriptor, "CharSet"));
        // Only a /CharSet that is text names glyphs a reader maps by its tables.
        if (charset && text::is_valid_utf8(*charset)) {
            GlyphNameList charset_names;
            for (std::string_view name : fontfile::type1_charset_names(*charset)) charset_names.add(name);
            if (charset_names.map_to_unicode()) return true;
        }
    }

    TESSORA_TRY(program_encoding, embedded_type1_program_encoding(resources, font));
    GlyphNameList rendered_names;
    for (const uint8_t code : rendered.codes()) {
        std::optional<std::string_view> name = encoding.glyph_name(code);
        if (!name && program_encoding) {
            if (auto entry = program_encoding->entries.find(code); entry != program_encoding->entries.end())
                name = entry->second;
            else if (program_encoding->uses_standard_encoding)
                name = fontfile::encodings::glyph_name(PredefinedEncoding::Standard, code);
        }
        if (name) rendered_names.add(*name);
    }
    return rendered_names.map_to_unicode();
}

bool is_adobe_cjk_collection(const fontfile::CidSystemInfo& info) {
    const std::string& ordering = info.ordering;
    return info.registry == "Adobe" &&
           (ordering == "GB1" || ordering == "CNS1" || ordering == "Japan1" || ordering == "Korea1");
}

// True when the font needs no ToUnicode CMap.
Result<bool, PdfError> unicode_mapping_exception(FontResources& resources, FontModel& use) {
    if (is_simple(use.kind())) {
        TESSORA_TRY(encoding, use.encoding(resources));
        if (encoding->base_encoding && encoding->base_encoding != PredefinedEncoding::Standard &&
            encoding->differences.empty())
            return true;
        if (!is_type1(use.kind())) return false;
        return type1_names_exempt(resources, use, *encoding, use.codes().rendered);
    }
    if (use.kind() == FontKind::Type0) {
        TESSORA_TRY(descendant, use.descendant_font(resources));
        if (!descendant) return false;
        TESSORA_TRY(info, cid_system_info(resources.resolver, descendant->dictionary()));
        return info && is_adobe_cjk_collection(*info);
    }
    return false;
}

}  // namespace

Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    FontResources& resources, FontModel& font) {
    TESSORA_TRY(stream, font.font_file(resources.resolver, FontFileKey::FontFile));
    if (stream) {
        TESSORA_TRY(program, resources.type1_program(*stream));
        return std::optional<fontfile::Type1ProgramEncoding>(program->encoding());
    }
    TESSORA_TRY(compact, font_file3_cff_program(resources, font, FontFileKind::Type1C));
    if (!compact) return std::optional<fontfile::Type1ProgramEncoding>{};
    // A CFF program's own encoding selects glyphs, which carry the names; a
    // code whose glyph the program lacks has none.
    const fontfile::CffProgram& cff = *compact->cff;
    fontfile::Type1ProgramEncoding encoding;
    for (unsigned code = 0; code < 256; ++code)
        if (auto glyph = fontfile::cff_glyph_for_code(cff, uint8_t(code)))
            if (auto name = fontfile::cff_glyph_name(cff, *glyph)) encoding.entries.emplace(uint8_t(code), *name);
    return std::optional<fontfile::Type1ProgramEncoding>(std::move(encoding));
}

Result<void, PdfError> inspect_rendered_unicode_mappings(FontModel& model, FontResources& resources,
                                                         FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    if (!model.visible || model.codes().rendered.empty()) return {};
    const pdf::Dictionary& font = model.dictionary();
    auto report = [&](std::string_view text) {
        findings.unicode_mapping.push_back(font_failure(model, text));
    };
    auto report_reserved_values = [&](const fontfile::UnicodeCmap& cmap) {
        if (!cmap.has_reserved_value()) return;
        const RuleFailure failure =
            font_failure(model, "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE");
        findings.unicode_value.push_back(failure);
        findings.unicode_value_pdfua1.push_back(failure);
    };
    TESSORA_TRY(exempt, unicode_mapping_exception(resources, model));
    if (exempt) {
        // The font's glyphs give its text, so it needs no ToUnicode CMap;
        // one that it carries must still hold no reserved value.
        TESSORA_TRY(cmap, model.to_unicode(resources));
        if (cmap) report_reserved_values(*cmap);
        return {};
    }

    const pdf::Object* stored = font.find("ToUnicode");
    if (!stored) {
        report("does not define a ToUnicode CMap for rendered text");
        if (model.kind() == FontKind::Type3) {
            // Latin or Symbol glyph names given by /Differences let the
            // text be mapped anyway.
            TESSORA_TRY(encoding, resolver.dictionary(font, "Encoding"));
            const pdf::Array* differences = nullptr;
            if (encoding) {
                TESSORA_TRY(array, resolver.array(*encoding, "Differences"));
                differences = array;
            }
            if (differences) {
                TESSORA_TRY(names, model.encoding(resources));
                GlyphNameList rendered_names;
                for (const uint8_t code : model.codes().rendered.codes())
                    if (auto name = names->glyph_name(code)) rendered_names.add(*name);
                if (rendered_names.map_to_unicode())
                    findings.unicode_mapping_type3_exempt.push_back(findings.unicode_mapping.back());
            }
        }
        return {};
    }
    TESSORA_TRY(to_unicode, resolver.resolve(*stored));
    if (!to_unicode) {
        report("has an unresolved ToUnicode entry");
        return {};
    }
    if (!to_unicode->is_stream()) {
        report("has a ToUnicode entry that is not a CMap stream");
        return {};
    }
    TESSORA_TRY(cmap, model.to_unicode(resources));
    if (!cmap) {
        report("has a malformed ToUnicode CMap");
        return {};
    }
    report_reserved_values(*cmap);

    // A code is mapped when it has an entry whose destination for it is valid
    // UTF-16BE; a bad destination for a code no text shows is no fault.
    bool complete = true;
    if (model.kind() == FontKind::Type0) {
        TESSORA_TRY(text, model.type0_text(resources));
        // Text that does not split into codes is not judged at all.
        if (!text || !text->rendered_codes) return {};
        complete = std::all_of(text->rendered_codes->begin(), text->rendered_codes->end(),
                               [&](std::string_view code) { return cmap->maps_validly(code); });
    } else {
        for (const uint8_t code : model.codes().rendered.codes()) {
            const char byte = char(code);
            complete = cmap->maps_validly(std::string_view(&byte, 1));
            if (!complete) break;
        }
    }
    if (!complete) report("has rendered character codes missing from or invalid in its ToUnicode CMap");
    return {};
}

}  // namespace tessora::fonts
