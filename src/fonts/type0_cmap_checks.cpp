/*
 * Checks the /Encoding of a Type 0 font, and reads the CIDSystemInfo and /UseCMap entries those
 * checks compare. inspect_type0_encoding resolves /Encoding: an Identity name ends the check, and
 * any other name or unresolved value is recorded as a CMap that is not embedded. For a name of a
 * built-in predefined CMap, that CMap's system info is still compared with the descendant
 * CIDFont's. An embedded CMap stream has its dictionary's CIDSystemInfo compared, then the facts
 * parsed from its text are checked for non-predefined bases, CIDs above 16 bits and a /WMode that
 * disagrees with the dictionary. record_type0_system_info decides which finding lists a
 * system-info mismatch goes to.
 */
#include "fonts/type0_cmap_checks.h"

#include "fontfile/predefined_cmaps.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"

#include <utility>

namespace tessora::fonts {

namespace {

// The largest CID that fits in 16 bits; the maximal CID of an embedded CMap is compared against
// it.
constexpr uint32_t kMaxSixteenBitCid = 65535;
// One text shared by the PDF/A-1 embedding list and the general one, so both report the same
// failure.
constexpr std::string_view kNotEmbeddedText = "uses a non-Identity CMap that is not embedded";

// Only these two exact, case-sensitive names count as Identity; every other name goes through the
// predefined-CMap checks.
bool is_identity_cmap(std::string_view name) { return name == "Identity-H" || name == "Identity-V"; }

}  // namespace

Result<std::optional<fontfile::CidSystemInfo>, PdfError> cid_system_info(const Resolver& resolver,
                                                               const pdf::Dictionary& dictionary) {
    TESSORA_TRY(info, resolver.dictionary(dictionary, "CIDSystemInfo"));
    if (!info) return std::optional<fontfile::CidSystemInfo>{};
    TESSORA_TRY(registry, resolver.string(*info, "Registry"));
    TESSORA_TRY(ordering, resolver.string(*info, "Ordering"));
    // A missing /Registry or /Ordering yields no info at all, and record_type0_system_info treats
    // that as an incompatible collection.
    if (!registry || !ordering) return std::optional<fontfile::CidSystemInfo>{};
    TESSORA_TRY(supplement, resolver.integer(*info, "Supplement"));
    return std::optional<fontfile::CidSystemInfo>(fontfile::CidSystemInfo{supplement, std::string(*registry), std::string(*ordering)});
}

Result<std::optional<std::string_view>, PdfError> resolved_cmap_reference_name(const Resolver& resolver,
                                                                               const pdf::Dictionary& cmap) {
    TESSORA_TRY(base, resolver.entry(cmap, "UseCMap"));
    if (!base) return std::optional<std::string_view>{};
    // A name base is returned as its own bytes, so "/UseCMap /UniJIS-UCS2-H" gives
    // "UniJIS-UCS2-H".
    if (base->is_name()) return std::optional<std::string_view>(base->bytes());
    // A dictionary or stream base gives its /CMapName; any other kind of value gives no base.
    if (const pdf::Dictionary* dictionary = base->as_dictionary()) return resolver.name(*dictionary, "CMapName");
    return std::optional<std::string_view>{};
}

namespace {

// A Registry or Ordering mismatch, including info missing on either side, goes into all three
// lists. A matching collection fails only the general and PDF/UA-1 lists, and only when a
// Supplement is missing or the CMap's is lower.
void record_type0_system_info(const FontModel& font, FontSummary& findings,
                              std::optional<fontfile::CidSystemInfo> font_info,
                              std::optional<fontfile::CidSystemInfo> cmap_info) {
    // False when either side has no info, so an absent CIDSystemInfo counts as a mismatch.
    const bool same_collection = font_info && cmap_info && font_info->registry == cmap_info->registry &&
                                 font_info->ordering == cmap_info->ordering;
    if (!same_collection) {
        findings.cid_system_info_pdfa1.push_back(font_failure(
            font, "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap"));
    } else if (font_info->supplement && cmap_info->supplement && *cmap_info->supplement >= *font_info->supplement) {
        return;  // a CMap of a later supplement covers the CIDFont's
    }
    // Reached after a collection mismatch, or for the same collection with a missing or lower
    // supplement. For example, a CIDFont supplement of 4 with a CMap supplement of 2 fails, while
    // 2 with 4 returns at the line above.
    const RuleFailure failure = font_failure(
        font, "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont and CMap");
    findings.cid_system_info.push_back(failure);
    findings.cid_system_info_pdfua1.push_back(failure);
}

}  // namespace

// The first-sight check of a Type 0 font's /Encoding. Each failure is appended to the matching
// findings list, and resolver errors propagate.
Result<void, PdfError> inspect_type0_encoding(FontModel& model, FontResources& resources,
                                              FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    const pdf::Dictionary& font = model.dictionary();
    const std::optional<PdfObjectId>& id = model.object_id();
    const std::string& label = model.label();
    // The raw entry is looked up first, so a font without /Encoding skips every check, even the
    // descendant lookup.
    const pdf::Object* stored = font.find("Encoding");
    if (!stored) return {};
    TESSORA_TRY(descendant, model.descendant_font(resources));
    TESSORA_TRY(encoding, resolver.resolve(*stored));
    if (encoding && encoding->is_name() && is_identity_cmap(encoding->bytes())) return {};

    if (!encoding || !encoding->is_stream()) {
        // PDF/A-1 wants every CMap but Identity embedded, so its list takes
        // the names outside the predefined set too; later parts accept the
        // predefined names.
        const RuleFailure failure = font_failure(id, label, kNotEmbeddedText);
        // PDF/A-1 takes every non-Identity CMap that is not embedded, predefined or not.
        findings.cmap_embedding_pdfa1.push_back(failure);
        // The general list skips the names in the predefined set, but takes unresolved values and
        // non-name objects.
        if (!encoding || !encoding->is_name() || !fontfile::is_pdfa_2_3_predefined_cmap(encoding->bytes()))
            findings.cmap_embedding.push_back(failure);
        // Comparing system info needs a descendant CIDFont and a name whose bytes the built-in
        // table holds.
        if (!descendant || !encoding || !encoding->is_name()) return {};
        const auto built_in = fontfile::predefined_cmaps::get(encoding->bytes());
        if (!built_in) return {};
        TESSORA_TRY(font_info, cid_system_info(resolver, descendant->dictionary()));
        record_type0_system_info(model, findings, std::move(font_info), fontfile::cmap_bytes_system_info(*built_in));
        return {};
    }

    const pdf::Stream& cmap = *encoding->stream;
    const pdf::Dictionary& dictionary = *cmap.dictionary;
    TESSORA_TRY(cmap_name, resolver.name(dictionary, "CMapName"));
    // An embedded stream whose /CMapName is Identity is exempt from all the checks below,
    // including /WMode and CID range.
    if (cmap_name && is_identity_cmap(*cmap_name)) return {};
    // Without a descendant CIDFont the system-info comparison is skipped, but the base, range and
    // /WMode checks still run.
    if (descendant) {
        TESSORA_TRY(font_info, cid_system_info(resolver, descendant->dictionary()));
        TESSORA_TRY(cmap_info, cid_system_info(resolver, dictionary));
        record_type0_system_info(model, findings, std::move(font_info), std::move(cmap_info));
    }
    TESSORA_TRY(stored_wmode, resolver.integer(dictionary, "WMode"));
    // An absent /WMode counts as horizontal, 0.
    const int64_t dictionary_wmode = stored_wmode.value_or(0);
    // Facts read from the CMap program's text, not from its dictionary.
    TESSORA_TRY(facts, resources.cmap_facts(cmap));

    TESSORA_TRY(dictionary_base, resolved_cmap_reference_name(resolver, dictionary));
    const std::optional<std::string>& text_base = facts->usecmap_name;
    // The dictionary's /UseCMap and the usecmap named in the text are judged separately, and
    // either one outside the predefined set records a single failure.
    if ((dictionary_base && !fontfile::is_pdfa_2_3_predefined_cmap(*dictionary_base)) ||
        (text_base && !fontfile::is_pdfa_2_3_predefined_cmap(*text_base)))
        findings.cmap_reference.push_back(font_failure(
            id, label, "references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set"));

    // An absent maximal CID counts as 0; a CMap mapping up to CID 70000 fails.
    if (facts->maximal_cid.value_or(0) > kMaxSixteenBitCid)
        findings.cmap_cid_range.push_back(
            font_failure(id, label, "uses an embedded CMap with a CID greater than 65,535"));

    // An absent WMode in the text counts as 0, so text without one and /WMode 1 reports "WMode 0
    // but dictionary /WMode 1".
    const int64_t text_wmode = facts->wmode.value_or(0);
    if (text_wmode != dictionary_wmode)
        findings.cmap_wmode.push_back(font_failure(id, label,
                                                   "has embedded CMap WMode " + std::to_string(text_wmode) +
                                                       " but dictionary /WMode " + std::to_string(dictionary_wmode)));
    return {};
}

}  // namespace tessora::fonts
