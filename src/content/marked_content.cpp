/*
 * Runs the marked-content operators of a content stream and gathers the structure answers a record
 * depends on. For BDC and DP, run_marked_content_operator resolves the property list through
 * property_list and reads its Lang, MCID and ActualText entries. For an MCID, it asks the recorder
 * about the structure on a known page and notes the answer in the run's StructureAnswers. It
 * reports each sequence to the recorder before pushing it on the stack that EMC pops.
 * StructureAnswers collects those notes and inner records' answers, and settled merges them into
 * one sorted set.
 */
#include "content/marked_content.h"

#include <algorithm>
#include <optional>

namespace tessora::content {

void StructureAnswers::add(const std::shared_ptr<const StructureAnswers>& inner) {
    // A null or empty inner set adds nothing and leaves any_true_ unchanged.
    if (!inner || inner->empty()) return;
    // Content drawn again and again inside a record adds its answers once.
    if (std::find(inner_.begin(), inner_.end(), inner) != inner_.end()) return;
    inner_.push_back(inner);
    // any_true_ is carried up here, so settled need not scan inner answers for it.
    any_true_ = any_true_ || inner->any_true_;
}

std::shared_ptr<const StructureAnswers> StructureAnswers::settled() {
    auto kept = std::make_shared<StructureAnswers>();
    // An empty collector yields a fresh empty set and leaves this one untouched.
    if (empty()) return kept;
    kept->asked_ = std::move(asked_);
    // Inner answers go after this record's own; sorting and unique below drop repeats.
    for (const auto& inner : inner_) kept->asked_.insert(kept->asked_.end(), inner->asked_.begin(), inner->asked_.end());
    std::sort(kept->asked_.begin(), kept->asked_.end());
    // Unique compares whole pairs, so an MCID answered both ways keeps both entries, e.g.
    // (5,false) and (5,true).
    kept->asked_.erase(std::unique(kept->asked_.begin(), kept->asked_.end()), kept->asked_.end());
    kept->any_true_ = any_true_;
    *this = {};
    return kept;
}

namespace {

bool present_not_null(const pdf::Dictionary& dictionary, std::string_view key) {
    const pdf::Object* value = dictionary.find(key);
    return value && !value->is_null();
}

Result<const pdf::Dictionary*, PdfError> property_list(const MarkedContentRun& run, const pdf::Object& operand) {
    pdf::Object stored = operand;
    if (operand.is_name()) {
        TESSORA_TRY(entry, run.lookup.find(ResourceCategory::Properties, operand.bytes()));
        // A name absent from the Properties resources gives no property list rather than an error;
        // lookup errors still propagate.
        if (!entry) return nullptr;
        stored = *entry;
    }
    auto resolved = run.resolver.resolve(stored);
    // An unresolvable or non-dictionary value also gives no property list.
    if (!resolved || !*resolved || !(*resolved)->is_dictionary()) return nullptr;
    return (*resolved)->dictionary;
}

}  // namespace

Result<void, PdfError> run_marked_content_operator(const MarkedContentRun& run, MarkedContentStack& open,
                                                   std::string_view op, std::span<const pdf::Object> operands) {
    ContentRecorder& recorder = run.recorder;
    if (op == "EMC") {
        open.pop();
        recorder.marked_content_closed(run.place);
        return {};
    }
    // The tag is the first operand; for BDC and DP the property list is the last.
    const pdf::Object* tag = operands.empty() ? nullptr : &operands.front();
    const bool is_artifact = tag && tag->is_name("Artifact");
    if (op == "BMC") {
        const MarkedContent opened{std::nullopt, false, false, is_artifact, false};
        // The recorder sees the stack before the push, so it holds only the enclosing sequences.
        recorder.marked_content_opened(run.place, {MarkedContentOperator::BMC, tag, nullptr, &opened, open});
        open.push(opened);
        return {};
    }
    // A BDC or DP without operands is neither reported nor pushed.
    if (operands.empty()) return {};
    TESSORA_TRY(properties, property_list(run, operands.back()));
    if (op != "BDC") {
        // DP is reported with no MarkedContent and opens no sequence, so nothing is pushed.
        recorder.marked_content_opened(run.place, {MarkedContentOperator::DP, tag, properties, nullptr, open});
        return {};
    }
    MarkedContent opened;
    opened.is_artifact = is_artifact;
    if (properties) {
        opened.has_lang = present_not_null(*properties, "Lang");
        const pdf::Object* mcid = properties->find("MCID");
        // A non-integer MCID is ignored, leaving has_mcid false.
        if (mcid && mcid->is_integer()) opened.mcid = mcid->integer;
        const pdf::Object* actual_text = properties->find("ActualText");
        opened.has_actual_text = actual_text && actual_text->is_string();
    }
    opened.has_mcid = opened.mcid.has_value();
    // The structure is asked of the page being executed: what content drawn
    // again records meanwhile holds where the structure answers alike.
    if (opened.mcid) {
        // With no known page nothing is asked, and the false default is the answer noted.
        if (run.place.page) opened.structure_fact = recorder.structure_fact(run.place, *opened.mcid);
        if (run.structure_answers) run.structure_answers->note(*opened.mcid, opened.structure_fact);
    }
    recorder.marked_content_opened(run.place, {MarkedContentOperator::BDC, tag, properties, &opened, open});
    open.push(opened);
    return {};
}

}  // namespace tessora::content
