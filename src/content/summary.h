// The content execution summary: the findings content execution records and
// the uses (fonts, colour spaces, graphics states, XObjects) that the colour,
// graphics, XObject and font inspections read afterwards.
#pragma once

#include "base/siphash.h"
#include "content/identity_text.h"
#include "content/shown_text.h"
#include "core/font_kind.h"
#include "core/ids.h"
#include "core/marked_content.h"
#include "core/object_key.h"
#include "pdf/arena.h"
#include "pdf/object.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace tessora::content {

// Object handles in the use records below point into the loaded document;
// whoever keeps a summary past the document's life keeps the document too.

// A colour space as content selected or used it.
struct SelectedColourSpace {
    pdf::Object colour_space;
    std::string location;

    friend bool operator==(const SelectedColourSpace&, const SelectedColourSpace&) = default;
};

// One executed gs operator whose dictionary resolved.
struct ExtGStateUse {
    pdf::Object dictionary;
    ResourceKey key;  // object id of the entry, else the direct dictionary's own

    friend bool operator==(const ExtGStateUse&, const ExtGStateUse&) = default;
};

// One text-showing operation of a font.
struct FontTextRun {
    std::optional<int64_t> mcid;           // innermost enclosing marked content with an MCID
    // The interpreter's current object, for text in marked content with an
    // MCID in a record of content drawn again, until the page it is drawn on
    // is known; the summary keeps neither, so text repeated on every page is
    // kept once.
    std::optional<PdfObjectId> object;
    uint32_t text = 0;                     // the bytes it showed, as an index of its kept text's texts
    // Some enclosing sequence has a direct /ActualText string; in the
    // summary, also a structure element's /ActualText that covers the MCID.
    bool inside_actual_text = false;

    friend bool operator==(const FontTextRun&, const FontTextRun&) = default;
};

// One-byte character codes, one bit each.
class ByteCodes {
public:
    ByteCodes() = default;
    explicit ByteCodes(std::string_view bytes) { add(bytes); }

    void add(std::string_view bytes) {
        // Four words held apart from the stored ones, so the loop does not
        // wait on its own stores.
        uint64_t words[4] = {0, 0, 0, 0};
        add_to(words, bytes);
        for (size_t i = 0; i < 4; ++i) words_[i] |= words[i];
    }
    // The bytes of the strings shown, read where they stand.
    void add(const ShownStrings& shown) {
        uint64_t words[4] = {0, 0, 0, 0};
        for (const pdf::Object& element : shown.elements()) {
            // Strings first: most elements are.
            if (element.is_string()) {
                add_to(words, element.bytes());
            } else if (element.is_array()) {
                // An array inside a shown array: its strings are read joined.
                add(shown.joined());
                return;
            }
        }
        for (size_t i = 0; i < 4; ++i) words_[i] |= words[i];
    }
    void add(const ByteCodes& other) {
        for (size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
    }
    // The same, telling whether some code was new.
    bool add_new(const ByteCodes& other) {
        uint64_t added = 0;
        for (size_t i = 0; i < words_.size(); ++i) {
            added |= other.words_[i] & ~words_[i];
            words_[i] |= other.words_[i];
        }
        return added != 0;
    }
    bool empty() const { return (words_[0] | words_[1] | words_[2] | words_[3]) == 0; }
    // The codes in ascending order: each is checked once, in code order.
    std::vector<uint8_t> codes() const {
        std::vector<uint8_t> out;
        for (unsigned code = 0; code < 256; ++code)
            if (words_[code / 64] >> (code % 64) & 1) out.push_back(uint8_t(code));
        return out;
    }

    friend bool operator==(const ByteCodes&, const ByteCodes&) = default;

private:
    static constexpr std::array<uint64_t, 256> kCodeBits = [] {
        std::array<uint64_t, 256> bits{};
        for (size_t code = 0; code < 256; ++code) bits[code] = uint64_t(1) << (code % 64);
        return bits;
    }();
    // The word of each code: a load, where a shift of the code takes two
    // instructions and a mask.
    static constexpr std::array<uint8_t, 256> kCodeWords = [] {
        std::array<uint8_t, 256> words{};
        for (size_t code = 0; code < 256; ++code) words[code] = uint8_t(code / 64);
        return words;
    }();

    [[gnu::always_inline]] static void add_code(uint64_t (&words)[4], uint8_t code) {
        words[kCodeWords[code]] |= kCodeBits[code];
    }
    // Two bytes a step: text is read a few bytes at a time, and the step's
    // count and test are a good part of a byte's cost.
    static void add_to(uint64_t (&words)[4], std::string_view bytes) {
        const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
        for (size_t pairs = bytes.size() / 2; pairs != 0; --pairs, in += 2) {
            add_code(words, in[0]);
            add_code(words, in[1]);
        }
        if (bytes.size() % 2 != 0) add_code(words, in[0]);
    }

    std::array<uint64_t, 4> words_{};
};

// Marked content with an MCID on a page (the object is the interpreter's
// current object, which a structure element's /ActualText may cover).
struct TaggedPlace {
    std::optional<PdfObjectId> object;
    int64_t mcid = 0;

