// The operand reader's out-of-line steps: decoded scalars, containers and the storage they are kept in.
#include "content/operand_reader.h"

#include "content/recorder.h"
#include "content/syntax_prepass.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::content {

bool OperandReader::scalar_decoded(const RunningToken& token, pdf::Object& out) {
    using pdf::lex::TokenType;
    switch (token.type) {
        case TokenType::Name: {
            if (facts_) facts_->name(token.text);
            std::string_view name = pdf::lex::decode_name(token.text, scratch_);
            if (name.data() != token.text.data()) name = keep(name);
            out = pdf::Object::make_name(name);
            return true;
        }
        case TokenType::LiteralString: {
            // The lexer met an escape or a carriage return: the string is
            // decoded where its bytes stay, unless too long for that room.
            char* const room = room_in_store(token.text.size());
            if (!room) {
                out = pdf::Object::make_string(keep(pdf::lex::decode_literal_string(token.text, scratch_)));
                return true;
            }
            const size_t length = pdf::lex::decode_literal_string_into(token.text, room);
            kept_ += length;
            out = pdf::Object::make_string(std::string_view(room, length));
            return true;
        }
        case TokenType::HexString: return hex_string(token, out);
        case TokenType::Keyword:
            if (token.text == "true") out = pdf::Object::make_bool(true);
            else if (token.text == "false") out = pdf::Object::make_bool(false);
            else if (token.text == "null") out = pdf::Object::null();
            else return false;
            return true;
        default: return false;
    }
}

OperandReader::Step OperandReader::lexer_step(OperatorToken& op) {
    using pdf::lex::TokenType;
    RunningToken token;
    lexer_.next(token);
    pdf::Object value;
    switch (token.type) {
        case TokenType::Keyword:
            // Operators have at most three bytes; true, false and null more.
            if (token.text.size() > 3 && scalar_decoded(token, value)) break;
            op = OperatorToken{token.text, token.start};
            return Step::Operator;
        case TokenType::ArrayOpen:
        case TokenType::DictOpen: return read_container(token) ? Step::Operand : Step::Failed;
        case TokenType::End: return Step::End;
        case TokenType::Error: fail(); return Step::Failed;
        default:
            if (!scalar(token, value)) {
                fail();
                return Step::Failed;
            }
            beyond_ |= may_lie_beyond(value, thresholds_);
    }
    operands_.push_back(value);
    return Step::Operand;
}

bool OperandReader::read_container(const RunningToken& token) {
    auto value = container(token);
    if (!value) return fail();
    operands_.push_back(*value);
    return true;
}

#if defined(__SSE2__)
namespace {

// Sixteen lanes of nibbles written as their eight pairs, the high nibble of
// each pair first; a lane that is no digit counts as 0.
inline void store_hex_pairs(__m128i nibbles, char* out) {
    const __m128i high = _mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4);
    const __m128i low = _mm_srli_epi16(nibbles, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_or_si128(high, low), _mm_setzero_si128()));
}

// Sixteen bytes read as hexadecimal digits: a bit for each lane that is one,
// and the eight bytes their pairs make, the high digit of each pair first.
// A lane that is no digit gives a nibble below 16 and pairs into no byte
// before it.
struct HexBlock {
    unsigned digits;
    __m128i pairs;
};
[[gnu::always_inline]] inline HexBlock hex_block(const char* in) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // A range moved to the bottom of the signed bytes is one comparison:
    // '0'-'9' to -128..-119, 'a'-'f' (and 'A'-'F' with bit 5 set) to
    // -128..-123.
    const __m128i is_decimal = _mm_cmpgt_epi8(_mm_set1_epi8(-118), _mm_add_epi8(v, _mm_set1_epi8(0x50)));
    const __m128i is_letter = _mm_cmpgt_epi8(
        _mm_set1_epi8(-122), _mm_add_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x1F)));
    const unsigned digits = unsigned(_mm_movemask_epi8(_mm_or_si128(is_decimal, is_letter)));
    // A digit's low four bits, and 9 more for a letter.
    const __m128i nibbles = _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)),
                                         _mm_and_si128(is_letter, _mm_set1_epi8(9)));
    const __m128i joined =
        _mm_and_si128(_mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_epi16(nibbles, 8)), _mm_set1_epi16(0x00FF));
    return {digits, _mm_packus_epi16(joined, joined)};
}

}  // namespace
#endif

namespace {

// Out of line: the rare odd string's facts would cost every string the
// registers they take.
[[gnu::noinline]] void file_odd_hex_string(LimitFactsCollector& facts, std::string_view hex) {
    facts.hex_string_read(hex, true, false);
}

}  // namespace

