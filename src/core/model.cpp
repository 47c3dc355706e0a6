#include "core/model.h"

#include "core/object_resolution.h"

namespace tessora::model {

using object_resolution::resolve_optional;

Result<FontCounts, PdfError> summarize_fonts(const pdf::Document& document, size_t max_reference_depth) {
    FontCounts counts;
    for (const auto& entry : document.objects()) {
        const pdf::Dictionary* dictionary = entry.object.as_dictionary();
        if (!dictionary) continue;
        const pdf::Object* type = dictionary->find("Type");
        if (!type || !type->is_name("Font")) continue;
        ++counts.font_count;
        const pdf::Object* descriptor_value = dictionary->find("FontDescriptor");
        if (!descriptor_value) continue;
        TESSORA_TRY(descriptor, resolve_optional(document, *descriptor_value, max_reference_depth));
        if (!descriptor || !descriptor->is_dictionary()) continue;
        const pdf::Dictionary& d = *descriptor->dictionary;
        if (d.find("FontFile") || d.find("FontFile2") || d.find("FontFile3")) ++counts.embedded_font_count;
    }
    return counts;
}

std::optional<std::vector<std::string>> extract_trailer_id(std::span<const pdf::Object> elements) {
    if (elements.size() != 2) return std::nullopt;
    std::vector<std::string> id;
    for (const pdf::Object& element : elements) {
        if (!element.is_string()) return std::nullopt;
        id.emplace_back(element.bytes);
    }
    return id;
}

uint64_t count_in_use_xref_entries(const pdf::Document& document) {
    uint64_t count = 0;
    for (const auto& [number, entry] : document.xref_entries()) {
        if (entry.type != pdf::XrefEntry::Type::Free) ++count;
    }
    return count;
}

std::optional<PdfError> check_pdfa1_object_limit(uint64_t in_use_entries) {
    if (in_use_entries > kPdfA1MaxIndirectObjects) {
        return PdfError::pdfa1_object_limit(in_use_entries, kPdfA1MaxIndirectObjects);
    }
    return std::nullopt;
}

}  // namespace tessora::model
