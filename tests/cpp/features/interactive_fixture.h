// Documents for the annotation, action and form tests, written as PDF object
// text and loaded through the reader, with their page list.
#pragma once

#include "base/named_member.h"
#include "core/page_tree.h"
#include "support/inspection_context.h"
#include "support/loaded_document.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tessora::interactive_test {

struct StreamText {
    std::string dictionary_entries;
    std::string data;
};

// Object 1 must be the catalog (the trailer's /Root). Pages come from the
// catalog's page tree; a document whose tree does not collect has none.
struct LoadedPdf {
    LoadedPdf(const std::map<uint32_t, std::string>& objects, const std::map<uint32_t, StreamText>& streams = {},
              SafetyLimits limits = {}) {
        test_support::PdfWriter writer;
        for (const auto& [number, body] : objects) writer.add_object(number, body);
        for (const auto& [number, stream] : streams) writer.add_stream(number, stream.dictionary_entries, stream.data);
        writer.finish_table("/Root 1 0 R");
        document = test_support::load_written(writer);
        inspection.emplace(limits, test_support::catalog_pages(document, limits).value_or(
                                       std::vector<core::page_tree::PageEntry>{}));
    }

    InspectionContext context() { return inspection->context(document); }
    Resolver resolver() { return context().resolver(); }

    pdf::Document document;
    std::optional<test_support::TestInspection> inspection;
};

// A catalog (object 1, with `catalog_entries`) over one page tree (object 2)
// whose pages are objects 3, 4, ... each given by its own entries.
inline std::map<uint32_t, std::string> with_pages(const std::vector<std::string>& page_entries,
                                                  const std::string& catalog_entries = "") {
    std::map<uint32_t, std::string> objects;
    std::string kids;
    for (size_t i = 0; i < page_entries.size(); ++i) {
        const uint32_t number = uint32_t(3 + i);
        kids += std::to_string(number) + " 0 R ";
        objects[number] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_entries[i] + " >>";
    }
    objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_entries.size()) + " >>";
    return objects;
}

inline std::vector<std::string> messages(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& finding : findings) out.push_back(finding.message);
    return out;
}

// The one finding when `reported`, else none.
inline std::vector<RuleFailure> finding_if(bool reported, RuleFailure finding) {
    if (!reported) return {};
    return {std::move(finding)};
}

// The names of the summary's lists that hold findings, read through the
// summary's own table of lists, for tables that say which lists a case fills.
template <typename Summary>
std::set<std::string> lists_with_findings(const Summary& summary,
                                          std::span<const NamedMember<Summary, std::vector<RuleFailure>>> lists) {
    std::set<std::string> names;
    for (const auto& [name, list] : lists)
        if (!(summary.*list).empty()) names.insert(std::string(name));
    return names;
}

}  // namespace tessora::interactive_test
