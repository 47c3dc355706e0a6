/*
 * Runs every page's content, in page order, through one ContentInterpreter and passes what it
 * meets to a recorder. execute_content creates the storage, Actual Text coverage and
 * SummaryRecorder for one call, then takes the summary once run_content succeeds. For each page,
 * run_content resolves inherited resources, notes page actions, records the page group, executes
 * /Contents, and then runs each annotation's appearances. Page content is prefetched in blocks of
 * 32 pages when enabled.
 */
#include "content/content.h"

#include "content/interpreter.h"
#include "content/summary_recorder.h"
#include "core/object_resolution.h"

#include <array>

namespace tessora::content {

namespace {

// The page's own /Resources or the nearest ancestor's, when a dictionary.
Result<const pdf::Dictionary*, PdfError> inherited_resources(const ContentInterpreter& interpreter,
                                                             const pdf::Dictionary& page) {
    // Searches /Resources from the page up its ancestors through inherited_page_resources; a
    // lookup error is passed on.
    auto found = interpreter.resolver().inherited(page, "Resources", inherited_page_resources);
    if (!found) return unexpected(std::move(found).error());
    // When no dictionary is found anywhere on the chain, the result is nullptr rather than an
    // error.
    return found->value_or(nullptr);
}

// The annotations of one page: the three page flags and their appearances.
Result<void, PdfError> walk_annotations(ContentInterpreter& interpreter, const pdf::Dictionary& page,
                                        const pdf::Dictionary* page_resources, const std::string& page_location) {
    const Resolver& resolver = interpreter.resolver();
    const pdf::Object* stored = page.find("Annots");
    if (!stored) return {};
    TESSORA_TRY(annots, resolver.resolve(*stored));
    if (!annots || !annots->is_array()) return {};
    ContentRecorder& recorder = interpreter.recorder();
    // An empty /Annots array does not set the Annotations flag.
    if (!annots->array->empty()) recorder.page_fact(PageFact::Annotations);
    size_t index = 0;
    for (const pdf::Object& element : *annots->array) {
        // position counts every element, skipped ones too, so a location keeps the index in
        // /Annots, for example "page 1/annotation 2/appearance /N".
        const size_t position = index++;
        TESSORA_TRY(resolved, resolver.resolve(element));
        // Elements that are not dictionaries are skipped without error.
        if (!resolved || !resolved->is_dictionary()) continue;
        const pdf::Dictionary& annotation = *resolved->dictionary;
        TESSORA_TRY(subtype, resolver.name(annotation, "Subtype"));
        if (subtype && *subtype == "Widget") recorder.page_fact(PageFact::WidgetAnnotations);
        // The mere presence of an A or AA key marks actions, whatever its value.
        if (core::object_resolution::contains_key(annotation, "A") || core::object_resolution::contains_key(annotation, "AA"))
            recorder.page_fact(PageFact::Actions);
        const pdf::Object* appearance = annotation.find("AP");
        if (!appearance) continue;
        TESSORA_TRY(appearances, resolver.resolve(*appearance));
        if (!appearances || !appearances->is_dictionary()) continue;
        // The normal, rollover and down appearances each run separately, in that order, with the
        // page's resources passed along.
        for (std::string_view key : {"N", "R", "D"}) {
            const pdf::Object* entry = appearances->dictionary->find(key);
            if (!entry) continue;
            const std::string location =
                page_location + "/annotation " + std::to_string(position) + "/appearance /" + std::string(key);
            TESSORA_TRY_VOID(interpreter.execute_appearance_entry(*entry, page_resources, location));
        }
    }
    return {};
}

}  // namespace

std::optional<const pdf::Dictionary*> inherited_page_resources(std::optional<pdf::Object> value) {
    if (value && value->is_dictionary()) return value->dictionary;
    return std::nullopt;
}

Result<ContentExecutionSummary, PdfError> execute_content(const InspectionContext& context,
                                                          const MarkedContentReferences& marked_content_references,
                                                          ContentReplayOptions replay) {
    OwnedObjects storage;
    // The recorder keeps pointers to the coverage and the marked-content references, so the
    // summary is taken before those locals go out of scope.
    ActualTextCoverage coverage(context.document);
    SummaryRecorder recorder(storage, &coverage, &marked_content_references);
    TESSORA_TRY_VOID(run_content(context, recorder, storage, replay));
    return recorder.take();
}

Result<void, PdfError> run_content(const InspectionContext& context, ContentRecorder& recorder,
                                   const OwnedObjects& storage, ContentReplayOptions replay) {
    ContentInterpreter interpreter(context, recorder, storage, replay.replay);
    // Every 32 pages the next block is prefetched; with 70 pages, the blocks are 0–31, 32–63 and
    // 64–69.
    constexpr size_t kPrefetchedPages = 32;
    for (size_t index = 0; index < context.pages.size(); ++index) {
        if (replay.prefetch && index % kPrefetchedPages == 0)
            interpreter.prefetch(std::span(context.pages).subspan(index, std::min(kPrefetchedPages, context.pages.size() - index)));
        const core::page_tree::PageEntry& entry = context.pages[index];
        const pdf::Dictionary* page = entry.resolve(context.document);
        // A page entry that does not resolve to a dictionary ends the whole run with an error.
        if (!page) return unexpected(PdfError::unexpected_type(kPageNotDictionary));
        const std::string location = "page " + std::to_string(interpreter.start_page(entry.object_id()));

        TESSORA_TRY(page_resources, inherited_resources(interpreter, *page));
        // Whether the page has its own /Resources decides whether the resources passed below count
        // as inherited.
        const bool has_own_resources = page->find("Resources") != nullptr;
        if (core::object_resolution::contains_key(*page, "AA")) interpreter.recorder().page_fact(PageFact::Actions);

        // Each page starts from a fresh execution state; the annotation walk below does not use
        // it.
        ExecutionState state;
        const std::string group_location = location + "/Group";
        // The group is recorded before the page content runs, with the page resources serving as
        // both own and page resources.
        TESSORA_TRY_VOID(record_group_of(interpreter.colour_context(), interpreter.place(group_location, std::nullopt, false),
                                         *page, page_resources, page_resources));
        if (const pdf::Object* contents = page->find("Contents")) {
            const ContentResources resources{page_resources, page_resources, !has_own_resources, true, false};
            TESSORA_TRY_VOID(interpreter.execute_contents(*contents, resources, state, location, ContentRole::Page));
        }
        TESSORA_TRY_VOID(walk_annotations(interpreter, *page, page_resources, location));
    }
    // The replay count is written only after every page succeeds; an earlier error leaves it
    // untouched.
    if (replay.replays) *replay.replays = interpreter.replays();
    return {};
}

}  // namespace tessora::content
