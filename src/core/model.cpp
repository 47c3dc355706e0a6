/*
 * Loads a PDF's bytes into an object document and gathers a summary of it for validation.
 * prepare_for_validation refuses oversized input and maps the file. It loads the file as received,
 * falling back to a recovered reading. An encrypted file then stops with trailer facts alone. Any
 * other file passes the object limits, then has its catalog, pages, Info, XMP metadata, output
 * intents and fonts summarized into the returned preparation. The decoded-stream cache created
 * there is handed to the metadata and output-intent steps and kept in the preparation.
 */
#include "core/model.h"

#include "core/catalog.h"
#include "core/object_description.h"
#include "core/object_resolution.h"
#include "core/page_tree.h"
#include "core/pdfa_limits.h"
#include "core/repair.h"
#include "core/syntax.h"
#include "text/text_string.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessora::core::model {

namespace {

using core::object_resolution::contains_key;
using core::object_resolution::resolve;
using core::object_resolution::resolve_optional;

// Only the per-stream decoded size bound comes from the limits; value limits are the syntax
// module's, and the given object headers are passed through unchanged.
pdf::LoadOptions load_options(const SafetyLimits& limits, pdf::HeaderMode mode,
                              std::span<const PdfObjectId> object_headers) {
    pdf::LoadOptions options;
    options.max_decoded_stream_size = limits.max_decoded_stream_size;
    options.header_mode = mode;
    options.value_limits = syntax::value_limits();
    options.object_headers = object_headers;
    return options;
}

// A null pointer or a direct value gives none, so the result of a failed find can be passed
// straight in.
std::optional<PdfObjectId> reference_id(const pdf::Object* value) {
    if (value && value->is_reference()) return value->reference;
    return std::nullopt;
}

// A key present with a null value counts as absent.
bool has_non_null(const pdf::Dictionary* dictionary, std::string_view key) {
    const pdf::Object* value = dictionary ? dictionary->find(key) : nullptr;
    return value && !value->is_null();
}

// Trailer facts that the stub and the full summary share.
void summarize_trailer(const pdf::Document& loaded, const SafetyLimits& limits, PdfDocument& summary) {
    const pdf::Dictionary* trailer = loaded.trailer_dictionary();
    const pdf::Object* encrypt = trailer ? trailer->find("Encrypt") : nullptr;
    const auto& state = loaded.encryption();

    summary.catalog_id = reference_id(trailer ? trailer->find("Root") : nullptr);
    // Either a non-null /Encrypt in the trailer or encryption state recorded by the loader is
    // enough to mark the file encrypted.
    summary.encrypted = (encrypt && !encrypt->is_null()) || state.has_value();

    summary.encrypt_id = reference_id(encrypt);
    // The state's dictionary id is used only when the trailer gave no reference, and an id equal
    // to PdfObjectId{} is treated as none.
    if (!summary.encrypt_id && state && state->dictionary_id != PdfObjectId{}) summary.encrypt_id = state->dictionary_id;

    if (encrypt && encrypt->is_reference()) {
        // A broken chain here only means the permissions stay unknown.
        auto dictionary = resolve_optional(loaded, *encrypt, limits.max_reference_depth);
        if (dictionary && *dictionary && (*dictionary)->is_dictionary()) {
            const pdf::Object* p = (*dictionary)->dictionary->find("P");
            if (p && p->is_integer()) summary.encryption_permissions = p->integer;
        }
    }
    // A /P read through the trailer's reference wins; the loader's permissions fill in only
    // otherwise, as for a direct /Encrypt dictionary, which this code does not read.
    if (!summary.encryption_permissions && state) summary.encryption_permissions = state->permissions;

    const pdf::Object* id = trailer ? trailer->find("ID") : nullptr;
    // Anything but exactly two strings leaves trailer_id empty.
    if (id && id->is_array()) summary.trailer_id = extract_trailer_id(id->array->items);

    summary.version = std::string(loaded.version());
    summary.object_count = loaded.object_count();
}

// Only these eight entries are copied into the summary's info map.
constexpr std::array<std::string_view, 8> kInfoKeys = {"Title",   "Author",  "Subject",      "Keywords",
                                                       "Creator", "Producer", "CreationDate", "ModDate"};

Result<void, PdfError> summarize_info(const pdf::Document& loaded, const SafetyLimits& limits, PdfDocument& summary) {
    const pdf::Dictionary* trailer = loaded.trailer_dictionary();
    const pdf::Object* info_value = trailer ? trailer->find("Info") : nullptr;
    // Without /Info both info_id and info stay empty; a /Info that does not resolve to a
    // dictionary records its id but no entries.
    if (!info_value) return {};
    summary.info_id = reference_id(info_value);
    TESSORA_TRY(info, resolve_optional(loaded, *info_value, limits.max_reference_depth));
    if (!info || !info->is_dictionary()) return {};
    for (std::string_view key : kInfoKeys) {
        const pdf::Object* stored = info->dictionary->find(key);
        if (!stored) continue;
        // A failed resolution of one entry skips that entry, unlike a failure on the /Info
        // dictionary itself, which ends preparation.
        auto value = resolve(loaded, *stored, limits.max_reference_depth);
        if (!value || value->is_null()) continue;
        const bool is_date = key == "CreationDate" || key == "ModDate";
        std::string text;
        if (value->is_string()) {
            text = core::object_description::decode_text_string(value->bytes());
            // The key is flagged when any code point is not a character, yet its decoded text is
            // still stored.
            if (!std::ranges::all_of(text::text_string_code_points(value->bytes()), text::is_character))
                summary.info_with_replacements.emplace(key);
            // One trailing NUL is dropped from non-date strings, so (Title\0) is stored as Title;
            // dates keep their decoded text unchanged.
            if (!is_date && !text.empty() && text.back() == '\0') text.pop_back();
        } else if (is_date) {
            // A date that is not a string is left out entirely.
            continue;
        } else {
            // Other non-string values are stored in PDF notation rather than dropped.
            text = core::object_description::object_notation(*value);
        }
        summary.info.insert_or_assign(std::string(key), std::move(text));
    }
    return {};
}

Result<void, PdfError> summarize_metadata(const pdf::Document& loaded, const pdf::Dictionary& catalog,
                                          const SafetyLimits& limits, DecodedStreamCache& decoding,
                                          PdfDocument& summary, std::optional<pdf::ByteBuffer>& xmp_packet,
                                          std::optional<std::string>& xmp_error) {
    const pdf::Object* value = catalog.find("Metadata");
    if (!value) return {};
    // Presence is set before resolving, so a /Metadata that does not resolve still counts as
    // present.
    summary.metadata_present = true;
    summary.metadata_id = reference_id(value);
    TESSORA_TRY(metadata, resolve_optional(loaded, *value, limits.max_reference_depth));
    // A dangling reference or a non-stream is kept as an XMP error message and preparation goes
    // on.
    if (!metadata) {
        xmp_error = PdfError::unexpected_type("Metadata reference does not resolve to an object").to_string();
        return {};
    }
    if (!metadata->is_stream()) {
        xmp_error = PdfError::unexpected_type("Metadata is not a stream").to_string();
        return {};
    }
    const pdf::Stream& stream = *metadata->stream;
    summary.metadata_is_stream = true;
    // Without a stream dictionary, the type, subtype and filter flags keep their defaults.
    if (const pdf::Dictionary* dictionary = stream.dictionary) {
        const pdf::Object* type = dictionary->find("Type");
        const pdf::Object* subtype = dictionary->find("Subtype");
        summary.metadata_type_ok = type && type->is_name("Metadata");
        summary.metadata_subtype_ok = subtype && subtype->is_name("XML");
        summary.metadata_has_filter = contains_key(*dictionary, "Filter");
    }

    TESSORA_TRY(packet, decoding.decode_other(loaded, stream, limits.max_decoded_stream_size, limits));
    if (!packet) {
        // Only a decode that exceeds a size limit fails preparation, as an XMP-too-large error;
        // any other decode failure becomes an XMP error string.
        if (packet.error().limit_exceeded()) return unexpected(PdfError::xmp_too_large(packet.error().message));
        xmp_error = "could not decode XMP stream: " + packet.error().message;
        return {};
    }
    xmp_packet = std::move(*packet);
    return {};
}

}  // namespace

