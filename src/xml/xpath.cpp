/*
 * Decides whether a string is one XPath 1.0 expression without evaluating it, in two passes that
 * each answer false at the first problem and build no tree. tokenize splits the text into tokens
 * ending with an End marker. It decides whether a name or "*" is an operator, a name test, a
 * function, a node type or an axis from the token before it and the character after it. Parser
 * then walks those tokens by recursive descent, one method per grammar rule, holding the vector by
 * reference and only moving a position through it. Parentheses, predicates and arguments are
 * counted against kXPathNestingCap.
 */
#include "xml/xpath.h"

#include "base/depth_guard.h"

#include <array>
#include <vector>

namespace tessora::xml {

namespace {

// The operator kinds below are exactly those is_operator lists; after any of them the tokenizer
// reads a name or "*" as an operand rather than an operator.
enum class Tok : uint8_t {
    LParen, RParen, LBracket, RBracket, Dot, DotDot, At, Comma, ColonColon,
    NameTest,      // "*", "prefix:*" or a QName
    NodeType,      // comment, text, processing-instruction, node (before "(")
    FunctionName,  // any other QName before "("
    AxisName,      // before "::"
    And, Or, Mod, Div, Multiply,
    Slash, DoubleSlash, Pipe, Plus, Minus, Eq, Neq, Lt, Le, Gt, Ge,
    Literal, Number, Variable,
    End,
};

// text views the string given to tokenize, so tokens are only usable while that text lives; the
// End token carries an empty view.
struct Token {
    Tok kind;
    std::string_view text;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of non-ASCII characters count as name characters: the recogniser
// does not need the exact XML name classes.
bool is_name_start(char c) {
    // Digits, '-', '.' and ':' cannot start a name, so "-x" reads as a minus followed by a name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
// Because '-' and '.' continue a name, "a-b" is one name test and subtraction needs a blank, as in
// "a - b". ':' is excluded, so a prefix and its local part are read separately.
bool is_name_char(char c) { return is_name_start(c) || is_digit(c) || c == '-' || c == '.'; }

bool is_operator(Tok t) {
    switch (t) {
        case Tok::And: case Tok::Or: case Tok::Mod: case Tok::Div: case Tok::Multiply:
        case Tok::Slash: case Tok::DoubleSlash: case Tok::Pipe: case Tok::Plus: case Tok::Minus:
        case Tok::Eq: case Tok::Neq: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge:
            return true;
        default:
            return false;
    }
}

// Exact, case-sensitive match against the thirteen XPath axes; a name that is followed by "::" but
// is not listed makes the whole text fail.
bool is_axis_name(std::string_view n) {
    static constexpr std::array<std::string_view, 13> kAxes = {
        "ancestor", "ancestor-or-self", "attribute", "child", "descendant", "descendant-or-self", "following",
        "following-sibling", "namespace", "parent", "preceding", "preceding-sibling", "self"};
    for (std::string_view a : kAxes)
        if (a == n) return true;
    return false;
}

// Only these four names can become a NodeType token, and only when unprefixed and followed by "(".
bool is_node_type(std::string_view n) {
    return n == "comment" || n == "text" || n == "processing-instruction" || n == "node";
}

// Splits the text into tokens with the disambiguation rules of XPath 1.0
// (section 3.7). Returns false on a character no token can start with.
bool tokenize(std::string_view s, std::vector<Token>& out) {
    size_t i = 0;
    const size_t n = s.size();
    // Returns the first index at or after k that is not blank, or n when only blanks remain.
    auto skip_blanks = [&](size_t k) {
        while (k < n && is_blank(s[k])) ++k;
        return k;
    };
    // Returns k unchanged when no name starts there, so callers detect a missing name by comparing
    // the result with its argument.
    auto read_ncname = [&](size_t k) {
        if (k >= n || !is_name_start(s[k])) return k;
        ++k;
        while (k < n && is_name_char(s[k])) ++k;
        return k;
    };
    while (true) {
        i = skip_blanks(i);
        if (i >= n) break;
        // A name or "*" after these tokens is a name test, else an operator.
        const bool operand_expected = out.empty() || [&] {
            const Tok p = out.back().kind;
            return p == Tok::At || p == Tok::ColonColon || p == Tok::LParen || p == Tok::LBracket ||
                   p == Tok::Comma || is_operator(p);
        }();
        const char c = s[i];
        const size_t start = i;
        auto push = [&](Tok kind, size_t end) {
            out.push_back({kind, s.substr(start, end - start)});
            i = end;
        };
        // Yields '\0' past the end, which matches none of the characters tested below, so
        // lookahead never reads out of range.
        auto next = [&](size_t k) { return k < n ? s[k] : '\0'; };
        switch (c) {
            case '(': push(Tok::LParen, i + 1); continue;
            case ')': push(Tok::RParen, i + 1); continue;
            case '[': push(Tok::LBracket, i + 1); continue;
            case ']': push(Tok::RBracket, i + 1); continue;
            case '@': push(Tok::At, i + 1); continue;
            case ',': push(Tok::Comma, i + 1); continue;
            case '|': push(Tok::Pipe, i + 1); continue;
            case '+': push(Tok::Plus, i + 1); continue;
            case '-': push(Tok::Minus, i + 1); continue;
            case '=': push(Tok::Eq, i + 1); continue;
            // A lone '!' starts no token, so the text is refused.
            case '!':
                if (next(i + 1) != '=') return false;
                push(Tok::Neq, i + 2);
                continue;
            case '<': push(next(i + 1) == '=' ? Tok::Le : Tok::Lt, next(i + 1) == '=' ? i + 2 : i + 1); continue;
            case '>': push(next(i + 1) == '=' ? Tok::Ge : Tok::Gt, next(i + 1) == '=' ? i + 2 : i + 1); continue;
            case '/': push(next(i + 1) == '/' ? Tok::DoubleSlash : Tok::Slash, next(i + 1) == '/' ? i + 2 : i + 1); continue;
            // A single ':' is valid only inside a QName, which the name reading below consumes, so
            // meeting one here fails.
            case ':':
                if (next(i + 1) != ':') return false;
                push(Tok::ColonColon, i + 2);
                continue;
            case '*': push(operand_expected ? Tok::NameTest : Tok::Multiply, i + 1); continue;
            // There is no escape inside a literal: it ends at the next quote of the same kind, so
            // "'a\"b'" holds a double quote, and an unclosed literal fails.
            case '"':
            case '\'': {
                const size_t close = s.find(c, i + 1);
                if (close == std::string_view::npos) return false;
                push(Tok::Literal, close + 1);
                continue;
            }
            // Takes an optional prefix, so "$p:x" is one token; "$" with no name fails. A "::"
            // after the name is left for the next token.
            case '$': {
                size_t k = read_ncname(i + 1);
                if (k == i + 1) return false;
                if (next(k) == ':' && next(k + 1) != ':') {
                    const size_t local = read_ncname(k + 1);
                    if (local == k + 1) return false;
                    k = local;
                }
                push(Tok::Variable, k);
                continue;
            }
            default:
                break;
        }
        // Accepts "1", "1.", "1.5" and ".5"; a second '.' ends the number, so "1.2.3" gives the
        // numbers "1.2" and ".3", which the parser then refuses.
        if (is_digit(c) || (c == '.' && is_digit(next(i + 1)))) {
            size_t k = i;
            while (k < n && is_digit(s[k])) ++k;
            if (k < n && s[k] == '.') {
                ++k;
                while (k < n && is_digit(s[k])) ++k;
            }
            push(Tok::Number, k);
            continue;
        }
        if (c == '.') {
            push(next(i + 1) == '.' ? Tok::DotDot : Tok::Dot, next(i + 1) == '.' ? i + 2 : i + 1);
            continue;
        }
        if (!is_name_start(c)) return false;

        size_t k = read_ncname(i);
        const std::string_view first = s.substr(i, k - i);
        // After an operand only the four operator names are valid, so "a b" fails instead of
        // yielding two name tests.
        if (!operand_expected) {
            Tok op;
            if (first == "and") op = Tok::And;
            else if (first == "or") op = Tok::Or;
            else if (first == "mod") op = Tok::Mod;
            else if (first == "div") op = Tok::Div;
            else return false;
            push(op, k);
            continue;
        }
        bool prefixed = false;
        // "p:*" becomes a single name test; "p:" followed by no name fails; "p::x" skips this
        // branch because the colon is doubled.
        if (next(k) == ':' && next(k + 1) != ':') {
            if (next(k + 1) == '*') {
                push(Tok::NameTest, k + 2);
                continue;
            }
            const size_t local = read_ncname(k + 1);
            if (local == k + 1) return false;
            k = local;
            prefixed = true;
        }
        // Blanks may sit between a name and "(" or "::", as in "count (x)", but the token text
        // ends at the name itself.
        const size_t after = skip_blanks(k);
        if (next(after) == '(') {
            push(!prefixed && is_node_type(first) ? Tok::NodeType : Tok::FunctionName, k);
        } else if (!prefixed && next(after) == ':' && next(after + 1) == ':') {
            if (!is_axis_name(first)) return false;
            push(Tok::AxisName, k);
        } else {
            push(Tok::NameTest, k);
        }
    }
    // The End sentinel lets the parser peek without bounds checks.
    out.push_back({Tok::End, {}});
    return true;
}

// Recursive-descent recogniser over the token vector. It is used once through parse_all; pos_ and
// depth_ start at zero and are never reset.
class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : t_(tokens) {}

    // Leftover tokens after a complete expression, as in "a )", make the text fail.
    bool parse_all() { return expr() && peek() == Tok::End; }

private:
    // In range because every advance consumes a token already known to be other than End, so pos_
    // never passes End's index.
    Tok peek() const { return t_[pos_].kind; }
    bool accept(Tok k) {
        if (peek() != k) return false;
        ++pos_;
        return true;
    }

    // Entered for every parenthesised expression, predicate and argument.
    bool nested_expr() {
        // The guard counts this level on depth_ until it goes out of scope. Once more levels are
        // open than kXPathNestingCap allows, it reports exceeded and the parse fails, which bounds
        // recursion for deeply nested text.
        const DepthGuard level(depth_, kXPathNestingCap);
        return !level.exceeded() && expr();
    }

    bool expr() { return binary_chain(0); }

    // Or, And, Equality, Relational, Additive, Multiplicative: one loop per
    // precedence level, so the operator count costs no stack.
    bool binary_chain(int level) {
        // Level 6 is the operand: for "1 + 2 * 3", level 4 reads "1", sees Plus, and calls level
        // 5, which consumes "2 * 3" as a whole.
        if (level == 6) return unary();
        if (!binary_chain(level + 1)) return false;
        // Operators of one level loop here, so "a or b or c" reuses one frame per level instead of
        // recursing per operator.
        while (is_level_operator(level, peek())) {
            ++pos_;
            if (!binary_chain(level + 1)) return false;
        }
        return true;
    }

    static bool is_level_operator(int level, Tok t) {
        switch (level) {
            case 0: return t == Tok::Or;
            case 1: return t == Tok::And;
            case 2: return t == Tok::Eq || t == Tok::Neq;
            case 3: return t == Tok::Lt || t == Tok::Le || t == Tok::Gt || t == Tok::Ge;
            case 4: return t == Tok::Plus || t == Tok::Minus;
            case 5: return t == Tok::Multiply || t == Tok::Div || t == Tok::Mod;
            default: return false;
        }
    }

    bool unary() {
        // Any run of minus signs, such as "--1", is consumed by the loop, so unary negation adds
        // no stack depth.
        while (accept(Tok::Minus)) {
        }
        return union_expr();
    }

    bool union_expr() {
        if (!path_expr()) return false;
        while (accept(Tok::Pipe))
            if (!path_expr()) return false;
        return true;
    }

    bool starts_step(Tok t) const {
        return t == Tok::NameTest || t == Tok::NodeType || t == Tok::AxisName || t == Tok::At || t == Tok::Dot ||
               t == Tok::DotDot;
    }

    bool path_expr() {
        const Tok t = peek();
        if (t == Tok::Slash) {
            ++pos_;
            // A lone "/" is the root and is a complete path, whereas "//" must be followed by a
            // step.
            return starts_step(peek()) ? relative_path() : true;
        }
        if (t == Tok::DoubleSlash) {
            ++pos_;
            return relative_path();
        }
        if (starts_step(t)) return relative_path();
        // Anything that is not a step must be a primary, optionally with predicates and then a
        // path, as in "$v/a" or "f()//b".
        if (!filter_expr()) return false;
        if (accept(Tok::Slash) || accept(Tok::DoubleSlash)) return relative_path();
        return true;
    }

    bool filter_expr() {
        if (!primary()) return false;
        return predicates();
    }

    bool predicates() {
        // Each predicate is a nested expression that must close with "]"; zero predicates are
        // fine.
        while (accept(Tok::LBracket)) {
            if (!nested_expr() || !accept(Tok::RBracket)) return false;
        }
        return true;
    }

    bool primary() {
        switch (peek()) {
            case Tok::Variable:
            case Tok::Literal:
            case Tok::Number:
                ++pos_;
                return true;
            case Tok::LParen:
                ++pos_;
                return nested_expr() && accept(Tok::RParen);
            case Tok::FunctionName:
                ++pos_;
                if (!accept(Tok::LParen)) return false;
                // Zero arguments are accepted; otherwise each comma-separated argument is a nested
                // expression. Function names and argument counts are never checked.
                if (accept(Tok::RParen)) return true;
                do {
                    if (!nested_expr()) return false;
                } while (accept(Tok::Comma));
                return accept(Tok::RParen);
            default:
                return false;
        }
    }

    bool relative_path() {
        // Each "/" or "//" must be followed by another step, so a trailing "a/" fails.
        if (!step()) return false;
        while (accept(Tok::Slash) || accept(Tok::DoubleSlash))
            if (!step()) return false;
        return true;
    }

    bool step() {
        // "." and ".." take no predicates here, so in "..[1]" the "[" is left for the caller,
        // where it does not fit and the parse fails.
        if (accept(Tok::Dot) || accept(Tok::DotDot)) return true;
        if (accept(Tok::AxisName)) {
            if (!accept(Tok::ColonColon)) return false;
        } else {
            // An abbreviated step may start with "@" or with nothing; "@" before a node type, as
            // in "@node()", is accepted too.
            accept(Tok::At);
        }
        if (accept(Tok::NameTest)) return predicates();
        if (peek() == Tok::NodeType) {
            // Only processing-instruction may hold a literal, as in "processing-instruction('x')";
            // the other node types need empty parentheses.
            const bool is_pi = t_[pos_].text == "processing-instruction";
            ++pos_;
            if (!accept(Tok::LParen)) return false;
            if (is_pi) accept(Tok::Literal);
            if (!accept(Tok::RParen)) return false;
            return predicates();
        }
        return false;
    }

    const std::vector<Token>& t_;
    size_t pos_ = 0;
    size_t depth_ = 0;
};

}  // namespace

bool is_xpath_expression(std::string_view text) {
    std::vector<Token> tokens;
    if (!tokenize(text, tokens)) return false;
    // A text that is empty or blank tokenizes to End alone, which is refused here before any
    // parsing.
    if (tokens.size() == 1) return false;  // only the end: no expression
    return Parser(tokens).parse_all();
}

}  // namespace tessora::xml
