// The values of a CIDFont that the composite-font, CID glyph and Unicode
// checks read: its widths (/W with /DW) and its CID-to-glyph map.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/resolver.h"
#include "pdf/byte_buffer.h"
#include "pdf/object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fonts {

// One /W group: a range of CIDs sharing one width, or a list of widths from a
// first CID on (a list element that is no number leaves its slot empty, so
// the widths after it keep their CIDs).
struct WGroup {
    using Widths = std::vector<std::optional<double>>;

    uint16_t first = 0;
    uint16_t last = 0;  // range form only
    double width = 0;   // range form only
    // List form only. One array that /W names many times is read once and
    // shared, so that /W [0 5 0 R 0 5 0 R ...] costs one copy of object 5.
    std::shared_ptr<const Widths> list;
    bool is_list = false;
};

// The widths of a CIDFont. Widths are the file's numbers in single precision,
// widened. /W is indexed once, so a lookup is a binary search, and a range is
// never expanded into its CIDs.
class CidWidths {
public:
    CidWidths() = default;
    CidWidths(std::optional<double> default_width, std::vector<WGroup> groups, bool malformed);

    // The first group that holds the CID decides; outside every group /DW,
    // unless reading /W stopped early: then the CID has no width, so that it
    // is not compared against /DW.
    std::optional<double> width_for(uint16_t cid) const;

    const std::optional<double>& default_width() const { return default_width_; }
    const std::vector<WGroup>& groups() const { return groups_; }
    bool malformed() const { return malformed_; }

private:
    // Disjoint CID ranges, ascending, each with the first group that holds it.
    struct Piece {
        uint32_t low = 0;
        uint32_t high = 0;
        size_t group = 0;
    };

    std::optional<double> default_width_;
    std::vector<WGroup> groups_;
    bool malformed_ = false;
    std::vector<Piece> pieces_;
};

// /DW and /W of a CIDFont dictionary. Reading /W stops, with `malformed` set,
// at the first entry that does not read: a first CID outside 0 to 65,535, a
// missing element, a range without a numeric width, a list of more than
// 65,536 elements (kept up to there). The one error is a breached reference
// depth.
Result<CidWidths, PdfError> parse_cid_widths(const Resolver& resolver, const pdf::Dictionary& cid_font);

// /DW read and /W resolved, which CIDFonts may share: the widths of one pair
// read once serve every CIDFont that names it.
struct CidWidthEntries {
    std::optional<double> default_width;
    const pdf::Array* widths = nullptr;

    friend auto operator<=>(const CidWidthEntries&, const CidWidthEntries&) = default;
};
Result<CidWidthEntries, PdfError> cid_width_entries(const Resolver& resolver, const pdf::Dictionary& cid_font);
Result<CidWidths, PdfError> parse_cid_widths(const Resolver& resolver, const CidWidthEntries& entries);

// /CIDToGIDMap as the glyph checks read it.
struct CidToGidMap {
    enum class Kind : uint8_t { Identity, Table, Unavailable };

    Kind kind = Kind::Unavailable;
    std::shared_ptr<const pdf::ByteBuffer> table;  // Table: two big-endian bytes per CID

    // Identity: the CID; Table: the entry of the CID when the table holds it.
    std::optional<uint16_t> glyph_for(uint16_t cid) const;
};

// Six upper-case ASCII letters and "+", then the name.
bool is_subset_font_name(std::string_view name);

// /CIDToGIDMap is the name Identity or a stream (its content is not read).
Result<bool, PdfError> valid_cid_to_gid_map(const Resolver& resolver, const pdf::Object& value);

}  // namespace tessora::fonts
