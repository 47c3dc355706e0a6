// Marked content while content runs: the open BMC/BDC sequences decide
// whether painting is tagged or an artifact, whether text has a language,
// and which forms hold tagged content.
#include "content/marked_content.h"

#include "content/interpreter.h"

#include "metadata/language.h"

#include <algorithm>
#include <array>

namespace tessora::content {


namespace {

// An MCID whose structure element carries a language (the stack of one
// page's content is asked with that page as the current object).
bool structure_language(ContentExecutor& executor, std::optional<int64_t> mcid) {
    if (!mcid || !executor.current_object) return false;
    executor.note_structure_read();
    return executor.marked_content_references.contains({*executor.current_object, *mcid});
}

// Content takes its language from the structure tree when an open sequence
// with an MCID belongs to a structure element that carries one.
bool language_from_structure(ContentExecutor& executor, const ExecutionState& state,
                             std::optional<int64_t> own_mcid) {
    return structure_language(executor, own_mcid) || state.marked_content.any_language_from_structure();
}

// A Span's own MCID counts too: its structure element's language is the
// language of the Span.
bool has_language(ContentExecutor& executor, const ExecutionState& state,
                  std::optional<int64_t> own_mcid = std::nullopt) {
    return state.marked_content.any_lang() || language_from_structure(executor, state, own_mcid);
}

void push_finding(ContentExecutor& executor, ContentFinding kind, const ExecutionFrame& frame, std::string_view text) {
    if (!executor.recorder().keeps(kind)) return;
    executor.recorder().finding(kind, {frame.content_id, frame.location + std::string(text)});
}

void record_artifact_if_nested(ContentExecutor& executor, const ExecutionFrame& frame, const ExecutionState& state,
                               bool is_artifact) {
    if (is_artifact && state.marked_content.any_mcid())
        push_finding(executor, ContentFinding::ArtifactInsideTagged, frame,
                     " contains /Artifact marked content inside tagged content");
}

void record_tagged_content_if_nested_in_artifact(ContentExecutor& executor, const ExecutionFrame& frame,
                                                 const ExecutionState& state, bool has_mcid) {
    if (has_mcid && state.marked_content.any_artifact())
        push_finding(executor, ContentFinding::TaggedInsideArtifact, frame,
                     " contains tagged content inside /Artifact marked content");
}

void record_form_mcid(ContentExecutor& executor) { executor.recorder().tagged_content(executor.form_path); }

// Resolution errors are ignored: a property that does not resolve is absent.
bool resolves_to_string(const Resolver& resolver, const pdf::Dictionary& properties, std::string_view key) {
    auto value = resolver.entry(properties, key);
    return value && *value && (*value)->is_string();
}

bool present_not_null(const pdf::Dictionary& dictionary, std::string_view key) {
    const pdf::Object* value = dictionary.find(key);
    return value && !value->is_null();
}

struct SpanFinding {
    ContentFinding kind;
    std::string_view text;
};

void check_span_language(ContentExecutor& executor, const ExecutionFrame& frame, const ExecutionState& state,
                         const pdf::Dictionary& properties, std::optional<int64_t> own_mcid) {
    const bool actual_text = present_not_null(properties, "ActualText");
    const bool alt = resolves_to_string(executor.resolver, properties, "Alt");
    const bool expansion = resolves_to_string(executor.resolver, properties, "E");
    if (!actual_text && !alt && !expansion) return;
    if (has_language(executor, state, own_mcid)) return;
    const std::array<std::pair<bool, SpanFinding>, 3> findings = {{
        {actual_text, {ContentFinding::SpanActualTextWithoutLang,
                       " Span marked content /ActualText has no local, inherited, or catalog /Lang"}},
        {alt, {ContentFinding::SpanAltWithoutLang,
               " Span marked content /Alt has no local, inherited, or catalog /Lang"}},
        {expansion, {ContentFinding::SpanEWithoutLang,
                     " Span marked content /E has no local, inherited, or catalog /Lang"}},
    }};
    for (const auto& [applies, finding] : findings)
        if (applies) push_finding(executor, finding.kind, frame, finding.text);
}

// The property list's /Lang under each profile's grammar.
void check_property_language(ContentExecutor& executor, const ExecutionFrame& frame, const pdf::Dictionary& properties) {
    if (!properties.find("Lang")) return;
    const std::string label = frame.location + " marked-content property list";
    const std::array<std::pair<metadata::language::LanguageGrammar, ContentFinding>, 3> grammars = {{
        {metadata::language::is_language_tag, ContentFinding::MarkedContentLangPdfA1},
        {metadata::language::is_language_tag_pdfa23, ContentFinding::MarkedContentLangPdfA2},
        {metadata::language::is_language_tag_pdfua1, ContentFinding::MarkedContentLangPdfUa1},
    }};
    for (const auto& [grammar, kind] : grammars) {
        if (!executor.recorder().keeps(kind)) continue;
        if (auto finding = metadata::language::inspect_dictionary_with(executor.resolver, properties, std::nullopt, label, grammar))
            executor.recorder().finding(kind, std::move(*finding));
    }
}

Result<const pdf::Dictionary*, PdfError> property_list(ContentExecutor& executor, const ExecutionFrame& frame,
                                                       const pdf::Object& operand) {
    pdf::Object stored = operand;
    if (operand.is_name()) {
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::Properties, operand.bytes()));
        if (!entry) return nullptr;
        stored = *entry;
    }
    auto resolved = executor.resolver.resolve(stored);
    if (!resolved || !*resolved || !(*resolved)->is_dictionary()) return nullptr;
    return (*resolved)->dictionary;
}

}  // namespace

