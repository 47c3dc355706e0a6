// What content means for the rules is decided here, as the interpreter's
// events arrive: the value limits, the graphics-state nesting limit, the
// language and tagging of marked content, the colour of painting, and which
// pages use transparency.
#include "content/summary_recorder.h"

#include "base/kept_until_exit.h"
#include "content/colour_selection.h"
#include "content/transparency.h"
#include "core/compact_findings.h"
#include "core/pdfa_limits.h"
#include "metadata/language.h"
#include "text/utf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>

namespace tessora::content {

using core::compact_findings::is_full;
using core::compact_findings::keep_compact;

// ------------------------------------------------------------ value limits
// The interpreter and the lexer hand over what lies beyond the thresholds
// given them; which of it breaks a limit is decided here, where the limits
// are known.

namespace {

// Beyond these a value may break a PDF/A limit: the integer range, the
// PDF/A-1 real range for operands (single precision), the shorter of the two
// string lengths, and for the raw words of a stream the PDF/A-2/3 real range
// in double precision and the name length.
constexpr ValueThresholds kThresholds = {
    .min_integer = core::pdfa_limits::kMinInteger,
    .max_integer = core::pdfa_limits::kMaxInteger,
    .max_real = float(core::pdfa_limits::kMaxRealPdfA1),  // 32767, exact in single precision
    .max_string = core::pdfa_limits::kMaxStringLengthPdfA2,
    .max_word_real = core::pdfa_limits::kMaxReal,
    .min_word_real = core::pdfa_limits::kMinNonZeroReal,
    .max_name = core::pdfa_limits::kMaxNameLength,
};

}  // namespace

// Turns the interpreter's events into a ContentExecutionSummary: operand and lexer values are
// tested against PDF/A limits, marked-content, language and tagging events become findings, and
// colour-space, graphics-state, XObject, form and font uses are collected along with the pages
// that use transparency. Findings go into compact lists reached through a table of member pointers
// indexed by Finding, and keeps() is asked before a message is built, so a full list costs no
// string work. nested() makes a recorder for a form's content that shares owned storage, ICC
// decisions and structure languages, and merge() folds such a record into its parent at a place,
// prefixing locations and counting the work read. A memo held in the record lets a repeated merge
// into the same recorder skip the parts it already added, and keep_for_replay() drops per-run
// state and marks a record that holds nothing so its merges return at once.
ValueThresholds SummaryRecorder::thresholds() { return kThresholds; }

// Each enumerator indexes kFindingLists by its value, so the order here must match that table; a
// new kind needs a new list, a table entry and a new kFindingCount.
enum class SummaryRecorder::Finding : uint8_t {
    GraphicsStateNesting,
    IntegerRange,
    RealRangePdfA1,
    RealRangePdfA2,
    RealMinimum,
    NameLength,
    StringLengthPdfA1,
    StringLengthPdfA2,
    MarkedContentLangPdfA1,
    MarkedContentLangPdfA2,
    MarkedContentLangPdfUa1,
    TextWithoutLang,
    SpanActualTextWithoutLang,
    SpanAltWithoutLang,
    SpanEWithoutLang,
    ArtifactInsideTagged,
    TaggedInsideArtifact,
    UntaggedContent,
    InheritedPageResources,
    IccCmykOverprint,
};

namespace {

// Graphics-state stacks deeper than this give a nesting finding at every q.
constexpr size_t kGraphicsStateNestingLimit = 28;
// Must equal the number of Finding enumerators; the static_assert below checks only the table's
// length against it, not the enum.
constexpr size_t kFindingCount = 20;

// The compact finding lists, in the order of SummaryRecorder::Finding.
constexpr std::vector<RuleFailure> ContentExecutionSummary::*kFindingLists[] = {
    &ContentExecutionSummary::graphics_state_nesting,
    &ContentExecutionSummary::integer_range,
    &ContentExecutionSummary::real_range_pdfa1,
    &ContentExecutionSummary::real_range_pdfa2,
    &ContentExecutionSummary::real_minimum,
    &ContentExecutionSummary::name_length,
    &ContentExecutionSummary::string_length_pdfa1,
    &ContentExecutionSummary::string_length_pdfa2,
    &ContentExecutionSummary::marked_content_lang_pdfa1,
    &ContentExecutionSummary::marked_content_lang_pdfa2,
    &ContentExecutionSummary::marked_content_lang_pdfua1,
    &ContentExecutionSummary::text_without_lang,
    &ContentExecutionSummary::span_actual_text_without_lang,
    &ContentExecutionSummary::span_alt_without_lang,
    &ContentExecutionSummary::span_e_without_lang,
    &ContentExecutionSummary::artifact_inside_tagged,
    &ContentExecutionSummary::tagged_inside_artifact,
    &ContentExecutionSummary::untagged_content,
    &ContentExecutionSummary::inherited_page_resources,
    &ContentExecutionSummary::icc_cmyk_overprint,
};
static_assert(std::size(kFindingLists) == kFindingCount);

// Per-key first locations: a key keeps the location it was first met at, and a merge adds only
// keys not yet present.
constexpr std::map<std::string, std::string> ContentExecutionSummary::*kFirstLocations[] = {
    &ContentExecutionSummary::nonstandard_rendering_intents,
    &ContentExecutionSummary::undefined_operators,
};

// First locations of inline-image facts; each is set once and never overwritten, here or in a
// merge.
constexpr std::optional<std::string> ContentExecutionSummary::*kInlineImages[] = {
    &ContentExecutionSummary::lzw_inline_image,
    &ContentExecutionSummary::pdfa2_forbidden_inline_filter,
    &ContentExecutionSummary::interpolated_inline_image,
};

// Plain facts that a merge ORs into the receiving summary, so once true they stay true.
constexpr bool ContentExecutionSummary::*kFacts[] = {
    &ContentExecutionSummary::hex_string_odd,         &ContentExecutionSummary::hex_string_invalid,
    &ContentExecutionSummary::uses_default_colour,     &ContentExecutionSummary::has_page_annotations,
    &ContentExecutionSummary::has_widget_annotations, &ContentExecutionSummary::has_actions,
};

// The names as text, each once and in the order of that text: names that
// differ only in bytes that are not UTF-8 read alike.
std::string join_names(const std::set<std::string>& names) {
    // Sanitizing before inserting both removes duplicates and fixes the output order to the sorted
    // sanitized text: {"B", "A"} gives "/A, /B".
    std::set<std::string> shown;
    for (const std::string& name : names) shown.insert(text::sanitize_utf8(name));
    std::string out;
    for (const std::string& name : shown) {
        if (!out.empty()) out += ", ";
        out += "/";
        out += name;
    }
    return out;
}

// Compared after sanitizing, in rendering_intent(); any other name, including one with invalid
// bytes, is nonstandard.
bool is_standard_rendering_intent(std::string_view intent) {
    return intent == "AbsoluteColorimetric" || intent == "RelativeColorimetric" || intent == "Saturation" ||
           intent == "Perceptual";
}

// Content has a language when an open sequence carries /Lang, or has an
// MCID whose structure element carries one (the answer structure_fact gave).
bool has_language(const MarkedContentStack& open) { return open.any_lang() || open.any_structure_fact(); }

// Resolution errors are ignored: a property that does not resolve is absent.
bool resolves_to_string(const Resolver& resolver, const pdf::Dictionary& properties, std::string_view key) {
    // A failed resolution, an absent key and a value that is not a string all give false.
    auto value = resolver.entry(properties, key);
    return value && *value && (*value)->is_string();
}

// The entry is looked at as stored, without resolving it, so only a direct null counts as absent.
bool present_not_null(const pdf::Dictionary& dictionary, std::string_view key) {
    const pdf::Object* value = dictionary.find(key);
    return value && !value->is_null();
}

}  // namespace

// Only a recorder given coverage can settle /ActualText coverage of tagged runs itself; nested()
// passes none, and such a record defers that to merge().
SummaryRecorder::SummaryRecorder(OwnedObjects owned, ActualTextCoverage* coverage,
                                 const MarkedContentReferences* languages)
    : coverage_(coverage), languages_(languages), font_uses_(coverage != nullptr) {
    summary_.owned = std::move(owned);
}

// The cheap test, made before any message text is built, so that a full list costs nothing
// further.
inline bool SummaryRecorder::keeps(Finding kind) const { return !is_full(summary_.*kFindingLists[size_t(kind)]); }

// Besides a full list, this refuses exactly the finding that is already the sole entry: same
// object id and a kept message equal to the pieces joined. With list {id 5, "p1 text has no …"}
// and the same call again, every piece is a prefix and nothing remains, so false; a longer kept
// message, a different id or two or more kept findings give true and leave the choice to
// keep_compact.
bool SummaryRecorder::keeps(Finding kind, std::optional<PdfObjectId> id,
                            std::initializer_list<std::string_view> message) const {
    const std::vector<RuleFailure>& findings = summary_.*kFindingLists[size_t(kind)];
    if (is_full(findings)) return false;
    if (findings.size() != 1 || findings.front().object_id != id) return true;
    std::string_view kept = findings.front().message;
    for (std::string_view piece : message) {
        if (!kept.starts_with(piece)) return true;
        kept.remove_prefix(piece.size());
    }
    return !kept.empty();
}

void SummaryRecorder::finding(Finding kind, std::optional<PdfObjectId> id,
                              std::initializer_list<std::string_view> message) {
    // The pieces are joined only after the test passes, so a refused finding allocates nothing.
    if (!keeps(kind, id, message)) return;
    std::string text;
    for (std::string_view piece : message) text += piece;
    finding(kind, {id, std::move(text)});
}

void SummaryRecorder::finding(Finding kind, RuleFailure finding) {
    // keep_compact decides what stays; the is_full tests elsewhere rely on it stopping a list from
    // growing past its cap.
    keep_compact(summary_.*kFindingLists[size_t(kind)], std::move(finding));
}

// try_emplace keeps the first location for a key; later locations for the same key are dropped.
void SummaryRecorder::first_location(std::map<std::string, std::string> ContentExecutionSummary::*list,
                                     std::string key, const std::string& location) {
    (summary_.*list).try_emplace(std::move(key), location);
}

// Messages read location, "/", the sanitized operator and the text, e.g. "p3/Td contains integer
// value … outside the PDF/A range". Reals are tested here only against the PDF/A-1 operand range;
// the PDF/A-2/3 range and minimum come from the lexer's words in syntax_facts().
void SummaryRecorder::operand_value(const ContentPlace& place, std::string_view op, const pdf::Object& value) {
    auto failure = [&](std::string text) {
        return RuleFailure{place.content_id, place.location + "/" + text::sanitize_utf8(op) + text};
    };
    switch (value.kind) {
        case pdf::Kind::Integer:
            if (core::pdfa_limits::integer_out_of_range(value.integer))
                finding(Finding::IntegerRange,
                        failure(" contains integer value " + std::to_string(value.integer) + " outside the PDF/A range"));
            break;
        case pdf::Kind::Real:
            if (core::pdfa_limits::real_out_of_pdfa1_range(value.real))
                finding(Finding::RealRangePdfA1,
                        failure(" contains real value " + plain_decimal(value.real) + " outside the PDF/A-1 range"));
            break;
        case pdf::Kind::String:
            // The PDF/A-2 length is the shorter one, so only a string above it can also break the
            // PDF/A-1 length; f is copied for the first list and moved into the second.
            if (value.bytes().size() > core::pdfa_limits::kMaxStringLengthPdfA2) {
                RuleFailure f = failure(" contains a string of " + std::to_string(value.bytes().size()) + " bytes");
                if (value.bytes().size() > core::pdfa_limits::kMaxStringLengthPdfA1) finding(Finding::StringLengthPdfA1, f);
                finding(Finding::StringLengthPdfA2, std::move(f));
            }
            break;
        default: break;
    }
}

void SummaryRecorder::operands(const ContentPlace& place, std::string_view op, std::span<const pdf::Object> operands) {
    // Nearly no operand could break a limit: the walk of the few that could
    // stays out of line, so that the test of the rest is all an operator pays.
    auto check = [&](const pdf::Object& operand) __attribute__((noinline)) {
        // Scalars go straight to the limit tests; only containers need the walk below.
        if (!operand.is_array() && !operand.is_dictionary()) {
            operand_value(place, op, operand);
            return;
        }
        // Operands nest at most as deep as the parser allows; an explicit
        // stack keeps the walk off the native stack all the same.
        std::vector<const pdf::Object*> pending;
        // Leading scalars of an array are tested in place, and from the first container on the
        // rest are pushed in reverse so they pop in array order: [1 2 [3] 4] tests 1 and 2 here,
        // then [3], 3 and 4 from the stack.
        if (operand.is_array()) {
            // TJ's flat arrays, most containers in content, are read in
            // place; the walk takes the rest from the first element that is
            // itself a container, in order.
            const pdf::Array& items = *operand.array;
            size_t i = 0;
            for (; i < items.size() && !items[i].is_array() && !items[i].is_dictionary(); ++i)
                if (may_lie_beyond(items[i], kThresholds)) operand_value(place, op, items[i]);
            // An array of scalars alone, as TJ's usually is, ends here without touching the stack.
            if (i == items.size()) return;
            // Reverse push from the end down to i, so the element at i is on top.
            for (size_t k = items.size(); k-- > i;) pending.push_back(&items[k]);
        } else {
            pending.push_back(&operand);
        }
        while (!pending.empty()) {
            const pdf::Object* value = pending.back();
            pending.pop_back();
            if (value->is_array()) {
                // Pushed in reverse so the elements pop in array order.
                for (size_t i = value->array->size(); i-- > 0;) pending.push_back(&(*value->array)[i]);
            } else if (value->is_dictionary()) {
                const pdf::Dictionary& dictionary = *value->dictionary;
                // Only the values of a dictionary are visited; its keys are not tested here.
                for (size_t i = dictionary.size(); i-- > 0;) pending.push_back(&dictionary.value(i));
            } else if (may_lie_beyond(*value, kThresholds)) {
                operand_value(place, op, *value);
            }
        }
    };
    // Each operand is first filtered by may_lie_beyond, so the out-of-line check runs only for the
    // few it lets through.
    for (const pdf::Object& operand : operands)
        if (may_lie_beyond(operand, kThresholds)) check(operand);
}

void SummaryRecorder::undefined_operator(const ContentPlace& place, std::string_view op) {
    // Keyed by the sanitized operator, so each distinct operator keeps the first place it was met.
    first_location(&ContentExecutionSummary::undefined_operators, text::sanitize_utf8(op), place.location);
}

void SummaryRecorder::syntax_facts(const SyntaxLimitFacts& facts, std::optional<PdfObjectId> id,
                                   std::string_view location) {
    namespace limits = core::pdfa_limits;
    // The hex-string facts only ever turn on; a later stream without them does not clear them.
    if (facts.hex_string_odd) summary_.hex_string_odd = true;
    if (facts.hex_string_invalid) summary_.hex_string_invalid = true;
    const std::string loc(location);
    // The two string lengths are tested independently against the longest literal, so a literal
    // above the PDF/A-1 length gives both findings.
    if (facts.longest_literal > limits::kMaxStringLengthPdfA1)
        finding(Finding::StringLengthPdfA1, {id, loc + " contains a literal string longer than 65535 bytes"});
    if (facts.longest_literal > limits::kMaxStringLengthPdfA2)
        finding(Finding::StringLengthPdfA2, {id, loc + " contains a literal string longer than 32767 bytes"});
    // The lexer hands over only the word reals beyond its thresholds; these are tested against the
    // PDF/A-2/3 range in double precision.
    for (const double value : facts.word_reals_above)
        if (limits::real_out_of_range(value))
            finding(Finding::RealRangePdfA2,
                    {id, loc + " contains real value " + plain_decimal(value) + " outside the PDF/A-2/3 range"});
    // The small nonzero reals are tested against the PDF/A-2/3 minimum; zero never reaches a
    // finding.
    for (const double value : facts.word_reals_below)
        if (limits::real_below_minimum(value))
            finding(Finding::RealMinimum,
                    {id, loc + " contains nonzero real value " + plain_decimal(value) + " below the PDF/A-2/3 minimum"});
    // Every name length the lexer kept gives its own finding until the list is full.
    for (const size_t length : facts.name_lengths)
        if (length > limits::kMaxNameLength)
            finding(Finding::NameLength, {id, loc + " contains a name of " + std::to_string(length) +
                                                  " bytes, exceeding the 127-byte limit"});
}

void SummaryRecorder::state_pushed(const ContentPlace& place, size_t depth) {
    // Depth 28 is allowed, so the first finding comes at depth 29 and each deeper q adds one until
    // the list is full; such findings carry no object id.
    if (depth > kGraphicsStateNestingLimit && keeps(Finding::GraphicsStateNesting))
        finding(Finding::GraphicsStateNesting,
                {std::nullopt, place.location + " reaches graphics-state nesting depth " + std::to_string(depth)});
}

inline void SummaryRecorder::untagged(const ContentPlace& place, const MarkedContentStack& marked_content,
                                      std::string_view kind) {
    // Only real content is judged; the other early exit spares the stack walk once the list is
    // full.
    if (!place.real_content || !keeps(Finding::UntaggedContent)) return;
    // Content inside any open /Artifact sequence or any sequence with an MCID counts as accounted
    // for, however deep it is nested.
    if (marked_content.any_artifact() || marked_content.any_mcid()) return;
    // Findings carry the content stream's id and a message such as "… contains path painting that
    // is neither /Artifact nor tagged real content".
    finding(Finding::UntaggedContent, place.content_id,
            {place.location, " contains ", kind, " that is neither /Artifact nor tagged real content"});
}

bool SummaryRecorder::icc_cmyk(const pdf::Object& space) const {
    // Only array spaces can be ICCBased, so names such as DeviceCMYK give false.
    if (!space.is_array()) return false;
    // Every space in force was decided when it was selected: an error there
    // ended the run.
    const auto decided = icc_cmyk_->find(ObjectKey::record(*space.array));
    // A space missing from the memo, or memoised as not four-component ICCBased, gives false.
    return decided != icc_cmyk_->end() && decided->second;
}

void SummaryRecorder::path_painted(const ContentPlace& place, const ExecutionState& state, bool strokes, bool fills) {
    const GraphicsState& gs = state.current;
    // Each side counts only when it is painted: a fill with fill overprint on tests the fill space
    // alone, even if stroke overprint is set too.
    const bool overprinted_cmyk = (strokes && gs.stroke_overprint && icc_cmyk(gs.stroke_space)) ||
                                  (fills && gs.fill_overprint && icc_cmyk(gs.fill_space));
    // Overprint mode 0 gives no finding; with mode 1 and one overprinted ICC CMYK side painted the
    // message quotes "overprint mode 1".
    if (overprinted_cmyk && gs.overprint_mode != 0 && keeps(Finding::IccCmykOverprint))
        finding(Finding::IccCmykOverprint, {std::nullopt, place.location + " paints ICCBased CMYK with overprint mode " +
                                                              std::to_string(gs.overprint_mode) +
                                                              " and enabled overprinting"});
    // Every painted path is also judged for tagging, whatever its colour.
    untagged(place, state.marked_content, "path painting");
}

// Built at every text shown: inline.
inline FontUseStore::RunView SummaryRecorder::kept_run(std::string_view bytes, std::optional<int64_t> mcid,
                                                         std::optional<PdfObjectId> page,
                                                         bool inside_actual_text) const {
    // Without coverage the run keeps its MCID, and its page only when it has an MCID, so a merge
    // can ask coverage on the page where the record lands.
    if (!coverage_) return FontUseStore::RunView{mcid, mcid ? page : std::nullopt, bytes, inside_actual_text};
    // With coverage the answer is settled now: inside a marked /ActualText, or an MCID on a known
    // page that a structure element covers; the MCID and page are then dropped.
    const bool covered = inside_actual_text || (mcid && page && coverage_->covers(*page, *mcid));
    return FontUseStore::RunView{std::nullopt, std::nullopt, bytes, covered};
}

inline void SummaryRecorder::text(const ContentPlace& place, const ExecutionState& state, const ShownText& shown) {
    const MarkedContentStack& marked_content = state.marked_content;
    // The run carries no bytes of its own here; the shown strings travel separately, and the
    // innermost MCID is the one that names the structure element.
    font_uses_.text(summary_.font_uses, *shown.font, shown.kind, state.current.render_mode, shown.strings,
                    kept_run({}, marked_content.innermost_mcid(), place.page, marked_content.any_actual_text()));
}

void SummaryRecorder::text_shown(const ContentPlace& place, const ExecutionState& state, const ShownText& shown) {
    // A show with no strings changes nothing: no language, tagging or font finding.
    if (shown.strings.empty()) return;
    // Language and tagging findings concern real content only, while font uses are gathered for
    // all content.
    if (place.real_content) {
        if (!has_language(state.marked_content) && keeps(Finding::TextWithoutLang))
            finding(Finding::TextWithoutLang, place.content_id,
                    {place.location, " text has no local, inherited, or catalog /Lang"});
        untagged(place, state.marked_content, "text");
    }
    // Text shown with no font records no font use.
    if (shown.font) text(place, state, shown);
}

void SummaryRecorder::painted(const ContentPlace& place, const MarkedContentStack& marked_content, Painting painting) {
    // Any painting that is not a shading is reported as an inline image.
    untagged(place, marked_content, painting == Painting::Shading ? "shading" : "inline image");
}

void SummaryRecorder::rendering_intent(std::string_view intent, const std::string& location) {
    // Sanitized before comparing, so the stored key and the standard test see the same text.
    std::string text = text::sanitize_utf8(intent);
    if (!is_standard_rendering_intent(text))
        first_location(&ContentExecutionSummary::nonstandard_rendering_intents, std::move(text), location);
}

void SummaryRecorder::inline_image(const InlineImage& image, const std::string& location) {
    // Each fact keeps the location of the first inline image that shows it.
    auto first = [&location](std::optional<std::string>& kept) {
        if (!kept) kept = location;
    };
    if (image.lzw_filter) first(summary_.lzw_inline_image);
    if (image.pdfa2_forbidden_filter) first(summary_.pdfa2_forbidden_inline_filter);
    if (image.interpolate) first(summary_.interpolated_inline_image);
    // An inline image's intent joins the same first-location map as the ri operator's.
    if (image.intent) rendering_intent(*image.intent, location);
}

Result<void, PdfError> SummaryRecorder::group(const ContentPlace& place, const pdf::Dictionary& group) {
    // An error resolving /S ends the call; a missing or non-name /S simply marks nothing.
    TESSORA_TRY(type, place.resolver.name(group, "S"));
    // Only the page number is recorded, so several groups on one page mark it once at most, as
    // transparency() allows.
    if (type && *type == "Transparency") transparency(place.page_number);
    return {};
}

bool SummaryRecorder::structure_fact(const ContentPlace& place, int64_t mcid) {
    // True only when a page is known and the exact (page, MCID) pair is among the MCIDs whose
    // structure element carries a language.
    return languages_ && place.page && languages_->contains({*place.page, mcid});
}

bool SummaryRecorder::structure_facts_on(const ContentPlace& place) const {
    if (!languages_ || !place.page) return false;
    // lower_bound at the smallest MCID finds the first entry for this page, if any; an entry for a
    // later page means none.
    const auto first = languages_->lower_bound({*place.page, std::numeric_limits<int64_t>::min()});
    return first != languages_->end() && first->first == *place.page;
}

void SummaryRecorder::marked_content_opened(const ContentPlace& place, const MarkedContentOpening& opening) {
    // enclosing is the stack before this opening, so its MCID and artifact tests describe what
    // surrounds the new sequence.
    const MarkedContentStack& enclosing = opening.enclosing;
    auto push = [&](Finding kind, std::string_view text) {
        if (keeps(kind)) finding(kind, {place.content_id, place.location + std::string(text)});
    };
    // Tested for every operator, BMC included, since an /Artifact tag alone decides it.
    const bool is_artifact = opening.tag && opening.tag->is_name("Artifact");
    if (is_artifact && enclosing.any_mcid())
        push(Finding::ArtifactInsideTagged, " contains /Artifact marked content inside tagged content");
    // BMC carries no property list, so nothing below applies to it.
    if (opening.op == MarkedContentOperator::BMC) return;
    const pdf::Dictionary* properties = opening.properties;
    if (opening.op == MarkedContentOperator::BDC) {
        const MarkedContent& opened = *opening.opened;
        if (properties && opening.tag->is_name("Span") && !opened.has_lang) {
            // A Span's own MCID counts too: its structure element's language
            // is the language of the Span.
            const bool actual_text = present_not_null(*properties, "ActualText");
            // /ActualText counts by presence, while /Alt and /E must resolve to strings; a
            // property that fails to resolve is treated as absent.
            const bool alt = resolves_to_string(place.resolver, *properties, "Alt");
            const bool expansion = resolves_to_string(place.resolver, *properties, "E");
            // The Span is judged only when it has a text property and neither an enclosing /Lang,
            // an enclosing structure language nor its own MCID's language covers it.
            if ((actual_text || alt || expansion) && !has_language(enclosing) && !opened.structure_fact) {
                if (actual_text)
                    push(Finding::SpanActualTextWithoutLang,
                         " Span marked content /ActualText has no local, inherited, or catalog /Lang");
                if (alt) push(Finding::SpanAltWithoutLang, " Span marked content /Alt has no local, inherited, or catalog /Lang");
                if (expansion)
                    push(Finding::SpanEWithoutLang, " Span marked content /E has no local, inherited, or catalog /Lang");
            }
        }
        // An MCID marks every form on the path as holding tagged content.
        if (opened.has_mcid) tagged_content(place.form_path);
        // Checked on the enclosing stack, so the Span findings above and this one can both come
        // from one BDC.
        if (opened.has_mcid && enclosing.any_artifact())
            push(Finding::TaggedInsideArtifact, " contains tagged content inside /Artifact marked content");
    }
    // Reached by BDC and by any other operator that carries properties; the /Lang test is of
    // presence only, and its value is judged below.
    if (!properties || !properties->find("Lang")) return;
    // The property list's /Lang under each profile's grammar.
    const std::string label = place.location + " marked-content property list";
    // Each profile's grammar gives its own finding list, so one tag can fail one profile and pass
    // another.
    const std::array<std::pair<metadata::language::LanguageGrammar, Finding>, 3> grammars = {{
        {metadata::language::is_language_tag, Finding::MarkedContentLangPdfA1},
        {metadata::language::is_language_tag_pdfa23, Finding::MarkedContentLangPdfA2},
        {metadata::language::is_language_tag_pdfua1, Finding::MarkedContentLangPdfUa1},
    }};
    for (const auto& [grammar, kind] : grammars) {
        // A profile whose list is full is skipped without inspecting the tag again.
        if (!keeps(kind)) continue;
        if (auto failure =
                metadata::language::inspect_dictionary_with(place.resolver, *properties, std::nullopt, label, grammar))
            finding(kind, std::move(*failure));
    }
}

Result<void, PdfError> SummaryRecorder::form(const ContentPlace& place, std::optional<PdfObjectId> id,
                                             const pdf::Dictionary& form) {
    // Uses are counted under the form's object id; a direct form with no id counts nowhere.
    if (id) add_uses(summary_.form_xobject_uses[*id].uses, 1);
    // An error while looking for a transparency group ends the call before anything is marked.
    TESSORA_TRY(transparent, transparency_group_present(place.resolver, form));
    if (transparent) transparency(place.page_number);
    return {};
}

Result<void, PdfError> SummaryRecorder::image(const ContentPlace& place, const MarkedContentStack& marked_content,
                                              const pdf::Dictionary& image, XObjectContext context) {
    // Only a Do paints the image in this content; an image reached as mask or alternate is not
    // judged for tagging.
    if (context == XObjectContext::Do) untagged(place, marked_content, "image XObject");
    // The cheap lookup first spares resolution when there is no /SMask; a resolution error ends
    // the call, and an /SMask that resolves to null marks nothing.
    if (image.find("SMask")) {
        TESSORA_TRY(mask, place.resolver.entry(image, "SMask"));
        if (mask && !mask->is_null()) transparency(place.page_number);
    }
    return {};
}

void SummaryRecorder::inherited_resources(const ContentPlace& place, const std::set<std::string>& names) {
    // An empty set gives no finding.
    if (names.empty()) return;
    // All inherited names go into one finding, listed once each as "/A, /B".
    finding(Finding::InheritedPageResources,
            {place.content_id, place.location + " refers to resources inherited from its page: " + join_names(names)});
}

void SummaryRecorder::page_fact(PageFact fact) {
    // Each fact only turns on; nothing here turns one off.
    switch (fact) {
        case PageFact::Annotations: summary_.has_page_annotations = true; break;
        case PageFact::WidgetAnnotations: summary_.has_widget_annotations = true; break;
        case PageFact::Actions: summary_.has_actions = true; break;
    }
}

Result<void, PdfError> SummaryRecorder::colour_space(const Resolver& resolver, const pdf::Object& space,
                                                     const SelectionPlace& where) {
    // An ICCBased space is asked for its components once, at its first
    // selection of any kind, so that a profile that does not resolve ends
    // the run where it is first selected.
    if (space.is_array()) {
        const pdf::Array& array = *space.array;
        // The answer is kept per array identity, so later selections and icc_cmyk() read it
        // without resolving again; only an ICCBased array whose profile resolves to a stream with
        // /N 4 is CMYK.
        TESSORA_TRY_VOID(memoised(*icc_cmyk_, ObjectKey::record(array), [&]() -> Result<bool, PdfError> {
            if (array.size() < 2 || !array[0].is_name("ICCBased")) return false;
            // A resolution error here ends the run at the first selection, as the comment above
            // asks; a profile that is not a stream is simply not CMYK.
            TESSORA_TRY(profile, resolver.resolve(array[1]));
            if (!profile || !profile->is_stream()) return false;
            TESSORA_TRY(components, resolver.integer(*profile->stream->dictionary, "N"));
            return components && *components == 4;
        }));
    }
    // Every selection, array or not, reaches the selection list.
    keep_selection(space, where);
    return {};
}

void SummaryRecorder::keep_selection(const pdf::Object& space, const SelectionPlace& where) {
    // The identity is written into storage kept between selections, and
    // copied only when it is new.
    if (append_selection_identity(selection_identity_, space, where)) {
        // The set of identities lives in the owned objects, so every recorder sharing them adds a
        // given identity at most once.
        auto& selections = *summary_.owned.selections;
        if (selections.find(selection_identity_) != selections.end()) return;
        selections.insert(selection_identity_);
    }
    // Reached by a new identity or, when append_selection_identity gives false, by every
    // selection.
    summary_.selected_colour_spaces.push_back(SelectedColourSpace{space, where.text()});
}

void SummaryRecorder::keep_graphics_state(const pdf::Object& dictionary, ResourceKey key) {
    // Only when extgstate_seen_ takes the key and dictionary as new is a use added, so each is
    // listed once per run.
    if (extgstate_seen_.emplace(key, dictionary.as_dictionary()).second)
        summary_.extgstate_uses.push_back(ExtGStateUse{dictionary, std::move(key)});
}

Result<void, PdfError> SummaryRecorder::graphics_state(const ContentPlace& place, const pdf::Object& dictionary,
                                                       ResourceKey key) {
    // The use is kept before the transparency test, so it stays listed even when that test fails.
    keep_graphics_state(dictionary, std::move(key));
    // A resolution error in the dictionary ends the call; transparency marks the page once found.
    TESSORA_TRY(transparent, extgstate_introduces_transparency(place.resolver, *dictionary.as_dictionary()));
    if (transparent) transparency(place.page_number);
    return {};
}

void SummaryRecorder::xobject(const pdf::Object& object, ResourceKey key, XObjectContext context) {
    // The object and key are stored only at the first use of a key; later calls count uses and add
    // context flags.
    auto [it, added] = summary_.xobject_uses.try_emplace(key);
    XObjectUse& use = it->second;
    // After the first use the key is not moved, so later callers keep nothing from it.
    if (added) {
        use.object = object;
        use.key = std::move(key);
    }
    // Every call counts one use, whatever its context.
    add_uses(use.uses, 1);
    switch (context) {
        case XObjectContext::Do: use.invoked_by_do = true; break;
        case XObjectContext::Appearance: use.used_as_appearance = true; break;
        case XObjectContext::Alternate: use.used_as_alternate = true; break;
        case XObjectContext::Mask: use.used_as_mask = true; break;
        case XObjectContext::SoftMask: use.used_as_smask = true; break;
    }
}

void SummaryRecorder::tagged_content(std::span<const PdfObjectId> form_path) {
    // Remembered so that a merge of this record marks the parent's form path too.
    saw_mcid_ = true;
    // Only forms already counted under their id get the flag; ids missing from form_xobject_uses
    // are passed over.
    for (const PdfObjectId& form : form_path) {
        auto use = summary_.form_xobject_uses.find(form);
        if (use != summary_.form_xobject_uses.end()) use->second.has_mcid = true;
    }
}

std::unique_ptr<ContentRecorder> SummaryRecorder::nested() const {
    // The arena, names and rebuilt arrays are shared with the record; the other owned parts start
    // fresh.
    OwnedObjects owned;
    owned.arena = summary_.owned.arena;
    owned.names = summary_.owned.names;
    owned.rebuilt_arrays = summary_.owned.rebuilt_arrays;
    // No coverage, so the record keeps each run's MCID and page for the merge to judge on the page
    // where it lands.
    auto record = std::make_unique<SummaryRecorder>(std::move(owned), nullptr, languages_);
    // The ICC decisions are shared, so a space decided in the parent or any record is not resolved
    // again.
    record->icc_cmyk_ = icc_cmyk_;
    return record;
}

RecordingSize SummaryRecorder::merge(const ContentRecorder& merged, const MergePlace& place) {
    // Records come from nested(), so they are summary recorders too.
    const auto& record = static_cast<const SummaryRecorder&>(merged);
    RecordingSize work;
    // A record that keep_for_replay() found empty, with no MCID seen, adds nothing and costs
    // nothing.
    if (record.holds_nothing_) return work;
    MergeMemo& memo = record.merged_;
    // The memo lives in the record and names the recorder it last merged into; a repeat into the
    // same serial skips the parts a first merge already added in full.
    const bool again = memo.into == serial_;
    // A merge into a different recorder starts the memo over, so its font indexes and unchanged
    // marks are rebuilt.
    if (!again) {
        memo = {};
        memo.into = serial_;
    }
    const ContentExecutionSummary& recorded = record.summary_;
    // Every recorded location gets this place's marker and location, so a finding inside a form
    // names where the form was invoked.
    auto at_place = [&place](std::string_view text) { return with_location(text, place.marker, place.location); };
    // work counts each entry read and its bytes, the measure a caller uses to price the merge.
    auto read = [&work](size_t bytes) {
        ++work.entries;
        work.bytes += bytes;
    };

    // Selections are merged at every place, since their locations differ with the place.
    for (const SelectedColourSpace& selection : recorded.selected_colour_spaces) {
        read(selection.location.size());
        keep_selection(selection.colour_space, at_place(selection.location));
    }
    // Resource keys name objects, never places: a record's uses are filed
    // under the keys a run here would give them.
    if (!again)
        for (const ExtGStateUse& use : recorded.extgstate_uses) {
            // Graphics-state uses are filed under their keys, which do not depend on the place, so
            // a repeat adds nothing and they are read once only.
            read(0);
            keep_graphics_state(use.dictionary, use.key);
        }
    // A repeat skips the fonts only when nothing in the font store changed since the last merge
    // and that merge either leaned on no coverage or is for the same page.
    const bool fonts_unchanged = again && memo.fonts_unchanged_at == font_uses_.changes() &&
                                 (!memo.covered || memo.page == place.page);
    if (!fonts_unchanged && !recorded.font_uses.empty()) {
        const FontsMerged fonts = merge_font_uses(record, place, again, work);
        // A merge that changed the fonts leaves no mark, so the next repeat merges them again.
        memo.fonts_unchanged_at = fonts.changed ? std::nullopt : std::optional<uint64_t>(font_uses_.changes());
        memo.covered = fonts.covered;
        memo.page = place.page;
    }
    // Findings are taken in Finding order, with the place prefixed, at every merge.
    for (size_t kind = 0; kind < kFindingCount; ++kind) {
        for (const RuleFailure& finding : recorded.*kFindingLists[kind]) {
            // Once a kind's list is full the rest of that kind is not read, and its cost is not
            // counted.
            if (!keeps(Finding(kind))) break;
            read(finding.message.size());
            this->finding(Finding(kind), {finding.object_id, at_place(finding.message)});
        }
    }
    // A recorded inline-image fact fills only a field still empty here.
    if (!again)
        for (size_t kind = 0; kind < std::size(kInlineImages); ++kind)
            if (const std::optional<std::string>& first = recorded.*kInlineImages[kind]; first && !(summary_.*kInlineImages[kind]))
                summary_.*kInlineImages[kind] = at_place(*first);
    // Use counts are added and context flags ORed at every merge, one entry read per key.
    for (const auto& [key, recorded_use] : recorded.xobject_uses) {
        read(0);
        auto [it, added] = summary_.xobject_uses.try_emplace(key);
        XObjectUse& use = it->second;
        if (added) {
            use.object = recorded_use.object;
            use.key = key;
        }
        // Every merge adds the record's full count, so a form invoked twice counts its XObject
        // uses twice.
        add_uses(use.uses, recorded_use.uses);
        use.invoked_by_do |= recorded_use.invoked_by_do;
        use.used_as_alternate |= recorded_use.used_as_alternate;
        use.used_as_mask |= recorded_use.used_as_mask;
        use.used_as_smask |= recorded_use.used_as_smask;
        use.used_as_appearance |= recorded_use.used_as_appearance;
    }
    // Forms are merged by id; operator[] creates a use for a form not yet seen here.
    for (const auto& [id, recorded_use] : recorded.form_xobject_uses) {
        read(0);
        FormXObjectUse& use = summary_.form_xobject_uses[id];
        add_uses(use.uses, recorded_use.uses);
        use.has_mcid |= recorded_use.has_mcid;
    }
    // First locations merge once and only for keys absent here, keeping the earliest place.
    if (!again)
        for (auto map : kFirstLocations)
            for (const auto& [key, location] : recorded.*map) {
                read(key.size() + location.size());
                if (!(summary_.*map).contains(key)) (summary_.*map).emplace(key, at_place(location));
            }
    // Transparency on any page of the record marks the page where it is merged, not the record's
    // own page numbers.
    if (!recorded.transparent_pages.empty()) transparency(place.page_number);
    // The facts only turn on, so a repeat could add nothing and is skipped.
    if (!again)
        for (auto flag : kFacts) summary_.*flag = summary_.*flag || recorded.*flag;
    // An MCID anywhere in the record marks every form on this place's path as holding tagged
    // content.
    if (record.saw_mcid_) tagged_content(place.form_path);
    return work;
}

namespace {

// What a font use's Type 0 text kept whole holds: what reading it costs.
RecordingSize kept_text_size(const KeptText& kept) {
    // Only the rendered texts and the runs' bytes count; texts never rendered cost no bytes.
    RecordingSize size;
    for (const uint32_t text : kept.rendered) size.bytes += kept.texts[text].size();
    size.entries += kept.runs.size();
    for (const FontTextRun& run : kept.runs) size.bytes += kept.bytes(run).size();
    return size;
}

}  // namespace

SummaryRecorder::FontsMerged SummaryRecorder::merge_font_uses(const SummaryRecorder& record, const MergePlace& place,
                                                              bool again, RecordingSize& work) {
    // indexes maps each record position to its index in this summary's font uses, set on the first
    // merge into this recorder.
    const std::vector<FontUse>& recorded = record.summary_.font_uses;
    std::vector<size_t>& indexes = record.merged_.font_uses;
    // unchanged_at holds the store's change count after a merge that neither changed nor leaned on
    // coverage; 0 means the use must be merged again.
    std::vector<uint64_t>& unchanged_at = record.merged_.unchanged_at;
    if (!again) {
        indexes.assign(recorded.size(), 0);
        unchanged_at.assign(recorded.size(), 0);
    }
    auto at_place = [&place](std::string_view text) { return with_location(text, place.marker, place.location); };
    FontsMerged merged;
    for (size_t position = 0; position < recorded.size(); ++position) {
        const FontUse& use = recorded[position];
        // Skipped when the use here has not changed since that count: a use merged at count 7 and
        // last changed at 5 is passed over.
        if (again && unchanged_at[position] && font_uses_.changed_at(indexes[position]) <= unchanged_at[position]) {
            // Found as the last merge left it, at the cost of a look.
            ++work.bytes;
            continue;
        }
        ++work.entries;
        bool changed = false;
        bool covered = false;
        // Only a first merge looks the use up; a repeat reuses the stored index.
        if (!again) {
            const size_t uses_before = summary_.font_uses.size();
            indexes[position] = font_uses_.font_use_index(summary_.font_uses, use.font, at_place(use.label), use.key,
                                                          use.kind, use.render_mode, use.identity_encoding);
            // A use that was not already kept here grows the list, which is itself a change.
            changed = summary_.font_uses.size() != uses_before;
        }
        const size_t index = indexes[position];
        FontUse& here = summary_.font_uses[index];
        // The codes are merged for this page with this recorder's coverage; the result tells
        // whether codes were added and whether coverage decided any.
        const ShownCodes::Added codes = here.codes.add_record(use.codes, place.page, coverage_);
        work.bytes += use.codes.tagged_outside_actual_text.size() * sizeof(ByteCodes);
        changed = changed || codes.codes;
        covered = codes.covered;
        // A record keeps its text whole.
        if (const KeptText* recorded_text = std::get_if<KeptText>(&use.type0_text)) {
            // Type 0 text kept whole in the record is merged according to what is kept here:
            // identity text or kept text.
            const auto [text_changed, text_covered] = merge_type0_text(record, position, index, *recorded_text, place,
                                                                       work);
            changed = changed || text_changed;
            covered = covered || text_covered;
        }
        // Noting the change lets other records' skip tests see that this use moved on.
        if (changed) font_uses_.note_change(index);
        // A covered merge depends on the page, so it leaves 0 and the next repeat merges again.
        unchanged_at[position] = changed || covered ? 0 : font_uses_.changes();
        merged.changed = merged.changed || changed;
        merged.covered = merged.covered || covered;
    }
    return merged;
}

SummaryRecorder::FontsMerged SummaryRecorder::merge_type0_text(const SummaryRecorder& record, size_t position,
                                                               size_t index, const KeptText& recorded_text,
                                                               const MergePlace& place, RecordingSize& work) {
    FontUse& here = summary_.font_uses[index];
    FontsMerged merged;
    // Identity text here reads the record's text through a cache of recent readings, and its cost
    // is counted only when it was read.
    if (IdentityText* identity = std::get_if<IdentityText>(&here.type0_text)) {
        const IdentityText::Extent before = identity->extent();
        const IdentityRead reading = read_identity_text(record, position, index, *identity, place);
        // Changed is judged by the identity text's extent alone, before against after.
        merged.changed = identity->extent() != before;
        merged.covered = reading.covered;
        if (reading.read) {
            const RecordingSize read = kept_text_size(recorded_text);
            work.entries += read.entries;
            work.bytes += read.bytes;
        }
        return merged;
    }
    // Otherwise the text here is kept text too, and its changes show in the counts compared below.
    KeptText& text_here = std::get<KeptText>(here.type0_text);
    const std::array<size_t, 3> held_before = {text_here.texts.size(), text_here.rendered.size(),
                                               text_here.runs.size()};
    // The record's texts in their order, which is the order a run here
    // would have met them in.
    std::vector<uint32_t> texts_here;
    // texts_here maps each record text index to its index here, so rendered entries and runs can
    // refer to it.
    texts_here.reserve(recorded_text.texts.size());
    for (const std::string& text : recorded_text.texts)
        texts_here.push_back(font_uses_.kept_text(text_here, index, text));
    // Rendered texts are kept by their mapped index, in the record's order.
    for (const uint32_t text : recorded_text.rendered) font_uses_.keep_rendered(text_here, index, texts_here[text]);
    // Each run is judged through kept_run on this page, so coverage here can turn a run the record
    // kept outside /ActualText into one inside.
    for (const FontTextRun& run : recorded_text.runs) {
        const FontUseStore::RunView kept =
            kept_run(recorded_text.bytes(run), run.mcid, place.page, run.inside_actual_text);
        // Covered only when this recorder's coverage moved a run inside that the record had
        // outside, which makes the result page-dependent.
        merged.covered = merged.covered || (kept.inside_actual_text && !run.inside_actual_text);
        font_uses_.keep_distinct_run(text_here, index, kept, texts_here[run.text]);
    }
    const std::array<size_t, 3> held_after = {text_here.texts.size(), text_here.rendered.size(),
                                              text_here.runs.size()};
    // A change is any growth in texts, rendered entries or runs.
    merged.changed = held_after != held_before;
    // The whole kept text is charged, whether or not anything was added.
    const RecordingSize read = kept_text_size(recorded_text);
    work.entries += read.entries;
    work.bytes += read.bytes;
    return merged;
}

SummaryRecorder::IdentityRead SummaryRecorder::read_identity_text(const SummaryRecorder& record, size_t position,
                                                                  size_t index, IdentityText& identity,
                                                                  const MergePlace& place) const {
    // The record's text at this position must be kept text; merge_type0_text reaches here only
    // then.
    const KeptText& text = std::get<KeptText>(record.summary_.font_uses[position].type0_text);
    const std::optional<uint8_t> odd_byte_before = identity.rendered_odd_byte();
    // The readings are sized to the record's font uses on the first call after they changed in
    // number.
    if (record.identity_readings_.size() != record.summary_.font_uses.size())
        record.identity_readings_.resize(record.summary_.font_uses.size());
    auto& readings = record.identity_readings_[position];
    // A reading is reused when it went into the same recorder and use from the same odd-byte state
    // and was either page-independent or made on this page; its stored odd byte is then applied
    // without reading.
    for (const std::optional<IdentityReading>& reading : readings) {
        if (reading && reading->into == serial_ && reading->use == index &&
            reading->odd_byte_before == odd_byte_before && (reading->on_any_page || reading->page == place.page)) {
            // read_again restores the state the reading left, and the result reports no read,
            // covered only when the reading was page-bound.
            identity.read_again(reading->odd_byte_after);
            return {false, !reading->on_any_page};
        }
    }
    // Tagged text outside a marked /ActualText asks the page whether a
    // structure element covers it. A reading where none did read all of its
    // text as outside every /ActualText, as much as any page can add: the
    // sets hold what a reading on another page would add.
    bool covered = false;
    // Every run is read as inside or outside /ActualText for this page, through the same coverage
    // test as kept_run.
    text.read_into(identity, true, [&](const FontTextRun& run) {
        const bool inside = kept_run({}, run.mcid, place.page, run.inside_actual_text).inside_actual_text;
        covered = covered || (inside && !run.inside_actual_text);
        return inside;
    });
    // The readings shift one place toward the end, dropping the oldest, and the new one goes
    // first.
    std::move_backward(readings.begin(), readings.end() - 1, readings.end());
    // A reading that no structure element covered is kept for any page and stores no page; a
    // covered one is bound to this page.
    readings.front() = IdentityReading{serial_, index, !covered, covered ? place.page : std::nullopt,
                                       odd_byte_before, identity.rendered_odd_byte()};
    return {true, covered};
}

RecordingSize SummaryRecorder::size() const {
    // Counts what merge() would read from this record, so a caller can price a replay before
    // making it.
    RecordingSize size;
    auto add = [&size](size_t bytes) {
        ++size.entries;
        size.bytes += bytes;
    };
    // Each selection costs an entry and its location's bytes.
    for (const SelectedColourSpace& selection : summary_.selected_colour_spaces) add(selection.location.size());
    // Graphics-state uses and, below, XObject and form uses cost an entry each and no bytes, as
    // merge() reads them.
    size.entries += summary_.extgstate_uses.size();
    for (const FontUse& use : summary_.font_uses) {
        // Measured as the bytes shown, which a replay stands for, not as
        // what is kept of them: the steps of a replay follow from this.
        // A record keeps its text whole.
        const KeptText* kept = std::get_if<KeptText>(&use.type0_text);
        // Each font use costs its label and its codes tagged outside /ActualText.
        add(use.label.size() + use.codes.tagged_outside_actual_text.size() * sizeof(ByteCodes));
        // Only a use whose Type 0 text is kept whole adds the cost of its text.
        if (!kept) continue;
        const RecordingSize text = kept_text_size(*kept);
        size.entries += text.entries;
        size.bytes += text.bytes;
    }
    // Every kept finding costs an entry and its message.
    for (auto list : kFindingLists)
        for (const RuleFailure& finding : summary_.*list) add(finding.message.size());
    size.entries += summary_.xobject_uses.size();
    size.entries += summary_.form_xobject_uses.size();
    // First-location entries cost their key and location.
    for (auto map : kFirstLocations)
        for (const auto& [key, location] : summary_.*map) add(key.size() + location.size());
    return size;
}

void SummaryRecorder::keep_for_replay() {
    // A replay merges the summary alone.
    font_uses_.clear();
    // Only needed while this recorder runs; a replay merges through the summary and the memo.
    extgstate_seen_.clear();
    // Built once and held until exit, so every call compares against the same empty summary.
    static const ContentExecutionSummary& kNothing = kept_until_exit(ContentExecutionSummary{});
    // A record with no MCID and a summary equal to an empty one merges as nothing at all.
    holds_nothing_ = !saw_mcid_ && summary_ == kNothing;
}

}  // namespace tessora::content
