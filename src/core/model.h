// Loading a document for validation and the document summary that travels
// into the report: version, encryption facts, catalog and pages, Info values,
// the metadata stream and its XMP packet, output intents, font counts and the
// trailer's identifiers.
#pragma once

#include "core/decoded_streams.h"
#include "core/error.h"
#include "core/file_map.h"
#include "core/icc_header.h"
#include "core/limits.h"
#include "core/output_intents.h"
#include "core/page_tree.h"
#include "base/result.h"
#include "pdf/document.h"
#include "pdf/reader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora {

struct ValidationPreparation;

// Written once when loading ends and never changed afterwards.
struct PdfDocument {
    std::string version;                                   // header version, e.g. "1.7"
    std::optional<std::vector<std::string>> trailer_id;    // the two /ID strings as bytes
    std::map<std::string, std::string> info;               // selected Info entries, key without slash
    // The keys of `info` whose string holds a byte or code unit with no
    // character: their text shows U+FFFD there, which no other text equals.
    std::set<std::string, std::less<>> info_with_replacements;
    OutputIntentsSummary output_intents;
    std::optional<int64_t> encryption_permissions;         // /P
    std::optional<PdfObjectId> encrypt_id;
    std::optional<PdfObjectId> catalog_id;                 // trailer /Root when a reference
    std::optional<PdfObjectId> info_id;                    // trailer /Info when a reference
    std::optional<PdfObjectId> metadata_id;                // catalog /Metadata when a reference
    size_t page_count = 0;
    size_t object_count = 0;                               // objects in the loaded object table
    size_t font_count = 0;
    size_t embedded_font_count = 0;
    bool encrypted = false;
    bool inspection_skipped = false;  // still encrypted after loading: this is the stub summary
    // For the stub: why the reader did not decrypt the document.
    std::optional<pdf::security::CannotOpen> cannot_open;
    bool has_catalog = false;
    bool metadata_present = false;
    bool metadata_is_stream = false;
    bool metadata_type_ok = false;     // /Type /Metadata, given directly
    bool metadata_subtype_ok = false;  // /Subtype /XML, given directly
    bool metadata_has_filter = false;

    // The first step of every validation: size check, pre-load object count,
    // load with its recovery, object limits, and the summary. The
    // XMP packet is decoded but left unparsed: `prepare_document` of the
    // inspection layer parses it.
    // `bytes` are the input as received, never changed; the loaded document
    // views into them (or into the recovery's copy when that loaded). The
    // streams decoded count towards `shared_totals` when given (nested
    // validations), else towards totals of this validation's own.
    static Result<ValidationPreparation, PdfError> prepare_for_validation(std::shared_ptr<const std::string> bytes,
                                                                          const SafetyLimits& limits,
                                                                          DecodedTotals* shared_totals = nullptr);
};

struct ValidationPreparation {
    PdfDocument document;
    pdf::Document object_document;
    // Present for every fully loaded document (empty without a catalog); absent for the stub.
    std::optional<std::vector<core::page_tree::PageEntry>> pages;
    // The decoded packet of the catalog's /Metadata, waiting for the XMP
    // parse of the inspection layer (see inspection/document_summary.h).
    std::optional<pdf::ByteBuffer> xmp_packet;
    // Why there is no packet although /Metadata is named (it does not
    // resolve, is no stream, or does not decode).
    std::optional<std::string> xmp_error;
    // The decoded streams and totals of the validation, from loading on.
    std::unique_ptr<DecodedStreamCache> decoded_streams;
};

}  // namespace tessora

namespace tessora::core::model {

// The load with fallbacks, in order: the bytes as received, then the copy
// that the byte repair mends, when it mends anything; each buffer strict, and
// lenient when the strict load refused the header line alone. The first that
// loads is read. When none does, the error is that of the bytes as received
// (of their lenient load after a refused header line). Every load reads an
// entry for an object whose header stands nowhere in its buffer as absent;
// `map` is the map of `bytes` (FileMap::of, or the pre-load count's), which
// the repair reads too, so that the file is walked once.
Result<pdf::Document, pdf::LoadError> load_document(std::shared_ptr<const std::string> bytes, const SafetyLimits& limits,
                                                    const core::file_map::FileMap& map);

struct FontCounts {
    size_t font_count = 0;
    size_t embedded_font_count = 0;
    friend bool operator==(const FontCounts&, const FontCounts&) = default;
};

// Objects whose /Type is directly the name Font, and those whose descriptor
// holds a FontFile, FontFile2 or FontFile3 entry.
Result<FontCounts, PdfError> summarize_fonts(const pdf::Document& document, size_t max_reference_depth);

// The elements of the trailer's /ID array: their bytes when there are exactly
// two and both are strings; none otherwise.
std::optional<std::vector<std::string>> extract_trailer_id(std::span<const pdf::Object> elements);

// Entries of the loaded cross-reference table in use (at an offset or in an object stream).
uint64_t count_in_use_xref_entries(const pdf::Document& document);
// PDF/A-1's cap on indirect objects; it applies under every profile because
// it is tested before any profile is known.
std::optional<PdfError> check_pdfa1_object_limit(uint64_t in_use_entries);

}  // namespace tessora::core::model
