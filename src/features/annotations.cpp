/*
 * Checks each annotation of each page against PDF/A rules for subtype, flags, opacity, colour and
 * appearance, and against PDF/UA-1 rules for tagging, description and language. It also checks the
 * /Tabs entry of every page that has annotations. `inspect` runs the tab-order pass over the pages
 * first, then hands each annotation met by the page walk to `inspect_annotation`. That function
 * reads /Subtype and /F once and passes them to the tagging, flag and appearance checks. One
 * AnnotationWalk lives for the whole inspection, so structure lookups, page boxes and the
 * button-appearance memo are shared across all annotations and pages. Every finding goes through
 * `report` into a compact list, and an error from any step ends the inspection.
 */
#include "features/annotations.h"

#include "core/compact_findings.h"
#include "core/page_annotations.h"
#include "core/object_resolution.h"
#include "features/annotation_structure.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace tessora::features::annotations {

using core::compact_findings::keep_compact;
using core::page_annotations::PageAnnotation;

namespace {

// The subtypes PDF/A-1 accepts. `allowed_in_pdfa2` accepts this list plus kPdfA2OnlySubtypes, so a
// name added here is admitted for PDF/A-2 as well.
constexpr std::array<std::string_view, 16> kPdfA1Subtypes = {
    "Text",      "Link",     "FreeText", "Line",  "Square", "Circle", "Highlight", "Underline",
    "Squiggly",  "StrikeOut", "Stamp",   "Ink",   "Popup",  "Widget", "PrinterMark", "TrapNet",
};
// Subtypes that pass only the PDF/A-2 check; they are still reported under subtype_pdfa1.
constexpr std::array<std::string_view, 6> kPdfA2OnlySubtypes = {
    "Polygon", "PolyLine", "Caret", "FileAttachment", "Redact", "Watermark",
};

// Annotation flags of /F.
constexpr int64_t kInvisible = 1;
constexpr int64_t kHidden = 2;
constexpr int64_t kPrint = 4;
constexpr int64_t kNoView = 32;
// PDF 1.5 added ToggleNoView, so only PDF/A-2 and PDF/A-3 forbid it.
constexpr int64_t kToggleNoView = 256;

// Single-precision machine epsilon: the opacity and zero-rectangle tolerance.
constexpr float kSingleEpsilon = 1.1920929e-7f;

// Exact, case-sensitive comparison: "text" does not match "Text".
template <size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view listed_name : names)
        if (listed_name == name) return true;
    return false;
}

// A missing /Subtype (nullopt) fails both the PDF/A-1 and the PDF/A-2 check.
bool allowed_in_pdfa1(const std::optional<std::string_view>& subtype) {
    return subtype && listed(kPdfA1Subtypes, *subtype);
}
bool allowed_in_pdfa2(const std::optional<std::string_view>& subtype) {
    return allowed_in_pdfa1(subtype) || (subtype && listed(kPdfA2OnlySubtypes, *subtype));
}

struct AnnotationInspection {
    const Resolver& resolver;
    StructureLookups& lookups;
    AnnotationSummary& summary;
};

// Keeps the finding "annotation {index} on page {number} {message}" compact;
// the text is built only when the finding may be kept.
void report(std::vector<RuleFailure>& findings, const PageAnnotation& found, std::string_view message) {
    // For index 3 on page 12 and the message "contains /C or /IC", the kept text is "annotation 3
    // on page 12 contains /C or /IC".
    keep_compact(findings, [&] {
        std::string text = "annotation " + std::to_string(found.index) + " on page ";
        text.append(std::to_string(found.page_number)).append(" ").append(message);
        return RuleFailure{found.id, std::move(text)};
    });
}

// The single-precision value of a direct number.
std::optional<float> single_number(const pdf::Object& object) {
    // The conversion may round large integers: 16777217 becomes 16777216.
    if (object.is_integer()) return float(object.integer);
    if (object.is_real()) return object.real;
    return std::nullopt;
}

