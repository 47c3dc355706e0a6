/*
 * Decides whether a graphics-state dictionary, or the /Group of a page or form, brings
 * transparency in. extgstate_introduces_transparency tests stroke opacity, fill opacity, soft mask
 * and blend mode in that order, and returns true at the first that qualifies. Any resolver error
 * is passed back unchanged.
 */
#include "content/transparency.h"

namespace tessora::content {

namespace {

// An opacity below 1 in single precision, as readers compare it.
Result<bool, PdfError> opacity_below_one(const Resolver& resolver, const pdf::Dictionary& extgstate,
                                         std::string_view key) {
    // An absent key means full opacity, so the resolver is not asked.
    if (!extgstate.find(key)) return false;
    TESSORA_TRY(value, resolver.entry(extgstate, key));
    if (!value) return false;
    // An integer counts only when it is below 1: 0 or a negative value gives true, and 1 or more
    // gives false.
    if (value->is_integer()) return float(value->integer) < 1.0f;
    if (value->is_real()) return value->real < 1.0f;
    return false;
}

}  // namespace

Result<bool, PdfError> extgstate_introduces_transparency(const Resolver& resolver, const pdf::Dictionary& extgstate) {
    TESSORA_TRY(stroke, opacity_below_one(resolver, extgstate, "CA"));
    if (stroke) return true;
    TESSORA_TRY(fill, opacity_below_one(resolver, extgstate, "ca"));
    if (fill) return true;
    if (extgstate.find("SMask")) {
        TESSORA_TRY(mask, resolver.entry(extgstate, "SMask"));
        // A null soft mask is no /None: only the name turns masking off.
        if (mask && !mask->is_name("None")) return true;
    }
    TESSORA_TRY(mode, resolver.name(extgstate, "BM"));
    // Any other blend mode counts; for example, /Multiply gives true. A missing /BM gives false.
    return mode && *mode != "Normal" && *mode != "Compatible";
}

Result<bool, PdfError> transparency_group_present(const Resolver& resolver, const pdf::Dictionary& owner) {
    if (!owner.find("Group")) return false;
    TESSORA_TRY(group, resolver.dictionary(owner, "Group"));
    // A /Group that does not resolve to a dictionary counts as no group.
    if (!group) return false;
    TESSORA_TRY(type, resolver.name(*group, "S"));
    return type && *type == "Transparency";
}

}  // namespace tessora::content
