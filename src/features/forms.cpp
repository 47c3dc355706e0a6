/*
 * Checks interactive forms in two passes over the document. inspect resolves the catalog
 * /AcroForm, then checks /NeedAppearances, whether its XFA is dynamic, and the /TU language of
 * every field reached from /Fields. It then walks every page annotation and checks each widget for
 * Form tagging, a /TU or /Alt text, and an appearance dictionary. for_each_form_field drives
 * visit_form_field, which walks /Kids with an explicit depth-limited stack of FieldFrames.
 * visit_one_field resolves each node, skips kids without /T, and charges each node to the step
 * budget. The XFA check decodes through the shared DecodedStreamCache and parses the packet as XML
 * only after UTF-8 and nesting-depth checks.
 */
#include "features/forms.h"

#include "base/depth_stack.h"
#include "core/catalog.h"
#include "core/compact_findings.h"
#include "core/object_key.h"
#include "core/page_annotations.h"
#include "features/annotation_structure.h"
#include "metadata/xml_safety.h"
#include "pdf/reader.h"
#include "text/utf.h"
#include "xml/tree.h"

#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

namespace tessora::features::forms {

using core::compact_findings::keep_compact;
using core::page_annotations::PageAnnotation;

namespace {

// Double-precision machine epsilon: the zero-rectangle tolerance of widgets.
constexpr double kDoubleEpsilon = std::numeric_limits<double>::epsilon();
// Tested against the annotation /F integer. A widget with this bit set is treated as not visible.
constexpr int64_t kHidden = 2;

// The field and the /Kids still to visit below it.
struct FieldFrame {
    const pdf::Array* kids = nullptr;
    size_t next_kid = 0;
    // Prefix of each kid's label, for example "AcroForm field 2 child 0".
    std::string label;
};

// Visits one field; answers its /Kids array when the walk descends into it.
Result<const pdf::Array*, PdfError> visit_one_field(const Resolver& resolver, const pdf::Object& value,
                                                    const std::string& label, size_t depth, bool is_top_level,
                                                    size_t depth_limit,
                                                    core::object_resolution::VisitedObjects& visited,
                                                    const FieldOperation& operation) {
    // The depth check comes first, so a refused node costs no step and is not resolved.
    if (!within_depth_limit(depth, depth_limit, DepthRule::refuse_deeper_than_limit))
        return unexpected(PdfError::reference_depth_exceeded(depth_limit));
    TESSORA_TRY_VOID(resolver.charge());
    const std::optional<PdfObjectId> id = stored_reference(&value);
    TESSORA_TRY(resolved, resolver.resolve(value));
    const pdf::Dictionary* field = resolved ? resolved->as_dictionary() : nullptr;
    if (!field) return nullptr;
    // A kid without /T stops the descent and is not marked visited. Top-level entries are taken
    // with or without /T.
    if (!is_top_level && !core::object_resolution::contains_key(*field, "T")) return nullptr;
    // Only referenced fields can be deduplicated. A direct field has no id and is visited each
    // time it is reached.
    if (id && !visited.insert(*id)) return nullptr;
    // The operation runs on the parent before its /Kids are read, so fields are reported in
    // pre-order.
    TESSORA_TRY_VOID(operation(FieldVisit{*field, id, label, depth}));
    return resolver.array(*field, "Kids");
}

// Any element whose local name is dynamicRender counts, whatever its namespace. Only its first
// child is read, and it must be text exactly equal to "required". Surrounding whitespace or a
// leading comment fails the match.
bool is_dynamic_render_required(const xml::Document& tree) {
    for (const xml::Node& node : tree.nodes) {
        if (node.kind != xml::NodeKind::Element || node.name.local_name != "dynamicRender") continue;
        if (node.first_child == xml::kNoNode) continue;
        const xml::Node& first = tree.node(node.first_child);
        if (first.kind == xml::NodeKind::Text && first.text == "required") return true;
    }
    return false;
}

// Present and resolving to something other than null.
Result<bool, PdfError> has_value(const Resolver& resolver, const pdf::Dictionary& dictionary, std::string_view key) {
    TESSORA_TRY(value, resolver.entry(dictionary, key));
    return value && !value->is_null();
}

// Zero when both the x corners and the y corners differ by at most epsilon, an absolute tolerance.
// For example, [10 10 10 10] is zero, while [0 0 0 5] is not. An absent or malformed rectangle is
// not zero, so the appearance check still applies to it.
bool is_zero_rectangle(const std::optional<pdf::Object>& rect) {
    if (!rect) return false;
    const std::optional<Rectangle> corners = features::annotations::rectangle(*rect);
    if (!corners) return false;
    const Rectangle& r = *corners;
    return std::fabs(r[0] - r[2]) <= kDoubleEpsilon && std::fabs(r[1] - r[3]) <= kDoubleEpsilon;
}

// Keeps the finding "Widget annotation {index} on page {number}{message}"
// compact; the text is built only when the finding may be kept.
void report_widget(std::vector<RuleFailure>& findings, const PageAnnotation& found, std::string_view message) {
    // keep_compact decides whether to keep the finding; the lambda builds the text only if it is
    // kept.
    keep_compact(findings, [&] {
        return RuleFailure{found.id, "Widget annotation " + std::to_string(found.index) + " on page " +
                                         std::to_string(found.page_number) + std::string(message)};
    });
}

Result<void, PdfError> inspect_widget(const Resolver& resolver, features::annotations::StructureLookups& lookups,
                                      features::annotations::PageBoxes& page_boxes, const PageAnnotation& found,
                                      FormSummary& summary) {
    const pdf::Dictionary& widget = found.annotation;
    TESSORA_TRY(subtype, resolver.name(widget, "Subtype"));
    // Any other subtype, or none, leaves the annotation unchecked.
    if (subtype != "Widget") return {};
    const core::page_annotations::AnnotationEntries& entries = found.entries();
    TESSORA_TRY(flags, resolver.integer(entries.flags));
    // Without a readable /F the widget is not hidden. For example, /F 6 has bit value 2 set and is
    // hidden, while /F 4 is not.
    const bool hidden = flags && (*flags & kHidden) != 0;
    TESSORA_TRY(outside,
                features::annotations::annotation_is_outside_crop_box(resolver, page_boxes, found.page, entries.rect));
    // Only visible widgets get the Form-tag and /TU-or-/Alt checks; the appearance check applies
    // to all widgets.
    const bool visible = !hidden && !outside;
    // Looked up once for both checks below. A missing structure element leaves has_alt false and
    // the standard type empty.
    TESSORA_TRY(element, features::annotations::annotation_structure_element(lookups, entries.struct_parent));
    if (visible) {
        TESSORA_TRY(type, features::annotations::annotation_struct_parent_standard_type(lookups, element));
        if (type != "Form")
            report_widget(summary.widget_form_tag, found, " is not nested within a Form structure element");
    }
    bool has_alt = false;
    if (element) {
        TESSORA_TRY(alt, resolver.has_non_empty_string(*element, "Alt"));
        has_alt = alt;
    }
    if (visible) {
        TESSORA_TRY(has_tu, widget_has_non_empty_tu(resolver, widget));
        if (!has_tu && !has_alt)
            report_widget(summary.form_field_tu_alt, found,
                          " has neither a non-empty inherited /TU entry nor a non-empty /Alt entry in its "
                          "enclosing structure element");
    }
    TESSORA_TRY(rect, resolver.value(entries.rect));
    TESSORA_TRY(appearance, resolver.value(entries.appearance));
    const bool has_appearance_dictionary = appearance && appearance->is_dictionary();
    // Only a zero rectangle exempts the widget. A missing /AP, or one that is not a dictionary, is
    // reported.
    if (!is_zero_rectangle(rect) && !has_appearance_dictionary)
        report_widget(summary.widget_appearance, found, " has no appearance dictionary");
    return {};
}

Result<void, PdfError> inspect_acro_form(const Resolver& resolver, features::annotations::StructureLookups& lookups,
                                         const pdf::Dictionary& catalog, const pdf::Dictionary& form,
                                         std::optional<PdfObjectId> form_id, DecodedStreamCache& decoding,
                                         FormSummary& summary) {
    if (form.find("NeedAppearances")) {
        TESSORA_TRY(value, resolver.entry(form, "NeedAppearances"));
        // Only an explicit false or null passes. For example, /NeedAppearances true or
        // /NeedAppearances 1 is reported.
        if (value && !value->is_null() && !(value->is_bool() && !value->boolean))
            summary.need_appearances.push_back(
                RuleFailure{form_id, "the catalog AcroForm has /NeedAppearances true or a non-boolean value"});
    }
    TESSORA_TRY(dynamic, xfa_is_dynamic(resolver, form.find("XFA"), resolver.limits().max_decoded_stream_size, decoding));
    if (dynamic) summary.dynamic_xfa.push_back(RuleFailure{form_id, "the catalog AcroForm contains dynamic XFA"});

    // Catalog /Lang counts by presence, even if null. A structure element's /Lang must resolve to
    // a non-null value.
    const bool catalog_has_lang = core::object_resolution::contains_key(catalog, "Lang");
    // The field-walk errors, including depth and budget errors, are returned as this inspection's
    // result.
    return for_each_form_field(resolver, form, [&](const FieldVisit& visit) -> Result<void, PdfError> {
        TESSORA_TRY(element, features::annotations::annotation_structure_element(lookups, visit.field));
        bool element_has_lang = false;
        if (element) {
            TESSORA_TRY(lang, has_value(resolver, *element, "Lang"));
            element_has_lang = lang;
        }
        TESSORA_TRY(has_tu, has_value(resolver, visit.field, "TU"));
        if (has_tu && !element_has_lang && !catalog_has_lang)
            keep_compact(summary.form_field_tu_language, [&] {
                return RuleFailure{visit.id, visit.label + " has /TU without an associated structure or catalog /Lang"};
            });
        return {};
    });
}

}  // namespace

// The first field sits at depth. Its kids, once their frame is pushed, sit at depth + 1, and so on
// down. A visited set shared across calls makes a referenced field reached twice get visited once.
Result<void, PdfError> visit_form_field(const Resolver& resolver, const pdf::Object& value, const std::string& label,
                                        size_t depth, bool is_top_level, size_t depth_limit,
                                        core::object_resolution::VisitedObjects& visited,
                                        const FieldOperation& operation) {
    TESSORA_TRY(kids, visit_one_field(resolver, value, label, depth, is_top_level, depth_limit, visited, operation));
    // Every frame holds a field that visit_one_field let through, so no push is refused.
    DepthStack<FieldFrame> stack(depth_limit, DepthRule::refuse_deeper_than_limit);
    // The frame takes the parent's depth, so top_depth() + 1 gives each kid's depth.
    if (kids && !stack.push({kids, 0, label}, depth)) return unexpected(PdfError::reference_depth_exceeded(depth_limit));
    while (!stack.empty()) {
        FieldFrame& frame = stack.top();
        if (frame.next_kid >= frame.kids->size()) {
            stack.pop();
            continue;
        }
        const size_t index = frame.next_kid++;
        const pdf::Object& kid = (*frame.kids)[index];
        // Built before any push and then moved into the new frame, so frame is not read after the
        // stack may change.
        std::string kid_label = frame.label + " child " + std::to_string(index);
        const size_t kid_depth = stack.top_depth() + 1;
        TESSORA_TRY(grandkids,
                    visit_one_field(resolver, kid, kid_label, kid_depth, false, depth_limit, visited, operation));
        if (grandkids && !stack.push({grandkids, 0, std::move(kid_label)}, kid_depth))
            return unexpected(PdfError::reference_depth_exceeded(depth_limit));
    }
    return {};
}

Result<void, PdfError> for_each_form_field(const Resolver& resolver, const pdf::Dictionary& form,
                                           const FieldOperation& operation) {
    TESSORA_TRY(fields, resolver.array(form, "Fields"));
    if (!fields) return {};
    // One set spans all of /Fields, so a field listed both at the top and under a parent is
    // visited only under whichever is reached first.
    core::object_resolution::VisitedObjects visited(resolver.document());
    for (size_t index = 0; index < fields->size(); ++index) {
        TESSORA_TRY_VOID(visit_form_field(resolver, (*fields)[index], "AcroForm field " + std::to_string(index), 0,
                                          true, resolver.limits().max_reference_depth, visited, operation));
    }
    return {};
}

Result<bool, PdfError> xfa_stream_is_dynamic(const Resolver& resolver, const pdf::Stream& stream, size_t decode_limit,
                                             DecodedStreamCache& decoding) {
    TESSORA_TRY(decoded, decoding.decode_other(resolver.document(), stream, decode_limit, resolver.limits()));
    if (!decoded) {
        // Only a decoding failure from the limit becomes an error and ends the inspection. Any
        // other decoding failure reads as not dynamic.
        if (decoded.error().limit_exceeded()) return unexpected(PdfError::xfa_too_large(decode_limit));
        return false;
    }
    const std::string_view text = decoded->view();
    if (!text::is_valid_utf8(text)) return false;
    // Nesting depth is checked on the raw text before parsing and again on the parsed tree.
    // Failing either check reads as not dynamic, not as an error.
    if (!metadata::xml_safety::preflight_xml_depth(text, metadata::xml_safety::kXmlDepthLimit)) return false;
    auto tree = xml::parse(text);
    if (!tree) return false;
    if (!metadata::xml_safety::validate_xml_depth(*tree, metadata::xml_safety::kXmlDepthLimit)) return false;
    return is_dynamic_render_required(*tree);
}

Result<bool, PdfError> xfa_is_dynamic(const Resolver& resolver, const pdf::Object* value, size_t decode_limit,
                                      DecodedStreamCache& decoding) {
    // An absent /XFA, or one resolving to nothing, is not dynamic.
    if (!value) return false;
    TESSORA_TRY(resolved, resolver.resolve(*value));
    if (!resolved) return false;
    if (resolved->is_stream()) return xfa_stream_is_dynamic(resolver, *resolved->stream, decode_limit, decoding);
    if (!resolved->is_array()) return false;

    std::vector<std::pair<ObjectKey, const pdf::Stream*>> packets;  // by the stored element
    std::optional<pdf::Object> config;
    const pdf::Array& elements = *resolved->array;
    for (size_t index = 0; index < elements.size(); ++index) {
        TESSORA_TRY(element, resolver.resolve(elements[index]));
        if (!element) continue;
        // Odd positions hold packet values, and streams among them are kept with the key of the
        // stored element. Even positions hold names, and the string "config" records the stored
        // element after it. With several "config" names the last one wins.
        if (index % 2 == 1) {
            if (element->is_stream()) packets.emplace_back(*ObjectKey::of(elements[index]), element->stream);
        } else if (element->is_string() && element->bytes() == "config") {
            config = index + 1 < elements.size() ? std::optional<pdf::Object>(elements[index + 1]) : std::nullopt;
        }
    }
    // A config packet that resolves to a stream decides alone, and the other packets are then not
    // read. Otherwise every distinct packet stream is read in order until one is dynamic.
    if (config) {
        TESSORA_TRY(packet, resolver.resolve(*config));
        if (packet && packet->is_stream()) return xfa_stream_is_dynamic(resolver, *packet->stream, decode_limit, decoding);
    }
    // One array may name a packet stream several times; it is read once.
    std::unordered_set<ObjectKey> read;
    for (const auto& [key, packet] : packets) {
        if (!read.insert(key).second) continue;
        TESSORA_TRY(dynamic, xfa_stream_is_dynamic(resolver, *packet, decode_limit, decoding));
        if (dynamic) return true;
    }
    return false;
}

Result<bool, PdfError> widget_has_non_empty_tu(const Resolver& resolver, const pdf::Dictionary& widget) {
    TESSORA_TRY(parent, resolver.dictionary_like(widget, "Parent"));
    // When /Parent carries /FT, the widget is read as a kid of that field and the lookup starts at
    // the parent. Otherwise it starts at the widget itself.
    const pdf::Dictionary& start = parent && parent->find("FT") ? *parent : widget;
    TESSORA_TRY(found, resolver.inherited(start, "TU", [](std::optional<pdf::Object> value) -> std::optional<bool> {
                    return value && value->is_string() && !value->bytes().empty();
                }));
    // No answer from the inherited lookup counts as no /TU.
    return found.value_or(false);
}

// Without a catalog, or with an /AcroForm that is not a dictionary, the field checks are skipped
// but the widget pass still runs. The structure lookups are shared by both passes. The annotation
// pass has its own visited set and page-box cache.
Result<FormSummary, PdfError> inspect(const InspectionContext& context) {
    const Resolver resolver = context.resolver();
    FormSummary summary;
    features::annotations::StructureLookups lookups(resolver);
    TESSORA_TRY(catalog, core::catalog::resolve_catalog(context.document, context.limits));
    if (catalog) {
        if (const pdf::Object* stored = catalog->dictionary->find("AcroForm")) {
            TESSORA_TRY(form, resolver.resolve(*stored));
            if (form && form->as_dictionary())
                TESSORA_TRY_VOID(inspect_acro_form(resolver, lookups, *catalog->dictionary, *form->as_dictionary(),
                                                   stored_reference(stored), context.decoded_streams, summary));
        }
    }
    core::object_resolution::VisitedObjects visited(context.document);
    features::annotations::PageBoxes page_boxes;
    TESSORA_TRY_VOID(core::page_annotations::for_each_page_annotation(
        resolver, context.pages, visited, [&](const PageAnnotation& found) {
            return inspect_widget(resolver, lookups, page_boxes, found, summary);
        }));
    return summary;
}

}  // namespace tessora::features::forms
