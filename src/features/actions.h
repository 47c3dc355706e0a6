// Action inspection: every action the document can trigger (catalog,
// outline, pages, annotations, form fields) and its /Next chain.
#pragma once

#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/page_tree.h"
#include "base/result.h"
#include "pdf/document.h"

#include <span>
#include <vector>

namespace tessora::features::actions {

// Every list is compact (see `core::compact_findings`): it keeps its first
// finding and the first that differs, all the rules read. Shared /Next arrays
// and field /Kids can reach one direct action along very many paths, and a
// long outline makes one finding per item.
// Every finding list of the action inspection once: the summary's members and
// `kActionSummaryLists`, which names each for code that walks them all, follow from it.
#define TESSORA_ACTION_SUMMARY_LISTS(X)                                                                              \
    X(action_type_pdfa1) X(action_type_pdfa2) X(named_action) X(widget_action) X(widget_additional_actions)          \
    X(field_additional_actions) X(catalog_additional_actions) X(page_additional_actions) X(outline_entries)          \
    X(action_file_spec_ef_entries) X(action_file_spec_f_and_uf) X(action_file_spec_f_and_uf_non_empty)               \
    X(media_clip_ct) X(media_clip_alt)

struct ActionSummary {
    TESSORA_FINDING_LIST_MEMBERS(TESSORA_ACTION_SUMMARY_LISTS)

    friend bool operator==(const ActionSummary&, const ActionSummary&) = default;
};

TESSORA_FINDING_LIST_TABLE(ActionSummary, kActionSummaryLists, TESSORA_ACTION_SUMMARY_LISTS)

// Every action reachable from the catalog (/OpenAction, /AA), the outline,
// the pages (/AA), their annotations (/A, /AA) and the form fields (/AA), with
// each /Next chain; every outline item. An action, annotation, outline item or
// media clip reached through a reference is handled once, under the label of
// its first occurrence. Errors: a breached reference depth (chains and field
// trees deeper than max_reference_depth, outlines nested deeper through
// /First) and the validation's step budget (every action and field visit).
Result<ActionSummary, PdfError> inspect(const InspectionContext& context);

}  // namespace tessora::features::actions
