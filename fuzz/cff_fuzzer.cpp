// Reads the input as a bare CFF program through every reader: the font-table view
// with all its lookups, the CID width readers, and the DICT, INDEX and charstring
// readers on the raw bytes. Checks that the two ways of reading CID widths and FD
// indexes agree and that lookups stay inside the program.
#include "fontfile/cff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace ff = tessora::fontfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)ff::cff_dict(bytes);
    (void)ff::cff_index(bytes, 0);
    (void)ff::cff_charstring_width(bytes, 500, 300);

    if (auto program = ff::read_cff(bytes)) {
        if (program->glyph_count == 0) std::abort();
        for (unsigned code = 0; code < 256; ++code) {
            auto glyph = ff::cff_glyph_for_code(*program, static_cast<uint8_t>(code));
            if (glyph && (*glyph == 0 || *glyph >= program->glyph_count)) std::abort();
        }
        const auto names = ff::type1c_program_char_names(*program);
        if (names.size() > program->glyph_count) std::abort();
        for (const auto& name : names) {
            auto glyph = ff::cff_glyph_by_name(*program, name);
            if (!glyph || ff::cff_glyph_name(*program, *glyph) != name) std::abort();
        }
        for (uint16_t g = 0; g < program->glyph_count && g < 512; ++g) {
            (void)ff::cff_glyph_advance(*program, g);
            (void)ff::cff_glyph_cid(*program, g);
        }
        (void)ff::cff_font_matrix_scale_x(*program);
    }

    auto reader = ff::cff_cid_width_reader(bytes);
    for (uint16_t g = 0; g < 64; ++g) {
        const auto once = ff::cff_cid_glyph_width(bytes, g);
        const auto prepared = reader ? ff::cff_cid_glyph_width(*reader, g) : std::nullopt;
        if (once.has_value() != prepared.has_value()) std::abort();
        if (once && !(*once == *prepared || (*once != *once && *prepared != *prepared))) std::abort();
    }

    // The FDSelect readers on the input as a table at offset 0.
    const auto table = ff::cff_fd_select_table(bytes, 0, 300);
    for (uint16_t g = 0; g < 300; ++g) {
        const auto single = ff::cff_fd_select(bytes, 0, g);
        if (table[g] != (single ? int16_t{*single} : int16_t{-1})) std::abort();
    }
    return 0;
}
