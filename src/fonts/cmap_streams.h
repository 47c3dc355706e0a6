// The CMaps that a PDF document holds for its composite fonts: the decoder
// of a Type 0 font's /Encoding, and the scan of every embedded CMap stream
// for CIDs above 16 bits.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "fontfile/cmap_decoder.h"
#include "pdf/byte_buffer.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessora::fonts {

// The decoder of a font's /Encoding (unresolved): Identity-H and Identity-V
// by name, a built-in CMap by name, or an embedded CMap stream decoded under
// the resolver's max_decoded_stream_size. A stream whose only mappings come
// from an Identity base decodes as Identity. Built-in CMaps, by name or as
// bases, come parsed from `predefined`. Errors: the resolution error, and
// FontProgramTooLarge when the stream passes the limit (any other decoding
// failure reads the stored bytes). Everything else is Unavailable.
Result<fontfile::CmapDecoder, PdfError> resolve_cmap_decoder(const Resolver& resolver, const pdf::Object& encoding,
                                                   fontfile::predefined_cmaps::DecoderCache& predefined);

// The text of an embedded CMap stream: the decoded bytes, or the stored ones
// where the reader falls back to them.
using CmapStreamReader = std::function<Result<pdf::ByteBuffer, PdfError>(const pdf::Stream&)>;

// The same with the stream's text read by `read_text` (so that a caller can
// count it towards a total).
Result<fontfile::CmapDecoder, PdfError> resolve_cmap_decoder(const Resolver& resolver, const pdf::Object& encoding,
                                                   fontfile::predefined_cmaps::DecoderCache& predefined,
                                                   const CmapStreamReader& read_text);

// The document-wide scan for CIDs above 16 bits: every stream object whose
// dictionary has a /CMapName key (any value; used by a font or not), in
// ascending object order, whose text names a CID of 65,536 or more gives
// "embedded CMap stream {number} {generation} contains a CID greater than
// 65,535" with the stream's id. A stream that decodes past `limit` ends the
// scan with FontProgramTooLarge; any other decoding failure reads the stored
// bytes. No decoded text outlives its stream.
Result<std::vector<RuleFailure>, PdfError> inspect_all_embedded_cmap_cids(const pdf::Document& document,
                                                                          size_t limit);

// The same scan with the largest CID of each CMap stream's text given by
// `largest_cid` (so that a caller can count the text towards a total, and
// read what it already read once).
using CmapLargestCid = std::function<Result<std::optional<uint32_t>, PdfError>(const pdf::Stream&)>;
Result<std::vector<RuleFailure>, PdfError> inspect_all_embedded_cmap_cids(const pdf::Document& document,
                                                                          const CmapLargestCid& largest_cid);

}  // namespace tessora::fonts
