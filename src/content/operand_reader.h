// The operands of one running stream: the tokens of the content lexer read
// as objects, numbers, names and strings directly, the first array of an
// operator whose elements are all of those (TJ's array) into storage reused
// by every operator, other arrays and dictionaries through the object
// reader's parser. Each operation's operands are read onto a stack up to its
// operator, and measured against the recorder's thresholds on the way.
#pragma once

#include "content/content_lexer.h"
#include "content/recorder.h"
#include "content/syntax_records.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/object.h"
#include "pdf/parser.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {

// The operator that ends an operation, and where it starts.
struct OperatorToken {
    std::string_view name;
    size_t start = 0;
};

class OperandReader {
public:
    OperandReader(ContentLexer& lexer, const ValueThresholds& thresholds)
        : bytes_(lexer.bytes()), lexer_(lexer), thresholds_(thresholds) {}

    // Reads the operands of the next operation onto the stack and gives its
    // operator. False at the end of the bytes, where operands without an
    // operator are dropped, and at a token that reads as neither, which the
    // syntax check lets no stream run into: both end the run. Inline in the
    // run loop, as are the lexer's steps it takes.
    [[gnu::always_inline]] bool read_operation(OperatorToken& op) {
        using pdf::lex::TokenType;
        RunningToken token;
        for (;;) {
            lexer_.next(token);
            // Numbers, nearly every operand, measured as they are read.
            switch (token.type) {
                case TokenType::Integer:
                    operands_.push_back(pdf::Object::make_integer(token.integer));
                    beyond_ |= thresholds_.integer_beyond(token.integer);
                    continue;
                case TokenType::Real:
                    operands_.push_back(pdf::Object::make_real(token.real));
                    beyond_ |= thresholds_.real_beyond(token.real);
                    continue;
                case TokenType::Keyword:
                    // Operators have at most three bytes; true, false and null more.
                    if (token.text.size() > 3) {
                        if (scalar_decoded(token, operands_.emplace_back())) continue;
                        operands_.pop_back();
                    }
                    op = OperatorToken{token.text, token.start};
                    return true;
                case TokenType::ArrayOpen:
                case TokenType::DictOpen: {
                    auto value = container(token);
                    if (!value) return false;
                    operands_.push_back(*value);
                    continue;
                }
                case TokenType::End:
                case TokenType::Error: return false;
                default: {
                    pdf::Object& operand = operands_.emplace_back();
                    if (!scalar(token, operand)) return false;
                    beyond_ |= may_lie_beyond(operand, thresholds_);
                }
            }
        }
    }
    std::span<const pdf::Object> operands() const { return operands_; }
    // Whether an operand read may lie beyond the thresholds: an array of
    // scalars is told by its elements, any other container may.
    bool operands_beyond() const { return beyond_; }

    // The operator has run: its operands and their reused storage are free
    // again.
    void operator_done() {
        operands_.clear();
        beyond_ = false;
        flat_array_taken_ = false;
        kept_ = 0;
    }

private:
    // The scalar a token stands for, written into `out`; false for anything
    // else. Operands are written where they stay: a value built aside and
    // copied in at once is read back before its stores have landed.
    [[gnu::always_inline]] bool scalar(const RunningToken& token, pdf::Object& out) {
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
    // The scalars that may need decoding; the rare ones kept out of line.
    [[gnu::noinline]] bool scalar_decoded(const RunningToken& token, pdf::Object& out);
    // The array or dictionary that `token` opens; none when it does not read.
    // Sets `beyond_` when the value may lie beyond the thresholds.
    std::optional<pdf::Object> container(const RunningToken& token);
    std::optional<pdf::Object> flat_array();
    // Decoded bytes that live until the operator has run: in storage every
    // operator reuses while they fit, else in the arena of the run.
    std::string_view keep(std::string_view bytes);
    // Where `size` bytes may be written into that storage, none when they do
    // not fit; what is written is kept by adding its length to kept_.
    char* room_in_store(size_t size);
    // The object reader's hexadecimal strings: white space passed over, an odd
    // final digit completed with 0, any other byte refused.
    std::optional<std::string_view> decode_hex(std::string_view hex);

    static constexpr size_t kMaxStoreSize = 64 * 1024;

    std::string_view bytes_;
    ContentLexer& lexer_;
    const ValueThresholds& thresholds_;
    std::vector<pdf::Object> operands_;
    bool beyond_ = false;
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
