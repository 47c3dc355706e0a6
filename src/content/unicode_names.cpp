/*
 * Reports font /BaseFont names and Separation or DeviceN colourant names that are not valid UTF-8,
 * in objects reachable from each page's resources. inspect finds each page's own or inherited
 * /Resources dictionary and hands it to one NameWalk shared by all pages. Its visited set and
 * depth counter therefore span the whole document. The walk recurses through dictionaries,
 * streams, arrays and references. Each finding is tagged with the nearest indirect object walked,
 * or with the page when the resources are direct. Findings are sorted and deduplicated once, after
 * the last page.
 */
#include "content/unicode_names.h"

#include "base/depth_guard.h"
#include "core/object_resolution.h"
#include "text/utf.h"

#include <optional>
#include <string>
#include <utility>

namespace tessora::content::unicode_names {

namespace {

using core::object_resolution::VisitedObjects;

// Everything reachable from the pages' resources, each indirect object once
// for the whole document, however many pages share it.
class NameWalk {
public:
    explicit NameWalk(const Resolver& resolver) : resolver_(resolver), visited_(resolver.document()) {}

    // `owner` is the indirect object being walked: the object a finding carries.
    Result<void, PdfError> walk(const pdf::Object& object, std::optional<PdfObjectId> owner) {
        // The resources themselves are level 0.
        DepthGuard guard(depth_, resolver_.limits().max_reference_depth, DepthRule::refuse_deeper_than_limit);
        // Going past the reference-depth limit returns the depth error. That error ends the whole
        // inspection, not just this branch.
        if (guard.exceeded()) return unexpected(resolver_.depth_error());
        switch (object.kind) {
            case pdf::Kind::Dictionary:
            case pdf::Kind::Stream:
                // A stream is walked through its dictionary only; its data is never read.
                return walk_dictionary(*object.as_dictionary(), owner);
            case pdf::Kind::Array:
                return walk_array(*object.array, owner);
            case pdf::Kind::Reference: {
                // A reference already visited, on this page or an earlier one, is skipped before
                // it is resolved. This also stops reference cycles.
                if (!visited_.insert(object.reference)) return {};
                TESSORA_TRY(resolved, resolver_.resolve(object));
                if (!resolved) return {};
                // Findings below a resolved reference carry that reference's id, not the outer
                // owner.
                return walk(*resolved, object.reference);
            }
            default:
                return {};
        }
    }

    std::vector<RuleFailure> take_findings() {
        // Deduplication runs here, after all pages, so a name met again through another path is
        // not reported twice for the same owner and message.
        sort_and_dedup_rule_failures(findings_);
        return std::move(findings_);
    }

private:
    Result<void, PdfError> walk_dictionary(const pdf::Dictionary& dictionary, std::optional<PdfObjectId> owner) {
        TESSORA_TRY(type, resolver_.name(dictionary, "Type"));
        // The comparison is false when /Type is missing, so only dictionaries typed as fonts have
        // /BaseFont checked.
        if (type == "Font") {
            TESSORA_TRY(base_font, resolver_.name(dictionary, "BaseFont"));
            if (base_font && !text::is_valid_utf8(*base_font))
                findings_.push_back({owner, "a font /BaseFont name is not valid UTF-8"});
        }
        // Every value is walked, so fonts and colour spaces nested anywhere below are found too.
        for (const pdf::Dictionary::Entry& entry : dictionary) TESSORA_TRY_VOID(walk(entry.value, owner));
        return {};
    }

    Result<void, PdfError> walk_array(const pdf::Array& array, std::optional<PdfObjectId> owner) {
        // For [/DeviceN [/Cyan /Spot] ...], the second element is resolved as the colourant array
        // and each name in it is checked. For /Separation, the second element is the single
        // colourant name.
        if (array.size() >= 2 && array[0].is_name("DeviceN")) {
            TESSORA_TRY(colourants, resolver_.resolve(array[1]));
            if (colourants && colourants->is_array())
                for (const pdf::Object& colourant : *colourants->array)
                    TESSORA_TRY_VOID(check_name(colourant, owner, "DeviceN colourant"));
        } else if (array.size() >= 2 && array[0].is_name("Separation")) {
            TESSORA_TRY_VOID(check_name(array[1], owner, "Separation colourant"));
        }
        // After the colour-space check, the elements are walked as well, so alternate spaces and
        // functions nested inside are inspected.
        for (const pdf::Object& element : array) TESSORA_TRY_VOID(walk(element, owner));
        return {};
    }

    Result<void, PdfError> check_name(const pdf::Object& entry, std::optional<PdfObjectId> owner,
                                      std::string_view kind) {
        TESSORA_TRY(name, resolver_.resolve(entry));
        // A colourant that does not resolve to a name is ignored; only the raw name bytes are
        // tested.
        if (name && name->is_name() && !text::is_valid_utf8(name->bytes()))
            findings_.push_back({owner, "a " + std::string(kind) + " name is not valid UTF-8"});
        return {};
    }

    // A dangling reference is skipped; only a breached or looping chain ends the walk.
    const Resolver resolver_;
    VisitedObjects visited_;
    size_t depth_ = 0;
    std::vector<RuleFailure> findings_;
};

}  // namespace

Result<std::vector<RuleFailure>, PdfError> inspect(const InspectionContext& context) {
    const Resolver resolver = context.resolver();
    NameWalk walk(resolver);
    for (const core::page_tree::PageEntry& entry : context.pages) {
        const pdf::Dictionary* page = entry.resolve(context.document);
        if (!page) continue;
        // /Resources is kept, from the page or an ancestor, only when it is a dictionary. Anything
        // else yields nothing, and the page is not walked.
        TESSORA_TRY(resources, resolver.inherited(*page, "Resources",
                                                  [](std::optional<pdf::Object> found) -> std::optional<pdf::Object> {
                                                      if (found && found->is_dictionary()) return found;
                                                      return std::nullopt;
                                                  }));
        if (resources) TESSORA_TRY_VOID(walk.walk(*resources, entry.object_id()));
    }
    return walk.take_findings();
}

}  // namespace tessora::content::unicode_names
