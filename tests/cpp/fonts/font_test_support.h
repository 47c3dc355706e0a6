// Running the font inspection over documents built in a test.
#pragma once

#include "content/summary.h"
#include "fonts/font_inspection.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessora::test_fonts {

// One text-showing operation with its bytes, as a test writes it.
struct TextRun {
    std::optional<int64_t> mcid;
    std::optional<PdfObjectId> object;
    std::string bytes;
    bool inside_actual_text = false;
};

// A Type 0 font's text as content keeps it: each equal text once, the
// `rendered` texts in order, and each of `runs`.
inline void keep_type0_text(content::FontUse& use, const std::vector<std::string>& rendered,
                            const std::vector<TextRun>& runs) {
    content::KeptText& text = std::get<content::KeptText>(use.type0_text);
    auto kept = [&text](const std::string& bytes) {
        for (uint32_t index = 0; index < text.texts.size(); ++index)
            if (text.texts[index] == bytes) return index;
        return text.add_text(bytes);
    };
    for (const std::string& shown : rendered) text.rendered.push_back(kept(shown));
    for (const TextRun& run : runs)
        text.runs.push_back(content::FontTextRun{run.mcid, run.object, kept(run.bytes), run.inside_actual_text});
}

// A use of the indirect font `number 0 obj`, as content execution records
// it: `shown` rendered outside mode 3, `runs` the operations. The bytes are
// kept whatever the font's kind; the font checks read them of Type 0 fonts
// only, as content keeps them of those only.
inline content::FontUse indirect_use(uint32_t number, int64_t render_mode = 0, std::string shown = {},
                                             std::vector<TextRun> runs = {}) {
    content::FontUse use;
    use.font = pdf::Object::make_reference({number, 0});
    use.render_mode = render_mode;
    use.label = "font object " + std::to_string(number) + " 0";
    use.codes.rendered.add(shown);
    for (const TextRun& run : runs) use.codes.add_operation(run.bytes, run.mcid, run.object, run.inside_actual_text);
    keep_type0_text(use, {shown}, runs);
    use.key = ResourceKey::object({number, 0});
    return use;
}

// The key content gives a direct dictionary it met `first_use`th.
inline ResourceKey direct_key(const pdf::Object& dictionary, uint64_t first_use = 0, uint32_t level = 0) {
    return ResourceKey::direct(DirectResource{first_use, level, dictionary.dictionary});
}

// A use of a direct font dictionary under the resource name `name` on page 1,
// the `first_use`th direct dictionary content met.
inline content::FontUse direct_use(pdf::Object dictionary, const std::string& name, uint64_t first_use = 0) {
    content::FontUse use;
    use.font = dictionary;
    use.label = "direct font /" + name + " in page 1";
    use.key = direct_key(dictionary, first_use);
    return use;
}

// The messages of the findings, in order.
inline std::vector<std::string> messages(const std::vector<RuleFailure>& failures) {
    std::vector<std::string> texts;
    for (const auto& failure : failures) texts.push_back(failure.message);
    return texts;
}

// The messages of a list, each without the label of font 5.
inline std::vector<std::string> texts(const std::vector<RuleFailure>& list) {
    const std::string label = "font object 5 0 ";
    std::vector<std::string> out;
    for (const RuleFailure& failure : list) {
        EXPECT_EQ(failure.object_id, (PdfObjectId{5, 0}));
        out.push_back(failure.message.starts_with(label) ? failure.message.substr(label.size()) : failure.message);
    }
    return out;
}

// The texts after the subject `label`, as font findings spell them.
inline std::vector<std::string> font_messages(const std::string& label, const std::vector<std::string>& texts) {
    std::vector<std::string> messages;
    for (const auto& text : texts) messages.push_back(label + " " + text);
    return messages;
}

// "<list>: <message>" for every finding of the summary's lists whose name
// begins with one of `lists`, walking the summary's table of lists in its
// order. With a `label`, every such finding must name font object 5 0 and
// begin with the label, which is left out.
inline std::vector<std::string> finding_lines(const fonts::FontSummary& summary,
                                              std::initializer_list<std::string_view> lists,
                                              std::string_view label = {}) {
    std::vector<std::string> lines;
    for (const auto& list : fonts::kFontSummaryLists) {
        if (std::none_of(lists.begin(), lists.end(), [&](std::string_view l) { return list.name.starts_with(l); }))
            continue;
        for (const RuleFailure& failure : summary.*list.member) {
            std::string_view message = failure.message;
            if (!label.empty()) {
                EXPECT_EQ(failure.object_id, (PdfObjectId{5, 0})) << message;
                EXPECT_TRUE(message.starts_with(label)) << message;
                message.remove_prefix(std::min(label.size(), message.size()));
            }
            lines.push_back(std::string(list.name) + ": " + std::string(message));
        }
    }
    return lines;
}

inline Result<fonts::FontSummary, PdfError> inspect_fonts(
    const pdf::Document& doc, std::vector<content::FontUse> uses, SafetyLimits limits = {}) {
    test_support::TestInspection inspection(limits);
    content::ContentExecutionSummary content;
    content.font_uses = std::move(uses);
    return fonts::inspect(inspection.context(doc), content, false);
}

}  // namespace tessora::test_fonts
