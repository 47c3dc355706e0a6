// An embedded CFF or sfnt program as the font checks read it, parsed once per
// stream and shared by every check and font that reads it.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "fontfile/cff.h"
#include "fontfile/truetype.h"
#include "fonts/font_dictionaries.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::fonts {

class FontModel;
struct FontResources;

// Views borrow the kept stream bytes or `cff->bytes`: the record is built in
// place and never moved.
struct ParsedProgram {
    std::optional<fontfile::RawTrueType> truetype;  // an sfnt program; none when it does not parse
    std::optional<fontfile::CffProgram> cff;        // none when it does not parse
    std::optional<fontfile::CffCidWidthReader> cff_widths;
    // CFF: (CID, glyph) for every glyph with a CID, the lowest glyph per CID,
    // ascending by CID.
    std::vector<std::pair<uint16_t, uint16_t>> cid_glyphs;

    // The glyphs that the sfnt cmap gave rendered bytes, by question (a
    // symbolic font's byte, or a character): each is put to the subtables
    // once per program, whose encoding records may number 65,535, however
    // many fonts share the program.
    struct CmapQuestion {
        bool symbolic_byte = false;
        uint32_t code = 0;
        // A character's: the Mac OS Roman code of its glyph name, -1 for none.
        int16_t mac_roman_code = -1;
        friend auto operator<=>(const CmapQuestion&, const CmapQuestion&) = default;
    };
    mutable std::map<CmapQuestion, std::optional<uint16_t>> cmap_answers;

    ParsedProgram() = default;
    ParsedProgram(const ParsedProgram&) = delete;
    ParsedProgram& operator=(const ParsedProgram&) = delete;

    // The lowest glyph of a CID; a name-keyed CFF program's glyph of that index.
    std::optional<uint16_t> cff_glyph_of_cid(uint16_t cid) const;
    // The advance width of a CFF glyph in thousandths of a text-space unit.
    std::optional<double> cff_glyph_width(uint16_t glyph) const;
};

// The parsed CFF program of the font's /FontFile3 when that stream's /Subtype
// is of `kind` (Type1C, CIDFontType0C); null otherwise, and when it does not
// parse as CFF.
Result<std::shared_ptr<const ParsedProgram>, PdfError> font_file3_cff_program(FontResources& resources,
                                                                              FontModel& font, FontFileKind kind);

// "has rendered CID {cid} width {program} in its embedded {kind} program but
// {declared} in {source}", both widths with three decimals.
std::string cid_width_mismatch_text(uint16_t cid, double program_width, std::string_view kind, double declared_width,
                                    std::string_view source);

}  // namespace tessora::fonts
