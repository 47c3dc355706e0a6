// Compact Font Format programs (Adobe Technical Notes 5176 and 5177), as
// embedded in /FontFile3 streams of subtype Type1C or CIDFontType0C.
//
// Two views of one program:
// - the small readers (`cff_number`, `cff_index`, `cff_dict`, `cff_fd_select`,
//   `cff_charstring_width`, `cff_cid_glyph_width`) that compute the advance width of a
//   glyph of a CID-keyed program exactly as the width check needs it;
// - the font-table view (`read_cff` and the `cff_glyph_*` lookups): whether the program
//   parses at all, its glyphs by code and by name, glyph names, CIDs, advance widths and
//   the horizontal scale of its font matrix.
// Nothing here fails on malformed data: what cannot be read is absent. Every walk is
// bounded by the program's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::fontfile {

// ---- Small readers ----------------------------------------------------------------

struct CffNumber {
    double value = 0;
    size_t length = 0;  // bytes consumed
};

// One integer or 16.16 fixed operand at the start of `bytes`; none for byte 30 (a real)
// and every other byte that starts no number, or when the bytes end too early.
std::optional<CffNumber> cff_number(std::string_view bytes);

struct CffRange {
    size_t offset = 0;  // into the program
    size_t length = 0;
};

struct CffIndex {
    std::vector<CffRange> items;
    size_t end = 0;  // first byte after the INDEX
};

// The INDEX at `offset`; none when any of its offsets does not fit the program.
std::optional<CffIndex> cff_index(std::string_view program, size_t offset);

// Operator key (one-byte operator b: b; escaped operator 12 b: 1200 + b) to operands.
using CffDict = std::map<uint16_t, std::vector<double>>;

// Never fails: a damaged DICT gives what could be read before the damage.
CffDict cff_dict(std::string_view dict);

// The first operand of `key` as an offset: truncated towards zero, usable only in
// 0..4294967295.
std::optional<uint32_t> cff_dict_offset(const CffDict& dict, uint16_t key);

// The FD index of `glyph` in the FDSelect table at `offset` (formats 0 and 3). Only
// the tests and the fuzz target ask one glyph; the width reading takes the table.
std::optional<uint8_t> cff_fd_select(std::string_view program, size_t offset, uint16_t glyph);

// `cff_fd_select` of the glyphs 0 to glyph_count - 1 at once (-1: no FD index), in time
// linear in the glyphs and the ranges.
std::vector<int16_t> cff_fd_select_table(std::string_view program, size_t offset, uint16_t glyph_count);

// Width defaults and local subroutines of one Private DICT.
struct CffPrivate {
    double default_width_x = 0;
    double nominal_width_x = 0;
    std::optional<CffIndex> local_subrs;
};

// The advance width a Type 2 charstring declares (glyph-space units): an extra first
// operand of the first stem hint, hint or counter mask, moveto or endchar, else
// defaultWidthX. A charstring alone has no subroutines: one that calls a subroutine
// before that operator, or whose first other operator comes first, has no width.
// Only the tests and the fuzz target read a charstring alone.
std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width_x,
                                           double default_width_x);

// The advance width of `glyph` of a CID-keyed program in thousandths of a text-space
// unit, scaled by the Top DICT's FontMatrix; subroutine calls before the width are
// followed into the glyph's FD's local and the global subroutines. None for name-keyed
// programs and for a glyph whose width the charstring does not decide.
std::optional<double> cff_cid_glyph_width(std::string_view program, uint16_t glyph);

// What `cff_cid_glyph_width` reads for every glyph alike (INDEXes, DICTs, the FD of each
// glyph), read once for callers that ask for many glyphs. Borrows the program bytes.
struct CffCidWidthReader {
    std::string_view program;
    CffIndex charstrings;
    std::optional<CffIndex> global_subrs;  // none when it or the String INDEX does not read
    std::vector<int16_t> fd_of_glyph;      // -1: no FD
    std::vector<std::optional<CffPrivate>> fd_privates;  // none: no readable Private DICT
    double scale = 0.001;
};

std::optional<CffCidWidthReader> cff_cid_width_reader(std::string_view program);

// The same answer as `cff_cid_glyph_width` of the reader's program.
std::optional<double> cff_cid_glyph_width(const CffCidWidthReader& reader, uint16_t glyph);

// ---- Font-table view ----------------------------------------------------------------

// A program that parsed: header, Name, Top DICT, String and Global Subr INDEXes, a
// non-empty CharStrings INDEX, its charset, and for CID-keyed programs (those with
// /ROS) the FDArray and FDSelect. Owns a copy of the program bytes.
struct CffProgram {
    std::string bytes;
    bool cid_keyed = false;
    uint16_t glyph_count = 0;
    CffIndex strings;
    CffIndex global_subrs;
    CffIndex charstrings;
    // Per glyph: its SID (name-keyed) or CID (CID-keyed); none where the charset does
    // not reach.
    std::vector<std::optional<uint16_t>> charset;
    // Name-keyed: the glyph of each code through the program's own encoding; 0 is none.
    std::array<uint16_t, 256> code_to_glyph{};
    std::array<double, 6> font_matrix{0.001, 0, 0, 0.001, 0, 0};
    CffPrivate top_private;             // name-keyed
    std::vector<CffPrivate> fd_privates;  // CID-keyed, by FD index
    std::vector<int16_t> fd_of_glyph;     // CID-keyed: the FD index of each glyph, -1: none
};

// Parses the bytes as a bare CFF table; none when they do not parse.
std::optional<CffProgram> read_cff(std::string_view bytes);

// The glyph of `code` through the program's own encoding; none for an unmapped code and
// for CID-keyed programs.
std::optional<uint16_t> cff_glyph_for_code(const CffProgram& program, uint8_t code);

// The lowest glyph whose name is `name`; none for CID-keyed programs.
std::optional<uint16_t> cff_glyph_by_name(const CffProgram& program, std::string_view name);

// The name of a glyph of a name-keyed program (a standard string or one of the String
// INDEX); none for CID-keyed programs and glyphs without a name.
std::optional<std::string_view> cff_glyph_name(const CffProgram& program, uint16_t glyph);

// The CID of a glyph of a CID-keyed program; none for name-keyed programs.
std::optional<uint16_t> cff_glyph_cid(const CffProgram& program, uint16_t glyph);

// The advance width of a glyph in font units, read from its charstring up to the first
// operator that clears the stack (subroutine calls followed, depth and steps capped).
std::optional<double> cff_glyph_advance(const CffProgram& program, uint16_t glyph);

// The horizontal scale of the font matrix (its first element).
double cff_font_matrix_scale_x(const CffProgram& program);

// The names of the glyphs 0 to glyph count - 1 that have one, sorted, no duplicates.
std::set<std::string> type1c_program_char_names(const CffProgram& program);

}  // namespace tessora::fontfile