    friend auto operator<=>(const TaggedPlace&, const TaggedPlace&) = default;
};

// What a font showed, aggregated as it is met: for each code, whether it was
// rendered, and whether it was shown outside every /ActualText. The checks
// of a simple font ask no more: none of them depends on the order of the
// codes, on how often they were shown or on how operations split them.
struct ShownCodes {
    ByteCodes rendered;  // outside rendering mode 3
    ByteCodes shown;     // in any rendering mode
    // Outside the /ActualText of marked content and, in the summary, of a
    // structure element covering the text's MCID.
    ByteCodes outside_actual_text;
    // A record of content drawn again keeps the text of marked content with
    // an MCID by place until the page it is drawn on is known, and with it
    // whether a structure element covers it; the summary keeps none.
    std::map<TaggedPlace, ByteCodes> tagged_outside_actual_text;

    // One text-showing operation, in any rendering mode.
    void add_operation(std::string_view bytes, std::optional<int64_t> mcid, std::optional<PdfObjectId> object,
                       bool inside_actual_text) {
        add_operation(ByteCodes(bytes), mcid, object, inside_actual_text);
    }
    // The same with the operation's codes read once.
    void add_operation(const ByteCodes& codes, std::optional<int64_t> mcid, std::optional<PdfObjectId> object,
                       bool inside_actual_text) {
        shown.add(codes);
        if (inside_actual_text) return;
        if (mcid)
            tagged_outside_actual_text[TaggedPlace{object, *mcid}].add(codes);
        else
            outside_actual_text.add(codes);
    }
    // Every operation of another sight of the font, in any rendering mode.
    void add_operations(const ShownCodes& other) {
        shown.add(other.shown);
        outside_actual_text.add(other.outside_actual_text);
        for (const auto& [place, codes] : other.tagged_outside_actual_text) tagged_outside_actual_text[place].add(codes);
    }
    // What adding a record did: whether it added a code, and whether a
    // structure element covered some of its tagged text.
    struct Added {
        bool codes = false;
        bool covered = false;
    };
    // What a record of content shown on `page` adds there: its tagged text is
    // on that page. Given the coverage (the summary), text a structure
    // element covers there is dropped and the rest kept as codes.
    Added add_record(const ShownCodes& record, std::optional<PdfObjectId> page, ActualTextCoverage* coverage) {
        Added added;
        added.codes = rendered.add_new(record.rendered);
        added.codes = shown.add_new(record.shown) || added.codes;
        added.codes = outside_actual_text.add_new(record.outside_actual_text) || added.codes;
        for (const auto& [place, codes] : record.tagged_outside_actual_text) {
            if (!coverage) {
                auto [here, is_new] = tagged_outside_actual_text.try_emplace(TaggedPlace{page, place.mcid});
                added.codes = here->second.add_new(codes) || is_new || added.codes;
            } else if (!page || !coverage->covers(*page, place.mcid)) {
                added.codes = outside_actual_text.add_new(codes) || added.codes;
            } else {
                added.covered = true;
            }
        }
        return added;
    }

