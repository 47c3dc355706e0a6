/*
 * Builds a GraphicsSummary of rule failures from what content execution recorded and from the
 * document's own objects. `inspect` goes in a fixed order: first the rendering intents content
 * reported, then each used ExtGState (once per resource key), each XObject use and each page, and
 * last every dictionary object of the document. The per-object helpers share an Inspection that
 * pairs the resolver with the summary they append to. The first error a resolver call returns ends
 * the walk, and that error is returned in place of the summary.
 */
#include "content/graphics.h"

#include "content/syntax_records.h"
#include "core/object_resolution.h"
#include "text/utf.h"

#include <array>
#include <cmath>
#include <set>
#include <string_view>
#include <utility>

namespace tessora::content::graphics {

namespace {

using core::object_resolution::contains_key;

// Names /RI or /Intent may resolve to without a failure; any other name is reported with its
// subject.
constexpr std::array<std::string_view, 4> kStandardIntents = {"RelativeColorimetric", "AbsoluteColorimetric",
                                                               "Perceptual", "Saturation"};
// A blend mode outside this list gets a second failure besides the PDF/A-1 one.
constexpr std::array<std::string_view, 17> kSupportedBlendModes = {
    "Normal",     "Compatible", "Multiply",   "Screen",     "Overlay",    "Darken",
    "Lighten",    "ColorDodge", "ColorBurn",  "HardLight",  "SoftLight",  "Difference",
    "Exclusion",  "Hue",        "Saturation", "Color",      "Luminosity"};
// In a type 5 halftone, a component with one of these names fails when it has a /TransferFunction,
// and any other name except /Default fails when it lacks one.
constexpr std::array<std::string_view, 4> kProcessColourants = {"Cyan", "Magenta", "Yellow", "Black"};

template <size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::string_view candidate : names)
        if (candidate == name) return true;
    return false;
}

// Only object-keyed resources name an object, so failures for other keys carry none.
std::optional<PdfObjectId> key_object(const ResourceKey& key) {
    if (key.is_object()) return key.object_id();
    return std::nullopt;
}

// A halftone or dictionary entry stored directly as an integer other than 1 and 5.
std::optional<int64_t> unusual_halftone_type(const pdf::Dictionary& dictionary) {
    const pdf::Object* type = dictionary.find("HalftoneType");
    // Only a direct integer is read, with nothing resolved: /HalftoneType 6 gives 6, while 1, 5,
    // an indirect reference or a non-integer give nothing.
    if (!type || !type->is_integer() || type->integer == 1 || type->integer == 5) return std::nullopt;
    return type->integer;
}

// Like the check above, only a direct integer 5 counts, so components are walked only for a
// literal type 5.
bool stored_halftone_type_5(const pdf::Dictionary& dictionary) {
    const pdf::Object* type = dictionary.find("HalftoneType");
    return type && type->is_integer() && type->integer == 5;
}

// The resolver every check reads through, and the summary each failure is appended to.
struct Inspection {
    const Resolver& resolver;
    GraphicsSummary& summary;
};

// True when /Group resolves to a dictionary whose /S resolves to /Transparency;
// that group dictionary through `group`.
Result<bool, PdfError> transparency_group(const Inspection& in, const pdf::Dictionary& dictionary,
                                          const pdf::Dictionary** group) {
    TESSORA_TRY(found, in.resolver.dictionary(dictionary, "Group"));
    if (!found) return false;
    TESSORA_TRY(kind, in.resolver.name(*found, "S"));
    if (kind != "Transparency") return false;
    // `group` is written only on success, so callers must start it null and test the result first.
    if (group) *group = found;
    return true;
}

}  // namespace

