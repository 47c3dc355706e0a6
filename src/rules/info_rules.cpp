/*
 * Compares each document information entry that PDF/A-1 tracks with its XMP counterpart and
 * reports one Metadata failure per disagreeing entry. A constant table pairs each Info key with a
 * member pointer into the collected XMP metadata. Text rows compare bytes exactly, date rows
 * compare as equivalent dates, and Author has its own check against dc:creator. The shared
 * rule-row machinery walks the table under the given profile, and compare_field holds the
 * per-entry test and message used by the text and date rows.
 */
#include "rules/info_rules.h"

#include "metadata/dates.h"
#include "metadata/xmp.h"
#include "metadata/xmp_namespaces.h"
#include "text/debug_notation.h"
#include "rules/rule_row.h"

namespace tessora::rules::info_rules {

using inspection::DocumentSummary;

namespace {

using metadata::XmpMetadata;

// Byte-for-byte comparison, with no normalisation of case, whitespace or encoding.
bool texts_equal(std::string_view info_text, std::string_view xmp_text) { return info_text == xmp_text; }

// An Info text with U+FFFD in place of what had no character equals no XMP
// text, not even one that holds U+FFFD there.
bool texts_never_equal(std::string_view, std::string_view) { return false; }

bool dates_equal(std::string_view info_text, std::string_view xmp_text) {
    return metadata::dates_equivalent(info_text, xmp_text);
}

using rules::rule_row::RowOutput;

// One Info entry against the XMP values of its counterpart.
struct InfoComparison {
    std::string_view key;
    std::string_view xmp_name;
    // Member pointer that selects which collected XMP value list this row compares against.
    std::vector<std::string> XmpMetadata::*values;
    // Local name in the XMP basic namespace of a date property; empty for texts.
    std::string_view date_property = {};
};

// A date row is skipped without XMP, without an XMP value, or when the XMP
// value is not a valid date: the XMP value-type rule reports that instead.
bool date_row_skipped(const InfoComparison& row, const XmpMetadata* xmp) {
    // A date row without XMP or without any XMP value is skipped here. A text row in the same
    // situation still fails when its Info entry is present, because compare_field then sees zero
    // values.
    if (!xmp || (xmp->*row.values).empty()) return true;
    std::string mismatch_key;
    // Builds the key the XMP value-type check records, the XMP basic namespace in braces followed
    // by the local name and " (date)". A date already reported as badly typed is therefore not
    // reported a second time here.
    mismatch_key.append("{").append(metadata::ns::kXmp).append("}").append(row.date_property).append(" (date)");
    return xmp->predefined_value_type_mismatches.contains(mismatch_key);
}

void report_kind(const InfoComparison& row, const DocumentSummary& document, const RowOutput& output) {
    const XmpMetadata* xmp = document.xmp.get();
    // Text rows run even without XMP. An empty span then makes compare_field report any Info entry
    // that is present.
    if (row.date_property.empty()) {
        const std::span<const std::string> values = xmp ? std::span<const std::string>(xmp->*row.values)
                                                        : std::span<const std::string>();
        // An Info entry whose decoding substituted U+FFFD switches to the never-equal predicate,
        // so it fails whenever it is present.
        const bool replaced = document.info_with_replacements.contains(row.key);
        compare_field(document.info, row.key, values, output.rule_id, row.xmp_name, document.info_id,
                      replaced ? texts_never_equal : texts_equal, output.out);
    } else if (!date_row_skipped(row, xmp)) {
        // xmp is not null here, because date_row_skipped returns true whenever it is null.
        compare_field(document.info, row.key, xmp->*row.values, output.rule_id, row.xmp_name, document.info_id,
                      dates_equal, output.out);
    }
}

// Author reads the dc:creator count as well.
void compare_author(const DocumentSummary& document, std::string_view, const RowOutput& output) {
    const auto author = document.info.find("Author");
    if (author == document.info.end()) return;
    const XmpMetadata* xmp = document.xmp.get();
    // Author passes only when dc:creator occurs once as a property, holds exactly one value equal
    // to the Info text, and that Info text had no replacements. For example, two creators fail
    // even when the first one matches.
    if (xmp && xmp->dc_creator_property_count == 1 && xmp->dc_creator_values.size() == 1 &&
        texts_equal(author->second, xmp->dc_creator_values.front()) &&
        !document.info_with_replacements.contains(author->first)) {
        return;
    }
    // creators is left unset without XMP, so optional_list receives no list rather than an empty
    // one.
    std::optional<std::vector<std::string>> creators;
    if (xmp) creators = xmp->dc_creator_values;
    output.add("Info Author " + text::debug_notation::quoted(author->second) + " does not equal the sole dc:creator entry " +
                   text::debug_notation::optional_list(creators),
               document.info_id);
}

using InfoRow = rules::rule_row::RuleRow<DocumentSummary, InfoComparison>;
// PDF/A-1 only: the driver runs them under no other profile.
using rules::profiles::kPdfA1;
constexpr auto kMetadata = FailureCategory::Metadata;

// Only the two date rows set date_property, and that is what switches report_kind to date
// comparison. Each row carries the kPdfA1 profile set and the Metadata category.
constexpr InfoRow kInfoRows[] = {
    {"PDFA1B-INFO-TITLE-001", kPdfA1, InfoComparison{"Title", "dc:title['x-default']", &XmpMetadata::dc_title_values},
     kMetadata},
    {"PDFA1B-INFO-AUTHOR-001", kPdfA1, rules::rule_row::Built<DocumentSummary>{compare_author}, kMetadata},
    {"PDFA1B-INFO-SUBJECT-001", kPdfA1,
     InfoComparison{"Subject", "dc:description['x-default']", &XmpMetadata::dc_description_values}, kMetadata},
    {"PDFA1B-INFO-KEYWORDS-001", kPdfA1,
     InfoComparison{"Keywords", "pdf:Keywords", &XmpMetadata::pdf_keywords_values}, kMetadata},
    {"PDFA1B-INFO-CREATOR-001", kPdfA1,
     InfoComparison{"Creator", "xmp:CreatorTool", &XmpMetadata::xmp_creator_tool_values}, kMetadata},
    {"PDFA1B-INFO-PRODUCER-001", kPdfA1,
     InfoComparison{"Producer", "pdf:Producer", &XmpMetadata::pdf_producer_values}, kMetadata},
    {"PDFA1B-INFO-CREATIONDATE-001", kPdfA1,
     InfoComparison{"CreationDate", "xmp:CreateDate", &XmpMetadata::xmp_create_date_values, "CreateDate"},
     kMetadata},
    {"PDFA1B-INFO-MODDATE-001", kPdfA1,
     InfoComparison{"ModDate", "xmp:ModifyDate", &XmpMetadata::xmp_modify_date_values, "ModifyDate"}, kMetadata},
};

}  // namespace

void compare_field(const std::map<std::string, std::string>& info, std::string_view key,
                   std::span<const std::string> xmp_values, std::string_view rule_id, std::string_view xmp_name,
                   std::optional<PdfObjectId> object_id,
                   bool (*equivalent)(std::string_view info_text, std::string_view xmp_text),
                   std::vector<ValidationFailure>& out) {
    // The map uses the default std::less<std::string>, which is not transparent, so the lookup key
    // must be a std::string.
    const auto entry = info.find(std::string(key));
    if (entry == info.end()) return;
    // Exactly one XMP value must match. Zero values fail, and so do several values even when one
    // of them equals the Info text.
    if (xmp_values.size() == 1 && equivalent(entry->second, xmp_values.front())) return;
    std::string message;
    message.append("Info ")
        .append(key)
        .append(" ")
        .append(text::debug_notation::quoted(entry->second))
        .append(" is not equivalent to ")
        .append(xmp_name)
        .append(" ")
        .append(text::debug_notation::list(xmp_values));
    // The object id is the one the caller supplies; the rows pass the Info dictionary's id.
    out.push_back(rules::report::failure(rule_id, std::move(message), object_id, FailureCategory::Metadata));
}

void validate_info_consistency(ValidationProfile profile, const DocumentSummary& document,
                               std::vector<ValidationFailure>& out) {
    // report_rows checks each row's profile set against profile before running it.
    rules::rule_row::report_rows<kInfoRows>(document, profile, out);
}

}  // namespace tessora::rules::info_rules
