// Records that the structure inspector writes and content execution reads,
// and the marked content that structure elements' /ActualText covers.
#pragma once

#include "core/ids.h"
#include "pdf/document.h"

#include <cstdint>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

namespace tessora {

// The (page, MCID) pairs of marked content whose structure element carries a
// language of its own or from an ancestor element.
using MarkedContentReferences = std::set<std::pair<PdfObjectId, int64_t>>;

// The marked content that structure elements' own /ActualText covers: text
// shown there needs no /ActualText of its own. Every structure element
// stored as an object of its own with a direct /ActualText string, a /Pg
// reference and /K counts; /Pg is not inherited and child elements are not
// visited through /K. Gathered from the document at the first question.
class ActualTextCoverage {
public:
    explicit ActualTextCoverage(const pdf::Document& document) : document_(&document) {}
    bool covers(PdfObjectId page, int64_t mcid);

private:
    struct Content {
        PdfObjectId page;
        int64_t mcid = 0;
        friend bool operator==(const Content&, const Content&) = default;
    };
    struct ContentHash {
        size_t operator()(const Content& content) const noexcept;
    };
    const pdf::Document* document_;
    std::optional<std::unordered_set<Content, ContentHash>> covered_;
};

}  // namespace tessora
