// The text store of a recording: the font uses found by key, their texts and
// runs kept once each and found again by hash.
#include "content/font_use_store.h"

#include "base/siphash.h"
#include "fontfile/cmap.h"

#include <algorithm>
#include <cstring>
#include <variant>

namespace tessora::content {

namespace {

uint64_t run_hash(uint32_t text, std::optional<int64_t> mcid, std::optional<PdfObjectId> object,
                  bool inside_actual_text) {
    uint64_t h = text;
    auto mix = [&h](uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(mcid ? uint64_t(*mcid) * 2 + 1 : 0);
    mix(object ? object->packed() * 2 + 1 : 0);
    mix(inside_actual_text);
    // The table takes the low bits, and the mixing above leaves them alone
    // for runs that differ only in their page (an object number lives in
    // bits 17 and up): text repeated on every page would share one probe
    // chain. A final avalanche spreads every bit over the low ones.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// A slot among `slots` (a power of two) for a text, from its length and its
// first and last bytes: cheap, and never trusted, so a hostile file that makes
// texts share slots only sends them to the keyed lookup.
size_t recent_text_slot(std::string_view bytes, size_t slots) {
    uint64_t head = 0;
    uint64_t tail = 0;
    if (bytes.size() >= sizeof head) {
        std::memcpy(&head, bytes.data(), sizeof head);
        std::memcpy(&tail, bytes.data() + bytes.size() - sizeof tail, sizeof tail);
    } else {
        for (size_t i = 0; i < bytes.size(); ++i) head |= uint64_t(uint8_t(bytes[i])) << (8 * i);
        tail = head;
    }
    const uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ bytes.size()) * 0xFF51AFD7ED558CCDull;
    return size_t(h >> 32) & (slots - 1);
}

}  // namespace

template <typename Equal>
std::pair<uint32_t, bool> FontUseStore::HashIndex::find_or_add(uint64_t hash, Equal&& equal_at) {
    if (slots.size() < 2 * (hashes.size() + 1)) {
        // Keep the table at most half full: rebuild it twice as large.
        slots.assign(std::max<size_t>(16, slots.size() * 2), 0);
        const size_t mask = slots.size() - 1;
        for (uint32_t position = 0; position < hashes.size(); ++position) {
            size_t slot = hashes[position] & mask;
            while (slots[slot] != 0) slot = (slot + 1) & mask;
            slots[slot] = position + 1;
        }
    }
    const size_t mask = slots.size() - 1;
    size_t slot = hash & mask;
    for (; slots[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t position = slots[slot] - 1;
        if (hashes[position] == hash && equal_at(position)) return {position, false};
    }
    const auto position = uint32_t(hashes.size());
    slots[slot] = position + 1;
    hashes.push_back(hash);
    return {position, true};
}

uint32_t FontUseStore::HashIndex::add(uint64_t hash) {
    return find_or_add(hash, [](uint32_t) { return false; }).first;
}

void FontUseStore::note_recent_font(const std::pair<const ResourceKey, size_t>* font) {
    for (size_t at = recent_fonts_.size() - 1; at > 0; --at) recent_fonts_[at] = recent_fonts_[at - 1];
    recent_fonts_[0] = font;
}

std::optional<size_t> FontUseStore::found_font_use(const ResourceKey& key) {
    for (size_t at = 0; at < recent_fonts_.size() && recent_fonts_[at]; ++at) {
        if (!(recent_fonts_[at]->first == key)) continue;
        // Changes places with the first: text mostly goes on in the font of
        // the text before, or goes back to one of a few.
        if (at != 0) std::swap(recent_fonts_[0], recent_fonts_[at]);
        return recent_fonts_[0]->second;
    }
    const auto it = font_index_.find(key);
    if (it == font_index_.end()) return std::nullopt;
    note_recent_font(&*it);
    return it->second;
}

size_t FontUseStore::added_font_use(std::vector<FontUse>& uses, const pdf::Object& font, const std::string& label,
                                    const ResourceKey& key, FontKind kind, int64_t render_mode,
                                    bool identity_encoding) {
    const auto [it, added] = font_index_.try_emplace(key, uses.size());
    if (added) {
        FontUse use;
        use.font = font;
        use.render_mode = render_mode;
        use.label = label;
        use.key = key;
        use.kind = kind;
        use.identity_encoding = identity_encoding;
        const bool read_as_shown =
            identity_encoding && reads_identity_text_ && identity_text_fonts_ < kMaxIdentityTextFonts;
        if (read_as_shown) {
            use.type0_text.emplace<IdentityText>();
            ++identity_text_fonts_;
        }
        uses.push_back(std::move(use));
        run_index_.emplace_back();
        run_index_.back().identity = identity_encoding && reads_identity_text_ && !read_as_shown;
    }
    note_recent_font(&*it);
    return it->second;
}

size_t FontUseStore::font_use_index(std::vector<FontUse>& uses, const pdf::Object& font, const std::string& label,
                                    const ResourceKey& key, FontKind kind, int64_t render_mode,
                                    bool identity_encoding) {
    if (const std::optional<size_t> found = found_font_use(key)) return *found;
    return added_font_use(uses, font, label, key, kind, render_mode, identity_encoding);
}

uint32_t FontUseStore::kept_text(KeptText& kept, size_t index, std::string_view bytes) {
    FontRunIndex& kept_index = run_index_[index];
    std::vector<uint32_t>& slots = kept_index.recent_texts;
    if (kept.texts.size() >= std::max(kHintsAfterTexts, slots.size()) && slots.size() < kMaxHints)
        slots.assign(std::max<size_t>(256, slots.size() * 2), 0);
    // The kept texts are distinct, so equal bytes at the hinted position are
    // the position the keyed lookup would give.
    uint32_t* recent = nullptr;
    if (!slots.empty()) {
        recent = &slots[recent_text_slot(bytes, slots.size())];
        if (*recent != 0 && kept.texts[*recent - 1] == bytes) return *recent - 1;
    }
    const auto [position, added] = kept_index.texts.find_or_add(
        input_hash(bytes), [&](uint32_t earlier) { return kept.texts[earlier] == bytes; });
    if (added) {
        kept.texts.emplace_back(bytes);
        kept_index.kept_texts.emplace_back();
    }
    if (recent) *recent = position + 1;
    return position;
}

FontUseStore::KeptRun FontUseStore::keep_distinct_run(KeptText& kept, size_t index, const RunView& run,
                                                      std::optional<uint32_t> text) {
    const FontTextRun new_run{run.mcid, run.object, text ? *text : kept_text(kept, index, run.bytes),
                              run.inside_actual_text};
    FontRunIndex& kept_index = run_index_[index];
    uint32_t& last_run = kept_index.kept_texts[new_run.text].last_run;
    if (last_run != 0 && kept.runs[last_run - 1] == new_run) return {new_run.text, true};
    const uint64_t hash = run_hash(new_run.text, new_run.mcid, new_run.object, new_run.inside_actual_text);
    uint32_t position = 0;
    if (last_run == 0) {
        position = kept_index.runs.add(hash);
    } else {
        const auto [found, added] =
            kept_index.runs.find_or_add(hash, [&](uint32_t earlier) { return kept.runs[earlier] == new_run; });
        position = found;
        if (!added) {
            last_run = position + 1;
            return {new_run.text, true};
        }
    }
    kept.runs.push_back(new_run);
    last_run = position + 1;
    return {new_run.text, false};
}

bool FontUseStore::keep_rendered(KeptText& kept, size_t index, uint32_t text) {
    FontRunIndex& kept_index = run_index_[index];
    FontRunIndex::TextState& state = kept_index.kept_texts[text];
    if (kept_index.identity) {
        const std::string_view bytes = kept.texts[text];
        const bool noted_here = kept_index.rendered_odd ? state.rendered_after_odd == kept_index.rendered_last
                                                        : state.rendered_after_even;
        if (noted_here && bytes.size() % 2 == 0) return true;
        if (kept_index.rendered_odd)
            state.rendered_after_odd = kept_index.rendered_last;
        else
            state.rendered_after_even = true;
        if (!bytes.empty()) {
            kept_index.rendered_odd = kept_index.rendered_odd != (bytes.size() % 2 != 0);
            kept_index.rendered_last = kept_index.rendered_odd ? uint8_t(bytes.back()) : 0;
        }
    }
    kept.rendered.push_back(text);
    return std::exchange(state.codes_rendered, true);
}

namespace {

// A Type 0 font whose /Encoding names Identity-H or Identity-V as it stands:
// its codes are read as two bytes each. An entry that takes resolving is
// left to the font checks, which read such text kept whole.
bool names_identity_encoding(const SelectedFont& font, FontKind kind) {
    if (kind != FontKind::Type0 || !font.reading || !font.reading->dictionary) return false;
    const pdf::Object* encoding = font.reading->dictionary->find("Encoding");
    return encoding && encoding->is_name() && fontfile::is_identity_cmap_name(encoding->bytes());
}

}  // namespace

void FontUseStore::text(std::vector<FontUse>& uses, const SelectedFont& font, FontKind kind, int64_t render_mode,
                        const ShownStrings& shown, RunView run) {
    const bool rendered = render_mode != 3;
    if (font.found_use.store != serial_) {
        const std::optional<size_t> found = found_font_use(font.key);
        const size_t index = found ? *found
                                   : added_font_use(uses, font.font, font.label, font.key, kind, render_mode,
                                                    names_identity_encoding(font, kind));
        font.found_use = {serial_, index};
    }
    const size_t index = font.found_use.index;
    note_change(index);
    FontUse& use = uses[index];
    if (IdentityText* identity = std::get_if<IdentityText>(&use.type0_text)) {
        // Only the summary reads text as shown, and it has decided whether
        // some /ActualText covers the text. The font's byte sets hold the
        // bytes of every operation that added a value to the sets of values
        // they stand beside.
        if (identity->show(shown.joined(), rendered, !run.inside_actual_text) == ShownBytes::CodesKnown) return;
    } else if (use.kind == FontKind::Type0) {
        // A run kept before added these bytes' codes to every set this one
        // adds them to, and to the rendered ones once its text was rendered.
        KeptText& whole = std::get<KeptText>(use.type0_text);
        run.bytes = shown.joined();
        const KeptRun kept = keep_distinct_run(whole, index, run);
        bool codes_known = kept.kept_before;
        if (rendered) {
            const bool rendered_before = keep_rendered(whole, index, kept.text);
            codes_known = codes_known && rendered_before;
        }
        if (codes_known) return;
    }
    // The bytes' codes read once for every set they join.
    ByteCodes codes;
    codes.add(shown);
    if (rendered) use.codes.rendered.add(codes);
    use.codes.add_operation(codes, run.mcid, run.object, run.inside_actual_text);
}

void FontUseStore::clear() {
    // The uses fonts remember are forgotten with the indexes.
    serial_ = next_serial();
    recent_fonts_ = {};
    font_index_.clear();
    run_index_.clear();
}

}  // namespace tessora::content
