// The two raw-byte steps of loading: the object count that refuses a file
// with too many objects before any is built, and the recovery that mends
// common defects the strict reader rejects, for when the bytes as received do
// not load. What it mends is only ever loaded; every raw-byte rule reads the
// bytes as received.
#pragma once

#include "core/error.h"
#include "core/file_map.h"
#include "core/limits.h"
#include "base/result.h"
#include "pdf/reader.h"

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

// What the recovery hands the object reader when the bytes as received do not
// load: the table entries whose offsets hold no header of their object,
// pointed at that object's last header outside every other object (read in
// memory, the file's digits left as they are), and, only when a mend must
// change bytes (a malformed header line, irregular cross-reference layout,
// bad hexadecimal digits), the copy of the input so mended. Bytes before the
// header stay: the reader takes offsets counted from the header or from the
// first byte alike.
struct Recovery {
    std::optional<std::string> bytes;          // none: the reader reads the input itself
    std::vector<pdf::MendedEntry> entries;     // ascending by line start, in the bytes read
    std::vector<PdfObjectId> object_headers;   // every object whose header the map of the bytes read holds
    bool mends_anything() const { return bytes.has_value() || !entries.empty(); }
};
// `map_of_input` is FileMap::of(bytes): the recovery walks the file again
// only when an earlier mend changed its bytes.
Recovery recover_for_object_reader(std::string_view bytes, const file_map::FileMap& map_of_input);

// The single steps, in the order recover_for_object_reader runs them. Each
// byte mend edits `copy` in place and returns whether it changed anything.
bool repair_header(std::string& copy);
bool repair_xref_entry_eols(std::string& copy);
bool repair_xref_layout(std::string& copy);
// Every in-use table entry whose offset holds no header of its own object,
// mended to the position of that object's last header, counted from where
// its table's offsets count, when there is one; `map` is FileMap::of(bytes).
// An entry that is right stays, whatever other headers of its object stand
// in the file.
std::vector<pdf::MendedEntry> mended_entries(std::string_view bytes, const file_map::FileMap& map);
// Replaces the bytes of hexadecimal strings that are no hexadecimal digits
// with 0, outside the data of streams; `map` is FileMap::of(copy) and gives
// the streams.
bool repair_hex_strings(std::string& copy, const file_map::FileMap& map);

}  // namespace tessora::core::repair
