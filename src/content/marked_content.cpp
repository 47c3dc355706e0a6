// Marked content while content runs: BMC and BDC open a sequence on the
// marked-content stack, EMC closes the innermost, and each is handed to the
// recorder with its property list and the sequences around it.
#include "content/interpreter.h"

namespace tessora::content {

namespace {

bool present_not_null(const pdf::Dictionary& dictionary, std::string_view key) {
    const pdf::Object* value = dictionary.find(key);
    return value && !value->is_null();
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
        recorder_->marked_content_closed(place(frame));
        return {};
    }
    const pdf::Object* tag = operands.empty() ? nullptr : &operands.front();
    const bool is_artifact = tag && tag->is_name("Artifact");
    if (op == "BMC") {
        const MarkedContent opened{std::nullopt, false, false, is_artifact, false};
        recorder_->marked_content_opened(place(frame), {MarkedContentOperator::BMC, tag, nullptr, &opened,
                                                        state.marked_content});
        state.marked_content.push(opened);
        return {};
    }
    if (operands.empty()) return {};
    TESSORA_TRY(properties, property_list(*this, frame, operands.back()));
    if (op != "BDC") {
        recorder_->marked_content_opened(place(frame), {MarkedContentOperator::DP, tag, properties, nullptr,
                                                        state.marked_content});
        return {};
    }
    MarkedContent opened;
    opened.is_artifact = is_artifact;
    if (properties) {
        opened.has_lang = present_not_null(*properties, "Lang");
        const pdf::Object* mcid = properties->find("MCID");
        if (mcid && mcid->is_integer()) opened.mcid = mcid->integer;
        const pdf::Object* actual_text = properties->find("ActualText");
        opened.has_actual_text = actual_text && actual_text->is_string();
    }
    opened.has_mcid = opened.mcid.has_value();
    // The structure is asked of the page being executed: what content drawn
    // again records while it asks holds on that page only.
    if (opened.mcid && current_object) {
        if (bool* asked = structure_asked()) *asked = true;
        opened.structure_fact = recorder_->structure_fact(place(frame), *opened.mcid);
    }
    recorder_->marked_content_opened(place(frame), {MarkedContentOperator::BDC, tag, properties, &opened,
                                                    state.marked_content});
    state.marked_content.push(opened);
    return {};
}

}  // namespace tessora::content
