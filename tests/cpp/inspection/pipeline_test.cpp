/*
 * Tests the inspection pipeline, which turns a prepared document and a syntax scan into an
 * InspectionSummary. decide_inspector_skips is checked with a table: each row pairs per-inspector
 * switches with facts from the content and document-feature summaries, and gives the skips it
 * expects. into_inspections_with_syntax is run on hand-built documents. The encrypted stub keeps
 * only the header, a normal run fills every part, and an inspector error ends the run with that
 * error. from_bytes_with_inspections is run on writer-made files, both when loading and scanning
 * succeed and when either fails.
 */
#include "inspection/pipeline.h"

#include "support/doc_builder.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::inspection {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::ref;

// The skips of the switched inspectors, by name, in table order.
InspectorSkips skips(bool xobjects, bool actions, bool forms, bool annotations, bool unicode_names, bool fonts) {
    // Designated initializers must follow the declaration order of InspectorSkips, so a reordered
    // struct stops this from compiling rather than quietly swapping flags.
    return InspectorSkips{.xobjects = xobjects,
                          .actions = actions,
                          .forms = forms,
                          .annotations = annotations,
                          .unicode_names = unicode_names,
                          .fonts = fonts};
}

// Sets all six switches to one value, which gives the run-all, skip-all and out-of-range rows.
InspectionOptions every_switch(InspectorSwitch value) {
    return InspectionOptions{
        .xobjects = value, .actions = value, .forms = value, .annotations = value, .unicode_names = value, .fonts = value};
}

// Each row sets the options and seven document facts, then compares the whole InspectorSkips
// struct, so one wrong flag fails the row.
TEST(InspectorSkips, SwitchesAndDocumentFacts) {
    struct Case {
        const char* name;
        InspectionOptions options;
        bool fonts_used, xobjects_used, page_annotations, widgets, page_actions;
        bool acro_form, interactive_entries;
        InspectorSkips expected;
    };
    // Default options let the document facts decide, as the first two rows show: nothing present
    // skips every inspector but unicode_names, and everything present skips none.
    const InspectionOptions decide{};
    const InspectionOptions run = every_switch(InspectorSwitch::Run);
    const InspectionOptions skip = every_switch(InspectorSwitch::Skip);
    // Only xobjects is forced to Skip; the other switches keep their defaults and follow the
    // document.
    InspectionOptions only_xobjects_skipped;
    only_xobjects_skipped.xobjects = InspectorSwitch::Skip;
    // unicode_names has nothing to decide on: only Skip skips it.
    const std::vector<Case> cases = {
        {"decide, nothing in the document", decide, false, false, false, false, false, false, false,
         skips(true, true, true, true, false, true)},
        {"decide, everything in the document", decide, true, true, true, true, true, true, true,
         skips(false, false, false, false, false, false)},
        {"run whatever the document holds", run, false, false, false, false, false, false, false,
         skips(false, false, false, false, false, false)},
        {"skip whatever the document holds", skip, true, true, true, true, true, true, true,
         skips(true, true, true, true, true, true)},
        {"AcroForm without widgets runs forms and actions", decide, false, false, false, false, false, true, true,
         skips(true, false, false, true, false, true)},
        {"only link annotations: annotations run, forms skip", decide, false, false, true, false, false, false,
         false, skips(true, true, true, false, false, true)},
        {"a widget runs forms", decide, false, false, true, true, false, false, false,
         skips(true, true, false, false, false, true)},
        {"page actions run actions", decide, false, false, false, false, true, false, false,
         skips(true, false, true, true, false, true)},
        {"xobjects skipped by switch although invoked", only_xobjects_skipped, true, true, true, true, true, true,
         true, skips(true, false, false, false, false, false)},
        {"a value outside the switch decides", every_switch(InspectorSwitch(7)), false, true, false, false, false,
         false, false, skips(false, true, true, true, false, true)},
    };
    // Each case builds a content summary and a feature summary from its flags and leaves
    // everything else at its default.
    for (const Case& c : cases) {
        content::ContentExecutionSummary content;
        // One empty font use is enough for fonts to count as used.
        if (c.fonts_used) content.font_uses.push_back({});
        // Any entry in xobject_uses counts as a use; the key 4 0 is arbitrary.
        if (c.xobjects_used) content.xobject_uses[ResourceKey::object({4, 0})] = {};
        content.has_page_annotations = c.page_annotations;
        content.has_widget_annotations = c.widgets;
        content.has_actions = c.page_actions;
        features::document_features::DocumentFeatureSummary features;
        features.has_acro_form = c.acro_form;
        features.has_interactive_entries = c.interactive_entries;
        // The case name is printed on failure to show which row broke.
        EXPECT_EQ(decide_inspector_skips(c.options, content, features), c.expected) << c.name;
    }
}

