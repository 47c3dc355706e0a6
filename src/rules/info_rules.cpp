#include "rules/info_rules.h"

#include "metadata/dates.h"
#include "metadata/xmp.h"
#include "metadata/xmp_namespaces.h"
#include "text/debug_notation.h"

namespace tessora::info_rules {

namespace {

using metadata::XmpMetadata;

bool texts_equal(std::string_view info_text, std::string_view xmp_text) { return info_text == xmp_text; }

bool dates_equal(std::string_view info_text, std::string_view xmp_text) {
    return metadata::dates_equivalent(info_text, xmp_text);
}

struct InfoRow {
    std::string_view key;
    std::string_view rule_id;
    std::string_view xmp_name;
    const std::vector<std::string>& (*values)(const XmpMetadata&);
    // Local name in the XMP basic namespace of a date property; empty for texts.
    std::string_view date_property;
};

// Author is compared on its own (it reads the dc:creator count as well).
constexpr InfoRow kTextRows[] = {
    {"Title", "PDFA1B-INFO-TITLE-001", "dc:title['x-default']",
     [](const XmpMetadata& x) -> const std::vector<std::string>& { return x.dc_title_values; }, {}},
    {"Subject", "PDFA1B-INFO-SUBJECT-001", "dc:description['x-default']",
     [](const XmpMetadata& x) -> const std::vector<std::string>& { return x.dc_description_values; }, {}},
    {"Keywords", "PDFA1B-INFO-KEYWORDS-001", "pdf:Keywords",
     [](const XmpMetadata& x) -> const std::vector<std::string>& { return x.pdf_keywords_values; }, {}},
    {"Creator", "PDFA1B-INFO-CREATOR-001", "xmp:CreatorTool",
     [](const XmpMetadata& x) -> const std::vector<std::string>& { return x.xmp_creator_tool_values; }, {}},
    {"Producer", "PDFA1B-INFO-PRODUCER-001", "pdf:Producer",
     [](const XmpMetadata& x) -> const std::vector<std::string>& { return x.pdf_producer_values; }, {}},
};

constexpr InfoRow kDateRows[] = {
    {"CreationDate", "PDFA1B-INFO-CREATIONDATE-001", "xmp:CreateDate",
     [](const XmpMetadata& x) -> const std::vector<std::string>& { return x.xmp_create_date_values; }, "CreateDate"},
    {"ModDate", "PDFA1B-INFO-MODDATE-001", "xmp:ModifyDate",
     [](const XmpMetadata& x) -> const std::vector<std::string>& { return x.xmp_modify_date_values; }, "ModifyDate"},
};

std::span<const std::string> row_values(const InfoRow& row, const XmpMetadata* xmp) {
    if (!xmp) return {};
    return row.values(*xmp);
}

void compare_author(const PdfDocument& document, std::vector<ValidationFailure>& out) {
    const auto author = document.info.find("Author");
    if (author == document.info.end()) return;
    const XmpMetadata* xmp = document.xmp.get();
    if (xmp && xmp->dc_creator_property_count == 1 && xmp->dc_creator_values.size() == 1 &&
        xmp->dc_creator_values.front() == author->second) {
        return;
    }
    std::optional<std::vector<std::string>> creators;
    if (xmp) creators = xmp->dc_creator_values;
    out.push_back(report::failure("PDFA1B-INFO-AUTHOR-001",
                                  "Info Author " + debug_notation::quoted(author->second) +
                                      " does not equal the sole dc:creator entry " +
                                      debug_notation::optional_list(creators),
                                  document.info_id, FailureCategory::Metadata));
}

// A date row is skipped without XMP, without an XMP value, or when the XMP
// value is not a valid date: the XMP value-type rule reports that instead.
bool date_row_skipped(const InfoRow& row, const XmpMetadata* xmp) {
    if (!xmp || row.values(*xmp).empty()) return true;
    std::string mismatch_key;
    mismatch_key.append("{").append(metadata::ns::kXmp).append("}").append(row.date_property).append(" (date)");
    return xmp->predefined_value_type_mismatches.contains(mismatch_key);
}

}  // namespace

void compare_field(const std::map<std::string, std::string>& info, std::string_view key,
                   std::span<const std::string> xmp_values, std::string_view rule_id, std::string_view xmp_name,
                   std::optional<PdfObjectId> object_id,
                   bool (*equivalent)(std::string_view info_text, std::string_view xmp_text),
                   std::vector<ValidationFailure>& out) {
    const auto entry = info.find(std::string(key));
    if (entry == info.end()) return;
    if (xmp_values.size() == 1 && equivalent(entry->second, xmp_values.front())) return;
    std::string message;
    message.append("Info ")
        .append(key)
        .append(" ")
        .append(debug_notation::quoted(entry->second))
        .append(" is not equivalent to ")
        .append(xmp_name)
        .append(" ")
        .append(debug_notation::list(xmp_values));
    out.push_back(report::failure(rule_id, std::move(message), object_id, FailureCategory::Metadata));
}

void validate_info_consistency(const PdfDocument& document, std::vector<ValidationFailure>& out) {
    const XmpMetadata* xmp = document.xmp.get();
    const auto compare_text = [&](const InfoRow& row) {
        compare_field(document.info, row.key, row_values(row, xmp), row.rule_id, row.xmp_name, document.info_id,
                      texts_equal, out);
    };
    compare_text(kTextRows[0]);
    compare_author(document, out);
    for (size_t i = 1; i < std::size(kTextRows); ++i) compare_text(kTextRows[i]);
    for (const InfoRow& row : kDateRows) {
        if (date_row_skipped(row, xmp)) continue;
        compare_field(document.info, row.key, row.values(*xmp), row.rule_id, row.xmp_name, document.info_id,
                      dates_equal, out);
    }
}

}  // namespace tessora::info_rules