namespace {

// One buffer, as the loading reads it: strict first, and lenient when the
// strict load refused the header line alone (the raw-byte scan reports the
// header line itself).
Result<pdf::Document, pdf::LoadError> load_buffer(const std::shared_ptr<const std::string>& buffer,
                                                  const SafetyLimits& limits, std::span<const PdfObjectId> object_headers,
                                                  std::span<const pdf::MendedEntry> mended_entries = {},
                                                  std::span<const pdf::DecodedXrefStream> decoded_xref_streams = {}) {
    auto options = load_options(limits, pdf::HeaderMode::Strict, object_headers);
    options.mended_entries = mended_entries;
    options.decoded_xref_streams = decoded_xref_streams;
    auto loaded = pdf::load(buffer, options);
    // A success, or any failure other than the header line, is final; only a header-line refusal
    // gets a second, lenient load of the same buffer with the same options.
    if (loaded || loaded.error().kind != pdf::ReadErrorKind::HeaderLine) return loaded;
    options.header_mode = pdf::HeaderMode::Lenient;
    return pdf::load(buffer, options);
}

// What the file says, read as it says it.
Result<pdf::Document, pdf::LoadError> load_as_received(const std::shared_ptr<const std::string>& bytes,
                                                       const SafetyLimits& limits, const core::file_map::FileMap& map) {
    // The map's object headers and decoded xref streams are used, with no mended entries.
    return load_buffer(bytes, limits, map.object_headers(), {}, map.decoded_xref_streams());
}

// The file as the recovery mends it: its entries pointed at their objects'
// headers in memory, and a copy only where a mend changes bytes, released
// once loading is over. None when the recovery finds nothing to mend.
std::optional<Result<pdf::Document, pdf::LoadError>> load_recovered(const std::shared_ptr<const std::string>& bytes,
                                                                     const SafetyLimits& limits,
                                                                     const core::file_map::FileMap& map) {
    core::repair::Recovery recovery = core::repair::recover_for_object_reader(*bytes, map);
    // Nothing mended would mean reloading the same reading, so no second load is tried.
    if (!recovery.mends_anything()) return std::nullopt;
    // The original bytes are shared unless the recovery produced a changed copy.
    const auto buffer = recovery.bytes ? std::make_shared<const std::string>(std::move(*recovery.bytes)) : bytes;
    // A recovered load uses the recovery's headers and entries instead of the map's, and no
    // decoded xref streams.
    return load_buffer(buffer, limits, recovery.object_headers, recovery.entries);
}

}  // namespace