Result<void, PdfError> inspect_alpha(const Resolver& resolver, const pdf::Dictionary& extgstate, std::string_view key,
                                     std::optional<PdfObjectId> failure_object, std::string_view label,
                                     std::vector<RuleFailure>& target) {
    TESSORA_TRY(value, resolver.entry(extgstate, key));
    // A missing or non-numeric entry adds nothing.
    if (!value || !value->is_number()) return {};
    const float alpha = value->is_integer() ? float(value->integer) : value->real;
    // An integer is widened to float, and values within 0.000001 of 1 pass: 0.9999995 passes, 0.5
    // is reported.
    if (!(std::fabs(alpha - 1.0f) >= 0.000001f)) return {};
    target.push_back(RuleFailure{failure_object, "used ExtGState dictionary has " + std::string(label) + " alpha " +
                                                     content::plain_decimal(alpha) + " instead of 1"});
    return {};
}

Result<void, PdfError> inspect_group(const Resolver& resolver, const pdf::Dictionary& dictionary,
                                     std::string_view subject, std::optional<PdfObjectId> failure_object,
                                     GraphicsSummary& summary) {
    const Inspection in{resolver, summary};
    TESSORA_TRY(is_group, transparency_group(in, dictionary, nullptr));
    if (is_group)
        summary.transparency_groups.push_back(
            RuleFailure{failure_object, std::string(subject) + " contains a transparency group"});
    return {};
}

Result<void, PdfError> inspect_rendering_intent(const Resolver& resolver, const pdf::Dictionary& dictionary,
                                                std::optional<PdfObjectId> failure_object, std::string_view subject,
                                                GraphicsSummary& summary) {
    // The choice rests on whether /RI is present as a key, checked without resolving; dictionaries
    // without it, such as images, are read through /Intent.
    const std::string_view key = dictionary.find("RI") ? "RI" : "Intent";
    TESSORA_TRY(intent, resolver.name(dictionary, key));
    if (!intent || is_one_of(kStandardIntents, *intent)) return {};
    summary.rendering_intents.push_back(RuleFailure{
        failure_object, std::string(subject) + " uses rendering intent /" + text::sanitize_utf8(*intent)});
    return {};
}

Result<void, PdfError> inspect_halftone_transfer_function(const Resolver& resolver, const pdf::Dictionary& halftone,
                                                          std::optional<PdfObjectId> failure_object,
                                                          std::optional<std::string_view> component,
                                                          GraphicsSummary& summary) {
    TESSORA_TRY(function, resolver.entry(halftone, "TransferFunction"));
    const bool has_function = function && !function->is_null();
    // A root halftone, with no component name, fails on any non-null /TransferFunction.
    if (!component) {
        if (has_function)
            summary.halftone_transfer_function.push_back(
                RuleFailure{failure_object, "a root halftone has an invalid /TransferFunction entry"});
        return {};
    }
    if (*component == "Default") return {};
    const bool process = is_one_of(kProcessColourants, *component);
    // A failure when presence matches process-ness: /Cyan with a function gives true == true, and
    // /Spot with none gives false == false.
    if (process == has_function)
        summary.halftone_transfer_function.push_back(
            RuleFailure{failure_object, "a /" + text::sanitize_utf8(*component) +
                                            " halftone has an invalid /TransferFunction entry"});
    return {};
}