// The /Rect as stored is four direct numbers whose width and height both
// vanish in single precision.
Result<bool, PdfError> zero_rect(const Resolver& resolver, const pdf::Object* stored) {
    TESSORA_TRY(rect, resolver.value(stored));
    // A missing or malformed /Rect does not count as zero, so the caller then demands /AP.
    if (!rect || !rect->is_array() || rect->array->size() != 4) return false;
    std::array<float, 4> corners{};
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<float> number = single_number((*rect->array)[i]);
        // A reference element, even one to a number, makes the rectangle non-zero, because only
        // direct integers and reals are read.
        if (!number) return false;
        corners[i] = *number;
    }
    // Corners are compared as x1 against x2 and y1 against y2. [100 200 100 200] gives width 0 and
    // height 0, so the result is true; [0 0 1 0] has width 1, so it is false.
    return std::fabs(corners[0] - corners[2]) <= kSingleEpsilon && std::fabs(corners[1] - corners[3]) <= kSingleEpsilon;
}

// The structure element that the /StructParent as stored names (not its
// ancestors) has a non-null /Lang.
Result<bool, PdfError> has_language(StructureLookups& lookups, const pdf::Object* struct_parent) {
    // Without an element for the /StructParent, there is no tagged language.
    TESSORA_TRY(element, annotation_structure_element(lookups, struct_parent));
    if (!element) return false;
    TESSORA_TRY(language, lookups.resolver.entry(*element, "Lang"));
    // A null /Lang counts as absent; a value of any other type counts as present.
    return language && !language->is_null();
}

Result<void, PdfError> inspect_tab_order(const InspectionContext& context, const Resolver& resolver,
                                         AnnotationSummary& summary) {
    size_t page_number = 0;
    for (const core::page_tree::PageEntry& entry : context.pages) {
        // The page number is counted before unresolved pages are skipped, so numbering follows the
        // order of context.pages.
        ++page_number;
        const pdf::Dictionary* page = entry.resolve(context.document);
        if (!page) continue;
        TESSORA_TRY(annots, resolver.array(*page, "Annots"));
        // Pages with no /Annots, or with an empty array, need no /Tabs.
        if (!annots || annots->empty()) continue;
        TESSORA_TRY(tabs, resolver.name(*page, "Tabs"));
        // Only the name S passes; a missing /Tabs or any other name is reported against the page's
        // object id.
        if (tabs && *tabs == "S") continue;
        keep_compact(summary.page_tabs, [&] {
            return RuleFailure{entry.object_id(),
                               "page " + std::to_string(page_number) + " has annotations but no /Tabs /S entry"};
        });
    }
    return {};
}

// The PDF/UA-1 tagging and description rules of a visible annotation inside the crop box.
Result<void, PdfError> inspect_tagging(AnnotationInspection& inspection, const PageAnnotation& found,
                                       const std::optional<std::string_view>& subtype) {
    AnnotationSummary& summary = inspection.summary;
    StructureLookups& lookups = inspection.lookups;
    // Widgets are exempt from every tagging and description check here.
    if (subtype == "Widget") return {};
    TESSORA_TRY(element, annotation_structure_element(lookups, found.entries().struct_parent));
    // A PrinterMark fails only when it is part of the structure; it skips the Annot-tag and
    // description checks below.
    if (subtype == "PrinterMark") {
        if (element)
            report(summary.printer_mark, found,
                   "is a visible, in-crop-box PrinterMark annotation included in logical structure");
        return {};
    }
    TESSORA_TRY(type, annotation_struct_parent_standard_type(lookups, element));
    TESSORA_TRY(has_contents, inspection.resolver.has_non_empty_string(found.entries().contents));
    // A Link needs both a Link element and a non-empty /Contents; /Alt on the element does not
    // stand in for /Contents.
    if (subtype == "Link") {
        if (type != "Link")
            report(summary.link_tag, found, "is not nested within a Link structure element");
        if (!has_contents)
            report(summary.link_contents, found, "does not include a non-empty /Contents alternate description");
        return {};
    }
    // A TrapNet is reported, then still goes through the ordinary Annot-tag and description
    // checks.
    if (subtype == "TrapNet")
        report(summary.trapnet, found, "is a visible, in-crop-box TrapNet annotation");
    if (type != "Annot")
        report(summary.annot_tag, found, "is not nested within an Annot structure element");
    // /Alt is read only from the enclosing element itself, so an untagged annotation can pass only
    // through /Contents.
    bool has_alt = false;
    if (element) {
        TESSORA_TRY(alt, inspection.resolver.has_non_empty_string(*element, "Alt"));
        has_alt = alt;
    }
    if (!has_alt && !has_contents)
        report(summary.contents_alt, found,
               "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its enclosing structure element");
    return {};
}