bool OperandReader::hex_string(const RunningToken& token, pdf::Object& out) {
    const size_t open = token.start + 1;
#if defined(__SSE2__)
    // Most strings are all digits up to their >: decoded into the store in
    // the pass that finds it, sixteen bytes at a time, each block writing
    // eight bytes wherever the string ends in it. Anything else before the
    // > goes the way below, before anything written is kept.
    const char* const data = bytes_.data();
    const char* p = data + open;
    char* const decoded = store_.data() + kept_;
    char* to = decoded;
    for (size_t blocks = std::min((bytes_.size() - open) / 16, (store_.size() - kept_) / 8); blocks != 0; --blocks) {
        const HexBlock block = hex_block(p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), block.pairs);
        const unsigned others = ~block.digits & 0xFFFFu;
        if (others == 0) {
            p += 16;
            to += 8;
            continue;
        }
        const size_t digits = size_t(__builtin_ctz(others));
        if (p[digits] != '>') break;
        const size_t close = size_t(p - data) + digits;
        const size_t length = size_t(to - decoded) + (digits + 1) / 2;
        lexer_.seek(close + 1);
        kept_ += length;
        out = pdf::Object::make_string(std::string_view(decoded, length));
        if (digits % 2 == 1) [[unlikely]] {
            // An odd last digit is completed with 0: the nibble of the >
            // paired with it is dropped.
            decoded[length - 1] = char(uint8_t(decoded[length - 1]) & 0xF0);
            if (facts_) file_odd_hex_string(*facts_, std::string_view(data + open, close - open));
        }
        return true;
    }
#endif
    return spaced_hex_string(open, out);
}

bool OperandReader::spaced_hex_string(size_t open, pdf::Object& out) {
    // White space or another byte among the digits, or near the end of the
    // bytes: the close found first, then the digits decoded.
    const size_t close = ContentLexer::hex_string_close(bytes_, open);
    if (close == std::string_view::npos) {
        lexer_.seek(bytes_.size());
        return false;
    }
    lexer_.seek(close + 1);
    const std::string_view hex = bytes_.substr(open, close - open);
    HexDigits digits;
    auto decoded = decode_hex(hex, digits);
    if (!decoded) return false;
    // NUL counts as a digit to the facts, and makes the string invalid.
    if (facts_) facts_->hex_string_read(hex, digits.odd != (digits.nuls % 2 == 1), digits.nuls != 0);
    out = pdf::Object::make_string(*decoded);
    return true;
}

std::optional<pdf::Object> OperandReader::container(const RunningToken& token) {
    if (token.type == pdf::lex::TokenType::ArrayOpen && !flat_array_taken_) {
        if (auto flat = flat_array()) return flat;
    }
    beyond_ = true;
    if (!parser_) {
        parser_.emplace(arena_, bytes_);
        parser_->set_references_allowed(false);
    }
    pdf::lex::Lexer lexer(bytes_, token.start);
    auto parsed = parser_->parse_value(lexer);
    lexer_.seek(lexer.position());
    if (!parsed) return std::nullopt;
    // The object reader files no facts: its bytes are read again for them.
    // A flat array that failed filed those of its first items already, and
    // files them again here, which changes no fact: each list keeps its
    // first value and the first unlike it, and the rest are a maximum and
    // flags.
    if (facts_) gather_content_syntax_limits(bytes_.substr(token.start, lexer.position() - token.start), *facts_);
    return *parsed;
}

OperandReader::Storage OperandReader::release_storage() {
    operator_done();
    kept_operations_.clear();
    return Storage{std::move(operands_), std::move(items_), std::move(kept_operations_)};
}

void OperandReader::forget_kept() {
    keeping_ = false;
    kept_operations_.clear();
    operation_start_ = kept_items_ = 0;
    operator_done();
}

char* OperandReader::grown_store(size_t size) {
    if (size > kMaxStoreSize) return nullptr;
    const size_t grown = std::min(2 * store_.size(), kMaxStoreSize);
    if (kept_ != 0) {
        // Bytes kept stay where they are: the storage moves aside whole
        // (its buffer with it) until the operator has run, or the
        // operations read ahead have, and a new one takes its place.
        retired_stores_.push_back(std::move(store_));
        store_ = std::string();
        kept_ = 0;
    }
    store_.resize(std::max({size, grown, size_t(1024)}));
    return store_.data() + kept_;
}

std::string_view OperandReader::keep(std::string_view bytes) {
    char* const out = room_in_store(bytes.size());
    if (!out) return arena_.store_bytes(bytes);
    std::copy(bytes.begin(), bytes.end(), out);
    kept_ += bytes.size();
    return std::string_view(out, bytes.size());
}