namespace {

Result<void, PdfError> inspect_halftone(const Inspection& in, const pdf::Dictionary& halftone,
                                        std::optional<PdfObjectId> failure_object) {
    GraphicsSummary& summary = in.summary;
    // The same type and name facts are also found by the document-wide scan, which reports them
    // under different wording.
    if (auto type = unusual_halftone_type(halftone))
        summary.halftone_type.push_back(RuleFailure{failure_object, "a halftone dictionary has /HalftoneType " +
                                                                        std::to_string(*type) + " instead of 1 or 5"});
    if (contains_key(halftone, "HalftoneName"))
        summary.halftone_name.push_back(RuleFailure{failure_object, "a halftone dictionary contains /HalftoneName"});
    TESSORA_TRY_VOID(inspect_halftone_transfer_function(in.resolver, halftone, failure_object, std::nullopt, summary));
    if (!stored_halftone_type_5(halftone)) return {};
    // Every entry whose value resolves to a dictionary is treated as a component keyed by the
    // entry's name, whatever that name is.
    for (const pdf::Dictionary::Entry& entry : halftone) {
        TESSORA_TRY(component, in.resolver.resolve(entry.value));
        if (!component || !component->as_dictionary()) continue;
        TESSORA_TRY_VOID(inspect_halftone_transfer_function(in.resolver, *component->as_dictionary(), failure_object,
                                                            entry.key, summary));
    }
    return {};
}

Result<void, PdfError> inspect_extgstate(const Inspection& in, const pdf::Dictionary& extgstate,
                                         std::optional<PdfObjectId> id) {
    GraphicsSummary& summary = in.summary;
    auto push = [&](std::vector<RuleFailure>& list, std::string message) {
        list.push_back(RuleFailure{id, std::move(message)});
    };
    // /HTP and /TR fail on presence alone, whatever their values.
    if (contains_key(extgstate, "HTP")) push(summary.extgstate_htp, "a used ExtGState dictionary contains /HTP");
    if (contains_key(extgstate, "TR")) push(summary.extgstate_tr, "used ExtGState dictionary contains /TR");
    if (contains_key(extgstate, "TR2")) {
        TESSORA_TRY(tr2, in.resolver.name(extgstate, "TR2"));
        // The result is compared as an optional, so a value that does not resolve to a name also
        // differs from /Default and is reported.
        if (tr2 != "Default") push(summary.extgstate_tr2, "used ExtGState dictionary has /TR2 other than /Default");
    }
    if (contains_key(extgstate, "SMask")) {
        TESSORA_TRY(smask, in.resolver.name(extgstate, "SMask"));
        if (smask != "None") push(summary.extgstate_smask, "used ExtGState dictionary has /SMask other than /None");
    }
    if (contains_key(extgstate, "BM")) {
        TESSORA_TRY(mode, in.resolver.name(extgstate, "BM"));
        // A /BM that is not a name adds nothing; any name but Normal or Compatible fails PDF/A-1,
        // and an unlisted one also fails as unsupported.
        if (mode && *mode != "Normal" && *mode != "Compatible") {
            const std::string name = text::sanitize_utf8(*mode);
            push(summary.blend_modes_pdfa1, "used ExtGState dictionary has /BM /" + name + " outside PDF/A-1's allowed set");
            if (!is_one_of(kSupportedBlendModes, *mode))
                push(summary.blend_modes_unsupported, "used ExtGState dictionary has unsupported blend mode /" + name);
        }
    }
    TESSORA_TRY_VOID(inspect_alpha(in.resolver, extgstate, "CA", id, "stroke", summary.stroke_alpha));
    TESSORA_TRY_VOID(inspect_alpha(in.resolver, extgstate, "ca", id, "fill", summary.fill_alpha));
    TESSORA_TRY_VOID(inspect_rendering_intent(in.resolver, extgstate, id, "used ExtGState", summary));
    // /HT is checked only when it resolves to a dictionary; a named halftone adds nothing here.
    if (!contains_key(extgstate, "HT")) return {};
    TESSORA_TRY(halftone, in.resolver.entry(extgstate, "HT"));
    if (!halftone || !halftone->as_dictionary()) return {};
    return inspect_halftone(in, *halftone->as_dictionary(), id);
}

Result<void, PdfError> inspect_xobject(const Inspection& in, const content::XObjectUse& use,
                                       std::optional<PdfObjectId> id) {
    // A use whose object is not a dictionary is skipped with no failure.
    const pdf::Dictionary* dictionary = use.object.as_dictionary();
    if (!dictionary) return {};
    if (contains_key(*dictionary, "SMask"))
        in.summary.xobject_smask.push_back(RuleFailure{id, "invoked XObject dictionary contains /SMask"});
    TESSORA_TRY(subtype, in.resolver.name(*dictionary, "Subtype"));
    // Appearance uses are checked for a transparency group whatever their /Subtype.
    if (subtype == "Form" || use.used_as_appearance)
        TESSORA_TRY_VOID(inspect_group(in.resolver, *dictionary, "invoked Form", id, in.summary));
    // Images get an intent check only when drawn by Do or used as an alternate or a soft mask.
    if (subtype == "Image" && (use.invoked_by_do || use.used_as_alternate || use.used_as_smask))
        TESSORA_TRY_VOID(inspect_rendering_intent(in.resolver, *dictionary, id, "invoked image", in.summary));
    return {};
}

Result<void, PdfError> inspect_page(const Inspection& in, const pdf::Dictionary& page, std::optional<PdfObjectId> id,
                                    bool transparent) {
    // Every page with a transparency group is reported, transparent content or not.
    TESSORA_TRY_VOID(inspect_group(in.resolver, page, "page", id, in.summary));
    if (!transparent) return {};
    const pdf::Dictionary* group = nullptr;
    TESSORA_TRY(is_group, transparency_group(in, page, &group));
    // A page known to hold transparency also needs its transparency group to carry /CS; a missing
    // group counts the same as one without /CS.
    if (!is_group || !contains_key(*group, "CS"))
        in.summary.page_transparency_without_group_cs.push_back(
            RuleFailure{id, "page contains transparency without a /Group /CS blending colour space"});
    return {};
}

// Every dictionary object of the document, used or not: /HTP and the
// halftone facts that need no resolution.
void inspect_document_dictionaries(const pdf::Document& document, GraphicsSummary& summary) {
    using Keys = pdf::Document::KeyBits;
    // `may_hold` only screens objects cheaply by key bits; the exact `contains_key` checks below
    // decide.
    constexpr uint64_t kWanted = Keys::key("HTP") | Keys::key("HalftoneType") | Keys::key("HalftoneName");
    for (const pdf::Document::TableEntry& entry : document.objects()) {
        if (!entry.object.is_dictionary() || !entry.may_hold(kWanted)) continue;
        const pdf::Dictionary& dictionary = *entry.object.dictionary;
        if (contains_key(dictionary, "HTP"))
            summary.extgstate_htp.push_back(RuleFailure{entry.id, "an ExtGState dictionary contains /HTP"});
        if (auto type = unusual_halftone_type(dictionary))
            summary.halftone_type.push_back(RuleFailure{
                entry.id, "a halftone dictionary has /HalftoneType " + std::to_string(*type) + " instead of 1 or 5"});
        if (contains_key(dictionary, "HalftoneName"))
            summary.halftone_name.push_back(RuleFailure{entry.id, "a halftone dictionary contains /HalftoneName"});
    }
}

}  // namespace

