// Glyph presence, .notdef use and widths of fonts whose program is CFF in a
// /FontFile3 stream: simple Type1C fonts by rendered byte, CIDFontType0C
// descendants by rendered CID.
#include "content/font_encoding.h"
#include "fontfile/encodings.h"
#include "fontfile/font_matrix.h"
#include "fonts/parsed_program.h"
#include "fonts/font_dictionaries.h"
#include "fonts/glyph_widths.h"
#include "fonts/font_checks.h"

#include <cmath>

namespace tessora::fonts {

// Returns an empty pointer, not an error, when the font has no /FontFile3, when its /Subtype is
// not `kind`, or when the parsed program has no CFF part. Only resolver failures propagate.
Result<std::shared_ptr<const ParsedProgram>, PdfError> font_file3_cff_program(FontResources& resources,
                                                                              FontModel& font,
                                                                              FontFileKind kind) {
    const std::shared_ptr<const ParsedProgram> none;
    TESSORA_TRY(stream, font.font_file(resources.resolver, FontFileKey::FontFile3));
    if (!stream) return none;
    TESSORA_TRY(subtype, resources.font_file_subtype(*stream));
    if (subtype.kind != kind) return none;
    TESSORA_TRY(program, resources.parsed_program(*stream, true));
    if (!program->cff) return none;
    return program;
}

Result<void, PdfError> inspect_rendered_cff_type1_glyphs(FontModel& model, FontResources& resources,
                                                         FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    // Only embedded fonts that render at least one code are checked.
    if (!model.embedded || model.codes().rendered.empty()) return {};
    TESSORA_TRY(program, font_file3_cff_program(resources, model, FontFileKind::Type1C));
    if (!program) return {};
    const fontfile::CffProgram& cff = *program->cff;
    TESSORA_TRY(encoding, model.encoding(resources));
    TESSORA_TRY(widths, model.widths(resolver));

    for (const unsigned code : model.codes().rendered.codes()) {
        // The reader's lookup by name is already the lowest glyph of that name.
        const auto name = encoding->glyph_name(uint8_t(code));
        // A code the encoding names is looked up by glyph name. Otherwise the lookup uses the
        // program's own code-to-glyph mapping.
        const auto glyph =
            name ? fontfile::cff_glyph_by_name(cff, *name) : fontfile::cff_glyph_for_code(cff, uint8_t(code));
        if (!glyph) {
            findings.type1_glyph_presence.push_back(
                font_failure(model, "has no embedded Type1C glyph for rendered byte " + std::to_string(code)));
            continue;
        }
        // Glyph 0 is .notdef. It is reported, and its width is still compared below.
        if (*glyph == 0)
            findings.notdef_glyph.push_back(
                font_failure(model, "references the .notdef glyph for a rendered byte"));
        const auto advance = fontfile::cff_glyph_advance(cff, *glyph);
        // When the program has no advance for the glyph, or the font declares no width for the
        // code, the comparison is skipped without a finding.
        if (!advance) continue;
        TESSORA_TRY(declared, widths->width(resolver, uint8_t(code)));
        if (!declared) continue;
        // The program's advance is scaled by the horizontal scale of the CFF FontMatrix, so it can
        // be compared with the declared width.
        const double program_width = fontfile::advance_in_thousandths(*advance, fontfile::cff_font_matrix_scale_x(cff));
        if (widths_disagree(program_width, *declared))
            findings.glyph_width.push_back(
                font_failure(model, width_mismatch_text(uint8_t(code), program_width, "Type1C", *declared)));
    }
    return {};
}

// `font` supplies only the object id and label of each finding. The program and the /W widths come
// from `cid_font`.
Result<void, PdfError> inspect_rendered_cff_cidfont_glyphs(const FontModel& font, FontResources& resources,
                                                           FontSummary& findings, FontModel& cid_font,
                                                           std::span<const uint16_t> cids) {
    const std::optional<PdfObjectId>& id = font.object_id();
    const std::string& label = font.label();
    TESSORA_TRY(program, font_file3_cff_program(resources, cid_font, FontFileKind::CIDFontType0C));
    if (!program) return {};
    TESSORA_TRY(widths, cid_font.cid_widths(resources));
    for (uint16_t cid : cids) {
        // CID 0 is reported as .notdef and not looked up in the program.
        if (cid == 0) {
            findings.notdef_glyph.push_back(font_failure(id, label, "references the .notdef glyph for a rendered CID"));
            continue;
        }
        const auto glyph = program->cff_glyph_of_cid(cid);
        // A CID the program cannot map to a glyph is a presence failure. No width is checked for
        // it.
        if (!glyph) {
            findings.truetype_glyph_presence.push_back(
                font_failure(id, label, "has no embedded CIDFontType0C glyph for rendered CID " + std::to_string(cid)));
            continue;
        }
        const auto program_width = program->cff_glyph_width(*glyph);
        const auto declared = widths->width_for(cid);
        // Both widths must be known. width_for gives none for a CID outside /W when /W stopped
        // early.
        if (program_width && declared && widths_disagree(*program_width, *declared))
            findings.glyph_width.push_back(font_failure(
                id, label, cid_width_mismatch_text(cid, *program_width, "CIDFontType0C", *declared, "/W or /DW")));
    }
    return {};
}

}  // namespace tessora::fonts
