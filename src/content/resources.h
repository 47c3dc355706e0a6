// Resource lookup for content: the named entry in the resources in force, a
// note of names found only in resources inherited from the page, and the key
// under which each used resource is filed.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tessora::content {

// The resource context of one content execution.
struct ContentResources {
    const pdf::Dictionary* resources = nullptr;       // of the content being executed
    const pdf::Dictionary* page_resources = nullptr;  // the fallback of every lookup
    bool resources_inherited = false;  // the resources in use came from the page tree, not the content itself
    bool real_content = false;         // the tagging and text-language checks apply
    bool colour_ignored = false;       // colour is not recorded (uncoloured glyphs and patterns)
    // A glyph procedure: content that opens with the metrics of an uncoloured
    // glyph (six numbers and d1) runs with colour ignored.
    bool glyph_procedure = false;
};

enum class ResourceCategory : uint8_t { ColorSpace, ExtGState, Font, Pattern, Properties, Shading, XObject };
inline constexpr size_t kResourceCategoryCount = 7;
std::string_view category_key(ResourceCategory category);

// Lookups that reached the page resources, by category and name, with the
// entry each found: content drawn again on another page runs alike only where
// that page's resources give the same entries.
using PageLookupLog = std::map<std::pair<ResourceCategory, std::string>, std::optional<pdf::Object>>;
void note_page_lookup(PageLookupLog* log, ResourceCategory category, std::string_view name,
                      const std::optional<pdf::Object>& found);

// The entry under `name` in the category dictionary of `resources`, as stored
// (a reference stays a reference). A missing dictionary, category or name, or
// a category that is not a dictionary, gives none; the only error is a
// breached reference chain.
Result<std::optional<pdf::Object>, PdfError> resource_once(const Resolver& resolver, const pdf::Dictionary* resources,
                                                           ResourceCategory category, std::string_view name);

// The lookups of one content stream: each category dictionary of its own and
// of the page resources is resolved once, and the names found only through
// inherited resources are collected for the stream's finding.
class ResourceLookup {
public:
    ResourceLookup(const Resolver& resolver, const ContentResources& resources, PageLookupLog* page_log = nullptr)
        : resolver_(resolver), context_(resources), page_log_(page_log) {}

    // Own resources first, then the page resources. An entry found lately
    // is found again inline: content selects a few fonts and states over and
    // over, and most finds end here.
    Result<std::optional<pdf::Object>, PdfError> find(ResourceCategory category, std::string_view name) {
        if (const pdf::Object* entry = found_lately(category, name)) return std::optional<pdf::Object>(*entry);
        return find_anew(category, name);
    }

    // Whether the last find of `name` in `category` found it in the content's
    // own resources: found there again, it has no effect until forgets()
    // changes, so that what a caller made of it may serve in its place.
    bool found_in_own(ResourceCategory category, std::string_view name) const {
        return found_lately(category, name) != nullptr;
    }
    // Counts the times found names were forgotten (take_inherited_names,
    // forget_inherited): a name found again after one is noted again.
    uint64_t forgets() const { return forgets_; }

    // The names as the content wrote them, in byte order: /F#80 and /F#81
    // are two names, though a message shows both as one text.
    const std::set<std::string>& inherited_names() const { return inherited_names_; }
    // The names noted so far, handed over: from here on names are noted
    // anew, for the next part of the content.
    std::set<std::string> take_inherited_names();
    // A name that turned out to stand for a device colour space is no
    // inherited page resource.
    void forget_inherited(std::string_view name);

private:
    struct Categories {
        std::array<const pdf::Dictionary*, kResourceCategoryCount> dictionaries{};
        std::array<bool, kResourceCategoryCount> resolved{};
    };
    Result<const pdf::Dictionary*, PdfError> category(Categories& cache, const pdf::Dictionary* resources,
                                                      ResourceCategory category);
    Result<std::optional<pdf::Object>, PdfError> find_in(Categories& cache, const pdf::Dictionary* resources,
                                                         ResourceCategory category, std::string_view name);
    Result<std::optional<pdf::Object>, PdfError> find_anew(ResourceCategory category, std::string_view name);

    const Resolver& resolver_;
    const ContentResources& context_;
    PageLookupLog* page_log_;
    Categories own_;
    Categories page_;
    std::set<std::string> inherited_names_;
    // Entries of the content's own resources found lately: content selects a
    // few fonts and states over and over, and finding one again has no effect
    // beyond the first finding until a name is forgotten.
    // A slot not in use holds no category, so that one compare tells both.
    static constexpr uint8_t kNoCategory = 0xFF;
    struct RecentFind {
        uint64_t tag = 0;  // of the name, so that most names differ without a compare
        uint8_t category = kNoCategory;
        std::string name;
        pdf::Object entry;
    };
    const pdf::Object* found_lately(ResourceCategory category, std::string_view name) const {
        const uint64_t tag = pdf::name_tag(name);
        for (const RecentFind& recent : recent_)
            if (recent.tag == tag && recent.category == uint8_t(category) &&
                (name.size() <= pdf::kNameTagBytes || recent.name == name))
                return &recent.entry;
        return nullptr;
    }
    std::array<RecentFind, 8> recent_;
    size_t next_recent_ = 0;
    uint64_t forgets_ = 0;
};

// The keys of the fonts, graphics states and XObjects content uses: an
// indirect one by its object, a direct dictionary by its own number, in the
// order content first met it, whatever the place or name it was met under.
class DirectResourceKeys {
public:
    // The key of `entry`, a value content uses as a resource: its object
    // for a reference, its number of first use for a direct value. A direct
    // value that is no array, dictionary or stream has no identity of its
    // own; all such share one key (no font, graphics state or XObject is
    // read from them).
    ResourceKey key(const pdf::Object& entry);

private:
    std::unordered_map<const void*, uint64_t> first_use_;
};

}  // namespace tessora::content
