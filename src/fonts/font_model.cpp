#include "fonts/font_model.h"

#include "content/font_encoding.h"
#include "fonts/font_checks.h"
#include "fonts/font_dictionaries.h"
#include "fonts/seen_codes.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <variant>

namespace tessora::fonts {

namespace {

using content::DistinctValues;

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

std::vector<std::string_view> two_byte_codes(const DistinctValues& seen) {
    std::vector<std::string_view> codes;
    for (const uint16_t code : seen.ascending()) codes.push_back(two_byte_code(code));
    return codes;
}

// What each text is read for: a text read again the same way adds nothing
// to the distinct codes, so each is read at most once however often it was
// shown.
enum : uint8_t { kCheckedForCid0 = 1, kCodesTakenOutside = 2 };

// An Identity CMap reads two bytes as one code whose CID is its value; an odd
// last byte is one more CID but no code, and text of fewer than two bytes
// splits into no codes. The rendered texts are read as one sequence: a text
// that starts at an odd offset of it pairs its first byte with the byte
// before. Content reads most such text into these values as it is shown.
void read_identity_text(const content::IdentityText& shown, Type0Text& text) {
    const DistinctValues& rendered = shown.rendered_pairs();
    if (!rendered.empty()) text.rendered_codes = two_byte_codes(rendered);
    std::vector<uint16_t> cids = rendered.ascending();
    if (const std::optional<uint8_t> odd = shown.rendered_odd_byte(); odd && !rendered.contains(*odd))
        cids.insert(std::lower_bound(cids.begin(), cids.end(), *odd), *odd);
    text.rendered_cids = std::move(cids);
    text.codes_outside_actual_text = two_byte_codes(shown.pairs_outside_actual_text());
    text.an_operation_shows_cid_0 = shown.an_operation_shows_cid_0();
}

// The same from text kept whole, read in the order it was shown.
void read_identity_text(const content::KeptText& kept, Type0Text& text) {
    content::IdentityText shown;
    kept.read_into(shown, true);
    read_identity_text(shown, text);
}

// Each distinct code is decoded once: the CIDs of bytes read as a whole are
// those of their distinct codes. A text that splits alone splits the same
// way inside the sequence when it starts at a code's start (a code is the
// shortest that matches a code space), so each is read once, until the
// first that does not split alone: from there the texts are read joined.
void read_rendered_text(const fontfile::CmapDecoder& decoder, const content::KeptText& kept, Type0Text& text) {
    if (decoder.kind() == fontfile::CmapDecoder::Kind::Unavailable) return;
    DistinctValues cids;
    bool every_code_has_a_cid = true;
    SeenCodes seen;
    std::vector<std::string_view> codes;
    auto visit = [&](std::string_view code) {
        if (!seen.insert(code)) return;
        codes.push_back(code);
        if (!every_code_has_a_cid) return;
        if (const auto cid = decoder.cid_of_code(code)) cids.add(*cid);
        else every_code_has_a_cid = false;
    };
    std::vector<uint8_t> split_alone(kept.texts.size(), 0);
    bool split = true;
    for (size_t at = 0; at < kept.rendered.size(); ++at) {
        const uint32_t index = kept.rendered[at];
        if (split_alone[index]) continue;
        if (decoder.for_each_code(kept.texts[index], visit)) {
            split_alone[index] = 1;
            continue;
        }
        // The codes visited before the failing position come again first:
        // seen already, they change nothing.
        auto rest = std::make_unique<std::string>();
        for (size_t later = at; later < kept.rendered.size(); ++later) rest->append(kept.texts[kept.rendered[later]]);
        split = decoder.for_each_code(*rest, visit);
        text.joined_rest = std::move(rest);
        break;
    }
    if (split && every_code_has_a_cid) text.rendered_cids = cids.ascending();
    if (split) text.rendered_codes = std::move(codes);
}

// Each operation alone: whether it decodes to CID 0, and the codes of those
// outside every /ActualText.
void read_operations(const fontfile::CmapDecoder& decoder, const content::KeptText& kept, Type0Text& text) {
    SeenCodes seen;
    std::vector<std::string_view> run_codes;
    std::vector<uint8_t> read(kept.texts.size(), 0);
    for (const content::FontTextRun& run : kept.runs) {
        uint8_t& done = read[run.text];
        const bool check_cid_0 = !text.an_operation_shows_cid_0 && !(done & kCheckedForCid0);
        const bool take_codes = !run.inside_actual_text && !(done & kCodesTakenOutside);
        if (!check_cid_0 && !take_codes) continue;
        if (check_cid_0) done |= kCheckedForCid0;
        if (take_codes) done |= kCodesTakenOutside;
        run_codes.clear();
        bool every_code_has_a_cid = true;
        bool cid_0 = false;
        const bool split = decoder.for_each_code(kept.bytes(run), [&](std::string_view code) {
            if (take_codes) run_codes.push_back(code);
            const auto cid = decoder.cid_of_code(code);
            if (!cid) every_code_has_a_cid = false;
            else cid_0 |= *cid == 0;
        });
        if (split && every_code_has_a_cid) text.an_operation_shows_cid_0 |= cid_0;
        if (!split || !take_codes) continue;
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
            TESSORA_TRY(verdict, resources.valid_font_program(key, *stream));
            if ((valid = verdict)) break;
        }
        holds_valid_program_ = valid;
    }
    return *holds_valid_program_;
}

Result<const fontfile::encodings::SimpleFontEncoding*, PdfError> FontModel::encoding(FontResources& resources) {
    if (!encoding_) {
        TESSORA_TRY(read, resources.simple_encodings.of(resources.resolver, *dictionary_));
        encoding_ = read;
    }
    return *encoding_;
}

Result<const DictionaryWidths*, PdfError> FontModel::widths(const Resolver& resolver) {
    if (!widths_) {
        TESSORA_TRY(read, dictionary_widths(resolver, *dictionary_));
        widths_ = read;
    }
    return &*widths_;
}

Result<const fontfile::CmapDecoder*, PdfError> FontModel::cmap_decoder(FontResources& resources) {
    if (!type0_) return static_cast<const fontfile::CmapDecoder*>(nullptr);
    auto& kept = type0_->cmap_decoder;
    if (!kept) {
        const pdf::Object* encoding = dictionary_->find("Encoding");
        if (!encoding) {
            kept.emplace();
        } else {
            TESSORA_TRY(decoder, resources.cmap_decoder(*encoding));
            kept.emplace(std::move(decoder));
        }
    }
    return *kept ? &**kept : nullptr;
}

Result<const Type0Text*, PdfError> FontModel::type0_text(FontResources& resources) {
    TESSORA_TRY(decoder, cmap_decoder(resources));
    if (!decoder) return static_cast<const Type0Text*>(nullptr);
    std::optional<Type0Text>& kept = type0_->text;
    if (!kept) {
        Type0Text text;
        const auto& shown = type0_shown().type0_text;
        if (const auto* identity = std::get_if<content::IdentityText>(&shown)) {
            // Content reads text as shown only of a font whose /Encoding
            // names an Identity CMap.
            read_identity_text(*identity, text);
        } else {
            const content::KeptText& whole = std::get<content::KeptText>(shown);
            if (decoder->kind() == fontfile::CmapDecoder::Kind::Identity) {
                read_identity_text(whole, text);
            } else {
                read_rendered_text(*decoder, whole, text);
                read_operations(*decoder, whole, text);
            }
        }
        kept = std::move(text);
    }
    return &*kept;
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
    if (!type0_) return static_cast<FontModel*>(nullptr);
    std::optional<FontModel*>& kept = type0_->descendant_font;
    if (!kept) {
        TESSORA_TRY(found, first_descendant_dictionary(resources.resolver, *dictionary_));
        FontModel* descendant = nullptr;
        if (found) {
            TESSORA_TRY(model, resources.cid_font(*found));
            descendant = model;
        }
        kept = descendant;
    }
    return *kept;
}

Result<const CidWidths*, PdfError> FontModel::cid_widths(FontResources& resources) {
    if (!cid_widths_) {
        TESSORA_TRY(entries, cid_width_entries(resources.resolver, *dictionary_));
        TESSORA_TRY(kept, memoised(resources.cid_widths, entries,
                                   [&]() -> Result<std::shared_ptr<const CidWidths>, PdfError> {
                                       TESSORA_TRY(read, parse_cid_widths(resources.resolver, entries));
                                       return std::make_shared<const CidWidths>(std::move(read));
                                   }));
        cid_widths_ = *kept;
    }
    return cid_widths_.get();
}

Result<void, PdfError> record_program_embedding(FontModel& font, FontResources& resources, FontSummary&) {
    TESSORA_TRY(has_program, font.holds_valid_program(resources));
    font.embedded = has_program;
    return {};
}

RuleFailure font_failure(const FontModel& font, std::string_view text) {
    return font_failure(font.object_id(), font.label(), text);
}

}  // namespace tessora::fonts