// A scan summary with something in every part, so that what is copied and
// what is dropped shows.
core::syntax::SyntaxSummary busy_scan() {
    // The header, the object limits and the two stream-syntax flags are all set, so each test can
    // see which of them reach the summary.
    core::syntax::SyntaxSummary scan;
    scan.header.header_valid = true;
    scan.header.last_trailer_id = "id";
    scan.object_limits.integers_out_of_range = {{1, 0}, {0, 0}};
    scan.object_limits.names_over_127 = {{3, 0}};
    // These two flags reappear in summary.stream_syntax after a full run, so the scan's flags move
    // into the stream-syntax part.
    scan.hex_string_odd_length = true;
    scan.xref_eol_invalid = true;
    return scan;
}

// An encrypted document marked inspection_skipped keeps the scan's header; every other part of the
// summary stays at its default.
TEST(Pipeline, EncryptedStubKeepsOnlyTheHeader) {
    PreparedDocument prepared;
    // Objects are added through this reference, so they travel with prepared when it is moved into
    // the pipeline.
    ValidationPreparation& preparation = prepared.loaded;
    prepared.document.version = "1.6";
    prepared.document.encrypted = true;
    prepared.document.inspection_skipped = true;
    // An LZW stream is added so that a stub run that still inspected streams would show up in
    // stream_syntax.
    add_object(preparation.object_document, 1,
               preparation.object_document.stream(
                   preparation.object_document.make_dictionary(std::vector<pdf::DictionaryEntry>{
                       {"Filter", preparation.object_document.name("LZWDecode")}}),
                   "x"));
    finish_document(preparation.object_document);

    core::syntax::SyntaxSummary scan = busy_scan();
    // The header is copied before scan is moved, so the result can be compared with it.
    const core::syntax::HeaderSummary header = scan.header;
    auto result = into_inspections_with_syntax(std::move(prepared), "%PDF-1.6\n", SafetyLimits{},
                                               std::move(scan), InspectionOptions{});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->document.version, "1.6");
    EXPECT_TRUE(result->document.inspection_skipped);
    const InspectionSummary& summary = result->inspections;
    EXPECT_EQ(summary.header, header);
    EXPECT_EQ(summary.object_limits, core::object_limits::ObjectLimitsSummary{});
    EXPECT_EQ(summary.stream_syntax, core::stream_syntax::StreamSyntaxSummary{});
    EXPECT_EQ(summary.content, content::ContentExecutionSummary{});
    EXPECT_EQ(summary.document_features, features::document_features::DocumentFeatureSummary{});
    EXPECT_TRUE(summary.unicode_names.empty());
    // Unlike a full run, the stub does not keep the object document.
    EXPECT_EQ(summary.object_document, nullptr);
}

// A full run keeps the header and object limits from the scan and finds the LZW stream in the
// object document.
TEST(Pipeline, RunsEveryInspectorOnAPreparedDocument) {
    const std::string bytes = "%PDF-1.7\n1 0 obj\n<< /Length 4 /Filter /LZWDecode >>\nstream\nDATA\nendstream\nendobj\n";
    PreparedDocument prepared;
    ValidationPreparation& preparation = prepared.loaded;
    prepared.document.version = "1.7";
    prepared.document.page_count = 0;
    pdf::Document& doc = preparation.object_document;
    // The offset of DATA in bytes is given as the stream's data offset, so Length 4 matches the
    // four bytes found there and no length mismatch is reported.
    size_t data = bytes.find("DATA");
    add_object(doc, 1,
               doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{
                              {"Length", integer(4)}, {"Filter", doc.name("LZWDecode")}}),
                          "DATA", static_cast<int64_t>(data)));
    finish_document(doc);
    // The page list is set to an empty vector, matching page_count 0.
    preparation.pages = std::vector<core::page_tree::PageEntry>{};

    core::syntax::SyntaxSummary scan = busy_scan();
    // The limits are copied before scan is moved; they are expected back unchanged.
    const core::object_limits::ObjectLimitsSummary limits_found = scan.object_limits;
    auto result = into_inspections_with_syntax(std::move(prepared), bytes, SafetyLimits{}, std::move(scan),
                                               InspectionOptions{});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->document.version, "1.7");
    const InspectionSummary& summary = result->inspections;
    EXPECT_TRUE(summary.header.header_valid);
    EXPECT_EQ(summary.object_limits, limits_found);
    // Object 1 0 is reported because its Filter is LZWDecode.
    EXPECT_EQ(summary.stream_syntax.lzw_streams, (std::vector<PdfObjectId>{{1, 0}}));
    EXPECT_TRUE(summary.stream_syntax.length_mismatches.empty());
    EXPECT_TRUE(summary.stream_syntax.hex_string_odd_length);
    EXPECT_TRUE(summary.stream_syntax.xref_eol_invalid);
    // The object document survives a full run, and object 1 0 can still be found in it.
    ASSERT_NE(summary.object_document, nullptr);
    EXPECT_NE(summary.object_document->find({1, 0}), nullptr);
}

