// Where the byte offsets a file writes land. Writers count them from "%PDF-"
// or, when they write something before the header themselves, from the
// file's first byte; bytes put in front of a finished file leave them counting
// from the header. The object reader and the raw-byte walks of the file take
// offsets through this one rule, so that they find the same sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessora::pdf {

enum class OffsetOrigin : uint8_t {
    Header,     // offsets count from the first "%PDF-"
    FileStart,  // offsets count from the file's first byte
};

// Where the first "%PDF-" stands; 0 when there is none.
size_t header_position(std::string_view file);

// The position `offset` names when counted from `origin`, the header standing
// at `header`; none at or past `file_size`.
std::optional<size_t> offset_position(uint64_t offset, OffsetOrigin origin, size_t header, size_t file_size);

// The offset, counted from `origin`, that names `position`; none when the
// position lies before the origin.
std::optional<uint64_t> offset_of(size_t position, OffsetOrigin origin, size_t header);

// Where a cross-reference section stands.
struct SectionLanding {
    size_t position;      // of "xref", or of the first digit of "N G obj"
    OffsetOrigin origin;  // how the section's offset counted, and so its entries'
    bool is_table;        // "xref" stands there; otherwise an object header
};

// Lands the section offsets (startxref, /Prev, /XRefStm) of one file. After
// any white space at the position an offset names, it lands on a section
// that reads: "xref" before the first line of a table (a subsection header,
// or the trailer of an empty table), or the header of an object whose
// dictionary says /Type /XRef. A section's entries then count from where its
// offset counted.
//
// Each offset is tried from one origin first and then from the other. The
// startxref offset is tried from the header first; an offset that a section
// holds, from the origin that section's offset took, since one writer counts
// all its offsets alike: in a file with bytes before the header, a /Prev
// counted from the other origin may name the start of an ordinary object, an
// "xref" inside stream data or the newer section itself.
class SectionLocator {
public:
    SectionLocator(std::string_view file, size_t header);
    explicit SectionLocator(std::string_view file) : SectionLocator(file, header_position(file)) {}

    // None when the offset lands on a section from neither origin, or when
    // the bytes this locator has examined pass its budget: the size of the
    // file and some slack, so that a hostile chain of offsets into one long
    // run of white space cannot make the sections' search quadratic.
    std::optional<SectionLanding> land(uint64_t offset, OffsetOrigin tried_first = OffsetOrigin::Header);

    size_t header() const { return header_; }

private:
    std::optional<SectionLanding> land_at(size_t position, OffsetOrigin origin);

    std::string_view file_;
    size_t header_;
    size_t budget_;
};

// The offset that named a section.
enum class SectionLink : uint8_t {
    Startxref,
    XRefStm,  // a table's hidden cross-reference stream
    Prev,
};

// One section of the chain: which offset named it, the offset as written and
// where it landed; none when it lands on no section.
struct ChainStep {
    SectionLink link;
    uint64_t written;
    std::optional<SectionLanding> landing;
};

// The chain of cross-reference sections, as the object reader reads it:
// startxref first, then, after each section its reader read, that section's
// /XRefStm (a table's only) before its /Prev. A hidden stream's own links are
// not followed. Each offset is landed by one SectionLocator, tried first from
// the origin of the section that holds it (startxref from the header). A
// section landed twice is passed over, so that a /Prev loop ends the chain;
// an offset that lands nowhere is given once and ends its branch, as it names
// no links. Every reader of the chain, sound or raw, walks it through this
// one iterator, so that they all meet the same sections in the same order.
class SectionChain {
public:
    // `max_sections`: how many sections the chain may give; one more to read
    // ends it with passed_limit().
    SectionChain(std::string_view file, size_t header, uint64_t startxref, size_t max_sections);

    // The next section to read; none when the chain is over or passed its limit.
    std::optional<ChainStep> next();
    // The links of the section of the last step, read by its reader; a section
    // whose reader reads no links, or that ends the chain, calls nothing.
    void follow(std::optional<uint64_t> prev, std::optional<uint64_t> xref_stm = std::nullopt);
    // Whether the chain held more sections than its limit.
    bool passed_limit() const { return passed_limit_; }
    size_t header() const { return locator_.header(); }

private:
    struct Pending {
        SectionLink link;
        uint64_t written;
        OffsetOrigin tried_first;  // the origin of the section that holds the offset
    };

    SectionLocator locator_;
    std::vector<Pending> pending_;  // a stack: the /XRefStm is taken before the /Prev
    std::unordered_set<size_t> landed_;       // where the sections given stand
    std::unordered_set<uint64_t> unlanded_;   // offsets given that landed nowhere
    size_t given_ = 0;
    size_t max_sections_;
    bool passed_limit_ = false;
    std::optional<ChainStep> last_;
};

}  // namespace tessora::pdf
