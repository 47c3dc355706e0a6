#include "core/page_tree.h"

#include "base/current_path.h"
#include "base/depth_stack.h"
#include "base/step_budget.h"
#include "core/object_resolution.h"

namespace tessora::core::page_tree {

const pdf::Dictionary* PageEntry::resolve(const pdf::Document& doc) const {
    if (!is_indirect()) return std::get<1>(value);
    const pdf::Object* object = doc.find(std::get<0>(value));
    if (!object || !object->is_dictionary()) return nullptr;
    return object->dictionary;
}

namespace {

using PagePath = CurrentPath<PdfObjectId>;

// One /Pages node whose kids are being walked. The id that led to the node
// stays on the path until all its kids are done.
struct PendingKids {
    const pdf::Array* kids;
    size_t next;
    PagePath::Step on_path;
};

class PageWalk {
public:
    PageWalk(const pdf::Document& doc, const SafetyLimits& limits)
        : doc_(doc),
          limits_(limits),
          stack_(limits.max_reference_depth, DepthRule::refuse_at_limit),
          visited_nodes_(limits.max_object_count) {}

    Result<std::vector<PageEntry>, PdfError> run(pdf::Object pages_value) {
        TESSORA_TRY_VOID(visit(pages_value, 0));
        while (!stack_.empty()) {
            PendingKids& top = stack_.top();
            if (top.next < top.kids->size()) {
                pdf::Object kid = (*top.kids)[top.next++];
                TESSORA_TRY_VOID(visit(kid, stack_.top_depth() + 1));  // may push, so `top` is not used after this
                continue;
            }
            stack_.pop();
        }
        return std::move(pages_);
    }

private:
    // One node value: the depth, count and cycle checks, then the node itself.
    Result<void, PdfError> visit(pdf::Object value, size_t depth) {
        if (!stack_.allows(depth)) return unexpected(depth_error());
        if (!visited_nodes_.charge())
            return unexpected(PdfError::object_count_exceeded(visited_nodes_.used(), visited_nodes_.limit()));
        if (!value.is_reference()) return visit_node(value, depth, std::nullopt, {});
        auto on_path = path_.enter(value.reference);
        if (!on_path) return unexpected(depth_error());
        return visit_node(value, depth, value.reference, std::move(*on_path));
    }

    // A node whose kids are pending keeps its step, and so its id on the path,
    // in its stack entry until they are done.
    Result<void, PdfError> visit_node(pdf::Object value, size_t depth, std::optional<PdfObjectId> reached_through,
                                      PagePath::Step on_path) {
        pdf::Object node = value;
        if (reached_through) {
            TESSORA_TRY(resolved, core::object_resolution::resolve_optional(doc_, value, limits_.max_reference_depth));
            if (!resolved) return {};
            node = *resolved;
        }
        if (!node.is_dictionary()) return {};
        const pdf::Dictionary* dictionary = node.dictionary;
        const pdf::Object* type = dictionary->find("Type");
        if (type && type->is_name("Page")) {
            pages_.push_back(reached_through ? PageEntry::indirect(*reached_through) : PageEntry::direct(dictionary));
            return {};
        }
        if (!type || !type->is_name("Pages")) return unexpected(PdfError::unexpected_type(kBadPageTreeNodeType));
        const pdf::Object* kids = dictionary->find("Kids");
        if (!kids) return {};
        TESSORA_TRY(resolved_kids, core::object_resolution::resolve_optional(doc_, *kids, limits_.max_reference_depth));
        if (!resolved_kids || !resolved_kids->is_array()) return {};
        if (!stack_.push(PendingKids{resolved_kids->array, 0, std::move(on_path)}, depth))
            return unexpected(depth_error());
        return {};
    }

    PdfError depth_error() const { return PdfError::reference_depth_exceeded(limits_.max_reference_depth); }

    const pdf::Document& doc_;
    const SafetyLimits& limits_;
    PagePath path_;
    DepthStack<PendingKids> stack_;
    // Its count is printed in its error, so it is not the validation's budget.
    StepBudget visited_nodes_;
    std::vector<PageEntry> pages_;
};

}  // namespace

Result<std::vector<PageEntry>, PdfError> collect_pages(const pdf::Document& doc, const pdf::Dictionary& catalog,
                                                       const SafetyLimits& limits) {
    const pdf::Object* pages = catalog.find("Pages");
    if (!pages) return std::vector<PageEntry>();
    return PageWalk(doc, limits).run(*pages);
}

}  // namespace tessora::core::page_tree
