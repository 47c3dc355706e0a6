// The two raw-byte steps of loading: the object count that refuses a file
// with too many objects before any is built, and the byte repair that mends
// common defects the strict reader rejects, for when the bytes as received do
// not load. The repaired copy is only ever loaded; every raw-byte rule reads
// the bytes as received.
#pragma once

#include "core/error.h"
#include "core/file_map.h"
#include "core/limits.h"
#include "base/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::core::repair {

// Fails with ObjectCountExceeded when the in-use entries that the
// cross-reference sections declare, or the one-line object headers in the
// bytes, exceed max_object_count; with ReferenceDepthExceeded from the
// revision walk. Encrypted files are counted too: object headers and
// cross-reference sections are never encrypted. Otherwise gives
// FileMap::of(bytes), taken in the walk that counts the headers,
// so that the repair need not walk the file again.
Result<file_map::FileMap, PdfError> preflight_object_limit(std::string_view bytes, const SafetyLimits& limits);

// The copy of the input that the byte repair mends: a malformed header
// line, misplaced cross-reference offsets of tables, irregular
// cross-reference layout and bad hexadecimal digits mended (none when
// nothing needed mending), and every object whose header its map holds.
// Bytes before the header stay: the reader takes offsets counted from the
// header or from the first byte alike.
struct RepairedCopy {
    std::optional<std::string> bytes;
    std::vector<PdfObjectId> object_headers;
};
// `headers_of_input`, when given, is FileMap::of(bytes): the
// repair takes it rather than walking its copy again whenever its earlier
// steps left the copy as received.
RepairedCopy repair_for_object_reader(std::string_view bytes, const file_map::FileMap* headers_of_input = nullptr);

// The single steps, in the order repair_for_object_reader runs them. Each
// edits `copy` in place and returns whether it changed anything.
bool repair_header(std::string& copy);
bool repair_xref_entry_eols(std::string& copy);
bool repair_xref_layout(std::string& copy);
// Rewrites the offset of every in-use table entry whose offset holds no
// header of its own object with the position of that object's last header,
// counted from where its table's offsets count, when there is one; `headers`
// is FileMap::of(copy). An entry that is right stays, whatever
// other headers of its object stand in the file.
bool repair_xref_offsets(std::string& copy, const file_map::FileMap& headers);
// Replaces the bytes of hexadecimal strings that are no hexadecimal digits
// with 0, outside the data of streams; `headers` is FileMap::of(copy)
// and gives the streams.
bool repair_hex_strings(std::string& copy, const file_map::FileMap& headers);

}  // namespace tessora::core::repair
