/*
 * Builds lookup tables for simple-font encodings from embedded tab-separated data and answers
 * name, code and Unicode queries from them. for_each_row splits a file into rows and cells, and
 * the load_ functions turn those rows into one 256-slot name array per encoding, a name-sorted
 * Unicode table, or a sorted list of unique names. Each table sits behind a function-local static,
 * so it is loaded on its first call and reused afterwards; the public functions only read these
 * tables. When embedded data is missing, its table stays empty and every lookup on it gives none
 * or false.
 */
#include "fontfile/encodings.h"

#include "base/kept_until_exit.h"

#include "core/embedded_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace tessora::fontfile::encodings {

namespace {

// One annex-d.tsv column per PredefinedEncoding value, in the enum's order: column 1 fills index 0
// (Standard) and column 4 fills index 3 (WinAnsi).
constexpr size_t kEncodingCount = 4;

// Names view the embedded data, which lives as long as the program. Each table
// is read at its first use: a validation that asks only for the encodings'
// names and the character sets does not parse the glyph list.
using EncodingNames = std::array<std::array<std::string_view, 256>, kEncodingCount>;
using UnicodeTable = std::vector<std::pair<std::string_view, char32_t>>;  // sorted by name
using NameList = std::vector<std::string_view>;                           // sorted, unique

// Calls `row` with the tab-separated cells of every line after the header.
template <typename Row>
void for_each_row(std::string_view text, Row&& row) {
    // The first line of every file is a header and never reaches `row`. A last line without a
    // newline is still a row, and a final newline adds no empty row because `text` is empty by
    // then.
    bool header = true;
    std::vector<std::string_view> cells;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (header) {
            header = false;
            continue;
        }
        // The vector is reused across rows. Each row gets at least one cell, so cells[0] is always
        // valid: a line A<tab>B gives two cells, and an empty line gives one empty cell.
        cells.clear();
        while (true) {
            const size_t tab = line.find('\t');
            cells.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        row(std::as_const(cells));
    }
}

// contains() uses binary search, so the input must be sorted; removing duplicates keeps each name
// once when several rows or tables share it.
void sort_unique(NameList& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

bool contains(std::span<const std::string_view> sorted_names, std::string_view name) {
    return std::binary_search(sorted_names.begin(), sorted_names.end(), name);
}

// The names of a one-column list of glyph names.
NameList load_name_list(std::string_view file) {
    NameList names;
    if (auto text = embedded_data(file))
        for_each_row(*text, [&](const std::vector<std::string_view>& cells) {
            // Blank rows have an empty first cell and are skipped, so the empty name never enters
            // the list.
            if (!cells[0].empty()) names.push_back(cells[0]);
        });
    sort_unique(names);
    return names;
}

EncodingNames load_encoding_names() {
    EncodingNames names{};
    if (auto annex = embedded_data("encodings/annex-d.tsv")) {
        for_each_row(*annex, [&](const std::vector<std::string_view>& cells) {
            unsigned code = 0;
            const auto& first = cells[0];
            // The code is decimal and must fit in a byte. A row whose code is not a number or is
            // above 255 is ignored, and a later row for the same code overwrites an earlier one.
            if (std::from_chars(first.data(), first.data() + first.size(), code).ec != std::errc() || code > 255) return;
            // A short row fills only the leading encodings: a code followed by two names sets
            // Standard and MacRoman and leaves MacExpert and WinAnsi empty at that code.
            for (size_t e = 0; e < kEncodingCount && e + 1 < cells.size(); ++e) names[e][code] = cells[e + 1];
        });
    }
    return names;
}

UnicodeTable load_unicode_table() {
    UnicodeTable unicode;
    if (auto glyphs = embedded_data("encodings/glyph-unicode.tsv")) {
        for_each_row(*glyphs, [&](const std::vector<std::string_view>& cells) {
            // Only single hexadecimal values are kept; a cell holding several space-separated
            // values is skipped, so that name gets no Unicode value here.
            if (cells.size() < 2 || cells[1].find(' ') != std::string_view::npos) return;
            uint32_t value = 0;
            if (std::from_chars(cells[1].data(), cells[1].data() + cells[1].size(), value, 16).ec != std::errc()) return;
            unicode.emplace_back(cells[0], char32_t(value));
        });
        // Pairs sort by name and then by value, so for a repeated name glyph_unicode's lower_bound
        // finds the smallest value.
        std::sort(unicode.begin(), unicode.end());
    }
    return unicode;
}

const EncodingNames& encoding_names() {
    // The static is initialized once, on the first call, and the language runs that initialization
    // only once even when threads call at the same time.
    static const EncodingNames& loaded = kept_until_exit(load_encoding_names());
    return loaded;
}

const UnicodeTable& unicode_table() {
    static const UnicodeTable& loaded = kept_until_exit(load_unicode_table());
    return loaded;
}

const NameList& adobe_names() {
    // The union of the four tables' names. Building it loads annex-d.tsv through encoding_names()
    // if that table is not loaded yet.
    static const NameList& loaded = kept_until_exit([] {
        NameList names;
        for (const auto& encoding : encoding_names())
            for (std::string_view name : encoding)
                if (!name.empty()) names.push_back(name);
        sort_unique(names);
        return names;
    }());
    return loaded;
}

const NameList& latin_set() {
    static const NameList& loaded = kept_until_exit(load_name_list("encodings/latin-character-set.tsv"));
    return loaded;
}

const NameList& symbol_set() {
    static const NameList& loaded = kept_until_exit(load_name_list("encodings/symbol-character-set.tsv"));
    return loaded;
}

// Copied as the set is defined, sorted by bytes for the binary search.
constexpr std::string_view kSymbolGlyphNames[] = {
    "Alpha", "Beta", "Chi", "Delta", "Epsilon", "Eta", "Gamma", "Ifraktur", "Iota", "Kappa", "Lambda", "Mu", "Nu",
    "Omega", "Omicron", "Phi", "Pi", "Psi", "Rfraktur", "Rho", "Sigma", "Tau", "Theta", "Upsilon", "Xi", "Zeta",
    "aleph", "alpha", "angle", "angleleft", "approxequal", "arrowboth", "arrowdown", "arrowleft", "arrowright",
    "arrowup", "asteriskmath", "beta", "bracketleftbt", "bracketlefttp", "bracketrightbt", "bracketrighttp",
    "bullet", "chi", "circlemultiply", "circleplus", "club", "congruent", "copyrightsans", "copyrightserif",
    "degree", "delta", "diamond", "divide", "dotmath", "element", "ellipsis", "emptyset", "epsilon", "equivalence",
    "eta", "existential", "florin", "fraction", "gamma", "gradient", "greaterequal", "heart", "infinity",
    "intersection", "iota", "kappa", "lambda", "lessequal", "logicaland", "logicalnot", "logicalor", "lozenge",
    "minute", "mu", "multiply", "notelement", "notequal", "notsubset", "nu", "omega", "omicron", "parenrightbt",
    "parenrighttp", "partialdiff", "phi", "phi1", "pi", "plusminus", "product", "propersubset", "propersuperset",
    "proportional", "psi", "radical", "reflexsubset", "reflexsuperset", "registersans", "registerserif", "rho",
    "second", "sigma", "sigma1", "space", "spade", "suchthat", "summation", "tau", "theta", "theta1",
    "trademarksans", "trademarkserif", "union", "universal", "upsilon", "weierstrass", "xi", "zeta",
};

}  // namespace

std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) {
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    return std::nullopt;
}