Result<GraphicsSummary, PdfError> inspect(const InspectionContext& context,
                                          const content::ContentExecutionSummary& content) {
    GraphicsSummary summary;
    const Resolver resolver = context.resolver();
    const Inspection in{resolver, summary};

    for (const auto& [intent, location] : content.nonstandard_rendering_intents)
        summary.rendering_intents.push_back(
            RuleFailure{std::nullopt, "content in " + location + " uses rendering intent /" + intent});

    // An ExtGState used many times under one key is inspected once, so its failures are not
    // repeated.
    std::set<ResourceKey> seen;
    for (const content::ExtGStateUse& use : content.extgstate_uses) {
        if (!seen.insert(use.key).second) continue;
        const pdf::Dictionary* dictionary = use.dictionary.as_dictionary();
        if (!dictionary) continue;
        TESSORA_TRY_VOID(inspect_extgstate(in, *dictionary, key_object(use.key)));
    }

    for (const auto& [key, use] : content.xobject_uses) TESSORA_TRY_VOID(inspect_xobject(in, use, key_object(key)));

    // Pages are numbered from 1 in `context.pages` order, counting those whose dictionary does not
    // resolve, so the numbers line up with `transparent_pages`.
    uint64_t page_number = 0;
    for (const core::page_tree::PageEntry& page : context.pages) {
        ++page_number;
        const pdf::Dictionary* dictionary = page.resolve(context.document);
        if (!dictionary) continue;
        TESSORA_TRY_VOID(
            inspect_page(in, *dictionary, page.object_id(), content.transparent_pages.contains(page_number)));
    }

    // Runs last and reads objects used or not, so a dictionary reached through a used ExtGState
    // can be reported here again under different wording.
    inspect_document_dictionaries(context.document, summary);
    return summary;
}

}  // namespace tessora::content::graphics
