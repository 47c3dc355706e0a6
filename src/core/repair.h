// The two raw-byte steps that run before the object reader sees the input:
// the object count that refuses a file with too many objects before any is
// built, and the byte repair that mends common defects the strict reader
// rejects. The repaired copy is only ever loaded; every raw-byte rule reads the
// bytes as received.
#pragma once

#include "core/error.h"
#include "core/limits.h"
#include "core/revisions.h"
#include "base/result.h"
#include "pdf/byte_classes.h"
#include "pdf/object.h"
#include "pdf/reader.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::core::repair {

// The whitespace splitter of the cross-reference repair: the non-empty pieces
// between TAB, LF, FF, CR and space (NUL and VT are no separators here).
constexpr bool is_field_separator(unsigned char c) { return pdf::is_pdf_blank(c); }
// The next piece at or after `position`, which moves past it; none at the end.
// Inline, as it runs for every cross-reference line.
inline std::optional<std::string_view> next_field(std::string_view text, size_t& position) {
    while (position < text.size() && is_field_separator(static_cast<unsigned char>(text[position]))) ++position;
    if (position >= text.size()) return std::nullopt;
    const size_t begin = position;
    while (position < text.size() && !is_field_separator(static_cast<unsigned char>(text[position]))) ++position;
    return text.substr(begin, position - begin);
}
// The first three pieces of a line (empty past its last) and how many it has.
struct LeadingFields {
    std::array<std::string_view, 3> first{};
    size_t count = 0;
};
LeadingFields leading_fields(std::string_view text);

// Where the objects that in-use entries of the cross-reference tables list
// have their last one-line header, found in one walk of the file. The walk
// visits the lines between xref and trailer loosely, wherever they stand, and
// keeps only the headers of the objects listed, so that it costs one pass.
// A table begins at an xref that is a line of its own, that follows endobj
// and white space on its line (iText writes "endobj xref"), or that the
// final startxref or a /Prev names, as the object reader reads it there.
// Objects are listed with the generation their entries write, which may pass
// what an object header can hold.
class TableObjectHeaders {
public:
    // Nothing is walked when the file holds no table entry.
    static TableObjectHeaders of(std::string_view bytes);
    // The objects the tables list, none of their headers found yet.
    static TableObjectHeaders listed_in(std::string_view bytes);
    // The same, given the file's section chain as inspect_revisions read it.
    static TableObjectHeaders listed_in(std::string_view bytes, std::span<const revisions::Revision> chain);
    // Takes one header of the walk; a later header of an object replaces an earlier one.
    void note(size_t position, PdfObjectId id);
    // The position of the object's last header; none when no header of it stands in the file.
    std::optional<size_t> position(pdf::ListedObject object) const;
    // The same, tried first at the listed index `next`, which it moves past
    // the object found: a walk of the entries by number finds each at once.
    std::optional<size_t> position(pdf::ListedObject object, size_t& next) const;
    // The objects listed in use whose header stands nowhere, ascending. The
    // object reader reads an entry for one of them as free when its offset
    // holds no header of the object either, so that the object is absent like
    // any other the file does not hold (macOS lists objects at offset 0 that
    // it never wrote, cairo at the offset of its first object, iText at
    // offset 0 with generation 65536).
    std::vector<pdf::ListedObject> objects_without_header() const;
    // Every in-use entry line of the tables, in file order: where it starts
    // and the object it lists.
    std::span<const std::pair<size_t, pdf::ListedObject>> entries() const { return entries_; }

private:
    // `chain_tables`: where the section chain names tables, ascending.
    static TableObjectHeaders listing(std::string_view bytes, std::span<const size_t> chain_tables);

    std::vector<std::pair<size_t, pdf::ListedObject>> entries_;
    std::vector<pdf::ListedObject> listed_;  // ascending, each once
    std::vector<size_t> positions_;          // by listed_, kNoHeader when none
};

// Fails with ObjectCountExceeded when the in-use entries that the
// cross-reference sections declare, or the one-line object headers in the
// bytes, exceed max_object_count; with ReferenceDepthExceeded from the
// revision walk. Encrypted files are counted too: object headers and
// cross-reference sections are never encrypted. Otherwise gives
// TableObjectHeaders::of(bytes), taken in the walk that counts the headers,
// so that the repair need not walk the file again.
Result<TableObjectHeaders, PdfError> preflight_object_limit(std::string_view bytes, const SafetyLimits& limits);

// What the object reader is given: a copy of the input with bytes before the
// header, a malformed header line, shifted or misplaced cross-reference
// offsets, irregular cross-reference layout and bad hexadecimal digits mended
// (none when nothing needed mending), and the objects the tables list that
// exist nowhere.
struct ObjectReaderInput {
    std::optional<std::string> repaired;
    std::vector<pdf::ListedObject> objects_without_header;
};
// `headers_of_input`, when given, is TableObjectHeaders::of(bytes): the
// repair takes it rather than walking its copy again whenever its earlier
// steps left the copy as received.
ObjectReaderInput repair_for_object_reader(std::string_view bytes, const TableObjectHeaders* headers_of_input = nullptr);

// The single steps, in the order repair_for_object_reader runs them. Each
// edits `copy` in place and returns whether it changed anything.
struct HeaderRepair {
    bool changed = false;
    size_t shift = 0;  // bytes removed before %PDF-
};
HeaderRepair repair_header(std::string& copy);
// Takes `shift` off startxref, the in-use table entries and the trailers' /Prev.
bool rebase_offsets(std::string& copy, size_t shift);
bool repair_startxref_whitespace(std::string& copy);
bool repair_xref_entry_eols(std::string& copy);
bool repair_xref_layout(std::string& copy);
// Rewrites every in-use table entry's offset with the position of its
// object's last header, when there is one; `headers` is
// TableObjectHeaders::of(copy).
bool repair_xref_offsets(std::string& copy, const TableObjectHeaders& headers);
bool repair_xref_offsets(std::string& copy);
bool repair_hex_strings(std::string& copy);

}  // namespace tessora::core::repair
