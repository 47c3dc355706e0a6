// Glyph presence, .notdef use and widths of the CIDs that Type 0 fonts
// render: CIDFontType2 descendants here, CIDFontType0 ones through the CFF
// glyph check.
#include "fontfile/font_matrix.h"
#include "fonts/parsed_program.h"
#include "fonts/font_dictionaries.h"
#include "fonts/glyph_widths.h"
#include "fonts/font_checks.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <memory>

namespace tessora::fonts {

namespace {

// Shared by both .notdef cases below, a rendered CID of 0 and a CID that maps to glyph 0, so the
// two give identical finding text.
constexpr std::string_view kNotdefCidText = "references the .notdef glyph for a rendered CID";

}  // namespace

// A CFF program that is not CID-keyed takes the CID as its glyph index when it is below
// glyph_count. Otherwise the glyph comes from cid_glyphs, which lower_bound needs sorted by CID.
// For example, with {(3,10),(7,12)}, CID 7 finds (7,12) and gives 12, while CID 5 lands on (7,12)
// and gives nothing.
std::optional<uint16_t> ParsedProgram::cff_glyph_of_cid(uint16_t cid) const {
    // Without CIDFont operators a CFF program in a CIDFontType0C stream takes
    // CIDs as glyph indexes.
    if (cff && !cff->cid_keyed) return cid < cff->glyph_count ? std::optional<uint16_t>(cid) : std::nullopt;
    const auto it = std::lower_bound(cid_glyphs.begin(), cid_glyphs.end(), std::make_pair(cid, uint16_t{0}));
    if (it == cid_glyphs.end() || it->first != cid) return std::nullopt;
    return it->second;
}

// The advance of a non-CID-keyed program is scaled by the x scale of its font matrix into
// thousandths of text space. A CID-keyed program's width comes from cff_widths, and there is none
// when that table is absent.
std::optional<double> ParsedProgram::cff_glyph_width(uint16_t glyph) const {
    if (cff && !cff->cid_keyed) {
        const auto advance = fontfile::cff_glyph_advance(*cff, glyph);
        if (!advance) return std::nullopt;
        return fontfile::advance_in_thousandths(*advance, fontfile::cff_font_matrix_scale_x(*cff));
    }
    if (!cff_widths) return std::nullopt;
    return fontfile::cff_cid_glyph_width(*cff_widths, glyph);
}

// For example, CID 5 with 500 in the program and 600 declared gives "has rendered CID 5 width
// 500.000 in its embedded CIDFontType2 program but 600.000 in /DW". Each number goes into its own
// 64-byte buffer.
std::string cid_width_mismatch_text(uint16_t cid, double program_width, std::string_view kind, double declared_width,
                                    std::string_view source) {
    char program[64];
    std::snprintf(program, sizeof program, " width %.3f in its embedded ", program_width);
    char declared[64];
    std::snprintf(declared, sizeof declared, " program but %.3f in ", declared_width);
    return "has rendered CID " + std::to_string(cid) + program + std::string(kind) + declared + std::string(source);
}

Result<void, PdfError> inspect_rendered_cidfont_glyphs(FontModel& model, FontResources& resources,
                                                       FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    // Returns before any CIDs are resolved when the font rendered no codes.
    if (model.codes().rendered.empty()) return {};
    TESSORA_TRY(rendered, model.rendered_cids(resources));
    if (!rendered) return {};
    const std::vector<uint16_t>& cids = *rendered;
    TESSORA_TRY(descendant, model.descendant_font(resources));
    if (!descendant) return {};
    // CIDFontType0 descendants take the same CID list through the CFF check. Kinds other than
    // these two are not checked here.
    if (descendant->kind() == FontKind::CIDFontType0) {
        TESSORA_TRY_VOID(inspect_rendered_cff_cidfont_glyphs(model, resources, findings, *descendant, cids));
        return {};
    }
    if (descendant->kind() != FontKind::CIDFontType2) return {};

    const pdf::Object* map_entry = descendant->dictionary().find("CIDToGIDMap");
    if (!map_entry) return {};  // the composite-font check reports the missing map
    TESSORA_TRY(program_stream, descendant->font_file(resolver, FontFileKey::FontFile2));
    if (!program_stream) return {};
    TESSORA_TRY(program, resources.parsed_program(*program_stream, false));
    // Only a TrueType face can answer the glyph count and advance questions below.
    if (!program->truetype) return {};
    const fontfile::RawTrueType& face = *program->truetype;
    TESSORA_TRY(map, resources.cid_to_gid_map(*map_entry));
    TESSORA_TRY(widths, descendant->cid_widths(resources));

    for (uint16_t cid : cids) {
        // CID 0 is reported without a map lookup and is not checked for presence or width.
        if (cid == 0) {
            findings.notdef_glyph.push_back(font_failure(model, kNotdefCidText));
            continue;
        }
        const auto glyph = map.glyph_for(cid);
        // A CID that the map gives no glyph for is skipped silently.
        if (!glyph) continue;
        // Glyph 0 is reported but still goes on to the presence and width checks.
        if (*glyph == 0) findings.notdef_glyph.push_back(font_failure(model, kNotdefCidText));
        // An unknown glyph count counts as missing. With glyph_count 100, glyph 100 is already out
        // of range.
        if (!face.glyph_count || *glyph >= *face.glyph_count) {
            findings.truetype_glyph_presence.push_back(
                font_failure(model, "has no embedded CIDFontType2 glyph for rendered CID " + std::to_string(cid)));
            continue;
        }
        const auto advance = face.glyph_hor_advance(*glyph);
        const auto declared = widths->width_for(cid);
        // Any missing value skips the comparison, and a units_per_em of 0 is skipped so that the
        // division below never divides by zero.
        if (!advance || !face.units_per_em || *face.units_per_em == 0 || !declared) continue;
        // For example, an advance of 1024 at 2048 units per em gives 500 thousandths.
        const double program_width = double(*advance) * 1000.0 / double(*face.units_per_em);
        if (widths_disagree(program_width, *declared))
            findings.glyph_width.push_back(
                font_failure(model, cid_width_mismatch_text(cid, program_width, "CIDFontType2", *declared, "/DW")));
    }
    return {};
}

}  // namespace tessora::fonts
