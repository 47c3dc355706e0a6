// The document summary built while loading: written once, then read by the
// rules and carried by the report.
#pragma once

#include "core/output_intents.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessora::metadata {
struct XmpMetadata;
}

namespace tessora {

struct PdfDocument {
    // The run of digits and dots after "%PDF-" as the object reader read it.
    std::string version;
    // The two strings of the trailer's /ID (bytes), only when /ID is a direct
    // array of exactly two strings.
    std::optional<std::vector<std::string>> trailer_id;
    // Selected document information entries by key name without the slash.
    std::map<std::string, std::string> info;
    // The parsed XMP packet of the catalog's metadata stream. Shared so that
    // the summary stays cheap to hand around; nobody changes it after loading.
    std::shared_ptr<const metadata::XmpMetadata> xmp;
    // Why there is no packet although the catalog names a metadata stream.
    std::optional<std::string> xmp_error;
    OutputIntentsSummary output_intents;
    std::optional<int64_t> encryption_permissions;
    std::optional<PdfObjectId> encrypt_id;
    std::optional<PdfObjectId> catalog_id;
    std::optional<PdfObjectId> info_id;
    std::optional<PdfObjectId> metadata_id;
    size_t page_count = 0;
    size_t object_count = 0;
    size_t font_count = 0;
    size_t embedded_font_count = 0;
    bool encrypted = false;
    // The trailer still names an encryption dictionary after loading: this is
    // the stub summary and no inspector runs.
    bool inspection_skipped = false;
    bool has_catalog = false;
    bool metadata_present = false;
    bool metadata_is_stream = false;
    bool metadata_type_ok = false;
    bool metadata_subtype_ok = false;
    bool metadata_has_filter = false;
};

}  // namespace tessora