Result<pdf::Document, pdf::LoadError> load_document(std::shared_ptr<const std::string> bytes, const SafetyLimits& limits,
                                                    const core::file_map::FileMap& map) {
    // What the file says is read first: a mend that a sound file does not
    // need could only change what it says.
    auto as_received = load_as_received(bytes, limits, map);
    if (as_received) return as_received;
    auto recovered = load_recovered(bytes, limits, map);
    // A recovered reading is used only when it loads; if recovery finds nothing to mend or its
    // load fails, the first error is returned.
    if (recovered && *recovered) return std::move(*recovered);
    // The error of the bytes as received names positions a user can find in the file.
    return as_received;
}

// Scans every loaded object, not only fonts reached from pages. Each dictionary with /Type /Font
// counts once. It also counts as embedded when its /FontDescriptor resolves to a dictionary
// holding /FontFile, /FontFile2 or /FontFile3.
Result<FontCounts, PdfError> summarize_fonts(const pdf::Document& document, size_t max_reference_depth) {
    FontCounts counts;
    for (const auto& entry : document.objects()) {
        const pdf::Dictionary* dictionary = entry.object.as_dictionary();
        // may_hold is tested before the exact /Type lookup, which still decides.
        if (!dictionary || !entry.may_hold(pdf::Document::KeyBits::type("Font"))) continue;
        const pdf::Object* type = dictionary->find("Type");
        if (!type || !type->is_name("Font")) continue;
        ++counts.font_count;
        const pdf::Object* descriptor_value = dictionary->find("FontDescriptor");
        if (!descriptor_value) continue;
        // Only a resolution error stops the count; a dangling or non-dictionary descriptor just
        // leaves the font unembedded.
        TESSORA_TRY(descriptor, resolve_optional(document, *descriptor_value, max_reference_depth));
        if (!descriptor || !descriptor->is_dictionary()) continue;
        const pdf::Dictionary& d = *descriptor->dictionary;
        if (d.find("FontFile") || d.find("FontFile2") || d.find("FontFile3")) ++counts.embedded_font_count;
    }
    return counts;
}

std::optional<std::vector<std::string>> extract_trailer_id(std::span<const pdf::Object> elements) {
    // [(a) (b)] gives two byte strings, while [(a)] or [(a) 5] gives none.
    if (elements.size() != 2) return std::nullopt;
    std::vector<std::string> id;
    for (const pdf::Object& element : elements) {
        if (!element.is_string()) return std::nullopt;
        id.emplace_back(element.bytes());
    }
    return id;
}

// Counts every table entry that is not free, whether or not its object loaded.
uint64_t count_in_use_xref_entries(const pdf::Document& document) {
    uint64_t count = 0;
    for (const auto& [number, entry] : document.xref_entries()) {
        if (entry.type != pdf::XrefEntry::Type::Free) ++count;
    }
    return count;
}

