// The running tokenizer of content bytes: its tokens, their bounds, and the inline images among them.
#include "content/content_lexer.h"

#include <optional>
#include <string>

namespace tessora::content {

namespace {

using pdf::is_pdf_delimiter;
using pdf::is_pdf_whitespace;

}  // namespace

// Tries the long-real reader first; otherwise it classifies the bytes at pos_ as a number or a
// keyword, reports the word to facts_ when present, and sets the number's type and value from
// number_value.
void ContentLexer::long_number_or_keyword(RunningToken& t) {
    if (pdf::lex::read_long_real(buf_, pos_, t, pos_)) {
        // A real that the thresholds of words may pass, unlike those read fast.
        if (facts_) facts_->word(buf_.substr(t.start, pos_ - t.start));
        return;
    }
    const pdf::lex::NumberWord number = pdf::lex::classify_number(buf_, pos_);
    if (!number.is_number()) {
        // keyword reads the token and fills t.text itself before the text is reported.
        keyword(t);
        if (facts_) facts_->word(t.text);
        return;
    }
    t.text = buf_.substr(t.start, number.end - t.start);
    // pos_ moves only once the bytes are known to be a number, so a non-number is handed to
    // keyword from the same position.
    pos_ = number.end;
    if (facts_) facts_->word(t.text);
    const pdf::lex::Number value = pdf::lex::number_value(number, t.text);
    if (value.is_integer) {
        t.type = pdf::lex::TokenType::Integer;
        t.integer = value.integer;
    } else {
        t.type = pdf::lex::TokenType::Real;
        t.real = value.real;
    }
}

// Hands one token to the general object lexer started at pos_, copies its type, start, text and
// matching numeric value, and continues from where that lexer stopped.
void ContentLexer::read_by_object_reader(RunningToken& t) {
    pdf::lex::Lexer reader(buf_, pos_);
    const pdf::lex::Token token = reader.next();
    pos_ = reader.position();
    t.type = token.type;
    t.start = token.start;
    t.text = token.text;
    if (token.type == pdf::lex::TokenType::Integer) t.integer = token.integer;
    else if (token.type == pdf::lex::TokenType::Real) t.real = token.real;
}

// Finds only where the next token begins and ends, without values; returns none at the end of the
// bytes. A token defaults to one byte of kind Other.
std::optional<ContentTokenBounds> ContentLexer::next_bounds() {
    uint8_t c = 0;
    pass_whitespace(c);
    const size_t n = buf_.size();
    if (pos_ >= n) return std::nullopt;
    ContentTokenBounds token{ContentTokenKind::Other, pos_, pos_ + 1};
    switch (buf_[pos_]) {
        case '(': {
            bool as_written = true;
            // An unterminated literal string runs to the end of the bytes.
            token.end = pdf::lex::literal_string_end(buf_, pos_, as_written).value_or(n);
            break;
        }
        case ')':
        case '>':
        case '{':
        // Each of these is a single-byte token of kind Other.
        case '}': break;
        case '/':
            token.kind = ContentTokenKind::Name;
            // The bounds include the slash; the regular run starts after it, so a bare "/" is one
            // byte long.
            token.end = regular_run_end(buf_, pos_ + 1);
            break;
        case '<':
            if (pos_ + 1 < n && buf_[pos_ + 1] == '<') {
                // "<<" is one two-byte token, while ">>" comes out as two separate '>' tokens.
                token.end = pos_ + 2;
            } else {
                const size_t close = hex_string_close(buf_, pos_ + 1);
                // The bounds include the closing '>', or run to the end when the string is
                // unclosed.
                token.end = close == std::string_view::npos ? n : close + 1;
            }
            break;
        case '[': token.kind = ContentTokenKind::ArrayStart; break;
        case ']': token.kind = ContentTokenKind::ArrayEnd; break;
        default:
            token.kind = ContentTokenKind::Word;
            // Any other byte starts a word as a run of regular bytes.
            token.end = regular_run_end(buf_, pos_);
    }
    pos_ = token.end;
    return token;
}

// ------------------------------------------------------------ inline images

namespace {

// The inline-image header keys that are acted on; any other key maps to None and its value is
// skipped.
enum class ImageKey : uint8_t { None, Filter, Interpolate, ColorSpace, Intent };

ImageKey image_key(std::string_view name) {
    // Both the abbreviated and the full key are accepted.
    if (name == "F" || name == "Filter") return ImageKey::Filter;
    if (name == "I" || name == "Interpolate") return ImageKey::Interpolate;
    if (name == "CS" || name == "ColorSpace") return ImageKey::ColorSpace;
    if (name == "Intent") return ImageKey::Intent;
    return ImageKey::None;
}

void note_filter(InlineImage& image, std::string_view name) {
    if (name == "LZW" || name == "LZWDecode") image.lzw_filter = true;
    // Each name is checked on its own, so one disallowed name in a filter array marks the whole
    // image.
    if (!is_pdfa2_inline_filter(name)) image.pdfa2_forbidden_filter = true;
}

bool is_separator(uint8_t c) { return is_pdf_whitespace(c) || is_pdf_delimiter(c); }

// The end of the first EI at or after `from` that stands between a white
// space or delimiter and a white space, a delimiter or the end; the end of
// the bytes when there is none.
size_t inline_image_data_end(std::string_view bytes, size_t from) {
    size_t p = from;
    while ((p = bytes.find("EI", p)) != std::string_view::npos) {
        // For example, the EI in "xEI " is passed over because 'x' comes before it, and an EI at
        // offset 0 never counts because nothing precedes it.
        const bool before = p > 0 && is_separator(uint8_t(bytes[p - 1]));
        const bool after = p + 2 >= bytes.size() || is_separator(uint8_t(bytes[p + 2]));
        if (before && after) return p + 2;
        // The search resumes one byte further on.
        ++p;
    }
    // Without a terminating EI, the image data runs to the end of the bytes.
    return bytes.size();
}

// Reads the image header after BI up to ID; the end of the ID token, or none
// when the bytes end first.
std::optional<size_t> read_inline_image_header(std::string_view bytes, size_t from, InlineImage& image) {
    ImageKey pending = ImageKey::None;
    size_t p = from;
    while (auto token = next_content_token(bytes, p)) {
        p = token->end;
        if (token->kind == ContentTokenKind::Word && token->bytes == "ID") return p;
        // A pending key applies only to the token right after it and is cleared either way.
        const ImageKey key = pending;
        pending = ImageKey::None;
        if (token->kind == ContentTokenKind::Name) {
            switch (key) {
                case ImageKey::None: pending = image_key(token->bytes); break;
                // Only a name value after CS or ColorSpace is kept, already decoded.
                case ImageKey::ColorSpace: image.colour_space = std::move(token->bytes); break;
                case ImageKey::Intent: image.intent = std::move(token->bytes); break;
                case ImageKey::Filter: note_filter(image, token->bytes); break;
                case ImageKey::Interpolate: break;
            }
        } else if (token->kind == ContentTokenKind::ArrayStart && key == ImageKey::Filter) {
            // A Filter array is walked to its closing bracket, nested arrays included, noting each
            // name; if the bytes end first, no header is returned.
            size_t depth = 1;
            while (depth > 0) {
                auto inner = next_content_token(bytes, p);
                if (!inner) return std::nullopt;
                p = inner->end;
                if (inner->kind == ContentTokenKind::ArrayStart) ++depth;
                else if (inner->kind == ContentTokenKind::ArrayEnd) --depth;
                else if (inner->kind == ContentTokenKind::Name) note_filter(image, inner->bytes);
            }
        } else if (token->kind == ContentTokenKind::Word && key == ImageKey::Interpolate) {
            // Only the word true sets interpolate; false or anything else leaves it unset.
            if (token->bytes == "true") image.interpolate = true;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FoundInlineImage> inline_image_at(std::string_view bytes, size_t start) {
    FoundInlineImage found;
    // The header starts right after the two bytes of BI.
    const auto data_start = read_inline_image_header(bytes, start + 2, found.image);
    if (!data_start) return std::nullopt;
    // The span runs from BI to the end of the matching EI.
    found.span = InlineImageSpan{start, inline_image_data_end(bytes, *data_start)};
    return found;
}

InlineImageTokenization ContentLexer::inline_images(size_t from) {
    InlineImageTokenization result;
    seek(from);
    // Nearly every stream has no image: no token walk when no BI is there.
    if (buf_.find("BI", pos_) == std::string_view::npos) return result;
    // Tracks array nesting, so a BI inside an array is treated as an operand and not as the
    // operator.
    size_t depth = 0;
    while (auto token = next_bounds()) {
        if (token->kind == ContentTokenKind::ArrayStart) {
            ++depth;
        } else if (token->kind == ContentTokenKind::ArrayEnd) {
            // An unmatched ']' does not take the depth below zero.
            if (depth > 0) --depth;
        } else if (token->kind == ContentTokenKind::Word && depth == 0 &&
                   buf_.substr(token->start, token->end - token->start) == "BI") {
            auto found = inline_image_at(buf_, token->start);
            // A BI with no ID stops the scan, so any image after it is not found.
            if (!found) break;
            result.images.push_back(std::move(found->image));
            result.spans.push_back(found->span);
            // The scan resumes after EI, so the image data bytes are never tokenized.
            pos_ = found->span.end;
        }
    }
    return result;
}

// ------------------------------------------------- bounds, from the start

std::optional<ContentToken> next_content_token(std::string_view bytes, size_t start) {
    // A fresh lexer for each call, so the bounds are found from `start` with no state carried
    // over.
    ContentLexer lexer(bytes);
    lexer.seek(start);
    const auto bounds = lexer.next_bounds();
    if (!bounds) return std::nullopt;
    ContentToken token;
    token.kind = bounds->kind;
    token.start = bounds->start;
    token.end = bounds->end;
    if (bounds->kind == ContentTokenKind::Name)
        token.bytes = decode_pdf_name(bytes.substr(bounds->start + 1, bounds->end - bounds->start - 1));
    else if (bounds->kind == ContentTokenKind::Word)
        token.bytes.assign(bytes.substr(bounds->start, bounds->end - bounds->start));
    return token;
}

}  // namespace tessora::content
