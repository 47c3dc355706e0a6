// Marked content while content runs: BMC and BDC open a sequence on the
// marked-content stack, EMC closes the innermost, and each is handed to the
// recorder with its property list and the sequences around it.
#pragma once

#include "base/result.h"
#include "content/execution_state.h"
#include "content/recorder.h"
#include "content/resources.h"
#include "core/error.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::content {

// What the recorder answered of the page's structure while a record was
// made: each MCID of marked content met, with the answer on the page it ran
// on (false where the page is unknown, as nothing is asked there). A record
// holds on another page where the structure answers each of them alike.
class StructureAnswers {
public:
    void note(int64_t mcid, bool answer) {
        // Content opens the same MCID many times over more often than not.
        if (!asked_.empty() && asked_.back().first == mcid) return;
        asked_.emplace_back(mcid, answer);
        any_true_ = any_true_ || answer;
    }
    // The answers of a record made or replayed inside, kept once each.
    void add(const std::shared_ptr<const StructureAnswers>& inner);
    // Each MCID once, the inner records' answers among them: what a record
    // keeps.
    std::shared_ptr<const StructureAnswers> settled();

    bool empty() const { return asked_.empty() && inner_.empty(); }
    bool any_true() const { return any_true_; }
    const std::vector<std::pair<int64_t, bool>>& answers() const { return asked_; }
    size_t size() const { return asked_.size(); }

private:
    std::vector<std::pair<int64_t, bool>> asked_;
    std::vector<std::shared_ptr<const StructureAnswers>> inner_;
    bool any_true_ = false;
};

// What the marked-content operators need of the running content.
struct MarkedContentRun {
    const Resolver& resolver;
    ContentRecorder& recorder;
    ResourceLookup& lookup;     // of the running stream: property lists by name
    const ContentPlace& place;  // of the running stream
    // Where the answers of the page's structure are noted while a record is
    // made: none when no record is being made.
    StructureAnswers* structure_answers = nullptr;
};

// BMC, BDC, DP or EMC with its operands, on the open sequences `open`.
Result<void, PdfError> run_marked_content_operator(const MarkedContentRun& run, MarkedContentStack& open,
                                                   std::string_view op, std::span<const pdf::Object> operands);

}  // namespace tessora::content