    friend bool operator==(const ShownCodes&, const ShownCodes&) = default;
};

// A Type 0 font's text kept whole, as shown: its codes take the font's CMap
// to split, and bytes shown apart may join into one code. Each distinct
// string of bytes shown is kept once, so that text shown again costs an
// index of it and no copy.
struct KeptText {
    std::vector<std::string> texts;
    std::vector<uint32_t> rendered;  // every text shown outside rendering mode 3, in order
    std::vector<FontTextRun> runs;   // the distinct operations

    std::string_view bytes(const FontTextRun& run) const { return texts[run.text]; }
    // One more text, not searched among the kept ones; its index.
    uint32_t add_text(std::string_view bytes) {
        texts.emplace_back(bytes);
        return uint32_t(texts.size() - 1);
    }
    // Another's text after this one's: its operations, and its rendered text
    // with `rendered_too`.
    void add(const KeptText& other, bool rendered_too) {
        const auto offset = uint32_t(texts.size());
        texts.insert(texts.end(), other.texts.begin(), other.texts.end());
        for (FontTextRun run : other.runs) {
            run.text += offset;
            runs.push_back(run);
        }
        if (rendered_too)
            for (const uint32_t text : other.rendered) rendered.push_back(text + offset);
    }

    // The text read into `identity` in the order it was shown: its
    // operations, each as inside /ActualText or not as `inside_actual_text`
    // says of its run, and its rendered text with `rendered_too`.
    template <typename InsideActualText>
    void read_into(IdentityText& identity, bool rendered_too, InsideActualText&& inside_actual_text) const {
        if (rendered_too) identity.render(texts, rendered);
        for (const FontTextRun& run : runs) identity.operation(bytes(run), !inside_actual_text(run));
    }
    void read_into(IdentityText& identity, bool rendered_too) const {
        read_into(identity, rendered_too, [](const FontTextRun& run) { return run.inside_actual_text; });
    }

    friend bool operator==(const KeptText&, const KeptText&) = default;
};

// One distinct font resource, in order of first use.
struct FontUse {
    pdf::Object font;          // the resource entry as stored: a reference or a direct dictionary
    int64_t render_mode = 0;   // text rendering mode at the first recorded use
    std::string label;         // "font object {n} {g}" or "direct font /{name} in {loc}"
    ResourceKey key;
    FontKind kind = FontKind::Unknown;
    ShownCodes codes;
    // A Type 0 font whose /Encoding names Identity-H or Identity-V.
    bool identity_encoding = false;
    // A Type 0 font's text: kept whole, or, of such a font, read as it is
    // shown, as the summary reads it. A record keeps its text whole, as it
    // keeps text by place until it is drawn. Kept whole, and empty, for
    // other kinds.
    std::variant<KeptText, IdentityText> type0_text;

    // Another use's Type 0 text after this one's: its operations, and its
    // rendered text with `rendered_too`.
    void add_type0_text(const FontUse& other, bool rendered_too) {
        const KeptText* other_kept = std::get_if<KeptText>(&other.type0_text);
        if (KeptText* kept = std::get_if<KeptText>(&type0_text)) {
            if (other_kept) {
                kept->add(*other_kept, rendered_too);
                return;
            }
            // Read as shown from here on, this use's kept text first.
            IdentityText identity;
            kept->read_into(identity, true);
            type0_text = std::move(identity);
        }
        IdentityText& identity = std::get<IdentityText>(type0_text);
        if (other_kept) other_kept->read_into(identity, rendered_too);
        else identity.add(std::get<IdentityText>(other.type0_text), rendered_too);
    }

    friend bool operator==(const FontUse&, const FontUse&) = default;
};

// One invoked XObject, with the contexts it was invoked in.
struct XObjectUse {
    pdf::Object object;  // the resolved XObject stream
    ResourceKey key;
    uint32_t uses = 0;
    bool invoked_by_do = false;       // context 0
    bool used_as_alternate = false;   // context 2
    bool used_as_mask = false;        // context 3
    bool used_as_smask = false;       // context 4
    bool used_as_appearance = false;  // context 1

    friend bool operator==(const XObjectUse&, const XObjectUse&) = default;
};

// One referenced form XObject that was executed.
struct FormXObjectUse {
    uint32_t uses = 0;
    bool has_mcid = false;