// `flags` is the annotation's integer /F, when it has one.
void inspect_flags(const PageAnnotation& found, std::optional<int64_t> flags,
                   const std::optional<std::string_view>& subtype, AnnotationSummary& summary) {
    // Without an integer /F, the PDF/A-1 flag rule fails for every subtype and the presence rule
    // fails for all but Popup. Nothing goes to flags_pdfa2 in this case.
    if (!flags) {
        if (subtype != "Popup")
            report(summary.flags_present, found, "has no required /F annotation flags");
        report(summary.flags_pdfa1, found, "is not printable or is hidden, invisible, or not viewable");
        return;
    }
    // Print must be set and Invisible and Hidden clear. /F 4 passes; /F 6 (Print and Hidden) gives
    // 6 & 7 = 6, not 4, so it fails.
    const bool printable_and_visible = (*flags & (kInvisible | kHidden | kPrint)) == kPrint;
    if (!printable_and_visible || (*flags & kNoView) != 0)
        report(summary.flags_pdfa1, found, "is not printable or is hidden, invisible, or not viewable");
    // PDF/A-2/3 also rejects ToggleNoView: /F 260 (Print and ToggleNoView) passes the check above
    // but is reported here.
    if (!printable_and_visible || (*flags & (kNoView | kToggleNoView)) != 0)
        report(summary.flags_pdfa2, found, "has invalid PDF/A-2/3 annotation flags");
}

Result<void, PdfError> inspect_appearance(const Resolver& resolver, AnnotationWalk& walk, const PageAnnotation& found,
                                          const std::optional<std::string_view>& subtype, AnnotationSummary& summary) {
    const pdf::Dictionary& annotation = found.annotation;
    const pdf::Object* stored = found.entries().appearance;
    // Without /AP, Link and Popup pass, and so does any annotation whose /Rect has zero size.
    if (!stored) {
        if (subtype == "Link" || subtype == "Popup") return {};
        TESSORA_TRY(zero, zero_rect(resolver, found.entries().rect));
        if (!zero)
            report(summary.ap_required, found, "has no required /AP appearance dictionary");
        return {};
    }
    TESSORA_TRY(appearance, resolver.resolve(*stored));
    // An /AP that does not resolve to a dictionary is not reported by this check.
    if (!appearance || !appearance->is_dictionary()) return {};
    const pdf::Dictionary& entries = *appearance->dictionary;
    // /AP must hold exactly one key, /N. Both {/N s /D t} and {/R s} are reported, and the checks
    // of /N are then skipped.
    if (entries.size() != 1 || entries.key(0) != "N") {
        report(summary.ap_entries, found, "has an /AP dictionary with entries other than only /N");
        return {};
    }
    TESSORA_TRY(normal, resolver.resolve(entries.value(0)));
    // /FT is looked up through the /Parent chain, so a widget whose field dictionary holds /FT
    // /Btn is judged as a button.
    TESSORA_TRY(field_type, inherited_field_type(resolver, annotation));
    // A button's /N must be a subdictionary with at least one stream value; an /N that is itself a
    // stream fails here.
    if (subtype == "Widget" && field_type == "Btn") {
        bool has_stream = false;
        if (normal && normal->is_dictionary()) {
            // A dictionary or a reference to one.
            const ObjectKey key = ObjectKey::of(entries.value(0)).value();
            TESSORA_TRY(known, memoised(walk.appearance_streams, key, [&] {
                return contains_appearance_stream(resolver, *normal->dictionary);
            }));
            has_stream = *known;
        }
        if (!has_stream)
            report(summary.widget_button_appearance, found,
                   "is a button Widget whose normal appearance is not a nonempty subdictionary");
        return {};
    }
    // Every other annotation needs /N to resolve to a stream; a missing or dictionary /N is
    // reported.
    if (!normal || !normal->is_stream())
        report(summary.normal_appearance, found, "has a normal appearance that is not a stream");
    return {};
}

}  // namespace

// Stops at the first stream value. An empty dictionary gives false, so {/Off s} with a stream s
// passes, while {} or {/On 1} fails.
Result<bool, PdfError> contains_appearance_stream(const Resolver& resolver, const pdf::Dictionary& dictionary) {
    for (const pdf::Dictionary::Entry& entry : dictionary) {
        TESSORA_TRY(value, resolver.resolve(entry.value));
        if (value && value->is_stream()) return true;
    }
    return false;
}

