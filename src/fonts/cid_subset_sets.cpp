// /CIDSet of CIDFont subsets: every CID that a subset renders (PDF/A) and
// every CID its program holds (PDF/UA-1) must be flagged in the bit string.
#include "fonts/parsed_program.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"

#include <algorithm>

namespace tessora::fonts {

namespace {

// Bit 7 - cid % 8 of byte cid / 8, most significant first; a CID beyond the
// stream is not flagged.
bool flagged(std::string_view bitmap, uint32_t cid) {
    const size_t byte = cid / 8;
    return byte < bitmap.size() && (uint8_t(bitmap[byte]) >> (7 - cid % 8)) & 1;
}

// The CIDs that the program holds, all flagged: none when the program cannot
// say. CIDFontType0C: the CIDs of glyphs 1 on (a name-keyed program's CIDs
// are its glyph indexes); CIDFontType2: the CIDs whose
// /CIDToGIDMap glyph lies inside the program.
struct ProgramCidSource {
    std::shared_ptr<const ParsedProgram> program;
    CidToGidMap map;
};

bool every_program_cid_flagged(const ProgramCidSource& source, std::string_view bitmap) {
    const ParsedProgram& program = *source.program;
    if (program.cff) {
        for (uint32_t glyph = 1; glyph < program.cff->glyph_count; ++glyph) {
            const auto cid = program.cff->cid_keyed ? fontfile::cff_glyph_cid(*program.cff, uint16_t(glyph))
                                                    : std::optional<uint16_t>(uint16_t(glyph));
            if (cid && *cid != 0 && !flagged(bitmap, *cid)) return false;
        }
        return true;
    }
    const auto glyph_count = program.truetype->glyph_count;
    if (!glyph_count) return true;  // no CID known to be present
    if (source.map.kind == CidToGidMap::Kind::Identity) {
        const uint32_t end = std::min<uint32_t>(*glyph_count, 0x10000);
        for (uint32_t cid = 1; cid < end; ++cid)
            if (!flagged(bitmap, cid)) return false;
        return true;
    }
    const std::string_view table = source.map.table->view();
    if (table.size() <= 3) return true;
    for (uint32_t cid = 1; cid < 0x10000 && 2 * size_t(cid) + 2 <= table.size(); ++cid) {
        const uint16_t glyph = uint16_t(uint8_t(table[2 * cid]) << 8 | uint8_t(table[2 * cid + 1]));
        if (glyph != 0 && glyph < *glyph_count && !flagged(bitmap, cid)) return false;
    }
    return true;
}

// The descendant of a Type 0 font when it is a CIDFont subset with a /CIDSet
// stream, with that stream's bytes.
struct SubsetCidSet {
    FontModel* descendant = nullptr;
    bool type2 = false;
    std::shared_ptr<const pdf::ByteBuffer> bitmap;
};

Result<std::optional<SubsetCidSet>, PdfError> subset_cid_set(FontResources& resources, FontModel& font) {
    const Resolver& resolver = resources.resolver;
    TESSORA_TRY(descendant, font.descendant_font(resources));
    if (!descendant) return std::optional<SubsetCidSet>{};
    const FontKind kind = descendant->kind();
    if (kind != FontKind::CIDFontType0 && kind != FontKind::CIDFontType2) return std::optional<SubsetCidSet>{};
    TESSORA_TRY(base_font, resolver.name(descendant->dictionary(), "BaseFont"));
    if (!base_font || !is_subset_font_name(*base_font)) return std::optional<SubsetCidSet>{};
    TESSORA_TRY(descriptor, descendant->descriptor(resolver));
    if (!descriptor) return std::optional<SubsetCidSet>{};
    TESSORA_TRY(cid_set, resolver.stream(*descriptor, "CIDSet"));
    if (!cid_set) return std::optional<SubsetCidSet>{};  // the composite-font check reports it
    TESSORA_TRY(bitmap, resources.kept_stream_bytes(*cid_set));
    return std::optional<SubsetCidSet>(SubsetCidSet{descendant, kind == FontKind::CIDFontType2, std::move(bitmap)});
}

}  // namespace

Result<void, PdfError> inspect_rendered_cid_subset_sets(FontModel& model, FontResources& resources,
                                                        FontSummary& findings) {
    if (!model.visible || model.codes().rendered.empty()) return {};
    TESSORA_TRY(rendered, model.rendered_cids(resources));
    if (!rendered) return {};
    TESSORA_TRY(subset, subset_cid_set(resources, model));
    if (!subset) return {};
    const std::vector<uint16_t>& cids = *rendered;
    const bool all_flagged = std::all_of(cids.begin(), cids.end(),
                                         [&](uint16_t cid) { return cid == 0 || flagged(subset->bitmap->view(), cid); });
    if (!all_flagged)
        findings.cid_subset_cidset.push_back(
            font_failure(model, "has a rendered CID absent from its descriptor /CIDSet"));
    return {};
}

Result<void, PdfError> inspect_cid_subset_sets_pdfua1(FontModel& model, FontResources& resources,
                                                      FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    TESSORA_TRY(subset, subset_cid_set(resources, model));
    if (!subset) return {};

    TESSORA_TRY(program_stream,
                subset->descendant->font_file(resolver, subset->type2 ? FontFileKey::FontFile2 : FontFileKey::FontFile3));
    if (!program_stream) return {};
    ProgramCidSource source;
    if (subset->type2) {
        const pdf::Object* map_entry = subset->descendant->dictionary().find("CIDToGIDMap");
        if (!map_entry) return {};
        TESSORA_TRY(program, resources.parsed_program(*program_stream, false));
        if (!program->truetype) return {};
        TESSORA_TRY(map, resources.cid_to_gid_map(*map_entry));
        if (map.kind == CidToGidMap::Kind::Unavailable) return {};
        source = {program, map};
    } else {
        TESSORA_TRY(program_subtype, resources.font_file_subtype(*program_stream));
        if (program_subtype.kind != FontFileKind::CIDFontType0C) return {};
        TESSORA_TRY(program, resources.parsed_program(*program_stream, true));
        if (!program->cff) return {};
        source = {program, {}};
    }
    if (!every_program_cid_flagged(source, subset->bitmap->view()))
        findings.cid_subset_cidset_pdfua1.push_back(
            font_failure(model, "does not identify every CID present in its embedded font program"));
    return {};
}

}  // namespace tessora::fonts
