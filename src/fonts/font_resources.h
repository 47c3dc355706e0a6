// What every font check of one inspection shares: the resolver, the font
// streams decoded so far, and what was learnt from each stream (programs with
// their verdicts, ToUnicode CMaps, cmap tables, CMap decoders). Each is kept
// by the stream or object it came from, since fonts may share them; so every
// stream is decoded, and counted against the font total, once. The caches see
// only the records the resolver answers, so each keys them by address.
#pragma once

#include "base/result.h"
#include "content/font_encoding.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/object_key.h"
#include "core/resolver.h"
#include "fontfile/cmap_decoder.h"
#include "fontfile/tounicode.h"
#include "fonts/cid_fonts.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_streams.h"
#include "fonts/truetype_font.h"
#include "fonts/type1_program.h"
#include "pdf/object.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tessora::fonts {

class FontModel;
struct ParsedProgram;

struct FontResources {
    // Out of line: the models of `cid_fonts` are complete only there.
    explicit FontResources(const InspectionContext& context);
    ~FontResources();

    Resolver resolver;
    const SafetyLimits& limits;
    FontStreams streams;

    struct KeptStream {
        std::shared_ptr<const pdf::ByteBuffer> bytes;
        bool decoded = false;  // false: the filters failed and `bytes` are the stored ones
    };
    std::unordered_map<ObjectKey, KeptStream> kept_streams;
    Result<const KeptStream*, PdfError> kept_stream(const pdf::Stream& stream);
    std::unordered_map<ObjectKey, std::shared_ptr<const fontfile::UnicodeCmap>> unicode_cmaps;
    std::unordered_map<std::pair<ObjectKey, bool>, std::shared_ptr<const ParsedProgram>, ObjectKeyAndHash>
        parsed_programs;  // by stream and whether it was read as CFF
    // Verdicts of the programs already read, by stream and font-file key.
    std::unordered_map<std::pair<ObjectKey, FontFileKey>, bool, ObjectKeyAndHash> program_verdicts;
    // Built-in CMaps, each parsed at most once during the inspection.
    fontfile::predefined_cmaps::DecoderCache predefined_cmaps;
    // Decoders of the embedded Type 0 /Encoding CMaps, by stream.
    std::unordered_map<ObjectKey, fontfile::CmapDecoder> cmap_decoders;
    // What the /Encoding CMap rules read of an embedded CMap's text, by stream.
    struct CmapTextFacts {
        std::optional<std::string> usecmap_name;
        std::optional<uint32_t> maximal_cid;
        std::optional<int64_t> wmode;
    };
    std::unordered_map<ObjectKey, CmapTextFacts> cmap_text_facts;
    Result<const CmapTextFacts*, PdfError> cmap_facts(const pdf::Stream& stream);
    // The descendant CIDFonts of Type 0 fonts, one model per dictionary
    // however many Type 0 fonts name it. The resources own these models, not
    // a parent's model, because Type 0 parents share them: a descendant is
    // read once and outlives any one parent. Their findings are reported
    // about the Type 0 font, so the model carries no subject or id of its own.
    std::unordered_map<ObjectKey, std::unique_ptr<FontModel>> cid_fonts;
    Result<FontModel*, PdfError> cid_font(const pdf::Dictionary& dictionary);
    // Simple-font encodings, each /Encoding dictionary read once; the models
    // keep only a view of theirs.
    content::SimpleFontEncodings simple_encodings;
    // CIDFont widths, read once per /DW value and /W array.
    std::map<CidWidthEntries, std::shared_ptr<const CidWidths>> cid_widths;
    // Each subtable of an sfnt cmap asked for a glyph; charged to the step
    // budget, a step for every 64, about the work of a step elsewhere.
    Result<void, PdfError> charge_cmap_lookups(size_t subtables);
    size_t uncharged_cmap_lookups = 0;
    // The /FontFile programs already read, by stream.
    std::unordered_map<ObjectKey, Type1Program> type1_programs;
    Result<Type1Program*, PdfError> type1_program(const pdf::Stream& stream);
    // What a TrueType /Encoding dictionary's /Differences names, by
    // dictionary: fonts may share one array of any length.
    enum class DifferencesNames : uint8_t {
        Absent,        // no /Differences, or null
        NotCompliant,  // not an array, no name, or a name outside the known glyph names
        Compliant,     // names, each a built-in encoding's, a Symbol glyph name or .notdef
    };
    std::unordered_map<ObjectKey, DifferencesNames> differences_verdicts;
    Result<DifferencesNames, PdfError> differences_names(const pdf::Dictionary& encoding);
    // The cmap tables of the /FontFile2 programs already read, by stream.
    std::unordered_map<ObjectKey, std::optional<TrueTypeCmapSummary>> truetype_cmaps;
    // The /Subtype of each font-file stream, read once.
    std::unordered_map<ObjectKey, FontFileSubtype> font_file_subtypes;
    Result<FontFileSubtype, PdfError> font_file_subtype(const pdf::Stream& stream);

    // /CIDToGIDMap resolved: Identity, a stream's bytes, or Unavailable.
    Result<CidToGidMap, PdfError> cid_to_gid_map(const pdf::Object& value);
    // The bytes of a font stream (program, CMap, /CIDSet, /CIDToGIDMap): the
    // decoded bytes, or the stored bytes when the filters fail for any reason
    // but the size. Decoded once per inspection; every later pass that reads
    // the stream takes the same bytes.
    Result<std::shared_ptr<const pdf::ByteBuffer>, PdfError> kept_stream_bytes(const pdf::Stream& stream);
    // A /ToUnicode CMap, parsed once per stream; null when malformed.
    Result<std::shared_ptr<const fontfile::UnicodeCmap>, PdfError> unicode_cmap(const pdf::Stream& stream);
    // A CFF (`cff`) or sfnt program read once per stream: the view of the
    // kept bytes that it parses lives as long as the inspection.
    Result<std::shared_ptr<const ParsedProgram>, PdfError> parsed_program(const pdf::Stream& stream, bool cff);

    // Whether the stream under the font-file key holds a program of its kind:
    // a Type 1 program (FontFile), an sfnt face (FontFile2), a bare CFF
    // program or an OpenType face (FontFile3, by the stream's /Subtype). A
    // stream whose filters fail holds no valid program.
    Result<bool, PdfError> valid_font_program(FontFileKey key, const pdf::Stream& stream);

    // The decoded program; the stored bytes when the filters fail for any
    // reason but the size. The view lives as long as the inspection.
    Result<std::string_view, PdfError> decode_font_stream(const pdf::Stream& stream);

    // The decoder of a Type 0 font's /Encoding (as stored), built once per
    // embedded CMap.
    Result<fontfile::CmapDecoder, PdfError> cmap_decoder(const pdf::Object& encoding);
};

}  // namespace tessora::fonts