// A count equal to the PDF/A-1 ceiling still passes; one more fails.
std::optional<PdfError> check_pdfa1_object_limit(uint64_t in_use_entries) {
    if (in_use_entries > core::pdfa_limits::kMaxIndirectObjects) {
        return PdfError::pdfa1_object_limit(in_use_entries, core::pdfa_limits::kMaxIndirectObjects);
    }
    return std::nullopt;
}

}  // namespace tessora::core::model

namespace tessora {

using namespace core::model;

Result<ValidationPreparation, PdfError> PdfDocument::prepare_for_validation(std::shared_ptr<const std::string> bytes,
                                                                            const SafetyLimits& limits,
                                                                            DecodedTotals* shared_totals) {
    const std::string_view input = *bytes;
    // Input exactly at max_input_size is accepted; one byte over is refused before mapping.
    if (input.size() > limits.max_input_size) {
        return unexpected(PdfError::input_too_large(input.size(), limits.max_input_size));
    }
    // Load errors become a parse error carrying the loader's message.
    auto loaded_result = [&]() -> Result<pdf::Document, PdfError> {
        // Released once loading is over, as a map of every table entry may be large.
        TESSORA_TRY(map, core::repair::preflight_object_limit(input, limits));
        auto loaded = load_document(std::move(bytes), limits, map);
        if (!loaded) return unexpected(PdfError::parse(std::move(loaded).error().message));
        return std::move(loaded).value();
    }();
    if (!loaded_result) return unexpected(std::move(loaded_result).error());

    // The cache is built over the caller's totals when one is given, otherwise on its own.
    ValidationPreparation preparation{PdfDocument{}, std::move(loaded_result).value(), std::nullopt, std::nullopt,
                                      std::nullopt,
                                      shared_totals ? std::make_unique<DecodedStreamCache>(*shared_totals)
                                                    : std::make_unique<DecodedStreamCache>()};
    DecodedStreamCache& decoding = *preparation.decoded_streams;
    const pdf::Document& loaded = preparation.object_document;
    PdfDocument& summary = preparation.document;

    const pdf::Dictionary* trailer = loaded.trailer_dictionary();
    // A still-encrypted file returns success with trailer facts and whether it can be opened;
    // object limits, pages and the other summaries are not reached.
    const bool still_encrypted = has_non_null(trailer, "Encrypt");
    summarize_trailer(loaded, limits, summary);
    if (still_encrypted) {
        summary.inspection_skipped = true;
        summary.cannot_open = loaded.cannot_open();
        return preparation;
    }

    // The PDF/A-1 ceiling on in-use entries is checked before the configured object count, and
    // either one fails preparation.
    if (auto error = check_pdfa1_object_limit(count_in_use_xref_entries(loaded))) return unexpected(std::move(*error));
    if (loaded.object_count() > limits.max_object_count) {
        return unexpected(PdfError::object_count_exceeded(loaded.object_count(), limits.max_object_count));
    }

    // A missing catalog is not an error: pages stay empty, page_count is zero and metadata and
    // output intents are skipped, while Info and fonts are still summarized.
    TESSORA_TRY(catalog, core::catalog::resolve_catalog(loaded, limits));
    std::vector<core::page_tree::PageEntry> pages;
    summary.has_catalog = catalog.has_value();
    if (catalog) {
        TESSORA_TRY(collected, core::page_tree::collect_pages(loaded, *catalog->dictionary, limits));
        pages = std::move(collected);
    }
    summary.page_count = pages.size();
    preparation.pages = std::move(pages);

    // Each step returns its first error and ends preparation, so a failure here leaves no later
    // summary filled.
    TESSORA_TRY_VOID(summarize_info(loaded, limits, summary));
    if (catalog) {
        TESSORA_TRY_VOID(summarize_metadata(loaded, *catalog->dictionary, limits, decoding, summary,
                                            preparation.xmp_packet, preparation.xmp_error));
        TESSORA_TRY(intents,
                    core::output_intents::summarize_output_intents(loaded, *catalog->dictionary, limits, &decoding));
        summary.output_intents = std::move(intents);
    }
    // Fonts are counted over all objects whether or not a catalog was found.
    TESSORA_TRY(fonts, summarize_fonts(loaded, limits.max_reference_depth));
    summary.font_count = fonts.font_count;
    summary.embedded_font_count = fonts.embedded_font_count;
    return preparation;
}

}  // namespace tessora
