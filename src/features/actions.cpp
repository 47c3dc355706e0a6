/*
 * Checks every action a PDF document can trigger against the PDF/A action rules and collects the
 * failures in an ActionSummary. An Inspector walks, in a fixed order, the catalog's /OpenAction
 * and /AA, the outline tree, each page's /AA and annotations, and finally the AcroForm fields.
 * Each action value goes through one shared stack that also follows its /Next chain.
 * Visited-object sets ensure an object reached by reference is reported only once however many
 * paths lead to it. Any resolution error, such as a depth or budget limit, ends the whole
 * inspection, and labels for findings are built lazily through LabelSource closures.
 */
#include "features/actions.h"

#include "base/depth_stack.h"
#include "core/catalog.h"
#include "core/compact_findings.h"
#include "core/file_spec.h"
#include "core/object_key.h"
#include "core/page_annotations.h"
#include "core/object_resolution.h"
#include "features/forms.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessora::features::actions {

namespace {

using core::compact_findings::keep_compact;
using core::object_resolution::contains_key;

// Only these keys of each owner's /AA dictionary are looked up; any other key in /AA is never
// inspected as an action.
constexpr std::array<std::string_view, 5> kCatalogTriggers = {"WC", "WS", "DS", "WP", "DP"};
constexpr std::array<std::string_view, 2> kPageTriggers = {"O", "C"};
constexpr std::array<std::string_view, 10> kAnnotationTriggers = {"E",  "X",  "D",  "U",  "Fo",
                                                                   "Bl", "PO", "PC", "PV", "PI"};
constexpr std::array<std::string_view, 4> kFieldTriggers = {"K", "F", "V", "C"};

// An /S outside this list fails the PDF/A-1 rule; the PDF/A-2 rule accepts these plus GoToE.
constexpr std::array<std::string_view, 6> kPdfA1ActionTypes = {"GoTo", "GoToR", "Thread", "URI", "Named", "SubmitForm"};
// The only /N values a Named action may carry without a finding.
constexpr std::array<std::string_view, 4> kNamedActions = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

// A missing name (nullopt) counts as unlisted, so an action with no /S fails both type rules.
template <size_t N>
bool listed(const std::array<std::string_view, N>& names, const std::optional<std::string_view>& name) {
    if (!name) return false;
    for (std::string_view listed_name : names)
        if (listed_name == *name) return true;
    return false;
}

// Builds the label of the place an action was found only when a finding needs it.
using LabelSource = std::function<std::string()>;

// The label is moved into the closure, so the closure stays valid after the caller's string is
// gone.
LabelSource fixed_label(std::string label) {
    return [label = std::move(label)] { return label; };
}

// One action value still to inspect: the label is the source's text followed by `suffix`.
struct PendingAction {
    pdf::Object value;
    std::string suffix;
    bool accepts_stream = false;
};

// An outline level: the chain of siblings below one item (or the top chain).
struct OutlineLevel {
    // Emptied when taken, then refilled from the item's /Next; an empty one means the chain is
    // done.
    std::optional<pdf::Object> pending;  // the next sibling to visit
    // Counts items taken, so taken minus one is the number of " sibling" steps in the label.
    size_t taken = 0;                    // items of this chain taken so far
};

// Holds all state for one inspection; run is its only entry point and must be called once, since
// the summary is moved out at its end.
class Inspector {
public:
    explicit Inspector(const InspectionContext& context) : context_(context), resolver_(context.resolver()) {}

