// Running the font inspection over documents built in a test.
#pragma once

#include "content/summary.h"
#include "fonts/font_embedding.h"
#include "support/inspection_context.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessora::test_fonts {

// A use of the indirect font `number 0 obj`, as content execution records
// it: `shown` rendered outside mode 3, `runs` the operations. The bytes are
// kept whatever the font's kind; the font checks read them of Type 0 fonts
// only, as content keeps them of those only.
inline content::FontUse indirect_use(uint32_t number, int64_t render_mode = 0, std::string shown = {},
                                             std::vector<content::FontTextRun> runs = {}) {
    content::FontUse use;
    use.font = pdf::Object::make_reference({number, 0});
    use.render_mode = render_mode;
    use.label = "font object " + std::to_string(number) + " 0";
    use.codes.rendered.add(shown);
    for (const content::FontTextRun& run : runs)
        use.codes.add_operation(run.bytes, run.mcid, run.object, run.inside_actual_text);
    use.shown_bytes = std::move(shown);
    use.runs = std::move(runs);
    use.key = ResourceKey::object({number, 0});
    return use;
}

// A use of a direct font dictionary under the resource name `name` on page 1.
inline content::FontUse direct_use(pdf::Object dictionary, const std::string& name) {
    content::FontUse use;
    use.font = dictionary;
    use.label = "direct font /" + name + " in page 1";
    use.key = ResourceKey::text("page 1/Font/" + name);
    return use;
}

// The messages of the findings, in order.
inline std::vector<std::string> messages(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> texts;
    for (const auto& failure : failures) texts.push_back(failure.message);
    return texts;
}

// The texts after the subject `label`, as font findings spell them.
inline std::vector<std::string> font_messages(const std::string& label, const std::vector<std::string>& texts) {
    std::vector<std::string> messages;
    for (const auto& text : texts) messages.push_back(label + " " + text);
    return messages;
}

inline Result<fonts::FontEmbeddingSummary, PdfError> inspect_fonts(
    const pdf::Document& doc, std::vector<content::FontUse> uses, SafetyLimits limits = {}) {
    test_support::TestInspection inspection(limits);
    content::ContentExecutionSummary content;
    content.font_uses = std::move(uses);
    return fonts::inspect(inspection.context(doc), content, false);
}

}  // namespace tessora::test_fonts
