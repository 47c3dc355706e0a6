// The operands of one running stream: the tokens of the content lexer read
// as objects, numbers, names and strings directly, the first array of an
// operator whose elements are all of those (TJ's array) into storage reused
// by every operator, other arrays and dictionaries through the object
// reader's parser.
#pragma once

#include "content/content_lexer.h"
#include "content/content_syntax.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/object.h"
#include "pdf/parser.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {

class OperandReader {
public:
    // Arrays are measured against `thresholds` as they are read.
    OperandReader(std::string_view bytes, ContentLexer& lexer, const ValueThresholds& thresholds)
        : bytes_(bytes), lexer_(lexer), thresholds_(thresholds) {}

    [[gnu::always_inline]] pdf::lex::Token next() { return lexer_.next(); }

    // The scalar a token stands for, written into `out`; false for anything
    // else. Operands are written where they stay: a value built aside and
    // copied in at once is read back before its stores have landed.
    [[gnu::always_inline]] bool scalar(const pdf::lex::Token& token, pdf::Object& out) {
        using pdf::lex::TokenType;
        switch (token.type) {
            case TokenType::Integer: out = pdf::Object::make_integer(token.integer); return true;
            case TokenType::Real: out = pdf::Object::make_real(token.real); return true;
            case TokenType::LiteralString:
                // Most strings stand as written, which the lexer saw while it read them.
                if (!lexer_.string_as_written()) return scalar_decoded(token, out);
                out = pdf::Object::make_string(token.text);
                return true;
            default: return scalar_decoded(token, out);
        }
    }

    // The array or dictionary that `token` opens; none when it does not read.
    // `beyond` is set when the value may lie beyond the thresholds: an array
    // of scalars is told by its elements, any other container is walked.
    std::optional<pdf::Object> container(const pdf::lex::Token& token, bool& beyond);

    // The operator has run: its operands' reused storage is free again.
    void operator_done() {
        flat_array_taken_ = false;
        kept_ = 0;
    }

private:
    // The scalars that may need decoding; the rare ones kept out of line.
    [[gnu::noinline]] bool scalar_decoded(const pdf::lex::Token& token, pdf::Object& out);
    // Decoded bytes that live until the operator has run: in storage every
    // operator reuses while they fit, else in the arena of the run.
    std::string_view keep(std::string_view bytes);
    // The object reader's hexadecimal strings: white space passed over, an odd
    // final digit completed with 0, any other byte refused.
    std::optional<std::string_view> decode_hex(std::string_view hex);
    std::optional<pdf::Object> flat_array(bool& beyond);

    static constexpr size_t kMaxStoreSize = 64 * 1024;

    std::string_view bytes_;
    ContentLexer& lexer_;
    const ValueThresholds& thresholds_;
    // Decoded strings and parsed containers of this run; names and strings
    // without escapes view the bytes.
    pdf::ObjectArena arena_;
    std::optional<pdf::ObjectParser> parser_;
    std::string scratch_;
    std::string hex_;
    std::vector<pdf::Object> items_;
    pdf::Array flat_;
    bool flat_array_taken_ = false;
    std::string store_;
    size_t kept_ = 0;
};

}  // namespace tessora::content