std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, uint8_t code) {
    // The enum value selects the table directly, and every uint8_t code falls within its 256
    // slots.
    const std::string_view name = encoding_names()[size_t(encoding)][code];
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<uint8_t> code_of_glyph_name(PredefinedEncoding encoding, std::string_view name) {
    // Unfilled slots hold empty names, so without this check an empty name would match the first
    // unfilled slot and return a code such as 0.
    if (name.empty()) return std::nullopt;
    const auto& names = encoding_names()[size_t(encoding)];
    // A linear scan from code 0, so a name listed at two codes gives the lower one.
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return uint8_t(it - names.begin());
}

std::optional<char32_t> glyph_unicode(std::string_view glyph_name) {
    const auto& unicode = unicode_table();
    // The comparator looks only at the name, which matches the table's name-first sort order.
    auto it = std::lower_bound(unicode.begin(), unicode.end(), glyph_name,
                               [](const auto& entry, std::string_view name) { return entry.first < name; });
    if (it == unicode.end() || it->first != glyph_name) return std::nullopt;
    return it->second;
}

std::optional<char32_t> code_unicode(PredefinedEncoding encoding, uint8_t code) {
    const auto name = glyph_name(encoding, code);
    if (!name) return std::nullopt;
    return glyph_unicode(*name);
}

std::optional<std::string_view> SimpleFontEncoding::glyph_name(uint8_t code) const {
    // A /Differences entry overrides the base encoding for the same code. The call is qualified
    // because this member's name hides the free glyph_name.
    if (auto it = differences.find(code); it != differences.end()) return std::string_view(it->second);
    if (base_encoding) return fontfile::encodings::glyph_name(*base_encoding, code);
    return std::nullopt;
}

bool is_adobe_glyph_name(std::string_view name) { return contains(adobe_names(), name); }

bool is_symbol_glyph_name(std::string_view name) { return contains(kSymbolGlyphNames, name); }

std::span<const std::string_view> symbol_glyph_names() { return kSymbolGlyphNames; }

std::span<const std::string_view> latin_set_glyph_names() { return latin_set(); }

bool is_latin_set_glyph_name(std::string_view name) { return contains(latin_set(), name); }

std::span<const std::string_view> symbol_set_glyph_names() { return symbol_set(); }

bool is_symbol_set_glyph_name(std::string_view name) { return contains(symbol_set(), name); }

}  // namespace tessora::fontfile::encodings
