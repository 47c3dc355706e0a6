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

}  // namespace tessora::pdf
