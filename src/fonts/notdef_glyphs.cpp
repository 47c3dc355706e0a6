// The .notdef references of rendered codes: simple fonts through the glyph
// names of their /Encoding, Type 0 fonts through the CIDs of their CMap.
#include "content/font_encoding.h"
#include "fontfile/encodings.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"

#include <algorithm>

namespace tessora::fonts {

namespace {

constexpr std::string_view kNotdefByteText = "references the .notdef glyph for a rendered byte";
constexpr std::string_view kNotdefCidText = "references the .notdef glyph for a rendered CID";
constexpr std::string_view kNotdefOperatorText = "references the .notdef glyph from a PDF/UA-1 text showing operator";

bool names_notdef(const fontfile::encodings::SimpleFontEncoding& encoding, const content::ByteCodes& codes) {
    for (uint8_t code : codes.codes())
        if (encoding.glyph_name(code) == ".notdef") return true;
    return false;
}

}  // namespace

Result<void, PdfError> inspect_rendered_notdef_glyphs(FontModel& model, FontResources& resources,
                                                      FontSummary& findings) {
    // Fonts with no rendered codes add nothing, and returning here spares building their encoding
    // or CIDs.
    if (model.codes().rendered.empty()) return {};
    if (is_simple(model.kind())) {
        TESSORA_TRY(encoding, model.encoding(resources));
        // One rendered byte whose encoding glyph name is .notdef is enough, and each call pushes
        // the failure at most once.
        if (names_notdef(*encoding, model.codes().rendered))
            findings.notdef_glyph.push_back(font_failure(model, kNotdefByteText));
    } else if (model.kind() == FontKind::Type0) {
        TESSORA_TRY(rendered, model.rendered_cids(resources));
        // Only the front CID is compared with 0, so the check relies on CID 0, when rendered,
        // coming first in this list.
        if (rendered && !rendered->empty() && rendered->front() == 0)
            findings.notdef_glyph.push_back(font_failure(model, kNotdefCidText));
    }
    return {};
}

// Every text-showing operation counts here, also those in rendering mode 3.
Result<void, PdfError> inspect_pdfua_notdef_glyphs(FontModel& model, FontResources& resources,
                                                   FontSummary& findings) {
    // This reads `shown` rather than `rendered`, so codes shown in rendering mode 3 count here,
    // unlike in the rendered check.
    if (model.codes().shown.empty()) return {};
    bool found = false;
    if (is_simple(model.kind())) {
        TESSORA_TRY(encoding, model.encoding(resources));
        found = names_notdef(*encoding, model.codes().shown);
    } else if (model.kind() == FontKind::Type0) {
        TESSORA_TRY(text, model.type0_text(resources));
        // For Type 0 fonts the flag comes from the font's text model, and a null model leaves
        // `found` false; fonts of any other kind never report here.
        found = text && text->an_operation_shows_cid_0;
    }
    if (found) findings.notdef_glyph_pdfua1.push_back(font_failure(model, kNotdefOperatorText));
    return {};
}

}  // namespace tessora::fonts
