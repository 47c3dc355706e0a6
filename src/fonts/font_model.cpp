#include "fonts/font_model.h"

#include "content/font_encoding.h"
#include "fonts/font_dictionaries.h"
#include "fonts/seen_codes.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <utility>

namespace tessora::fonts {

namespace {

// Distinct 16-bit values (CIDs, two-byte codes) of a text: a bit each to
// tell a new one, and the list of those met, so that neither a list as long
// as the text is sorted nor all 65,536 bits read for each of many fonts.
class DistinctValues {
public:
    void add(uint16_t value) {
        if (seen_->test(value)) return;
        seen_->set(value);
        values_.push_back(value);
    }
    std::vector<uint16_t> ascending() const {
        std::vector<uint16_t> sorted = values_;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    std::unique_ptr<std::bitset<0x10000>> seen_ = std::make_unique<std::bitset<0x10000>>();
    std::vector<uint16_t> values_;
};

// Every two-byte code, so that the distinct codes of an Identity CMap's text
// need not point into it.
std::string_view two_byte_code(uint16_t code) {
    static const std::array<char, 0x20000> codes = [] {
        std::array<char, 0x20000> all{};
        for (uint32_t value = 0; value < 0x10000; ++value) {
            all[2 * value] = char(value >> 8);
            all[2 * value + 1] = char(value & 0xFF);
        }
        return all;
    }();
    return std::string_view(codes.data() + 2 * size_t(code), 2);
}

uint16_t pair_at(std::string_view bytes, size_t index) {
    return uint16_t(uint8_t(bytes[2 * index]) << 8 | uint8_t(bytes[2 * index + 1]));
}

std::vector<std::string_view> two_byte_codes(const DistinctValues& seen) {
    std::vector<std::string_view> codes;
    for (const uint16_t code : seen.ascending()) codes.push_back(two_byte_code(code));
    return codes;
}

// An Identity CMap reads two bytes as one code whose CID is its value; an odd
// last byte is one more CID but no code, and text of fewer than two bytes
// splits into no codes. These loops read the text as the decoder does, in
// the few instructions a byte that the bulk of real Type 0 text takes.
void read_identity_rendered_text(std::string_view bytes, Type0Text& text) {
    DistinctValues seen;
    for (size_t pair = 0; pair < bytes.size() / 2; ++pair) seen.add(pair_at(bytes, pair));
    if (bytes.size() >= 2) text.rendered_codes = two_byte_codes(seen);
    if (bytes.size() % 2 != 0) seen.add(uint8_t(bytes.back()));
    text.rendered_cids = seen.ascending();
}

void read_identity_operations(std::span<const content::FontTextRun> runs, Type0Text& text) {
    DistinctValues outside;
    for (const content::FontTextRun& run : runs) {
        const std::string_view bytes = run.bytes;
        const size_t pairs = bytes.size() / 2;
        if (!text.an_operation_shows_cid_0) {
            bool cid_0 = bytes.size() % 2 != 0 && bytes.back() == 0;
            for (size_t pair = 0; pair < pairs && !cid_0; ++pair) cid_0 = pair_at(bytes, pair) == 0;
            text.an_operation_shows_cid_0 = cid_0;
        }
        if (run.inside_actual_text) continue;
        for (size_t pair = 0; pair < pairs; ++pair) outside.add(pair_at(bytes, pair));
    }
    text.codes_outside_actual_text = two_byte_codes(outside);
}

// Each distinct code is decoded once: the CIDs of bytes read as a whole are
// those of their distinct codes.
void read_rendered_text(const fontfile::CmapDecoder& decoder, std::string_view bytes, Type0Text& text) {
    DistinctValues cids;
    bool every_code_has_a_cid = true;
    SeenCodes seen;
    std::vector<std::string_view> codes;
    const bool split = decoder.for_each_code(bytes, [&](std::string_view code) {
        if (!seen.insert(code)) return;
        codes.push_back(code);
        if (!every_code_has_a_cid) return;
        if (const auto cid = decoder.cid_of_code(code)) cids.add(*cid);
        else every_code_has_a_cid = false;
    });
    if (split && every_code_has_a_cid) text.rendered_cids = cids.ascending();
    if (split) text.rendered_codes = std::move(codes);
}

// Each operation alone: whether it decodes to CID 0, and the codes of those
// outside every /ActualText.
void read_operations(const fontfile::CmapDecoder& decoder, std::span<const content::FontTextRun> runs,
                     Type0Text& text) {
    SeenCodes seen;
    std::vector<std::string_view> run_codes;
    for (const content::FontTextRun& run : runs) {
        const bool outside = !run.inside_actual_text;
        if (!outside && text.an_operation_shows_cid_0) continue;
        run_codes.clear();
        bool every_code_has_a_cid = true;
        bool cid_0 = false;
        const bool split = decoder.for_each_code(run.bytes, [&](std::string_view code) {
            if (outside) run_codes.push_back(code);
            const auto cid = decoder.cid_of_code(code);
            if (!cid) every_code_has_a_cid = false;
            else cid_0 |= *cid == 0;
        });
        if (split && every_code_has_a_cid) text.an_operation_shows_cid_0 |= cid_0;
        if (!split || !outside) continue;
        for (std::string_view code : run_codes)
            if (seen.insert(code)) text.codes_outside_actual_text.push_back(code);
    }
}

}  // namespace

Result<const pdf::Dictionary*, PdfError> FontModel::descriptor(const Resolver& resolver) {
    if (!descriptor_) {
        TESSORA_TRY(found, font_descriptor_dictionary(resolver, *dictionary_));
        descriptor_ = found;
    }
    return *descriptor_;
}

Result<const pdf::Stream*, PdfError> FontModel::font_file(const Resolver& resolver, FontFileKey key) {
    std::optional<const pdf::Stream*>& kept = font_files_[size_t(key)];
    if (!kept) {
        TESSORA_TRY(found_descriptor, descriptor(resolver));
        const pdf::Stream* stream = nullptr;
        if (found_descriptor) {
            TESSORA_TRY(found, resolver.stream(*found_descriptor, font_file_key_name(key)));
            stream = found;
        }
        kept = stream;
    }
    return *kept;
}

Result<bool, PdfError> FontModel::holds_valid_program(FontResources& resources) {
    if (!holds_valid_program_) {
        bool valid = false;
        for (const FontFileKey key : {FontFileKey::FontFile, FontFileKey::FontFile2, FontFileKey::FontFile3}) {
            TESSORA_TRY(stream, font_file(resources.resolver, key));
            if (!stream) continue;
            TESSORA_TRY(verdict, resources.valid_font_program(font_file_key_name(key), *stream));
            if ((valid = verdict)) break;
        }
        holds_valid_program_ = valid;
    }
    return *holds_valid_program_;
}

Result<const fontfile::encodings::SimpleFontEncoding*, PdfError> FontModel::encoding(FontResources& resources) {
    if (!encoding_) {
        TESSORA_TRY(read, resources.simple_encodings.of(resources.resolver, *dictionary_));
        encoding_ = std::move(read);
    }
    return encoding_.get();
}

Result<const DictionaryWidths*, PdfError> FontModel::widths(const Resolver& resolver) {
    if (!widths_) {
        TESSORA_TRY(read, dictionary_widths(resolver, *dictionary_));
        widths_ = read;
    }
    return &*widths_;
}

Result<const fontfile::CmapDecoder*, PdfError> FontModel::cmap_decoder(FontResources& resources) {
    if (!cmap_decoder_) {
        const pdf::Object* encoding = dictionary_->find("Encoding");
        if (!encoding) {
            cmap_decoder_.emplace();
        } else {
            TESSORA_TRY(decoder, resources.cmap_decoder(*encoding));
            cmap_decoder_.emplace(std::move(decoder));
        }
    }
    return *cmap_decoder_ ? &**cmap_decoder_ : nullptr;
}

Result<const Type0Text*, PdfError> FontModel::type0_text(FontResources& resources) {
    TESSORA_TRY(decoder, cmap_decoder(resources));
    if (!decoder) return static_cast<const Type0Text*>(nullptr);
    if (!type0_text_) {
        Type0Text text;
        if (decoder->kind() == fontfile::CmapDecoder::Kind::Identity) {
            read_identity_rendered_text(type0_rendered_bytes(), text);
            read_identity_operations(type0_runs(), text);
        } else {
            read_rendered_text(*decoder, type0_rendered_bytes(), text);
            read_operations(*decoder, type0_runs(), text);
        }
        type0_text_ = std::move(text);
    }
    return &*type0_text_;
}

Result<const std::vector<uint16_t>*, PdfError> FontModel::rendered_cids(FontResources& resources) {
    TESSORA_TRY(text, type0_text(resources));
    return text && text->rendered_cids ? &*text->rendered_cids : nullptr;
}

Result<std::shared_ptr<const fontfile::UnicodeCmap>, PdfError> FontModel::to_unicode(FontResources& resources) {
    if (!to_unicode_) {
        TESSORA_TRY(stream, resources.resolver.stream(*dictionary_, "ToUnicode"));
        std::shared_ptr<const fontfile::UnicodeCmap> cmap;
        if (stream) {
            TESSORA_TRY(parsed, resources.unicode_cmap(*stream));
            cmap = std::move(parsed);
        }
        to_unicode_ = std::move(cmap);
    }
    return *to_unicode_;
}

Result<FontModel*, PdfError> FontModel::descendant_font(FontResources& resources) {
    if (!descendant_font_) {
        TESSORA_TRY(found, first_descendant_dictionary(resources.resolver, *dictionary_));
        FontModel* descendant = nullptr;
        if (found) {
            TESSORA_TRY(model, resources.cid_font(*found));
            descendant = model;
        }
        descendant_font_ = descendant;
    }
    return *descendant_font_;
}

FontResources::FontResources(const InspectionContext& context)
    : resolver(context.resolver()), limits(context.limits),
      streams(context.document, context.limits, context.decoded_streams.font_total()) {}

FontResources::~FontResources() = default;

Result<FontModel*, PdfError> FontResources::cid_font(const pdf::Dictionary& dictionary) {
    if (auto known = cid_fonts.find(ObjectKey::record(dictionary)); known != cid_fonts.end()) return known->second.get();
    TESSORA_TRY(subtype, resolver.name(dictionary, "Subtype"));
    auto model = std::make_unique<FontModel>(dictionary, subtype ? font_kind(*subtype) : FontKind::Unknown,
                                             std::string(), std::nullopt);
    return cid_fonts.emplace(ObjectKey::record(dictionary), std::move(model)).first->second.get();
}

Result<const CidWidths*, PdfError> FontModel::cid_widths(FontResources& resources) {
    if (!cid_widths_) {
        TESSORA_TRY(entries, cid_width_entries(resources.resolver, *dictionary_));
        std::shared_ptr<const CidWidths>& kept = resources.cid_widths[entries];
        if (!kept) {
            TESSORA_TRY(read, parse_cid_widths(resources.resolver, entries));
            kept = std::make_shared<const CidWidths>(std::move(read));
        }
        cid_widths_ = kept;
    }
    return cid_widths_.get();
}

RuleFailure font_failure(const FontModel& font, std::string_view text) {
    return font_failure(font.object_id(), font.label(), text);
}

}  // namespace tessora::fonts
