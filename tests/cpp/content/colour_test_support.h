// Documents and use records for the colour, graphics and XObject inspector
// tests: objects built straight into a pdf::Document, and the content
// execution summary filled by hand.
#pragma once

#include "content/summary.h"
#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::test_colour {

using test_support::boolean;
using test_support::integer;
using test_support::real;
using test_support::ref;

struct Fixture {
    pdf::Document doc;

    pdf::Object name(std::string_view n) { return doc.name(n); }
    pdf::Object string(std::string_view s) { return doc.string(s); }
    pdf::Object array(std::initializer_list<pdf::Object> items) { return doc.array(items); }
    pdf::Object dict(std::initializer_list<pdf::DictionaryEntry> entries) { return doc.dictionary(entries); }
    pdf::Object stream(std::initializer_list<pdf::DictionaryEntry> entries, std::string_view data) {
        const std::vector<pdf::DictionaryEntry> list(entries);
        return doc.stream(doc.make_dictionary(list), doc.store_bytes(data));
    }
    pdf::Object add(uint32_t number, pdf::Object object) { return test_support::add_object(doc, number, object); }
    void finish() { test_support::finish_document(doc); }
};

// The object a use record keeps: the resolved value behind a reference.
inline pdf::Object stored(const pdf::Document& doc, pdf::Object object) {
    if (!object.is_reference()) return object;
    const pdf::Object* found = doc.find(object.reference);
    return found ? *found : pdf::Object::null();
}

// A document with the use records that content execution would have filled.
struct ContentRun {
    Fixture f;
    content::ContentExecutionSummary content;
    std::vector<core::page_tree::PageEntry> pages;

    void select(pdf::Object space, std::string location) {
        content.selected_colour_spaces.push_back({space, std::move(location)});
    }
    // Finishes the document and runs one inspector over it.
    template <typename Inspect>
    auto inspect_with(Inspect inspect, SafetyLimits limits = {}) {
        f.finish();
        return test_support::inspect_in_fresh_context(
            f.doc, [&](const InspectionContext& context) { return inspect(context, content); }, limits, pages);
    }
};

// One expected finding: the list it goes to and its message.
template <typename Summary>
struct Expected {
    std::vector<RuleFailure> Summary::*list;
    std::string message;
};

// The summary that the expected findings make, each blamed on `object`.
template <typename Summary>
Summary summary_of(const std::vector<Expected<Summary>>& expected, std::optional<PdfObjectId> object) {
    Summary summary;
    for (const Expected<Summary>& e : expected) (summary.*e.list).push_back(RuleFailure{object, e.message});
    return summary;
}

inline ResourceKey key_of(uint32_t number) { return ResourceKey::object({number, 0}); }

// Messages of a finding list, each prefixed by its object number or "-".
inline std::vector<std::string> texts(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> out;
    for (const RuleFailure& f : failures)
        out.push_back((f.object_id ? std::to_string(f.object_id->object_number) : std::string("-")) + " " + f.message);
    return out;
}

}  // namespace tessora::test_colour
