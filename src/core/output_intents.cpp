/*
 * Builds the summary of the catalog's /OutputIntents for the output-intent rules.
 * summarize_output_intents resolves the array and passes each element to summarize_intent, which
 * resolves the intent dictionary, its /S and its /DestOutputProfile, then reads the profile's ICC
 * header through read_profile. A ProfileReadings map lives for one array, so a profile stream
 * named by many intents is decoded once. All profile decoding goes through one DecodedStreamCache,
 * either the caller's or a local one, so every profile counts towards its other-streams total.
 */
#include "core/output_intents.h"

#include "core/object_description.h"
#include "core/object_key.h"
#include "core/object_resolution.h"
#include "pdf/byte_classes.h"
#include "pdf/reader.h"

#include <tuple>
#include <unordered_map>
#include <utility>

namespace tessora::core::output_intents {

namespace {

// The message carries the limit: a limit of 1024 gives "decoded stream exceeds configured limit of
// 1024 bytes".
AsciiHexError limit_breach(size_t limit) {
    return {AsciiHexErrorKind::LimitExceeded,
            "decoded stream exceeds configured limit of " + std::to_string(limit) + " bytes"};
}

constexpr const char* kIccDecodeFailure = "could not decode ICC output profile stream: ";

// True only when /Filter is the name itself; a filter array, even one naming only ASCIIHexDecode,
// or a stream without a dictionary gives false.
bool has_ascii_hex_filter(const pdf::Stream& stream) {
    const pdf::Object* filter = stream.dictionary ? stream.dictionary->find("Filter") : nullptr;
    return filter && filter->is_name("ASCIIHexDecode");
}

// The destination profile's header or the recorded reason it has none. Our
// reader decodes ASCIIHexDecode itself, but such profiles must read exactly
// as the dedicated decoder reads them, its limit breach included (recorded,
// not ending), so they never reach the reader. Both decoders count towards
// the total of streams other than content and fonts.
Result<void, PdfError> read_profile(const pdf::Document& document, const pdf::Stream& profile,
                                    const SafetyLimits& limits, DecodedStreamCache& decoding,
                                    OutputIntentSummary& entry) {
    const size_t limit = limits.max_decoded_stream_size;
    // Three outcomes: the dedicated decoder failed (its text is recorded), it decoded (the header
    // is parsed), or it declined the stream (the reader's own message is recorded).
    auto record = [&](Result<std::optional<pdf::ByteBuffer>, AsciiHexError> fallback, const std::string& reader_error) {
        if (!fallback) {
            entry.icc_error = kIccDecodeFailure + fallback.error().text;
        } else if (*fallback) {
            entry.icc_header = IccHeader::parse((*fallback)->view());
        } else {
            entry.icc_error = kIccDecodeFailure + reader_error;
        }
    };
    if (has_ascii_hex_filter(profile)) {
        // The dedicated decoder's limit breach tells the total's breach apart.
        auto ascii_hex = [&profile](size_t bound) -> DecodedStreamCache::Decoding {
            auto decoded = decode_ascii_hex_stream(profile, bound);
            if (decoded) return std::move(**decoded);
            // Mapping the kind lets decode_other see a per-stream limit breach as LimitExceeded,
            // yet it is recorded in icc_error below rather than ending the run.
            const auto kind = decoded.error().kind == AsciiHexErrorKind::LimitExceeded
                                  ? pdf::DecodeError::Kind::LimitExceeded
                                  : pdf::DecodeError::Kind::Failed;
            return unexpected(pdf::DecodeError{kind, std::move(decoded).error().text, {}});
        };
        // The outer result fails only when the cache's total is breached; the inner result carries
        // this stream's own decoding error.
        TESSORA_TRY(fallback, decoding.decode_other(document, profile, limit, limits, ascii_hex));
        if (fallback) entry.icc_header = IccHeader::parse(fallback->view());
        else entry.icc_error = kIccDecodeFailure + fallback.error().message;
        return {};
    }
    TESSORA_TRY(decoded, decoding.decode_other(document, profile, limit, limits));
    if (decoded) {
        entry.icc_header = IccHeader::parse(decoded->view());
        return {};
    }
    // Unlike other decoding failures, the reader's per-stream limit breach ends the run as
    // IccTooLarge.
    if (decoded.error().limit_exceeded()) return unexpected(PdfError::icc_too_large(decoded.error().message));
    // This branch is reached only when has_ascii_hex_filter was false, so the dedicated decoder
    // returns none and the reader's message is what gets recorded.
    record(decode_ascii_hex_stream(profile, limit), decoded.error().message);
    return {};
}

// The header or the reason it has none, by profile stream: every intent of a
// long array may name one profile, which is decoded once.
using ProfileReadings = std::unordered_map<ObjectKey, std::pair<std::optional<IccHeader>, std::optional<std::string>>>;

Result<OutputIntentSummary, PdfError> summarize_intent(const pdf::Document& document, pdf::Object element,
                                                       const SafetyLimits& limits, DecodedStreamCache& decoding,
                                                       ProfileReadings& readings) {
    using namespace core::object_resolution;
    const size_t depth = limits.max_reference_depth;
    OutputIntentSummary entry;
    // Taken before resolution, so a reference that resolves to nothing still keeps its id.
    if (element.is_reference()) entry.intent_id = element.reference;

    TESSORA_TRY(resolved, resolve_optional(document, element, depth));
    const pdf::Dictionary* dictionary = resolved ? resolved->as_dictionary() : nullptr;
    // A non-dictionary element still yields an entry, with is_dictionary left false.
    if (!dictionary) return entry;
    entry.is_dictionary = true;

    if (const pdf::Object* s = dictionary->find("S")) {
        entry.has_subtype = true;
        TESSORA_TRY(subtype, resolve_optional(document, *s, depth));
        // When /S resolves to nothing, the stored object is used; an unresolved reference is not a
        // name, so subtype stays empty.
        const pdf::Object value = subtype ? *subtype : *s;
        if (value.is_name()) entry.subtype = core::object_description::signature(value.bytes());
    }

    entry.has_dest_output_profile_ref = contains_key(*dictionary, "DestOutputProfileRef");

    if (const pdf::Object* profile = dictionary->find("DestOutputProfile")) {
        entry.has_dest_output_profile = true;
        if (profile->is_reference()) entry.dest_profile_id = profile->reference;
        TESSORA_TRY(stream, resolve_optional(document, *profile, depth));
        if (stream && stream->is_stream()) {
            entry.dest_profile_is_stream = true;
            // The key is taken from the stored value, so intents that name the same profile stream
            // by reference share one reading.
            const ObjectKey key = ObjectKey::of(*profile).value();  // a stream or a reference to one
            if (auto known = readings.find(key); known != readings.end()) {
                std::tie(entry.icc_header, entry.icc_error) = known->second;
            } else {
                TESSORA_TRY_VOID(read_profile(document, *stream->stream, limits, decoding, entry));
                // Stored only after a successful read: an error returns before this line, so it is
                // never cached.
                readings.emplace(key, std::pair{entry.icc_header, entry.icc_error});
            }
        }
    }
    return entry;
}

}  // namespace

// Blanks are skipped and '>' ends the data, ignoring anything after it; without '>', all the data
// is read. An odd final digit is padded with zero: "4A5>" gives 0x4A, 0x50.
Result<std::optional<pdf::ByteBuffer>, AsciiHexError> decode_ascii_hex_stream(const pdf::Stream& stream, size_t limit) {
    if (!has_ascii_hex_filter(stream)) return std::optional<pdf::ByteBuffer>();
    pdf::ByteBuffer out;
    // Stays -1 between bytes; a value from 0 to 15 means one digit is waiting.
    int pending = -1;  // high half of a byte waiting for its low half
    auto append = [&](int value) -> bool {
        // Checked before each byte, so exactly `limit` bytes succeed and a limit of 0 fails on the
        // first byte.
        if (out.size() >= limit) return false;
        out.push_back(char(value));
        return true;
    };
    for (unsigned char c : stream.data) {
        if (pdf::is_pdf_blank(c)) continue;
        if (c == '>') break;
        const int digit = pdf::hex_digit_value(c);
        if (digit < 0) return unexpected(AsciiHexError{AsciiHexErrorKind::InvalidDigit, "invalid ASCII hexadecimal stream"});
        if (pending < 0) {
            pending = digit;
            continue;
        }
        if (!append((pending << 4) | digit)) return unexpected(limit_breach(limit));
        pending = -1;
    }
    if (pending >= 0 && !append(pending << 4)) return unexpected(limit_breach(limit));
    return std::optional<pdf::ByteBuffer>(std::move(out));
}

Result<OutputIntentsSummary, PdfError> summarize_output_intents(const pdf::Document& document,
                                                                const pdf::Dictionary& catalog,
                                                                const SafetyLimits& limits,
                                                                DecodedStreamCache* decoding) {
    // Used only when the caller passes no cache, so the profiles are then counted against a total
    // of their own.
    DecodedStreamCache own_decoding;
    DecodedStreamCache& counting = decoding ? *decoding : own_decoding;
    OutputIntentsSummary summary;
    const pdf::Object* value = catalog.find("OutputIntents");
    if (!value) return summary;
    summary.present = true;
    TESSORA_TRY(resolved, core::object_resolution::resolve_optional(document, *value, limits.max_reference_depth));
    // A value that is not an array leaves is_array false and intents empty, with present still
    // true.
    if (!resolved || !resolved->is_array()) return summary;
    summary.is_array = true;
    summary.intents.reserve(resolved->array->size());
    ProfileReadings readings;
    // The first error ends the walk, and the entries gathered so far are not returned.
    for (const pdf::Object& element : *resolved->array) {
        TESSORA_TRY(entry, summarize_intent(document, element, limits, counting, readings));
        summary.intents.push_back(std::move(entry));
    }
    return summary;
}

}  // namespace tessora::core::output_intents
