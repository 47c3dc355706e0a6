// What the interpreter asks of the colour, transparency, marked-content,
// XObject, pattern and Type 3 parts of content execution. Each is called at
// the place where its operator runs and defined in the file of its part.
#pragma once

#include "base/result.h"
#include "content/interpreter.h"
#include "core/error.h"
#include "pdf/object.h"

#include <span>
#include <string>
#include <string_view>

namespace tessora::content {

// Colour: a colour space selected by CS, cs, sh or an inline image. Names of
// inline images view bytes of the prepared content, which may be dropped
// after the stream has run: whatever is kept must be copied into storage that
// lives as long as the summary.
Result<ColourSelection, PdfError> record_color_space(ContentExecutor& executor, const ExecutionFrame& frame,
                                                     const pdf::Object& color_space, const std::string& location);
// Colour: a device colour operator, which a Default* resource may replace.
// True when the same call from the same frame would record nothing more.
Result<bool, PdfError> record_default_color_space(ContentExecutor& executor, const ExecutionFrame& frame,
                                                  std::string_view default_name, std::string_view device_name);
// Colour: the transparency group of a page.
Result<void, PdfError> record_group_color_space(ContentExecutor& executor, const pdf::Dictionary& page,
                                                const pdf::Dictionary* page_resources, const std::string& location);

// Transparency: whether a used graphics-state dictionary introduces it.
Result<bool, PdfError> extgstate_has_transparency(ContentExecutor& executor, const pdf::Dictionary& extgstate);

// Marked content: BMC, BDC, DP and EMC.
Result<void, PdfError> run_marked_content_operator(ContentExecutor& executor, const ExecutionFrame& frame,
                                                   ExecutionState& state, std::string_view op,
                                                   std::span<const pdf::Object> operands);
// Tagging: painted content of one kind ("path painting", "text", "shading", "inline image").
void record_untagged_content(ContentExecutor& executor, const ExecutionFrame& frame, const ExecutionState& state,
                             std::string_view kind);
// Tagging: the language of shown text.
Result<void, PdfError> check_text_language(ContentExecutor& executor, const ExecutionFrame& frame,
                                           const ExecutionState& state);

// Nested content. Each runs through ContentExecutor::execute_nested_content.
Result<void, PdfError> execute_xobject(ContentExecutor& executor, const ExecutionFrame& frame, ExecutionState& state,
                                       const pdf::Object& entry, XObjectContext context, const std::string& location);
Result<void, PdfError> execute_pattern(ContentExecutor& executor, const ExecutionFrame& frame, ExecutionState& state,
                                       const pdf::Object& entry, const std::string& location);
Result<void, PdfError> execute_type3_glyphs(ContentExecutor& executor, const ExecutionFrame& frame,
                                            ExecutionState& state, const SelectedFont& font, std::string_view bytes);
Result<void, PdfError> execute_appearance_entry(ContentExecutor& executor, const pdf::Object& entry,
                                                const pdf::Dictionary* page_resources, const std::string& location);

}  // namespace tessora::content
