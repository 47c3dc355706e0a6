// The caches that every font check of one inspection shares, each filled once per stream or object it is read from.
#include "fonts/font_resources.h"

#include "core/font_kind.h"
#include "fontfile/cff.h"
#include "fontfile/cmap.h"
#include "fontfile/encodings.h"
#include "fontfile/sfnt.h"
#include "fontfile/truetype.h"
#include "fonts/cmap_streams.h"
#include "fonts/font_model.h"
#include "fonts/parsed_program.h"

#include <algorithm>
#include <utility>

namespace tessora::fonts {

namespace {

// A Type 1 program as a PostScript text with its encrypted part, or as a PFB
// file with a binary segment after the first. The format allows either
// header line; TeX's cm-super fonts and LibreOffice write "%!FontType1".
bool is_type1_program(std::string_view bytes) {
    // Either header counts only when "eexec" also appears somewhere in the bytes; text that has a
    // header but no "eexec" falls through to the PFB test, which such bytes cannot pass.
    const bool text_header = bytes.starts_with("%!PS-AdobeFont") || bytes.starts_with("%!FontType1");
    if (text_header && bytes.find("eexec") != std::string_view::npos) return true;
    return bytes.starts_with("\x80\x01") && bytes.find("\x80\x02") != std::string_view::npos;
}

// A /Differences name passes when it is .notdef or when either lookup of the encodings module
// recognises it; one name that fails makes the whole array NotCompliant in differences_names.
bool is_unicode_compliant_name(std::string_view name) {
    return name == ".notdef" || fontfile::encodings::is_adobe_glyph_name(name) ||
           fontfile::encodings::is_symbol_glyph_name(name);
}

// A CFF (`cff`) or sfnt program read from the kept bytes of its stream, which
// its views borrow.
std::shared_ptr<const ParsedProgram> read_program(std::string_view bytes, bool cff) {
    // Each call builds a fresh program; parsed_program caches it by stream and flag, so one stream
    // read both as CFF and as sfnt yields two separate programs.
    auto program = std::make_shared<ParsedProgram>();
    if (!cff) {
        // The sfnt path fills only `truetype`; the CFF fields stay empty.
        program->truetype = fontfile::RawTrueType::parse(bytes);
        return program;
    }
    program->cff = fontfile::read_cff(bytes);
    // A failed CFF read is not an error: the program comes back with no widths and no CID pairs.
    if (!program->cff) return program;
    program->cff_widths = fontfile::cff_cid_width_reader(program->cff->bytes);
    for (uint32_t glyph = 0; glyph < program->cff->glyph_count; ++glyph)
        if (auto cid = fontfile::cff_glyph_cid(*program->cff, uint16_t(glyph)))
            program->cid_glyphs.emplace_back(*cid, uint16_t(glyph));
    // Sorted by CID, then glyph: the first pair of each CID has its lowest glyph.
    std::sort(program->cid_glyphs.begin(), program->cid_glyphs.end());
    // std::unique keeps the first of each run of equal CIDs, so after the sort each CID keeps its
    // lowest glyph. For example, (5,9),(5,3),(7,1) sorts to (5,3),(5,9),(7,1) and leaves
    // (5,3),(7,1).
    program->cid_glyphs.erase(std::unique(program->cid_glyphs.begin(), program->cid_glyphs.end(),
                                          [](const auto& a, const auto& b) { return a.first == b.first; }),
                              program->cid_glyphs.end());
    return program;
}

}  // namespace

// The stream reader is built with the context's font total, so bytes decoded through `streams` are
// counted against that total.
FontResources::FontResources(const InspectionContext& context)
    : resolver(context.resolver()), limits(context.limits),
      streams(context.document, context.limits, context.decoded_streams.font_total()) {}

// Defined here, where FontModel is complete, so the unique_ptr models in `cid_fonts` can be
// destroyed.
FontResources::~FontResources() = default;

Result<const FontResources::KeptStream*, PdfError> FontResources::kept_stream(const pdf::Stream& stream) {
    // Keyed by the stream record's address, so streams shared by several fonts or objects share
    // one entry, and the lambda decodes only a stream not kept yet.
    TESSORA_TRY(kept, memoised(kept_streams, ObjectKey::record(stream), [&]() -> Result<KeptStream, PdfError> {
        TESSORA_TRY(decoded, streams.decode(stream));
        KeptStream read;
        read.decoded = decoded.has_value();
        // When decoding yields no bytes, the stored bytes are copied and kept with `decoded`
        // false. An error from decode itself propagates instead of falling back.
        read.bytes = std::make_shared<const pdf::ByteBuffer>(decoded ? std::move(*decoded) : pdf::ByteBuffer::copy_of(stream.data));
        return read;
    }));
    return kept;
}

Result<const FontResources::CmapTextFacts*, PdfError> FontResources::cmap_facts(const pdf::Stream& stream) {
    // The facts read the same kept text as every other reader of the stream.
    TESSORA_TRY(facts, memoised(cmap_text_facts, ObjectKey::record(stream), [&]() -> Result<CmapTextFacts, PdfError> {
        TESSORA_TRY(text, decode_font_stream(stream));
        CmapTextFacts read;
        if (const auto name = fontfile::cmap_usecmap_name(text)) read.usecmap_name = std::string(*name);
        read.maximal_cid = fontfile::cmap_maximal_cid(text);
        read.wmode = fontfile::cmap_content_wmode(text);
        return read;
    }));
    return facts;
}

Result<FontModel*, PdfError> FontResources::cid_font(const pdf::Dictionary& dictionary) {
    TESSORA_TRY(model, memoised(cid_fonts, ObjectKey::record(dictionary),
                                [&]() -> Result<std::unique_ptr<FontModel>, PdfError> {
                                    // A missing /Subtype gives FontKind::Unknown rather than an
                                    // error, and that model is still cached for the dictionary.
                                    TESSORA_TRY(subtype, resolver.name(dictionary, "Subtype"));
                                    return std::make_unique<FontModel>(
                                        dictionary, subtype ? font_kind(*subtype) : FontKind::Unknown, std::string(),
                                        std::nullopt);
                                }));
    return model->get();
}

// Lookups carry over between calls. With 40 pending, adding 30 makes 70: one step is charged and 6
// stay pending. A total under 64 charges nothing and skips the resolver.
Result<void, PdfError> FontResources::charge_cmap_lookups(size_t subtables) {
    constexpr size_t kLookupsPerStep = 64;
    uncharged_cmap_lookups += subtables;
    const size_t steps = uncharged_cmap_lookups / kLookupsPerStep;
    uncharged_cmap_lookups %= kLookupsPerStep;
    return steps ? resolver.charge(steps) : Result<void, PdfError>{};
}

Result<Type1Program*, PdfError> FontResources::type1_program(const pdf::Stream& stream) {
    return memoised(type1_programs, ObjectKey::record(stream), [&]() -> Result<Type1Program, PdfError> {
        TESSORA_TRY(bytes, decode_font_stream(stream));
        // The program is built from the view of the kept bytes; the returned pointer points into
        // `type1_programs`.
        return Type1Program(bytes);
    });
}

Result<FontResources::DifferencesNames, PdfError> FontResources::differences_names(const pdf::Dictionary& encoding) {
    using Names = DifferencesNames;
    TESSORA_TRY(names, memoised(differences_verdicts, ObjectKey::record(encoding), [&]() -> Result<Names, PdfError> {
        TESSORA_TRY(differences, resolver.entry(encoding, "Differences"));
        if (!differences || differences->is_null()) return Names::Absent;
        if (!differences->is_array()) return Names::NotCompliant;
        bool any_name = false;
        // Integers (code positions) are skipped, and the first element that is neither an integer
        // nor a known name ends the walk. For example, [32] or [] is NotCompliant because it has
        // no name, while [32 /space] is Compliant.
        for (const pdf::Object& stored : *differences->array) {
            TESSORA_TRY(element, resolver.resolve(stored));
            if (element && element->is_integer()) continue;
            if (!element || !element->is_name() || !is_unicode_compliant_name(element->bytes()))
                return Names::NotCompliant;
            any_name = true;
        }
        return any_name ? Names::Compliant : Names::NotCompliant;
    }));
    return *names;
}

// Not cached itself, but a table's bytes come from kept_stream, so every font naming the same
// stream shares one buffer.
Result<CidToGidMap, PdfError> FontResources::cid_to_gid_map(const pdf::Object& value) {
    TESSORA_TRY(resolved, resolver.resolve(value));
    if (!resolved) return CidToGidMap{};
    // Any other name, and any non-stream, falls to the default (Unavailable) map.
    if (resolved->is_name("Identity")) return CidToGidMap{CidToGidMap::Kind::Identity, nullptr};
    if (!resolved->is_stream()) return CidToGidMap{};
    TESSORA_TRY(table, kept_stream_bytes(*resolved->stream));
    return CidToGidMap{CidToGidMap::Kind::Table, std::move(table)};
}

Result<std::shared_ptr<const pdf::ByteBuffer>, PdfError> FontResources::kept_stream_bytes(const pdf::Stream& stream) {
    TESSORA_TRY(kept, kept_stream(stream));
    return kept->bytes;
}

Result<std::shared_ptr<const fontfile::UnicodeCmap>, PdfError> FontResources::unicode_cmap(const pdf::Stream& stream) {
    using Cmap = std::shared_ptr<const fontfile::UnicodeCmap>;
    TESSORA_TRY(cmap, memoised(unicode_cmaps, ObjectKey::record(stream), [&]() -> Result<Cmap, PdfError> {
        TESSORA_TRY(text, decode_font_stream(stream));
        auto parsed = fontfile::UnicodeCmap::parse(text);
        // A malformed CMap caches a null pointer, so it is not parsed again.
        return parsed ? std::make_shared<const fontfile::UnicodeCmap>(std::move(*parsed)) : Cmap();
    }));
    return *cmap;
}

Result<std::shared_ptr<const ParsedProgram>, PdfError> FontResources::parsed_program(const pdf::Stream& stream,
                                                                                       bool cff) {
    using Program = std::shared_ptr<const ParsedProgram>;
    TESSORA_TRY(kept, memoised(parsed_programs, {ObjectKey::record(stream), cff}, [&]() -> Result<Program, PdfError> {
        TESSORA_TRY(decoded, decode_font_stream(stream));
        return read_program(decoded, cff);
    }));
    return *kept;
}

Result<bool, PdfError> FontResources::valid_font_program(FontFileKey key, const pdf::Stream& stream) {
    // The verdict is kept per stream and key, so a stream named under two font-file keys is judged
    // separately for each.
    TESSORA_TRY(verdict, memoised(program_verdicts, {ObjectKey::record(stream), key}, [&]() -> Result<bool, PdfError> {
        TESSORA_TRY(kept, kept_stream(stream));
        // Stored bytes kept after a filter failure are never judged, so such a stream reads as
        // invalid.
        if (!kept->decoded) return false;
        const std::string_view bytes = kept->bytes->view();
        if (key == FontFileKey::FontFile) return is_type1_program(bytes);
        if (key == FontFileKey::FontFile2) return bool(fontfile::sfnt::parse_face(bytes));
        TESSORA_TRY(subtype, font_file_subtype(stream));
        if (is_cff(subtype.kind)) return fontfile::read_cff(bytes).has_value();
        // Under FontFile3, a CFF subtype is read as CFF and OpenType as an sfnt face; any other or
        // missing subtype is invalid.
        return subtype.kind == FontFileKind::OpenType && bool(fontfile::sfnt::parse_face(bytes));
    }));
    return *verdict;
}

Result<FontFileSubtype, PdfError> FontResources::font_file_subtype(const pdf::Stream& stream) {
    TESSORA_TRY(subtype, memoised(font_file_subtypes, ObjectKey::record(stream), [&]() -> Result<FontFileSubtype, PdfError> {
        TESSORA_TRY(name, resolver.name(*stream.dictionary, "Subtype"));
        // Without a /Subtype name, the kind comes from an empty optional and the stored name is
        // empty.
        return FontFileSubtype{font_file_kind(name), name.value_or(std::string_view())};
    }));
    return *subtype;
}

Result<std::string_view, PdfError> FontResources::decode_font_stream(const pdf::Stream& stream) {
    TESSORA_TRY(kept, kept_stream(stream));
    // The view borrows the buffer held in `kept_streams`, so it stays valid as long as these
    // resources live.
    return kept->bytes->view();
}

Result<fontfile::CmapDecoder, PdfError> FontResources::cmap_decoder(const pdf::Object& encoding) {
    // An embedded CMap is read as the font's other streams are: counted once
    // towards the font total, and kept for the scan of every embedded CMap.
    const CmapStreamReader read_text = [this](const pdf::Stream& stream) -> Result<pdf::ByteBuffer, PdfError> {
        // Each call copies the kept bytes into a new buffer for the decoder, but the stream is
        // still decoded and counted only once.
        TESSORA_TRY(kept, kept_stream_bytes(stream));
        return pdf::ByteBuffer::copy_of(kept->view());
    };
    // Kept by the stream, however many fonts or objects lead to it; a name's
    // decoder comes from the built-in CMaps, each parsed once.
    TESSORA_TRY(resolved, resolver.resolve(encoding));
    // An /Encoding that resolves to nothing gives an unavailable decoder, and this result is not
    // cached.
    if (!resolved) return fontfile::CmapDecoder::unavailable();
    // Names and other non-streams skip this cache; the built-in CMaps they name are parsed once
    // through `predefined_cmaps`.
    if (!resolved->is_stream()) return resolve_cmap_decoder(resolver, *resolved, predefined_cmaps, read_text);
    TESSORA_TRY(decoder, memoised(cmap_decoders, ObjectKey::record(*resolved->stream), [&] {
        return resolve_cmap_decoder(resolver, *resolved, predefined_cmaps, read_text);
    }));
    return *decoder;
}

}  // namespace tessora::fonts