Result<std::optional<std::string_view>, PdfError> inherited_field_type(const Resolver& resolver,
                                                                       const pdf::Dictionary& annotation) {
    // The resolver's inherited walk picks the node; the lambda only turns its value into a name or
    // none.
    return resolver.inherited(
        annotation, "FT", [](std::optional<pdf::Object> value) -> std::optional<std::string_view> {
            if (value && value->is_name()) return value->bytes();
            return std::nullopt;
        });
}

Result<void, PdfError> inspect_annotation(const Resolver& resolver, AnnotationWalk& walk, const PageAnnotation& found,
                                          bool has_catalog_lang, AnnotationSummary& summary) {
    const core::page_annotations::AnnotationEntries& entries = found.entries();
    TESSORA_TRY(subtype, resolver.name(entries.subtype));
    if (!allowed_in_pdfa1(subtype))
        report(summary.subtype_pdfa1, found, "has a missing or forbidden /Subtype");

    TESSORA_TRY(flags, resolver.integer(entries.flags));
    // Hidden means bit 2 of an integer /F. An annotation with no /F is not hidden, so its tagging
    // is still checked.
    const bool hidden = flags && (*flags & kHidden) != 0;
    TESSORA_TRY(outside, annotation_is_outside_crop_box(resolver, walk.page_boxes, found.page, entries.rect));
    // Tagging rules apply only to annotations that are neither hidden nor outside the page's crop
    // box.
    if (!hidden && !outside) {
        AnnotationInspection inspection{resolver, walk.lookups, summary};
        TESSORA_TRY_VOID(inspect_tagging(inspection, found, subtype));
    }

    if (!allowed_in_pdfa2(subtype))
        report(summary.subtype_pdfa2, found, "has a missing or forbidden /Subtype");

    if (entries.contents) {
        TESSORA_TRY(value, resolver.resolve(*entries.contents));
        // A /Contents that resolves to null is treated as absent and needs no language.
        if (value && !value->is_null()) {
            TESSORA_TRY(tagged_language, has_language(walk.lookups, entries.struct_parent));
            // The language may come from the /StructParent element itself or from the catalog;
            // either is enough.
            if (!tagged_language && !has_catalog_lang)
                report(summary.contents_language, found, "has /Contents without a tagged-structure or catalog /Lang");
        }
    }

    TESSORA_TRY(opacity, resolver.value(entries.opacity));
    if (opacity) {
        const std::optional<float> alpha = single_number(*opacity);
        // /CA 0.5 is reported, 1 and 1.0 pass, and a /CA that is not a direct number is ignored.
        if (alpha && std::fabs(*alpha - 1.0f) > kSingleEpsilon)
            report(summary.opacity, found, "has /CA other than 1");
    }

    inspect_flags(found, flags, subtype, summary);

    TESSORA_TRY(color, resolver.array(entries.color));
    const pdf::Array* interior_color = nullptr;
    // /IC is read only when /C is not an array, because one finding covers either key.
    if (!color) {
        TESSORA_TRY(interior, resolver.array(entries.interior_color));
        interior_color = interior;
    }
    if (color || interior_color)
        report(summary.color, found, "contains /C or /IC");

    return inspect_appearance(resolver, walk, found, subtype, summary);
}

Result<AnnotationSummary, PdfError> inspect(const InspectionContext& context, bool has_catalog_lang) {
    const Resolver resolver = context.resolver();
    AnnotationSummary summary;
    // The tab-order pass finishes before any annotation is inspected, so page_tabs is filled
    // first.
    TESSORA_TRY_VOID(inspect_tab_order(context, resolver, summary));
    // The walk outlives every callback, so its memo and lookups carry over from page to page.
    AnnotationWalk walk(resolver);
    core::object_resolution::VisitedObjects visited(context.document);
    TESSORA_TRY_VOID(core::page_annotations::for_each_page_annotation(
        resolver, context.pages, visited, [&](const PageAnnotation& found) {
            return inspect_annotation(resolver, walk, found, has_catalog_lang, summary);
        }));
    return summary;
}

}  // namespace tessora::features::annotations