Result<void, PdfError> ContentExecutor::run_marked_content_operator(const ExecutionFrame& frame, ExecutionState& state,
                                                                    std::string_view op,
                                                                    std::span<const pdf::Object> operands) {
    if (op == "EMC") {
        state.marked_content.pop();
        return {};
    }
    const bool is_artifact = !operands.empty() && operands.front().is_name("Artifact");
    if (op == "BMC") {
        record_artifact_if_nested(*this, frame, state, is_artifact);
        state.marked_content.push(MarkedContent{std::nullopt, false, false, is_artifact, false});
        return {};
    }
    if (operands.empty()) return {};
    TESSORA_TRY(properties, property_list(*this, frame, operands.back()));
    record_artifact_if_nested(*this, frame, state, is_artifact);
    if (op == "BDC") {
        MarkedContent entry;
        entry.is_artifact = is_artifact;
        if (properties) {
            entry.has_lang = present_not_null(*properties, "Lang");
            const pdf::Object* mcid = properties->find("MCID");
            if (mcid && mcid->is_integer()) entry.mcid = mcid->integer;
            const pdf::Object* actual_text = properties->find("ActualText");
            entry.has_actual_text = actual_text && actual_text->is_string();
            if (operands.front().is_name("Span") && !entry.has_lang)
                check_span_language(*this, frame, state, *properties, entry.mcid);
        }
        entry.has_mcid = entry.mcid.has_value();
        entry.language_from_structure = structure_language(*this, entry.mcid);
        if (entry.has_mcid) record_form_mcid(*this);
        record_tagged_content_if_nested_in_artifact(*this, frame, state, entry.has_mcid);
        state.marked_content.push(entry);
    }
    if (properties) check_property_language(*this, frame, *properties);
    return {};
}

void record_untagged_content_at(ContentExecutor& executor, const ExecutionState& state,
                                std::optional<PdfObjectId> object, const std::string& location, std::string_view kind) {
    if (!executor.recorder().keeps(ContentFinding::UntaggedContent)) return;
    if (state.marked_content.any_artifact() || state.marked_content.any_mcid()) return;
    executor.recorder().finding(ContentFinding::UntaggedContent, {object, location + " contains " + std::string(kind) +
                                                                             " that is neither /Artifact nor tagged real content"});
}

void ContentExecutor::record_untagged_content(const ExecutionFrame& frame, const ExecutionState& state,
                                              std::string_view kind) {
    record_untagged_content_at(*this, state, frame.content_id, frame.location, kind);
}

Result<void, PdfError> ContentExecutor::check_text_language(const ExecutionFrame& frame, const ExecutionState& state) {
    if (!has_language(*this, state))
        push_finding(*this, ContentFinding::TextWithoutLang, frame, " text has no local, inherited, or catalog /Lang");
    return {};
}

}  // namespace tessora::content
