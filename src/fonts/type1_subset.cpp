// The /CharSet of Type 1 font subsets: it must exist, name exactly the
// glyphs of the embedded program (PDF/UA-1), and name every glyph that
// rendered bytes select.
#include "content/font_encoding.h"
#include "fontfile/cff.h"
#include "fontfile/encodings.h"
#include "fontfile/type1.h"
#include "fonts/cid_fonts.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"
#include "fonts/parsed_program.h"

namespace tessora::fonts {

namespace {

// The program of a subset: a /FontFile stream, else a Type1C /FontFile3 stream.
struct SubsetProgram {
    // Null when the font has neither a /FontFile nor a Type1C /FontFile3 stream.
    const pdf::Stream* stream = nullptr;
    bool compact = false;  // a CFF program
};

// /FontFile wins when both exist. A /FontFile3 counts only when its subtype is Type1C; otherwise
// the result's stream stays null.
Result<SubsetProgram, PdfError> subset_program(FontResources& resources, FontModel& font) {
    TESSORA_TRY(type1, font.font_file(resources.resolver, FontFileKey::FontFile));
    if (type1) return SubsetProgram{type1, false};
    TESSORA_TRY(compact, font.font_file(resources.resolver, FontFileKey::FontFile3));
    if (!compact) return SubsetProgram{};
    TESSORA_TRY(subtype, resources.font_file_subtype(*compact));
    if (subtype.kind != FontFileKind::Type1C) return SubsetProgram{};
    return SubsetProgram{compact, true};
}

// A font without a /BaseFont name is never treated as a subset.
Result<bool, PdfError> is_subset_font(const Resolver& resolver, const pdf::Dictionary& font) {
    TESSORA_TRY(base_font, resolver.name(font, "BaseFont"));
    return base_font && is_subset_font_name(*base_font);
}

}  // namespace

// The first-sight subset check: a missing /CharSet is reported here once, and the later
// rendered-glyph pass stays silent about it.
Result<void, PdfError> inspect_type1_subset_font(FontModel& model, FontResources& resources,
                                                 FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    const std::optional<PdfObjectId>& id = model.object_id();
    const std::string& label = model.label();
    TESSORA_TRY(subset, is_subset_font(resolver, model.dictionary()));
    if (!subset) return {};
    TESSORA_TRY(descriptor, model.descriptor(resolver));
    std::optional<std::string_view> charset;
    // Without a descriptor, charset stays empty and the font is reported as lacking /CharSet.
    if (descriptor) {
        TESSORA_TRY(stored, resolver.string(*descriptor, "CharSet"));
        charset = stored;
    }
    if (!charset) {
        findings.type1_subset_without_charset.push_back(
            font_failure(id, label, "is a Type1 subset without a descriptor /CharSet string"));
        return {};
    }

    TESSORA_TRY(program, subset_program(resources, model));
    if (!program.stream) return {};
    TESSORA_TRY(valid, resources.valid_font_program(program.compact ? FontFileKey::FontFile3 : FontFileKey::FontFile, *program.stream));
    // Programs that are missing or fail validation are not compared, because their names would
    // mean nothing.
    if (!valid) return {};
    std::set<std::string> program_names;
    if (program.compact) {
        TESSORA_TRY(parsed, resources.parsed_program(*program.stream, true));
        if (!parsed->cff) return {};
        program_names = fontfile::type1c_program_char_names(*parsed->cff);
    } else {
        TESSORA_TRY(type1, resources.type1_program(*program.stream));
        program_names = type1->char_names();
    }
    std::set<std::string_view> charset_names = fontfile::type1_charset_names(*charset);
    // .notdef is dropped from both sides, so it neither needs to be listed nor counts as an extra.
    program_names.erase(".notdef");
    charset_names.erase(".notdef");
    // A program naming only .notdef, or none, leaves nothing to compare.
    if (program_names.empty()) return {};
    // Both sets iterate in the same lexicographic order, so this fails on any name found on one
    // side only, extra /CharSet names included.
    const bool same = std::equal(program_names.begin(), program_names.end(), charset_names.begin(),
                                 charset_names.end());
    if (!same)
        findings.type1_charset_pdfua1.push_back(
            font_failure(id, label, "has a descriptor /CharSet that omits a glyph from its embedded Type1 program"));
    return {};
}

// Checks that every rendered byte whose glyph the program holds is named in the /CharSet. It
// records at most one finding per font.
Result<void, PdfError> inspect_rendered_type1_subset_charsets(FontModel& model, FontResources& resources,
                                                              FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    if (model.codes().rendered.empty()) return {};
    const pdf::Dictionary& font = model.dictionary();
    TESSORA_TRY(subset, is_subset_font(resolver, font));
    if (!subset) return {};
    TESSORA_TRY(descriptor, model.descriptor(resolver));
    if (!descriptor) return {};
    TESSORA_TRY(charset, resolver.string(*descriptor, "CharSet"));
    if (!charset) return {};  // reported at the font's first sight
    const std::set<std::string_view> charset_names = fontfile::type1_charset_names(*charset);

    TESSORA_TRY(program, subset_program(resources, model));
    // A subset with no usable program stream is reported as failing.
    bool fails = !program.stream;
    if (program.stream) {
        const std::set<std::string>* program_names = nullptr;
        const fontfile::CffProgram* cff = nullptr;
        if (program.compact) {
            TESSORA_TRY(parsed, resources.parsed_program(*program.stream, true));
            cff = parsed->cff ? &*parsed->cff : nullptr;
            // A Type1C stream that does not parse as CFF fails, and the loop below stops at once.
            fails = !cff;
        } else {
            TESSORA_TRY(type1, resources.type1_program(*program.stream));
            program_names = &type1->char_names();
            // A program whose charstrings cannot be read names no glyph to miss.
            if (program_names->empty()) return {};
        }
        TESSORA_TRY(encoding, model.encoding(resources));
        for (const unsigned code : model.codes().rendered.codes()) {
            // fails is reassigned for each code, so the loop must stop at the first failure to
            // keep it set.
            if (fails) break;
            // Only the dictionary's encoding names glyphs here. A code it leaves unnamed is
            // skipped, with no fallback to the program's own encoding.
            const auto name = encoding->glyph_name(uint8_t(code));
            if (!name) continue;
            // A name the program lacks is not the /CharSet's concern.
            const bool in_program = program.compact ? fontfile::cff_glyph_by_name(*cff, *name).has_value()
                                                    : program_names->contains(std::string(*name));
            fails = in_program && !charset_names.contains(*name);
        }
    }
    // A single failure stands for every offending byte of the font.
    if (fails)
        findings.type1_subset_charset.push_back(
            font_failure(model, "has a rendered Type1 glyph absent from its descriptor /CharSet"));
    return {};
}

}  // namespace tessora::fonts
