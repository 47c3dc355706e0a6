/*
 * Resolves the decoder for a Type 0 font's /Encoding and scans every embedded CMap stream for CIDs
 * above 16 bits. Both public functions come in two forms: one supplies a default reader, and the
 * other takes a caller's reader. Each default reader goes through cmap_stream_text, which decodes
 * a stream under a size limit. A limit overrun becomes FontProgramTooLarge, and any other decoding
 * failure falls back to the stream's stored bytes.
 */
#include "fonts/cmap_streams.h"

#include "fontfile/cmap.h"
#include "pdf/reader.h"

namespace tessora::fonts {

namespace {

// The largest CID that fits in 16 bits; a stream whose largest CID is above it gets a finding.
constexpr uint32_t kMaxSixteenBitCid = 0xFFFF;

// The decoded CMap text of a stream, or its stored bytes when decoding fails
// for any reason but the limit.
Result<std::string_view, PdfError> cmap_stream_text(const pdf::Document& document, const pdf::Stream& stream,
                                                    size_t limit, pdf::ByteBuffer& decoded_storage) {
    // The decoded bytes are moved into the caller's storage, so the returned view stays valid only
    // while decoded_storage lives. The fallback view points into stream.data instead.
    auto decoded = pdf::decode_stream(document, stream, limit);
    if (decoded) {
        decoded_storage = std::move(*decoded);
        return decoded_storage.view();
    }
    if (decoded.error().limit_exceeded()) return unexpected(PdfError::font_program_too_large(limit));
    return stream.data;
}

}  // namespace

Result<fontfile::CmapDecoder, PdfError> resolve_cmap_decoder(const Resolver& resolver, const pdf::Object& encoding,
                                                   fontfile::predefined_cmaps::DecoderCache& predefined) {
    return resolve_cmap_decoder(resolver, encoding, predefined, [&resolver](const pdf::Stream& stream)
                                    -> Result<pdf::ByteBuffer, PdfError> {
        pdf::ByteBuffer decoded;
        TESSORA_TRY(text, cmap_stream_text(resolver.document(), stream, resolver.limits().max_decoded_stream_size,
                                           decoded));
        // If the view points into the decoded buffer, that buffer is returned as it is. Otherwise
        // the text is the stream's stored bytes, which are copied so that the result owns them.
        if (text.data() == decoded.data()) return decoded;
        return pdf::ByteBuffer::copy_of(text);
    });
}

Result<fontfile::CmapDecoder, PdfError> resolve_cmap_decoder(const Resolver& resolver, const pdf::Object& encoding,
                                                   fontfile::predefined_cmaps::DecoderCache& predefined,
                                                   const CmapStreamReader& read_text) {
    TESSORA_TRY(resolved, resolver.resolve(encoding));
    if (!resolved) return fontfile::CmapDecoder::unavailable();
    // A name is looked up in the predefined cache; any other non-stream object yields Unavailable.
    if (resolved->is_name()) return predefined.decoder(resolved->bytes());
    if (!resolved->is_stream()) return fontfile::CmapDecoder::unavailable();

    TESSORA_TRY(stream_text, read_text(*resolved->stream));
    const std::string_view text = stream_text.view();

    // A stream whose only mappings come from an Identity base gets the Identity decoder rather
    // than a parsed one.
    if (fontfile::cmap_borrows_identity_only(text)) return fontfile::CmapDecoder::identity();
    return fontfile::cmap_text_decoder(text, predefined);
}

Result<std::vector<RuleFailure>, PdfError> inspect_all_embedded_cmap_cids(const pdf::Document& document,
                                                                          size_t limit) {
    return inspect_all_embedded_cmap_cids(
        document, [&](const pdf::Stream& stream) -> Result<std::optional<uint32_t>, PdfError> {
            // The buffer is local to the lambda, so the decoded text is released once its largest
            // CID is known.
            pdf::ByteBuffer decoded;
            TESSORA_TRY(text, cmap_stream_text(document, stream, limit, decoded));
            return fontfile::cmap_maximal_cid(text);
        });
}

Result<std::vector<RuleFailure>, PdfError> inspect_all_embedded_cmap_cids(const pdf::Document& document,
                                                                          const CmapLargestCid& largest_cid) {
    std::vector<RuleFailure> findings;
    for (const pdf::Document::TableEntry& entry : document.objects()) {
        const PdfObjectId id = entry.id;
        const pdf::Object& object = entry.object;
        // Both the entry's key bits and the dictionary itself must show /CMapName. The key's value
        // is never read.
        if (!object.is_stream() || !entry.may_hold(pdf::Document::KeyBits::key("CMapName")) ||
            !object.stream->dictionary || !object.stream->dictionary->find("CMapName"))
            continue;
        // An error from the reader, such as a limit overrun, ends the whole scan.
        TESSORA_TRY(cid, largest_cid(*object.stream));
        // A stream with no CID counts as 0. For example, 65,535 passes and 70,000 is reported.
        if (cid.value_or(0) <= kMaxSixteenBitCid) continue;
        // Object 12 with generation 0 gives "embedded CMap stream 12 0 contains a CID greater than
        // 65,535".
        findings.push_back({id, "embedded CMap stream " + std::to_string(id.object_number) + " " +
                                    std::to_string(id.generation) + " contains a CID greater than 65,535"});
    }
    return findings;
}

}  // namespace tessora::fonts
