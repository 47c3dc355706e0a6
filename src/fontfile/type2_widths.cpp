// The Type 2 charstring width interpreter, and the widths of the glyphs of CID-keyed programs.
#include "fontfile/cff_parts.h"

#include "base/depth_guard.h"
#include "fontfile/font_matrix.h"

#include <cmath>
#include <vector>

namespace tessora::fontfile {

using namespace cff_parts;

namespace {

uint16_t subr_bias(size_t count) {
    if (count < 1240) return 107;
    if (count < 33900) return 1131;
    return 32768;
}

constexpr size_t kType2StackLimit = 48;
// Type 2 subroutines nest at most ten deep.
constexpr size_t kType2SubrDepth = 10;
// Far more tokens than any width needs (at most 48 operands and their calls); a glyph
// that calls subroutines in a fan past this has no width.
constexpr size_t kWidthStepCap = 1024;

// A walk of a Type 2 charstring up to its first operator that is neither a subroutine
// call nor a return, with the operands pushed before it.
struct CharstringWalk {
    std::string_view program;
    const CffIndex* global_subrs = nullptr;
    const CffIndex* local_subrs = nullptr;
    size_t depth = 0;
    size_t steps = 0;
    int op = -1;  // 0..31, or 1200 + b for an escaped operator; -1: none
    std::vector<double> operands;
};

enum class Walked { operator_found, returned, failed };

Walked walk_charstring(CharstringWalk& walk, std::string_view code) {
    DepthGuard guard(walk.depth, kType2SubrDepth, DepthRule::refuse_deeper_than_limit);
    if (guard.exceeded()) return Walked::failed;
    for (size_t i = 0; i < code.size();) {
        if (++walk.steps > kWidthStepCap) return Walked::failed;
        const uint8_t b = byte_at(code, i);
        if (b == 28 || b >= 32) {
            auto n = cff_number(code.substr(i));
            if (!n || walk.operands.size() >= kType2StackLimit) return Walked::failed;
            walk.operands.push_back(n->value);
            i += n->length;
            continue;
        }
        if (b == 10 || b == 29) {  // callsubr, callgsubr
            const CffIndex* subrs = b == 10 ? walk.local_subrs : walk.global_subrs;
            if (!subrs || walk.operands.empty()) return Walked::failed;
            const double index = std::trunc(walk.operands.back()) + subr_bias(subrs->items.size());
            walk.operands.pop_back();
            if (!(index >= 0 && index < static_cast<double>(subrs->items.size()))) return Walked::failed;
            const Walked inner = walk_charstring(walk, item(walk.program, *subrs, static_cast<size_t>(index)));
            if (inner != Walked::returned) return inner;
            ++i;
            continue;
        }
        if (b == 11) return Walked::returned;
        walk.op = b != 12 ? b : i + 1 < code.size() ? 1200 + byte_at(code, i + 1) : -1;
        return Walked::operator_found;
    }
    // Running out of bytes returns from a subroutine; at the top there was no operator.
    return Walked::returned;
}

// The width of the Type 2 rules: the operand count before the first stack-clearing
// operator tells whether the width precedes the other arguments.
std::optional<double> type2_width(const CharstringWalk& walk, const CffPrivate& priv) {
    const size_t count = walk.operands.size();
    bool has_width = false;
    switch (walk.op) {
        case 1: case 3: case 18: case 23: case 19: case 20:  // stem hints, hintmask, cntrmask
            has_width = count % 2 == 1;
            break;
        case 21:  // rmoveto
            has_width = count > 2;
            break;
        case 4: case 22:  // vmoveto, hmoveto
            has_width = count > 1;
            break;
        case 14:  // endchar: 0 or 4 arguments of its own
            has_width = count == 1 || count == 5;
            break;
        default:
            return std::nullopt;  // no stack-clearing operator first: not a glyph we can read
    }
    return has_width ? priv.nominal_width_x + walk.operands[0] : priv.default_width_x;
}

}  // namespace

namespace cff_parts {

std::optional<double> charstring_width(std::string_view program, std::string_view charstring,
                                       const CffIndex* global_subrs, const CffPrivate& priv) {
    CharstringWalk walk;
    walk.program = program;
    walk.global_subrs = global_subrs;
    walk.local_subrs = priv.local_subrs ? &*priv.local_subrs : nullptr;
    if (walk_charstring(walk, charstring) != Walked::operator_found) return std::nullopt;
    return type2_width(walk, priv);
}

}  // namespace cff_parts

std::optional<double> cff_charstring_width(std::string_view charstring, double nominal_width_x,
                                           double default_width_x) {
    return charstring_width(charstring, charstring, nullptr, CffPrivate{default_width_x, nominal_width_x, {}});
}

std::optional<CffCidWidthReader> cff_cid_width_reader(std::string_view program) {
    auto names = cff_index(program, 4);
    if (!names) return std::nullopt;
    auto tops = cff_index(program, names->end);
    if (!tops || tops->items.empty()) return std::nullopt;
    const CffDict top = cff_dict(item(program, *tops, 0));
    auto charstrings_at = cff_dict_offset(top, kCharStrings);
    if (!charstrings_at) return std::nullopt;
    auto charstrings = cff_index(program, *charstrings_at);
    if (!charstrings) return std::nullopt;
    auto fd_array_at = cff_dict_offset(top, kFdArray);
    auto fd_select_at = cff_dict_offset(top, kFdSelect);
    if (!fd_array_at || !fd_select_at) return std::nullopt;
    auto fd_array = cff_index(program, *fd_array_at);
    if (!fd_array) return std::nullopt;

    CffCidWidthReader reader;
    reader.program = program;
    reader.scale = dict_first(top, kFontMatrix).value_or(0.001);
    if (auto strings = cff_index(program, tops->end)) reader.global_subrs = cff_index(program, strings->end);
    // An INDEX count is 16 bits wide.
    reader.fd_of_glyph = cff_fd_select_table(program, *fd_select_at, static_cast<uint16_t>(charstrings->items.size()));
    reader.fd_privates.reserve(fd_array->items.size());
    for (size_t fd = 0; fd < fd_array->items.size(); ++fd)
        reader.fd_privates.push_back(read_private(program, cff_dict(item(program, *fd_array, fd))));
    reader.charstrings = std::move(*charstrings);
    return reader;
}

std::optional<double> cff_cid_glyph_width(const CffCidWidthReader& reader, uint16_t glyph) {
    if (glyph >= reader.charstrings.items.size() || glyph >= reader.fd_of_glyph.size()) return std::nullopt;
    const int16_t fd = reader.fd_of_glyph[glyph];
    if (fd < 0 || static_cast<size_t>(fd) >= reader.fd_privates.size() || !reader.fd_privates[static_cast<size_t>(fd)])
        return std::nullopt;
    auto width = charstring_width(reader.program, item(reader.program, reader.charstrings, glyph),
                                  reader.global_subrs ? &*reader.global_subrs : nullptr,
                                  *reader.fd_privates[static_cast<size_t>(fd)]);
    if (!width) return std::nullopt;
    return advance_in_thousandths(*width, reader.scale);
}

std::optional<double> cff_cid_glyph_width(std::string_view program, uint16_t glyph) {
    auto reader = cff_cid_width_reader(program);
    if (!reader) return std::nullopt;
    return cff_cid_glyph_width(*reader, glyph);
}

}  // namespace tessora::fontfile