// Object 2 refers to itself, and stream 1 takes its Length from that reference. Resolving it goes
// deeper until max_reference_depth is reached.
TEST(Pipeline, AnInspectorErrorEndsTheRun) {
    PreparedDocument prepared;
    ValidationPreparation& preparation = prepared.loaded;
    pdf::Document& doc = preparation.object_document;
    add_object(doc, 2, ref(2));
    add_object(doc, 1, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Length", ref(2)}}),
                                  "DATA", 0));
    finish_document(doc);
    preparation.pages = std::vector<core::page_tree::PageEntry>{};
    // An empty scan is enough here, because the failure comes from an inspector.
    auto result = into_inspections_with_syntax(std::move(prepared), "DATA", SafetyLimits{}, {},
                                               InspectionOptions{});
    ASSERT_FALSE(result);
    // The error carries the default depth limit, and no partial summary is returned.
    EXPECT_EQ(result.error(), PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth));
}

TEST(Pipeline, FromBytesLoadsScansAndInspects) {
    test_support::PdfWriter writer;
    writer.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    writer.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    // The page's content stream uses LZWDecode, so 4 0 is the one LZW stream expected.
    writer.add_stream(4, "/Filter /LZWDecode", "raw");
    // 3000000000 is above 2147483647, and object 5 0 is expected in integers_out_of_range.
    writer.add_object(5, "3000000000");
    // The two ID hex strings come back as their bytes joined, 0x01 then 0x02, in last_trailer_id.
    writer.finish_table("/Root 1 0 R /ID [<01> <02>]");
    auto result = from_bytes_with_inspections(writer.shared(), SafetyLimits{});
    // The error text is printed if loading, scanning or inspecting fails.
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->document.version, "1.7");
    EXPECT_EQ(result->document.page_count, 1u);
    const InspectionSummary& summary = result->inspections;
    EXPECT_TRUE(summary.header.header_valid);
    // The writer's output is expected to carry the binary comment and nothing after the end
    // marker.
    EXPECT_TRUE(summary.header.binary_comment);
    EXPECT_FALSE(summary.header.post_eof_data);
    EXPECT_EQ(summary.header.last_trailer_id, std::optional<std::string>("\x01\x02"));
    EXPECT_EQ(summary.object_limits.integers_out_of_range, (std::vector<PdfObjectId>{{5, 0}}));
    EXPECT_EQ(summary.stream_syntax.lzw_streams, (std::vector<PdfObjectId>{{4, 0}}));
    EXPECT_FALSE(summary.stream_syntax.indirect_object_syntax_invalid);
}

// Errors from loading and from scanning come back unchanged rather than as an empty summary.
TEST(Pipeline, FromBytesPassesLoadAndScanErrorsOn) {
    test_support::PdfWriter writer;
    writer.add_object(1, "<< /Type /Catalog >>");
    writer.finish_table("/Root 1 0 R");
    SafetyLimits small;
    // A ten-byte limit is below the size of any file the writer produces, so loading stops with
    // InputTooLarge.
    small.max_input_size = 10;
    auto too_large = from_bytes_with_inspections(writer.shared(), small);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().kind, PdfError::Kind::InputTooLarge);

    SafetyLimits no_revisions;
    // With zero xref revisions allowed, the call fails with reference_depth_exceeded carrying 0.
    no_revisions.max_xref_revisions = 0;
    auto no_scan = from_bytes_with_inspections(writer.shared(), no_revisions);
    ASSERT_FALSE(no_scan);
    EXPECT_EQ(no_scan.error(), PdfError::reference_depth_exceeded(0));
}

}  // namespace
}  // namespace tessora::inspection
