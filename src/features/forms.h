// Form inspection: the catalog's interactive form (NeedAppearances, dynamic
// XFA, field descriptions) and every widget annotation on the pages. Also the
// walk over a form-field tree that the action inspector shares.
#pragma once

#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/object_resolution.h"
#include "core/page_tree.h"
#include "core/resolver.h"
#include "base/result.h"
#include "pdf/document.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::features::forms {

// Every list is compact (see `core::compact_findings`): a form may have very
// many widgets, and a field tree of shared /Kids arrays may reach the same
// direct fields along very many paths.
// Every finding list of the form inspection once: the summary's members and
// `kFormSummaryLists`, which names each for code that walks them all, follow from it.
#define TESSORA_FORM_SUMMARY_LISTS(X)                                                                                \
    X(need_appearances) X(widget_appearance) X(form_field_tu_alt) X(widget_form_tag) X(form_field_tu_language)       \
    X(dynamic_xfa)

struct FormSummary {
    TESSORA_FINDING_LIST_MEMBERS(TESSORA_FORM_SUMMARY_LISTS)

    friend bool operator==(const FormSummary&, const FormSummary&) = default;
};

TESSORA_FINDING_LIST_TABLE(FormSummary, kFormSummaryLists, TESSORA_FORM_SUMMARY_LISTS)

// The catalog's /AcroForm, then every widget annotation of every page (also
// without an interactive form). Errors: a breached reference depth, the
// parent tree's node budget, the validation's step budget, and an XFA packet
// that decodes to more than max_decoded_stream_size bytes.
Result<FormSummary, PdfError> inspect(const InspectionContext& context);

struct FieldVisit {
    const pdf::Dictionary& field;
    std::optional<PdfObjectId> id;  // when the field was reached through a reference
    const std::string& label;
    size_t depth = 0;
};
using FieldOperation = std::function<Result<void, PdfError>(const FieldVisit&)>;

// Visits `value`, labelled `label` at `depth`, and below it every /Kids
// element in order ("{label} child {i}"), parents before kids. A field below
// the top level needs a non-null /T, else neither it nor its kids are
// visited; a field reached through a reference already in `visited` is not
// visited again. Errors: a field deeper than `depth_limit` (reference depth),
// every visit charged to the validation's step budget (object count), and the
// operation's own error.
Result<void, PdfError> visit_form_field(const Resolver& resolver, const pdf::Object& value, const std::string& label,
                                        size_t depth, bool is_top_level, size_t depth_limit,
                                        core::object_resolution::VisitedObjects& visited,
                                        const FieldOperation& operation);

// Each element of the form's /Fields as "AcroForm field {i}", top level, depth 0.
Result<void, PdfError> for_each_form_field(const Resolver& resolver, const pdf::Dictionary& form,
                                           const FieldOperation& operation);

// Whether the form's /XFA (as stored; none when missing) holds dynamic XFA:
// the config packet of an array when it has one, else any packet. The
// packets count towards the other-streams total of `decoding`.
Result<bool, PdfError> xfa_is_dynamic(const Resolver& resolver, const pdf::Object* value, size_t decode_limit,
                                      DecodedStreamCache& decoding);
// A dynamicRender element with the text "required" exactly. Any failure to
// decode, read as UTF-8, pass the XML safety checks or parse counts as not
// dynamic; the errors are XfaTooLarge and the other-streams total.
Result<bool, PdfError> xfa_stream_is_dynamic(const Resolver& resolver, const pdf::Stream& stream, size_t decode_limit,
                                             DecodedStreamCache& decoding);

// The nearest non-empty /TU: from the widget's /Parent when that is a field
// (has /FT), else from the widget itself, up the /Parent chain; the first
// node holding /TU decides.
Result<bool, PdfError> widget_has_non_empty_tu(const Resolver& resolver, const pdf::Dictionary& widget);

}  // namespace tessora::features::forms
