// Small written documents for the content execution tests: a loaded document
// with its page list, a one-page writer, and a plain text of objects.
#pragma once

#include "content/content.h"
#include "core/page_tree.h"
#include "support/inspection_context.h"
#include "support/loaded_document.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content::test_content {

// A document read from written bytes, with its page list.
struct LoadedPdf {
    pdf::Document document;
    std::vector<core::page_tree::PageEntry> pages;
};

inline LoadedPdf load(const test_support::PdfWriter& writer) {
    LoadedPdf pdf{test_support::load_written(writer), {}};
    auto pages = test_support::catalog_pages(pdf.document);
    EXPECT_TRUE(pages);
    if (pages) pdf.pages = std::move(*pages);
    return pdf;
}

inline Result<ContentExecutionSummary, PdfError> execute(const LoadedPdf& pdf, SafetyLimits limits = {},
                                                          const MarkedContentReferences& references = {},
                                                          ContentReplay replay = ContentReplay::On) {
    return test_support::inspect_in_fresh_context(
        pdf.document, [&](const InspectionContext& context) { return execute_content(context, references, {replay}); },
        limits, pdf.pages);
}

// Catalog 1, pages 2, one page 3 with `page_entries` and content stream 4;
// `more` adds objects (or replaces these).
inline test_support::PdfWriter page_document(std::string_view content, std::string_view page_entries,
                                     const std::function<void(test_support::PdfWriter&)>& more = {}) {
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + std::string(page_entries) +
                        " >>");
    w.add_stream(4, "", content);
    if (more) more(w);
    w.finish_table("/Root 1 0 R");
    return w;
}

inline std::string id_text(const std::optional<PdfObjectId>& id) {
    if (!id) return "-";
    return std::to_string(id->object_number) + " " + std::to_string(id->generation);
}

// A resource key as text: an object's id, a place's text, or "direct N"
// (its first-use number, with ".L" for a descendant L levels down).
inline std::string key_text(const ResourceKey& key) {
    if (key.is_object()) return id_text(key.object_id());
    if (key.is_text()) return key.text_key();
    const DirectResource& direct = key.direct_resource();
    return "direct " + std::to_string(direct.first_use) +
           (direct.level ? "." + std::to_string(direct.level) : std::string());
}

// An object as PDF-like text; references stay references.
inline std::string object_text(const pdf::Object& o) {
    switch (o.kind) {
        case pdf::Kind::Null: return "null";
        case pdf::Kind::Boolean: return o.boolean ? "true" : "false";
        case pdf::Kind::Integer: return std::to_string(o.integer);
        case pdf::Kind::Real: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", double(o.real));
            return buffer;
        }
        case pdf::Kind::Name: return "/" + std::string(o.bytes());
        case pdf::Kind::String: return "(" + std::string(o.bytes()) + ")";
        case pdf::Kind::Reference: return id_text(o.reference) + " R";
        case pdf::Kind::Array: {
            std::string out = "[";
            for (const pdf::Object& item : *o.array) out += (out.size() > 1 ? " " : "") + object_text(item);
            return out + "]";
        }
        case pdf::Kind::Dictionary: return "<<>>";
        case pdf::Kind::Stream: return "stream";
    }
    return "?";
}

inline void append_findings(std::string& out, const char* name, const std::vector<RuleFailure>& findings) {
    for (const RuleFailure& f : findings) out += std::string(name) + ": [" + id_text(f.object_id) + "] " + f.message + "\n";
}

}  // namespace tessora::content::test_content