    Result<ActionSummary, PdfError> run();

private:
    Result<void, PdfError> inspect_action_value_with_shape(const pdf::Object& value, const LabelSource& source,
                                                           size_t depth, bool accepts_stream);
    Result<void, PdfError> inspect_one_action(const PendingAction& pending, size_t depth, const LabelSource& source,
                                              DepthStack<PendingAction>& stack);
    template <size_t N>
    Result<void, PdfError> inspect_additional_actions(const pdf::Object* value,
                                                      const std::array<std::string_view, N>& triggers,
                                                      const LabelSource& owner, size_t depth, bool accepts_stream);
    Result<void, PdfError> inspect_outline(const pdf::Object& first);
    Result<void, PdfError> inspect_page_annotations(const pdf::Dictionary& page, size_t page_number);
    Result<void, PdfError> inspect_acro_form(const pdf::Object* value);
    Result<void, PdfError> inspect_rendition_media_clip(const pdf::Dictionary& action, const LabelSource& label);
    Result<void, PdfError> inspect_file_specification(const pdf::Dictionary& action, std::optional<PdfObjectId> id,
                                                      const LabelSource& label);
    Result<bool, PdfError> has_correct_media_clip_alt(const pdf::Dictionary& clip);

    const InspectionContext& context_;
    const Resolver resolver_;
    ActionSummary summary_;
    // insert returns false for an id already seen, which is how repeats are skipped; only
    // referenced objects have ids, so direct objects are inspected each time they are reached.
    core::object_resolution::VisitedObjects actions_{context_.document};
    core::object_resolution::VisitedObjects annotations_{context_.document};
    core::object_resolution::VisitedObjects outline_items_{context_.document};
    core::object_resolution::VisitedObjects media_clips_{context_.document};
    core::page_annotations::AnnotationArrays annotation_arrays_;
    // With refuse_deeper_than_limit, a push deeper than max_reference_depth fails and is turned
    // into the resolver's depth error.
    DepthStack<PendingAction> pending_actions_{context_.limits.max_reference_depth,
                                               DepthRule::refuse_deeper_than_limit};
    // What a media clip answers, by dictionary: a direct clip in an action that
    // many paths reach has its /Alt read once.
    struct ClipAnswers {
        bool has_content_type = false;
        bool alt_correct = false;
    };
    // Keyed by ObjectKey rather than id, so a direct clip can be memoised too.
    std::unordered_map<ObjectKey, ClipAnswers> clip_answers_;
};

Result<void, PdfError> Inspector::inspect_action_value_with_shape(const pdf::Object& value, const LabelSource& source,
                                                                  size_t depth, bool accepts_stream) {
    // /Next chains run on a stack of their own, parents before their /Next
    // entries in order, so the native stack stays flat however long they are.
    // One stack serves every action value of the inspection instead of one
    // allocated for each. A walk that succeeds empties it and one that fails
    // ends the inspection; it is emptied anyway, so that no walk can start on
    // another's leftovers.
    // The value itself is inspected before anything is pushed, as it would
    // be popped first: most actions have no /Next and never touch the stack.
    DepthStack<PendingAction>& stack = pending_actions_;
    while (!stack.empty()) stack.pop();
    // The first value is never pushed, so its depth has to be checked here by hand.
    if (!stack.allows(depth)) return unexpected(resolver_.depth_error());
    TESSORA_TRY_VOID(inspect_one_action(PendingAction{value, {}, accepts_stream}, depth, source, stack));
    while (!stack.empty()) {
        // The depth is read before pop, since pop removes the entry that records it.
        const size_t pending_depth = stack.top_depth();
        const PendingAction pending = stack.pop();
        TESSORA_TRY_VOID(inspect_one_action(pending, pending_depth, source, stack));
    }
    return {};
}

Result<void, PdfError> Inspector::inspect_one_action(const PendingAction& pending, size_t depth,
                                                     const LabelSource& source, DepthStack<PendingAction>& stack) {
    // A /Next array shared at every level of a chain would otherwise double the work per level.
    TESSORA_TRY_VOID(resolver_.charge());
    // The id comes from the value as stored, before resolving; a direct action has none, so it is
    // not deduplicated and its findings carry no id.
    const std::optional<PdfObjectId> id = stored_reference(&pending.value);
    TESSORA_TRY(resolved, resolver_.resolve(pending.value));
    if (!resolved) return {};
    // Only when accepts_stream is set may as_dictionary's match be used; otherwise only a plain
    // dictionary counts as an action, and anything else is skipped silently.
    const pdf::Dictionary* action = pending.accepts_stream ? resolved->as_dictionary()
                                    : resolved->is_dictionary() ? resolved->dictionary
                                                                : nullptr;
    if (!action) return {};
    // Marked visited only after the shape check, so a referenced value that is not an action never
    // blocks a later look at it.
    if (id && !actions_.insert(*id)) return {};

    // A LabelSource only for the rare inspections that take one.
    const auto label = [&] { return source() + pending.suffix; };
    // The message is captured by value and the label is built only inside the returned closure, so
    // no string is made for a finding that is not kept.
    auto finding = [&](std::string_view message) {
        return [&, message] { return RuleFailure{id, label() + std::string(message)}; };
    };
    TESSORA_TRY(type, resolver_.name(*action, "S"));
    // Rendition is not a listed type, so such an action fails both type rules as well as having
    // its media clip checked.
    if (type == "Rendition") TESSORA_TRY_VOID(inspect_rendition_media_clip(*action, label));
    const bool pdfa1_type = listed(kPdfA1ActionTypes, type);
    if (!pdfa1_type)
        keep_compact(summary_.action_type_pdfa1, finding(" has a missing or forbidden /S"));
    if (!pdfa1_type && type != "GoToE")
        keep_compact(summary_.action_type_pdfa2, finding(" has a missing or forbidden /S"));
    if (type == "Named") {
        TESSORA_TRY(named, resolver_.name(*action, "N"));
        if (!listed(kNamedActions, named))
            keep_compact(summary_.named_action, finding(" has a missing or forbidden named action /N"));
    }
    // inspect_file_specification dereferences /F without a check, which this guard makes safe.
    if ((type == "GoToR" || type == "SubmitForm") && action->find("F"))
        TESSORA_TRY_VOID(inspect_file_specification(*action, id, label));

    const pdf::Object* next = action->find("Next");
    if (!next) return {};
    // /Next is resolved only to choose between the dictionary and array shapes; the unresolved
    // value is pushed so that its own reference id is seen when it is popped. Any other shape is
    // ignored.
    TESSORA_TRY(chained, resolver_.resolve(*next));
    if (!chained) return {};
    if (chained->is_dictionary()) {
        if (!stack.push({*next, pending.suffix + " /Next", false}, depth + 1))
            return unexpected(resolver_.depth_error());
    } else if (chained->is_array()) {
        const pdf::Array& entries = *chained->array;
        // Pushed in reverse so that entries pop in index order: for /Next [a b c], c, b, a are
        // pushed, and a pops first with the suffix " /Next[0]".
        for (size_t index = entries.size(); index-- > 0;) {
            if (!stack.push({entries[index], pending.suffix + " /Next[" + std::to_string(index) + "]", false},
                            depth + 1))
                return unexpected(resolver_.depth_error());
        }
    }
    return {};
}

Result<void, PdfError> Inspector::inspect_file_specification(const pdf::Dictionary& action,
                                                             std::optional<PdfObjectId> id, const LabelSource& label) {
    // Precondition: the caller found /F in the action.
    const pdf::Object& stored = *action.find("F");
    TESSORA_TRY(specification, resolver_.resolve(stored));
    const pdf::Dictionary* dictionary = specification ? specification->as_dictionary() : nullptr;
    // Only a specification with /EF is held to the /F and /UF rules.
    if (dictionary && contains_key(*dictionary, "EF")) {
        if (!contains_key(*dictionary, "F") || !contains_key(*dictionary, "UF"))
            keep_compact(summary_.action_file_spec_f_and_uf, [&] {
                return RuleFailure{id, label() + " /F embedded-file specification is missing /F or /UF"};
            });
        // Only a specification written into the action itself is held to non-empty names.
        if (!stored.is_reference()) {
            TESSORA_TRY(has_f, resolver_.has_non_empty_string(*dictionary, "F"));
            TESSORA_TRY(has_uf, resolver_.has_non_empty_string(*dictionary, "UF"));
            if (!has_f || !has_uf)
                keep_compact(summary_.action_file_spec_f_and_uf_non_empty, [&] {
                    return RuleFailure{
                        id, label() + " /F embedded-file specification is missing or has an empty /F or /UF"};
                });
        }
    }
    // The specification has been resolved above, so a full list loses no error here.
    if (summary_.action_file_spec_ef_entries.size() >= 2) return {};
    // The label passed in is built eagerly, which is why this call is skipped once two entries are
    // kept.
    TESSORA_TRY(embedded, core::file_spec::inspect(resolver_, stored, label() + " /F"));
    if (embedded) keep_compact(summary_.action_file_spec_ef_entries, [&] { return *embedded; });
    return {};
}

Result<void, PdfError> Inspector::inspect_rendition_media_clip(const pdf::Dictionary& action,
                                                               const LabelSource& label) {
    // Only an action whose /R resolves to a dictionary-like value with /S MR has its /C clip
    // inspected.
    TESSORA_TRY(rendition, resolver_.dictionary_like(action, "R"));
    if (!rendition) return {};
    TESSORA_TRY(rendition_type, resolver_.name(*rendition, "S"));
    if (rendition_type != "MR") return {};
    const pdf::Object* stored = rendition->find("C");
    if (!stored) return {};
    const std::optional<PdfObjectId> id = stored_reference(stored);
    TESSORA_TRY(resolved, resolver_.resolve(*stored));
    const pdf::Dictionary* clip = resolved ? resolved->as_dictionary() : nullptr;
    if (!clip) return {};
    const ObjectKey key = ObjectKey::of(*stored).value();  // a dictionary or a reference to one
    // The clip's /CT and /Alt are read only the first time this key is met; later visits reuse the
    // stored answers.
    TESSORA_TRY(known, memoised(clip_answers_, key, [&]() -> Result<ClipAnswers, PdfError> {
        TESSORA_TRY(content_type, resolver_.entry(*clip, "CT"));
        TESSORA_TRY(alt_correct, has_correct_media_clip_alt(*clip));
        return ClipAnswers{content_type && !content_type->is_null(), alt_correct};
    }));
    const auto [has_content_type, alt_correct] = *known;
    // A referenced clip already reported returns here without findings, even though its answers
    // were just taken from the memo.
    if (id && !media_clips_.insert(*id)) return {};
    // A /CT present with a null value counts as missing.
    if (!has_content_type)
        keep_compact(summary_.media_clip_ct, [&] { return RuleFailure{id, label() + " media clip is missing /CT"}; });
    if (!alt_correct)
        keep_compact(summary_.media_clip_alt, [&] {
            return RuleFailure{id, label() + " media clip is missing /Alt or /Alt has an incorrect value"};
        });
    return {};
}

Result<bool, PdfError> Inspector::has_correct_media_clip_alt(const pdf::Dictionary& clip) {
    TESSORA_TRY(alternates, resolver_.array(clip, "Alt"));
    // /Alt must hold pairs, so an odd length fails; an empty array has no pairs to check and
    // passes.
    if (!alternates || alternates->size() % 2 == 1) return false;
    // Only the odd indices are the texts: for [(en) (Movie)] index 1 must resolve to a non-empty
    // string, while index 0 is not checked.
    for (size_t index = 1; index < alternates->size(); index += 2) {
        TESSORA_TRY(text, resolver_.resolve((*alternates)[index]));
        if (!text || !text->is_string() || text->bytes().empty()) return false;
    }
    return true;
}

template <size_t N>
Result<void, PdfError> Inspector::inspect_additional_actions(const pdf::Object* value,
                                                             const std::array<std::string_view, N>& triggers,
                                                             const LabelSource& owner, size_t depth,
                                                             bool accepts_stream) {
    if (!value) return {};
    TESSORA_TRY(resolved, resolver_.resolve(*value));
    if (!resolved) return {};
    // Same shape rule as inspect_one_action: a stream's dictionary counts only when accepts_stream
    // is set.
    const pdf::Dictionary* dictionary = accepts_stream        ? resolved->as_dictionary()
                                        : resolved->is_dictionary() ? resolved->dictionary
                                                                    : nullptr;
    if (!dictionary) return {};
    for (std::string_view trigger : triggers) {
        const pdf::Object* action = dictionary->find(trigger);
        if (!action) continue;
        // The closure refers to owner and trigger by reference and is used only within this
        // iteration, while both are alive.
        const LabelSource label = [&] { return owner() + " /" + std::string(trigger); };
        // The action under a trigger never accepts a stream, even when its /AA owner does.
        TESSORA_TRY_VOID(inspect_action_value_with_shape(*action, label, depth, false));
    }
    return {};
}

// Siblings are walked in a loop and only /First adds a level, so a long flat
// outline costs neither depth nor native stack. An item's label is its
// place: "outline item", then " child" for each /First and " sibling" for
// each /Next on the way; it is spelled out only for a finding that is kept.
Result<void, PdfError> Inspector::inspect_outline(const pdf::Object& first) {
    std::vector<OutlineLevel> levels;
    levels.push_back({first, 0});
    // Built from the current levels when called: a top chain with taken 3 and a child chain with
    // taken 1 gives "outline item sibling sibling child".
    const LabelSource item_label = [&levels] {
        std::string label = "outline item";
        for (size_t level = 0; level < levels.size(); ++level) {
            if (level > 0) label += " child";
            for (size_t sibling = 1; sibling < levels[level].taken; ++sibling) label += " sibling";
        }
        return label;
    };
    while (!levels.empty()) {
        OutlineLevel& level = levels.back();
        // An exhausted chain is removed, and the loop resumes the parent chain where its /Next
        // left it.
        if (!level.pending) {
            levels.pop_back();
            continue;
        }
        const pdf::Object value = *level.pending;
        // Cleared before the item's /Next is stored, so a missing /Next ends this chain.
        level.pending.reset();
        ++level.taken;
        // The depth counts only /First steps, so siblings never add to it.
        const size_t depth = levels.size() - 1;
        if (!within_depth_limit(depth, context_.limits.max_reference_depth, DepthRule::refuse_deeper_than_limit))
            return unexpected(resolver_.depth_error());
        const std::optional<PdfObjectId> id = stored_reference(&value);
        TESSORA_TRY(resolved, resolver_.resolve(value));
        const pdf::Dictionary* item = resolved ? resolved->as_dictionary() : nullptr;
        if (!item) continue;
        // A revisited item skips its /Next and /First as well, which ends any loop in the
        // outline's links.
        if (id && !outline_items_.insert(*id)) continue;
        keep_compact(summary_.outline_entries,
                     [&] { return RuleFailure{id, item_label() + " is an outline entry"}; });
        if (const pdf::Object* action = item->find("A")) {
            const LabelSource action_label = [&] { return item_label() + " /A"; };
            // Outline /A is the one action entry that accepts a stream's dictionary.
            TESSORA_TRY_VOID(inspect_action_value_with_shape(*action, action_label, depth, true));
        }
        // `level` may move when a child level is pushed.
        if (const pdf::Object* next = item->find("Next")) levels.back().pending = *next;
        // The child level is pushed last, so it is walked fully before the rest of this chain.
        if (const pdf::Object* child = item->find("First")) levels.push_back({*child, 0});
    }
    return {};
}

Result<void, PdfError> Inspector::inspect_page_annotations(const pdf::Dictionary& page, size_t page_number) {
    using core::page_annotations::PageAnnotation;
    // annotation_arrays_ and annotations_ are shared across pages, so an annotation referenced
    // from several pages is handled once.
    return core::page_annotations::for_each_annotation_of_page(
        resolver_, page, page_number, annotation_arrays_, annotations_,
        [&](const PageAnnotation& found) -> Result<void, PdfError> {
            const std::optional<PdfObjectId> id = found.id;
            const auto label = [&] {
                return "annotation " + std::to_string(found.index) + " on page " + std::to_string(page_number);
            };
            const core::page_annotations::AnnotationEntries& entries = found.entries();
            const pdf::Object* action = entries.action;
            const pdf::Object* additional_actions = entries.additional_actions;
            TESSORA_TRY(subtype, resolver_.name(entries.subtype));
            // A Widget with a non-null /A or /AA is a finding, and its actions are still inspected
            // below like any other annotation's.
            if (subtype == "Widget") {
                if (action && !action->is_null())
                    keep_compact(summary_.widget_action,
                                 [&] { return RuleFailure{id, label() + " is a Widget containing /A"}; });
                if (additional_actions && !additional_actions->is_null())
                    keep_compact(summary_.widget_additional_actions,
                                 [&] { return RuleFailure{id, label() + " is a Widget containing /AA"}; });
            }
            if (action)
                TESSORA_TRY_VOID(inspect_action_value_with_shape(*action, [&] { return label() + " /A"; }, 0, false));
            return inspect_additional_actions(additional_actions, kAnnotationTriggers,
                                              [&] { return label() + " /AA"; }, 0, false);
        });
}

Result<void, PdfError> Inspector::inspect_acro_form(const pdf::Object* value) {
    if (!value) return {};
    TESSORA_TRY(resolved, resolver_.resolve(*value));
    const pdf::Dictionary* form = resolved ? resolved->as_dictionary() : nullptr;
    if (!form) return {};
    // Each field's /AA is a finding when present, and its triggers are inspected at the field's
    // own depth with streams accepted.
    return features::forms::for_each_form_field(resolver_, *form, [&](const features::forms::FieldVisit& visit) -> Result<void, PdfError> {
        if (contains_key(visit.field, "AA"))
            keep_compact(summary_.field_additional_actions,
                         [&] { return RuleFailure{visit.id, visit.label + " contains /AA"}; });
        const LabelSource owner = [&] { return visit.label + " /AA"; };
        return inspect_additional_actions(visit.field.find("AA"), kFieldTriggers, owner, visit.depth, true);
    });
}

Result<ActionSummary, PdfError> Inspector::run() {
    TESSORA_TRY(catalog, core::catalog::resolve_catalog(context_.document, context_.limits));
    // A document with no catalog yields the empty summary without error.
    if (!catalog) return std::move(summary_);
    const pdf::Dictionary& root = *catalog->dictionary;
    if (contains_key(root, "AA"))
        keep_compact(summary_.catalog_additional_actions,
                     [&] { return RuleFailure{catalog->id, "document catalog contains /AA"}; });
    if (const pdf::Object* open_action = root.find("OpenAction"))
        TESSORA_TRY_VOID(inspect_action_value_with_shape(*open_action, fixed_label("catalog /OpenAction"), 0, false));
    TESSORA_TRY_VOID(
        inspect_additional_actions(root.find("AA"), kCatalogTriggers, fixed_label("catalog /AA"), 0, false));
    TESSORA_TRY(outlines, resolver_.dictionary_like(root, "Outlines"));
    if (outlines) {
        if (const pdf::Object* first = outlines->find("First")) TESSORA_TRY_VOID(inspect_outline(*first));
    }
    // Counted before the resolve check, so page numbers in labels stay 1-based positions even when
    // some entries fail to resolve.
    size_t page_number = 0;
    for (const core::page_tree::PageEntry& entry : context_.pages) {
        ++page_number;
        const pdf::Dictionary* page = entry.resolve(context_.document);
        if (!page) continue;
        const LabelSource page_label = [&] { return "page " + std::to_string(page_number); };
        if (contains_key(*page, "AA"))
            keep_compact(summary_.page_additional_actions,
                         [&] { return RuleFailure{entry.object_id(), page_label() + " contains /AA"}; });
        TESSORA_TRY_VOID(inspect_additional_actions(page->find("AA"), kPageTriggers,
                                                    [&] { return page_label() + " /AA"; }, 0, false));
        TESSORA_TRY_VOID(inspect_page_annotations(*page, page_number));
    }
    // Fields come last, after every page has been walked.
    TESSORA_TRY_VOID(inspect_acro_form(root.find("AcroForm")));
    return std::move(summary_);
}

}  // namespace

// Each call gets a fresh Inspector, so no visited set or memo carries over between documents.
Result<ActionSummary, PdfError> inspect(const InspectionContext& context) {
    Inspector inspector(context);
    return inspector.run();
}

}  // namespace tessora::features::actions
