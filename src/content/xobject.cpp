/*
 * Examines each XObject use recorded by content execution and sorts rule failures into the
 * matching lists of an XObjectSummary. For each use, inspect builds an Examined bundle with the
 * resolver, limits, decoded-stream cache, reported object id and summary. It then dispatches on
 * /Subtype. Images get JPEG 2000 header, OPI, Alternates, Interpolate and bit-depth checks. Forms
 * and appearance uses get OPI, PostScript and Ref checks. PostScript XObjects are flagged when
 * used outside appearances. Any resolver or decoding error stops the inspection and is returned.
 */
#include "content/xobject.h"

#include "content/jpeg2000.h"
#include "core/object_resolution.h"
#include "pdf/reader.h"
#include "text/debug_notation.h"

#include <string>
#include <utility>

namespace tessora::content::xobject {

namespace {

using core::object_resolution::contains_key;

// Holds references only, so it must not outlive the summary and context it was built from.
struct Examined {
    const Resolver& resolver;
    const SafetyLimits& limits;
    DecodedStreamCache& decoding;
    // Empty when the use was keyed by a direct object, so its findings carry no object id.
    std::optional<PdfObjectId> failure_object;
    XObjectSummary& summary;

    // The member pointer picks the summary list, so one helper serves all fifteen lists.
    void push(std::vector<RuleFailure> XObjectSummary::*list, std::string message) const {
        (summary.*list).push_back(RuleFailure{failure_object, std::move(message)});
    }
};

// The bytes that enter the JPEG 2000 codec: the stored data when JPXDecode is
// the only filter, else what the filters before it give.
Result<std::string_view, PdfError> jpx_data(const Examined& x, const pdf::Stream& stream, bool only_jpx,
                                            pdf::ByteBuffer& decoded) {
    // The limit applies to the stored bytes when JPXDecode is the only filter, and to the decoded
    // output otherwise. Both breaches are reported as content_stream_too_large.
    const size_t limit = x.limits.max_decoded_stream_size;
    if (only_jpx) {
        if (stream.data.size() > limit) return unexpected(PdfError::content_stream_too_large(limit));
        return stream.data;
    }
    // The outer result carries resolver failures. The inner one separates a limit breach from a
    // decoding failure, and a decoding failure becomes a parse error.
    TESSORA_TRY(result, x.decoding.decode_other(x.resolver.document(), stream, limit, x.limits));
    if (!result) {
        if (result.error().limit_exceeded()) return unexpected(PdfError::content_stream_too_large(limit));
        return unexpected(PdfError::parse(std::move(result).error().message));
    }
    // The caller's buffer owns the decoded bytes, so the returned view stays valid after this
    // function returns.
    decoded = std::move(*result);
    return decoded.view();
}

void push_jpx_findings(const Examined& x, const JpxFindings& findings) {
    if (findings.bad_channel_count)
        x.push(&XObjectSummary::jpx_channels, "has " + std::to_string(*findings.bad_channel_count) + " colour channels");
    if (findings.approx_count_invalid)
        x.push(&XObjectSummary::jpx_approx, "has an invalid number of APPROX=1 colour specifications");
    if (findings.method_invalid) x.push(&XObjectSummary::jpx_method, "has an invalid JPEG2000 colour method");
    if (findings.ciejab) x.push(&XObjectSummary::jpx_ciejab, "uses enumerated colour space 19 (CIEJab)");
    if (findings.bit_depth_invalid) x.push(&XObjectSummary::jpx_bit_depth, "has an invalid or inconsistent bit depth");
}

// Whether /Filter names JPXDecode, and whether it is exactly that one name.
struct JpxFilter {
    bool present = false;
    bool only = false;
};

Result<JpxFilter, PdfError> jpx_filter(const Examined& x, const pdf::Dictionary& dictionary) {
    TESSORA_TRY(filter, x.resolver.entry(dictionary, "Filter"));
    if (!filter) return JpxFilter{};
    // Only a bare /JPXDecode name sets only. An array, even [/JPXDecode] alone, sets present but
    // not only, so its data goes through the decoding path.
    if (filter->is_name("JPXDecode")) return JpxFilter{true, true};
    if (!filter->is_array()) return JpxFilter{};
    for (const pdf::Object& element : *filter->array) {
        TESSORA_TRY(name, x.resolver.resolve(element));
        if (name && name->is_name("JPXDecode")) return JpxFilter{true, false};
    }
    return JpxFilter{};
}

Result<void, PdfError> inspect_image(const Examined& x, const content::XObjectUse& use,
                                     const pdf::Dictionary& dictionary) {
    // full covers uses that draw the image. A use as /Mask alone skips the codec and the general
    // depth check, but still gets the key checks and the mask depth check.
    const bool full = use.invoked_by_do || use.used_as_alternate || use.used_as_smask;
    const bool mask = use.used_as_mask;
    if (!full && !mask) return {};
    // Only a stream has data to give the JPEG 2000 reader.
    if (full && use.object.is_stream()) {
        TESSORA_TRY(filter, jpx_filter(x, dictionary));
        if (filter.present) {
            pdf::ByteBuffer decoded;
            TESSORA_TRY(data, jpx_data(x, *use.object.stream, filter.only, decoded));
            push_jpx_findings(x, judge_jpx_header(read_jpx_header(data)));
        }
    }
    if (contains_key(dictionary, "OPI")) x.push(&XObjectSummary::image_opi, "image dictionary contains /OPI");
    if (contains_key(dictionary, "Alternates"))
        x.push(&XObjectSummary::image_alternates, "image dictionary contains /Alternates");
    if (contains_key(dictionary, "Interpolate")) {
        TESSORA_TRY(interpolate, x.resolver.boolean(dictionary, "Interpolate"));
        // A present /Interpolate that does not read as the boolean false is flagged.
        if (interpolate != false)
            x.push(&XObjectSummary::image_interpolate, "image dictionary /Interpolate is not false");
    }
    TESSORA_TRY(bits, x.resolver.integer(dictionary, "BitsPerComponent"));
    TESSORA_TRY(image_mask, x.resolver.boolean(dictionary, "ImageMask"));
    // Without a readable /BitsPerComponent, no depth check applies.
    if (!bits) return {};
    const std::string shown = text::debug_notation::optional_integer(bits);
    // For example, a mask with depth 8 is flagged here, whatever its other uses.
    if (mask && *bits != 1) x.push(&XObjectSummary::image_mask_bpc, "image mask dictionary has /BitsPerComponent " + shown);
    const bool usual_depth = *bits == 1 || *bits == 2 || *bits == 4 || *bits == 8;
    // Image masks are exempt here. A depth of 16 fails only the first list; a depth of 12 fails
    // both lists.
    if (full && image_mask != true && !usual_depth) {
        x.push(&XObjectSummary::image_bpc_pdfa1, "image dictionary has /BitsPerComponent " + shown);
        if (*bits != 16) x.push(&XObjectSummary::image_bpc_pdfa2, "image dictionary has /BitsPerComponent " + shown);
    }
    return {};
}

Result<void, PdfError> inspect_form(const Examined& x, const pdf::Dictionary& dictionary) {
    TESSORA_TRY(subtype2, x.resolver.name(dictionary, "Subtype2"));
    // The comparison is false when /Subtype2 is absent or not a name.
    bool postscript = subtype2 == "PS";
    if (!postscript && contains_key(dictionary, "PS")) {
        TESSORA_TRY(ps, x.resolver.entry(dictionary, "PS"));
        // A /PS key counts only when it resolves to a stream.
        postscript = ps && ps->is_stream();
    }
    if (contains_key(dictionary, "OPI")) x.push(&XObjectSummary::form_opi, "Form dictionary contains /OPI");
    if (postscript) x.push(&XObjectSummary::form_postscript, "Form dictionary contains /PS or /Subtype2 /PS");
    if (contains_key(dictionary, "Ref")) x.push(&XObjectSummary::form_ref, "Form dictionary contains /Ref");
    return {};
}

}  // namespace

Result<XObjectSummary, PdfError> inspect(const InspectionContext& context,
                                         const content::ContentExecutionSummary& content) {
    XObjectSummary summary;
    const Resolver resolver = context.resolver();
    // The summary lists follow the key order of xobject_uses, one use per key.
    for (const auto& [key, use] : content.xobject_uses) {
        const pdf::Dictionary* dictionary = use.object.as_dictionary();
        // A use whose object is neither a dictionary nor a stream yields nothing.
        if (!dictionary) continue;
        const Examined x{resolver, context.limits, context.decoded_streams,
                         key.is_object() ? std::optional<PdfObjectId>(key.object_id()) : std::nullopt, summary};
        TESSORA_TRY(subtype, resolver.name(*dictionary, "Subtype"));
        if (subtype == "Image") TESSORA_TRY_VOID(inspect_image(x, use, *dictionary));
        // An appearance use gets the form checks whatever its /Subtype.
        if (subtype == "Form" || use.used_as_appearance) TESSORA_TRY_VOID(inspect_form(x, *dictionary));
        const bool used_apart_from_appearance =
            use.invoked_by_do || use.used_as_alternate || use.used_as_mask || use.used_as_smask;
        // A PostScript XObject reached only as an appearance is not flagged here.
        if (subtype == "PS" && used_apart_from_appearance)
            x.push(&XObjectSummary::postscript_xobject, "XObject has /Subtype /PS");
    }
    return summary;
}

}  // namespace tessora::content::xobject
