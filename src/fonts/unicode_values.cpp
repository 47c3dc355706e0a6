// Unicode values of ToUnicode CMaps: reserved values in the CMaps of fonts
// that the rendered-text check does not read, and text mapped to a Private
// Use Area without an /ActualText that replaces it.
#include "fontfile/tounicode.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace tessora::fonts {

Result<void, PdfError> inspect_unicode_values(FontModel& model, FontResources& resources,
                                              FontSummary& findings) {
    if (model.visible && !model.codes().rendered.empty()) return {};  // the rendered-text check read its CMap
    TESSORA_TRY(cmap, model.to_unicode(resources));
    if (cmap && cmap->has_reserved_value())
        findings.unicode_value_pdfua1.push_back(
            font_failure(model, "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"));
    return {};
}

Result<void, PdfError> inspect_unicode_pua_actual_text(FontModel& model, FontResources& resources,
                                                       FontSummary& findings) {
    if (model.codes().shown.empty()) return {};
    TESSORA_TRY(cmap, model.to_unicode(resources));
    if (!cmap) return {};
    const bool composite = model.kind() == FontKind::Type0;
    if (composite && !model.dictionary().find("Encoding")) return {};

    // A destination with an unpaired surrogate holds no text here; the
    // rendered-text check reports the codes it belongs to.
    auto maps_to_pua = [&](std::string_view code) { return cmap->maps_to_private_use(code); };
    bool found = false;
    if (composite) {
        TESSORA_TRY(text, model.type0_text(resources));
        found = text && std::any_of(text->codes_outside_actual_text.begin(), text->codes_outside_actual_text.end(),
                                    maps_to_pua);
    } else {
        for (const uint8_t code : model.codes().outside_actual_text.codes()) {
            const char byte = char(code);
            if ((found = maps_to_pua(std::string_view(&byte, 1)))) break;
        }
    }
    if (found)
        findings.unicode_pua_actual_text.push_back(
            font_failure(model, "maps rendered text to the Unicode Private Use Area without enclosing /ActualText"));
    return {};
}

}  // namespace tessora::fonts