std::optional<std::string_view> OperandReader::decode_hex(std::string_view hex, HexDigits& digits) {
    // A byte for every two digits and one for an odd last digit, and room
    // for the eight bytes a block writes at once: decoded where the bytes
    // stay, or for a string too long for the store aside and then into the
    // arena.
    const size_t room = hex.size() / 2 + 1 + 8;
    char* out = room_in_store(room);
    const bool in_store = out != nullptr;
    if (!in_store) {
        // Grown, never shrunk: growing fills bytes that are written over anyway.
        if (hex_.size() < room) hex_.resize(room);
        out = hex_.data();
    }
    size_t length = 0;
    const char* p = hex.data();
    const char* const end = p + hex.size();
#if defined(__SSE2__)
    auto pack = [&](__m128i nibbles) { store_hex_pairs(nibbles, out + length); };
    // Sixteen digits in a row make eight bytes.
    __m128i nibbles;
    while (end - p >= 16 && hex_digit_block(p, nibbles)) {
        pack(nibbles);
        length += 8;
        p += 16;
    }
    // The short rest, most strings whole, in one block when the stream holds
    // sixteen bytes from it and the rest is all digits: its pairs written,
    // an odd last digit left to the loop below.
    const size_t rest = size_t(end - p);
    if (rest > 1 && rest < 16 && size_t(bytes_.data() + bytes_.size() - p) >= 16) {
        const HexLanes lanes = hex_lanes(p);
        const unsigned wanted = (1u << rest) - 1;
        if ((lanes.digits & wanted) == wanted) {
            pack(hex_nibbles(lanes));
            length += rest / 2;
            p += rest & ~size_t(1);
        }
    }
#endif
    while (p != end) {
        // Two digits in a row, nearly always.
        if (end - p >= 2) {
            const uint8_t first = kHexStringBytes[uint8_t(p[0])];
            const uint8_t second = kHexStringBytes[uint8_t(p[1])];
            if ((first | second) < 16) {
                out[length++] = char(first << 4 | second);
                p += 2;
                continue;
            }
        }
        const uint8_t high = kHexStringBytes[uint8_t(*p++)];
        if (high >= 16) {
            if (high == kHexOther) return std::nullopt;
            digits.nuls += high == kHexNul;
            continue;
        }
        uint8_t low = 0;  // an odd final digit is completed with 0
        digits.odd = true;
        while (p != end) {
            low = kHexStringBytes[uint8_t(*p++)];
            if (low < 16) {
                digits.odd = false;
                break;
            }
            if (low == kHexOther) return std::nullopt;
            digits.nuls += low == kHexNul;
            low = 0;
        }
        out[length++] = char(high << 4 | low);
    }
    const std::string_view decoded(out, length);
    if (!in_store) return arena_.store_bytes(decoded);
    kept_ += length;
    return decoded;
}

std::optional<pdf::Object> OperandReader::flat_array() {
    // Read ahead, the items go where the operation's own come, before its
    // operands.
    ObjectStack& items = keeping_ ? operands_ : items_;
    const size_t first = items.size();
    bool item_beyond = false;
    // The top in locals, as the operands' loop keeps it.
    pdf::Object* top = items.top();
    pdf::Object* limit = items.limit();
    auto room = [&] {
        if (top == limit) [[unlikely]] {
            top = items.grow(top);
            limit = items.limit();
        }
    };
    // TJ's items, nearly all plain numbers and strings as written, are read
    // here from a position in a local, without the lexer, and measured by
    // their kind as they are written: the lexer's token, its position and
    // its dispatch cost an item more than reading it does. Anything else
    // goes to the lexer.
    size_t p = lexer_.position();
    const std::string_view bytes = bytes_;
    const ValueThresholds limits = thresholds_;
    for (;;) {
        namespace classes = content_byte_class;
        const uint8_t kind = pass_plain_whitespace(bytes, p);
        if (kind == classes::kNumberStart) {
            room();
            if (plain_number(bytes, limits, p, *top, item_beyond)) {
                ++top;
                continue;
            }
        } else if (kind == classes::kString) {
            room();
            if (plain_string(bytes, limits, p, *top)) {
                ++top;
                continue;
            }
        } else if (kind == classes::kAngle && opens_hex_string(bytes, p)) {
            room();
            if (!plain_hex_string(limits, p, *top, item_beyond)) {
                items.shrink_to(first);
                return std::nullopt;
            }
            ++top;
            continue;
        } else if (kind == classes::kBracket && bytes[p] == ']') {
            lexer_.seek(p + 1);
            break;
        }
        using pdf::lex::TokenType;
        RunningToken token;
        lexer_.seek(p);
        lexer_.next(token);
        if (token.type == TokenType::ArrayClose) break;
        room();
        if (!scalar(token, *top)) {
            items.shrink_to(first);
            return std::nullopt;
        }
        item_beyond |= may_lie_beyond(*top, thresholds_);
        ++top;
        p = lexer_.position();
    }
    items.set_top(top);
    if (item_beyond) beyond_ = true;
    flat_array_taken_ = true;
    size_t start = first;
    if (keeping_) {
        // Operands read before the array move after its items.
        start = operation_start_;
        std::rotate(operands_.data() + start, operands_.data() + first, operands_.top());
        kept_items_ = operands_.size() - first;
    }
    flat_ = pdf::Array{std::span<const pdf::Object>(items.data() + start, items.size() - first)};
    return pdf::Object::make_array(&flat_);
}

}  // namespace tessora::content
