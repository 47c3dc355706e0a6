#include "core/marked_content.h"

#include <vector>

namespace tessora {

namespace {

// The MCIDs /K holds as stored: integers, integers in arrays at any depth,
// and the /MCID of marked-content dictionaries. References are not followed.
void collect_marked_content_ids(const pdf::Object& kids, std::vector<int64_t>& mcids) {
    std::vector<const pdf::Object*> pending{&kids};
    while (!pending.empty()) {
        const pdf::Object& object = *pending.back();
        pending.pop_back();
        if (object.is_integer()) {
            mcids.push_back(object.integer);
        } else if (object.is_array()) {
            for (size_t i = object.array->size(); i-- > 0;) pending.push_back(&(*object.array)[i]);
        } else if (object.is_dictionary()) {
            const pdf::Object* mcid = object.dictionary->find("MCID");
            if (mcid && mcid->is_integer()) mcids.push_back(mcid->integer);
        }
    }
}

// Every structure element stored as an object of its own that carries a
// direct /ActualText string, a /Pg reference and /K. /Pg is not inherited
// and child elements are not visited through /K: each element answers for
// itself.
template <typename Visit>
void visit_actual_text_mcids(const pdf::Document& document, Visit visit) {
    std::vector<int64_t> mcids;
    for (const auto& entry : document.objects()) {
        if (!entry.object.is_dictionary() || !entry.may_hold(pdf::Document::KeyBits::key("ActualText"))) continue;
        const pdf::Dictionary& element = *entry.object.dictionary;
        const pdf::Object* type = element.find("Type");
        const pdf::Object* actual_text = element.find("ActualText");
        const pdf::Object* page = element.find("Pg");
        const pdf::Object* kids = element.find("K");
        if (!type || !type->is_name("StructElem") || !actual_text || !actual_text->is_string() || !page ||
            !page->is_reference() || !kids)
            continue;
        mcids.clear();
        collect_marked_content_ids(*kids, mcids);
        for (int64_t mcid : mcids) visit(page->reference, mcid);
    }
}

}  // namespace

size_t ActualTextCoverage::ContentHash::operator()(const Content& content) const noexcept {
    return std::hash<PdfObjectId>{}(content.page) ^ (std::hash<int64_t>{}(content.mcid) * 0x9E3779B97F4A7C15ull);
}

bool ActualTextCoverage::covers(PdfObjectId page, int64_t mcid) {
    if (!covered_) {
        covered_.emplace();
        visit_actual_text_mcids(*document_, [this](PdfObjectId covered_page, int64_t covered_mcid) {
            covered_->insert(Content{covered_page, covered_mcid});
        });
    }
    return covered_->contains(Content{page, mcid});
}

}  // namespace tessora
