/*
 * Records page-level and catalog-level features in a DocumentFeatureSummary. For every page it
 * records /PresSteps and page boxes of out-of-range size; it also records digest keys in signature
 * references when /Perms holds DocMDP, and /Perms keys other than /UR3 and /DocMDP. Page numbers
 * count from one in the order of context.pages, and each finding carries the object id of the
 * page, the table entry or the /Perms owner. Box checking is split into measuring
 * (page_boundary_size) and judging (is_page_boundary_size_valid), so an array with a non-number
 * element is skipped rather than reported.
 */
#include "features/catalog_features.h"

#include "core/object_resolution.h"

#include <array>
#include <cmath>
#include <string>

namespace tessora::features::catalog_features {

using document_features::DocumentFeatureSummary;

namespace {

// Each of these boxes is looked up separately, so one page can add up to five findings.
constexpr std::array<std::string_view, 5> kBoxNames = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
constexpr float kSmallestBoxSide = 3.0f;
constexpr float kLargestBoxSide = 14400.0f;

Result<void, PdfError> inspect_page_boxes(const InspectionContext& context, const pdf::Dictionary& page,
                                          std::optional<PdfObjectId> page_id, size_t page_number,
                                          DocumentFeatureSummary& summary) {
    for (std::string_view box : kBoxNames) {
        TESSORA_TRY(value, context.resolver().inherited_entry(page, box));
        if (!value) continue;
        const BoxSize size = page_boundary_size(*value);
        // Unjudged (a non-number element) passes; Invalid (not a four-element array) is reported.
        if (size.kind == BoxSize::Kind::Unjudged || is_page_boundary_size_valid(size)) continue;
        summary.page_boundary.push_back({page_id, "page " + std::to_string(page_number) + " has an invalid /" +
                                                      std::string(box) + " size"});
    }
    return {};
}

// Any one of the three keys is enough; their values are not read.
bool has_digest_key(const pdf::Dictionary& reference) {
    return reference.find("DigestLocation") || reference.find("DigestMethod") || reference.find("DigestValue");
}

// Only under DocMDP may no signature reference carry a digest; every
// dictionary of the table holding /Reference is such a candidate.
Result<void, PdfError> inspect_signature_references(const InspectionContext& context, const pdf::Dictionary& catalog,
                                                    DocumentFeatureSummary& summary) {
    const pdf::Document& document = context.document;
    const Resolver resolver = context.resolver();
    const pdf::Object* stored = catalog.find("Perms");
    if (!stored) return {};
    // This result is checked without TESSORA_TRY, so an error while resolving /Perms skips the
    // check instead of ending the inspection.
    auto perms = resolver.resolve(*stored);
    if (!perms || !*perms || !(*perms)->is_dictionary() || !(*perms)->dictionary->find("DocMDP")) return {};

    for (const pdf::Document::TableEntry& entry : document.objects()) {
        // may_hold is a quick filter on the entry's key bits; the find below still confirms the
        // key.
        if (!entry.object.is_dictionary() || !entry.may_hold(pdf::Document::KeyBits::key("Reference"))) continue;
        const pdf::Object* reference = entry.object.dictionary->find("Reference");
        if (!reference) continue;
        auto references = resolver.resolve(*reference);
        // Errors while resolving /Reference skip the entry; errors on its elements end the
        // inspection.
        if (!references || !*references || !(*references)->is_array()) continue;
        for (const pdf::Object& element : *(*references)->array) {
            TESSORA_TRY(resolved, resolver.resolve(element));
            // Each offending reference dictionary adds its own finding, tagged with the id of the
            // object that holds the array.
            if (resolved && resolved->is_dictionary() && has_digest_key(*resolved->dictionary))
                summary.signature_reference.push_back(
                    {entry.id, "signature reference contains a forbidden digest key in the presence of DocMDP"});
        }
    }
    return {};
}

Result<void, PdfError> inspect_permissions(const InspectionContext& context, const pdf::Dictionary& catalog,
                                           DocumentFeatureSummary& summary) {
    const pdf::Object* stored = catalog.find("Perms");
    if (!stored) return {};
    // A referenced /Perms is blamed on its own object; a direct one is blamed on the catalog.
    const std::optional<PdfObjectId> owner = stored->is_reference() ? stored_reference(stored) : summary.catalog_id;
    TESSORA_TRY(perms, context.resolver().resolve(*stored));
    const pdf::Dictionary* dictionary = perms ? perms->as_dictionary() : nullptr;
    if (!dictionary) return {};
    // Reports once, at the first foreign key, however many there are.
    for (const pdf::Dictionary::Entry& entry : *dictionary)
        if (entry.key != "UR3" && entry.key != "DocMDP") {
            summary.perms_entries.push_back({owner, "permissions dictionary contains a key other than /UR3 or /DocMDP"});
            break;
        }
    return {};
}

}  // namespace

BoxSize page_boundary_size(const pdf::Object& value) {
    // A non-array value or a wrong length gives the default Invalid kind.
    if (!value.is_array() || value.array->size() != 4) return {};
    std::array<float, 4> numbers{};
    for (size_t i = 0; i < 4; ++i) {
        const pdf::Object& element = (*value.array)[i];
        // References are not followed here, so an element that is a reference, even to a number,
        // makes the box Unjudged.
        if (!element.is_number()) return {BoxSize::Kind::Unjudged};
        numbers[i] = element.is_integer() ? static_cast<float>(element.integer) : element.real;
    }
    // Sides are absolute differences, so [612 792 0 0] measures 612 by 792, just like [0 0 612
    // 792].
    return {BoxSize::Kind::Measured, std::fabs(numbers[2] - numbers[0]), std::fabs(numbers[3] - numbers[1])};
}

bool is_page_boundary_size_valid(const BoxSize& size) {
    auto within = [](float side) { return side >= kSmallestBoxSide && side <= kLargestBoxSide; };
    // A box of 2 by 792 fails because 2 is below 3; a box of 3 by 14400 passes.
    return size.kind == BoxSize::Kind::Measured && within(size.width) && within(size.height);
}

Result<void, PdfError> inspect_page_features(const InspectionContext& context, DocumentFeatureSummary& summary) {
    for (size_t index = 0; index < context.pages.size(); ++index) {
        const core::page_tree::PageEntry& entry = context.pages[index];
        const pdf::Dictionary* page = entry.resolve(context.document);
        if (!page) continue;
        // The number comes from the position in context.pages, so pages that fail to resolve still
        // take a number.
        const size_t page_number = index + 1;
        const std::optional<PdfObjectId> page_id = entry.object_id();
        if (core::object_resolution::contains_key(*page, "PresSteps"))
            summary.pres_steps.push_back({page_id, "page " + std::to_string(page_number) + " contains /PresSteps"});
        TESSORA_TRY_VOID(inspect_page_boxes(context, *page, page_id, page_number, summary));
    }
    return {};
}

Result<void, PdfError> inspect_signatures_and_permissions(const InspectionContext& context,
                                                          const pdf::Dictionary& catalog,
                                                          DocumentFeatureSummary& summary) {
    TESSORA_TRY_VOID(inspect_signature_references(context, catalog, summary));
    return inspect_permissions(context, catalog, summary);
}

}  // namespace tessora::features::catalog_features