    friend bool operator==(const FormXObjectUse&, const FormXObjectUse&) = default;
};

// Storage for the values the use records hold that content built itself (a
// colour space with its Default applied, a name taken from content bytes).
// It belongs to the summary and never takes part in comparing summaries.
struct OwnedObjects {
    std::shared_ptr<pdf::ObjectArena> arena = std::make_shared<pdf::ObjectArena>();
    std::shared_ptr<std::unordered_set<std::string_view, InputHash>> names =
        std::make_shared<std::unordered_set<std::string_view, InputHash>>();

    // A name object whose bytes live as long as the summary; equal names share them.
    pdf::Object name(std::string_view bytes) {
        auto found = names->find(bytes);
        if (found == names->end()) found = names->insert(arena->store_bytes(bytes)).first;
        return pdf::Object::make_name(*found);
    }

    // The selections already recorded, by colour space and location: the
    // colour inspection learns nothing from the same space selected again at
    // the same place, so a selection repeated by every operator is kept once.
    std::shared_ptr<std::unordered_set<std::string, InputHash>> selections =
        std::make_shared<std::unordered_set<std::string, InputHash>>();

    // Arrays rebuilt with a resolved base or alternate space, by the array
    // as the resolver answers it and what replaced its element: built once
    // however often selected.
    using RebuiltArrays = std::unordered_map<std::pair<ObjectKey, std::string>, pdf::Object, ObjectKeyAndHash>;
    std::shared_ptr<RebuiltArrays> rebuilt_arrays = std::make_shared<RebuiltArrays>();

    friend bool operator==(const OwnedObjects&, const OwnedObjects&) { return true; }
};

// Every finding list of the content execution once: the summary's members and
// `kContentExecutionSummaryLists`, which names each for code that walks them all,
// follow from it.
#define TESSORA_CONTENT_EXECUTION_SUMMARY_LISTS(X)                                                              \
    X(graphics_state_nesting) X(integer_range) X(real_range_pdfa1) X(real_range_pdfa2) X(real_minimum)          \
    X(name_length) X(string_length_pdfa1) X(string_length_pdfa2) X(marked_content_lang_pdfa1)                   \
    X(marked_content_lang_pdfa2) X(marked_content_lang_pdfua1) X(text_without_lang)                             \
    X(span_actual_text_without_lang) X(span_alt_without_lang) X(span_e_without_lang) X(artifact_inside_tagged)  \
    X(tagged_inside_artifact) X(untagged_content) X(inherited_page_resources) X(icc_cmyk_overprint)

struct ContentExecutionSummary {
    OwnedObjects owned;
    std::vector<SelectedColourSpace> selected_colour_spaces;
    std::vector<ExtGStateUse> extgstate_uses;
    std::vector<FontUse> font_uses;  // empty lets the pipeline skip the font inspection
    TESSORA_FINDING_LIST_MEMBERS(TESSORA_CONTENT_EXECUTION_SUMMARY_LISTS)
    std::optional<std::string> lzw_inline_image;
    std::optional<std::string> pdfa2_forbidden_inline_filter;
    std::optional<std::string> interpolated_inline_image;
    std::map<ResourceKey, XObjectUse> xobject_uses;  // empty lets the pipeline skip the XObject inspection
    std::map<PdfObjectId, FormXObjectUse> form_xobject_uses;
    std::map<std::string, std::string> nonstandard_rendering_intents;  // intent -> first location
    std::map<std::string, std::string> undefined_operators;            // operator -> first location
    std::set<uint64_t> transparent_pages;                              // 1-based page numbers
    bool has_page_annotations = false;
    bool has_widget_annotations = false;
    bool has_actions = false;
    bool hex_string_odd = false;
    bool hex_string_invalid = false;
    // Text or a path painted with the initial colour, DeviceGray, where no
    // DefaultGray replaced it.
    bool uses_default_colour = false;

    friend bool operator==(const ContentExecutionSummary&, const ContentExecutionSummary&) = default;
};

TESSORA_FINDING_LIST_TABLE(ContentExecutionSummary, kContentExecutionSummaryLists,
                           TESSORA_CONTENT_EXECUTION_SUMMARY_LISTS)

}  // namespace tessora::content
