// Byte-level stream checks (end-of-line markers around the data, /Length
// against the bytes really there, external data, LZW and the PDF/A-2 filter
// list, cross-reference streams), and the inspection that runs them beside
// the signature checks of core/signatures.h over every object.
#pragma once

#include "core/error.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/resolver.h"
#include "base/result.h"
#include "core/syntax.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::core::stream_syntax {

// One stream whose dictionary names external data.
struct StreamFailure {
    std::vector<std::string_view> keys;  // static names, a non-empty subset of F, FFilter, FDecodeParms in that order
    uint32_t object = 0;
    uint16_t generation = 0;

    friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

struct StreamSyntaxSummary {
    std::vector<StreamFailure> external_data;
    std::vector<PdfObjectId> lzw_streams;
    std::vector<PdfObjectId> invalid_pdfa2_filters;
    std::vector<PdfObjectId> xref_streams;
    std::vector<PdfObjectId> length_mismatches;
    std::vector<PdfObjectId> eol_errors;
    std::vector<PdfObjectId> signature_byte_ranges;
    std::vector<PdfObjectId> signatures_without_certificate;
    std::vector<PdfObjectId> signature_signer_counts;
    bool cross_reference_stream = false;  // the reader read a cross-reference stream, not a table
    bool hex_string_odd_length = false;
    bool hex_string_invalid_character = false;
    bool xref_subsection_spacing_invalid = false;
    bool xref_eol_invalid = false;
    bool indirect_object_syntax_invalid = false;

    friend bool operator==(const StreamSyntaxSummary&, const StreamSyntaxSummary&) = default;
};

// Checks every stream and signature dictionary of the loaded document against
// the input bytes as received and the raw scan of those bytes. The only error
// is ReferenceDepthExceeded.
Result<StreamSyntaxSummary, PdfError> inspect(const InspectionContext& context, std::string_view bytes,
                                              const core::syntax::SyntaxSummary& syntax);

// --- the pieces of the inspection, exposed for tests -----------------------

// Every position just after the end of line that follows a delimited
// "stream" keyword, ascending; one pass over the input.
std::vector<size_t> raw_stream_data_starts(std::string_view bytes);

// Positions of delimited "endstream" keywords at or after `start`, ascending.
std::vector<size_t> find_endstream(std::string_view bytes, size_t start);

// True when the data of `declared_length` bytes from `data_start` ends right
// before the endstream keyword at `endstream_position` (an end of line between
// them allowed).
bool declared_stream_end_matches(std::string_view bytes, size_t data_start, size_t declared_length,
                                 size_t endstream_position);

// Measures one stream's data in the raw bytes; appends to `length_mismatches`
// and `eol_errors`. Only the tests call it: the inspection measures every
// stream against one index of the endstream keywords.
void inspect_raw_stream_measurements(PdfObjectId id, size_t data_start, std::optional<size_t> declared_length,
                                     std::string_view bytes, std::optional<size_t> endstream_position,
                                     StreamSyntaxSummary& summary);

// Whether a /Filter value names LZWDecode, and whether it names a filter
// outside the PDF/A-2 list (Crypt only with /Name /Identity), walking nested
// and shared arrays once each. Only the tests call them: the inspection walks
// every stream's filters with one budget for the shared arrays.
Result<bool, PdfError> filter_contains_lzw_decode(const Resolver& resolver, const pdf::Object& filter);

Result<bool, PdfError> filter_contains_invalid_pdfa2_filter(const Resolver& resolver, const pdf::Object& filter,
                                                            const pdf::Object* decode_parms);

// The range [start, start + /Length) when /Length resolves to a usable integer.
Result<std::optional<std::pair<size_t, size_t>>, PdfError> raw_stream_data_range(const Resolver& resolver,
                                                                                 const pdf::Stream& stream,
                                                                                 size_t start);

}  // namespace tessora::core::stream_syntax
