/*
 * Checks the rendered codes of Type 3 fonts. Each code's glyph name, taken from the font's
 * encoding, must have a /CharProcs entry; .notdef is noted; and the width the procedure declares
 * by d0 or d1 is compared with /Widths. type3_charproc_width reads only the procedure's leading
 * tokens, so any other opening declares no width.
 */
#include "fonts/type3_font.h"

#include "content/content_lexer.h"
#include "content/font_encoding.h"
#include "fontfile/encodings.h"
#include "fontfile/strict_decimal.h"
#include "fonts/font_checks.h"
#include "fonts/font_dictionaries.h"
#include "fonts/glyph_widths.h"

#include <array>
#include <cstdio>

namespace tessora::fonts {

namespace {

// Up to the first seven tokens of the procedure, as the content lexer reads
// them: a delimiter ends a token ("d0/x0" is the operator and a name) and
// comments are dropped. A digit run and an operator written together stay
// one word: "500 0d0" is two tokens, not three, so it declares no width.
size_t leading_tokens(std::string_view procedure, std::array<std::string_view, 7>& tokens) {
    content::ContentLexer lexer(procedure);
    size_t count = 0;
    // Seven tokens are enough for both forms: "wx wy d0" uses three and "wx wy llx lly urx ury d1"
    // uses seven.
    while (count < tokens.size()) {
        const auto token = lexer.next_bounds();
        if (!token) break;
        tokens[count++] = procedure.substr(token->start, token->end - token->start);
    }
    return count;
}

std::string type3_width_text(uint8_t code, double procedure_width, double dictionary_width) {
    char text[160];
    std::snprintf(text, sizeof text, " width %.3f in its /CharProc but %.3f in /Widths", procedure_width,
                  dictionary_width);
    return "has rendered Type3 byte " + std::to_string(code) + text;
}

}  // namespace

// "500 0 d0" gives 500 and "500 0 0 0 10 10 d1" gives 500. "q 500 0 d0" gives none, since its
// first token is not a strict decimal.
std::optional<double> type3_charproc_width(std::string_view procedure) {
    std::array<std::string_view, 7> tokens;
    const size_t count = leading_tokens(procedure, tokens);
    if (count == 0) return std::nullopt;
    const auto width = fontfile::read_strict_decimal(tokens[0]);
    if (!width) return std::nullopt;
    // Only the operator's position is checked; the tokens between the width and the operator are
    // not parsed.
    if (count >= 3 && tokens[2] == "d0") return width;
    if (count >= 7 && tokens[6] == "d1") return width;
    return std::nullopt;
}

Result<void, PdfError> inspect_rendered_type3_glyphs(FontModel& model, FontResources& resources,
                                                     FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    if (model.codes().rendered.empty()) return {};
    const pdf::Dictionary& font = model.dictionary();
    const pdf::Object* stored_procedures = font.find("CharProcs");
    if (!stored_procedures) return {};
    TESSORA_TRY(procedures, resolver.resolve(*stored_procedures));
    if (!procedures || !procedures->is_dictionary()) return {};
    TESSORA_TRY(encoding, model.encoding(resources));
    TESSORA_TRY(widths, model.widths(resolver));

    for (const unsigned code : model.codes().rendered.codes()) {
        const uint8_t byte = uint8_t(code);
        const auto name = encoding->glyph_name(byte);
        if (!name) continue;
        if (*name == ".notdef")
            findings.notdef_glyph.push_back(
                font_failure(model, "references the .notdef glyph for a rendered byte"));
        // Stays 0 for a missing procedure, a non-stream entry or an undeclared width, and such
        // glyphs are compared as width 0.
        double procedure_width = 0;
        std::optional<pdf::Object> procedure;
        // The glyph name is used directly as the /CharProcs key.
        if (const pdf::Object* stored = procedures->dictionary->find(*name)) {
            TESSORA_TRY(found, resolver.resolve(*stored));
            procedure = found;
        }
        if (!procedure) {
            // A missing procedure goes to the same presence list as missing Type 1 glyphs.
            findings.type1_glyph_presence.push_back(
                font_failure(model, "has no Type3 /CharProcs entry for rendered byte " + std::to_string(code)));
        } else if (procedure->is_stream()) {
            TESSORA_TRY(bytes, resources.decode_font_stream(*procedure->stream));
            procedure_width = type3_charproc_width(bytes).value_or(0.0);
        }
        TESSORA_TRY(dictionary_width, widths->width(resolver, byte));
        // Codes that /Widths does not cover are not compared.
        if (dictionary_width && widths_disagree(procedure_width, *dictionary_width))
            findings.glyph_width.push_back(
                font_failure(model, type3_width_text(byte, procedure_width, *dictionary_width)));
    }
    return {};
}

}  // namespace tessora::fonts
