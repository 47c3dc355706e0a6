#include "content/operand_reader.h"

#include "content/recorder.h"

#include <algorithm>
#include <cstdint>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::content {

bool OperandReader::scalar_decoded(const RunningToken& token, pdf::Object& out) {
    using pdf::lex::TokenType;
    switch (token.type) {
        case TokenType::Name: {
            std::string_view name = pdf::lex::decode_name(token.text, scratch_);
            if (name.data() != token.text.data()) name = keep(name);
            out = pdf::Object::make_name(name);
            return true;
        }
        case TokenType::LiteralString:
            out = pdf::Object::make_string(keep(pdf::lex::decode_literal_string(token.text, scratch_)));
            return true;
        case TokenType::HexString: {
            auto text = decode_hex(token.text);
            if (!text) return false;
            out = pdf::Object::make_string(*text);
            return true;
        }
        case TokenType::Keyword:
            if (token.text == "true") out = pdf::Object::make_bool(true);
            else if (token.text == "false") out = pdf::Object::make_bool(false);
            else if (token.text == "null") out = pdf::Object::null();
            else return false;
            return true;
        default: return false;
    }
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
    return *parsed;
}

std::string_view OperandReader::keep(std::string_view bytes) {
    if (bytes.size() > store_.size() - kept_) {
        // Nothing views the storage before the operator's first string.
        if (kept_ != 0 || bytes.size() > kMaxStoreSize) return arena_.store_bytes(bytes);
        store_.resize(std::max({bytes.size(), 2 * store_.size(), size_t(1024)}));
    }
    char* out = store_.data() + kept_;
    std::copy(bytes.begin(), bytes.end(), out);
    kept_ += bytes.size();
    return std::string_view(out, bytes.size());
}

std::optional<std::string_view> OperandReader::decode_hex(std::string_view hex) {
    // Grown, never shrunk: growing fills bytes that are written over anyway.
    if (hex_.size() < hex.size() / 2 + 1) hex_.resize(hex.size() / 2 + 1);
    char* const out = hex_.data();
    size_t length = 0;
    const char* p = hex.data();
    const char* const end = p + hex.size();
    while (p != end) {
#if defined(__SSE2__)
        // Sixteen digits in a row make eight bytes: the high nibble of
        // each pair shifted up in its 16-bit lane, the pairs packed.
        __m128i nibbles;
        if (end - p >= 16 && hex_digit_block(p, nibbles)) {
            const __m128i high = _mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4);
            const __m128i low = _mm_srli_epi16(nibbles, 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length),
                             _mm_packus_epi16(_mm_or_si128(high, low), _mm_setzero_si128()));
            length += 8;
            p += 16;
            continue;
        }
#endif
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
            continue;
        }
        for (;;) {
            if (p == end) {
                out[length++] = char(high << 4);
                return keep(std::string_view(out, length));
            }
            const uint8_t low = kHexStringBytes[uint8_t(*p++)];
            if (low < 16) {
                out[length++] = char(high << 4 | low);
                break;
            }
            if (low == kHexOther) return std::nullopt;
        }
    }
    return keep(std::string_view(out, length));
}

std::optional<pdf::Object> OperandReader::flat_array() {
    items_.clear();
    bool item_beyond = false;
    RunningToken token;
    for (;;) {
        lexer_.next(token);
        if (token.type == pdf::lex::TokenType::ArrayClose) break;
        pdf::Object& item = items_.emplace_back();
        if (!scalar(token, item)) return std::nullopt;
        item_beyond |= may_lie_beyond(item, thresholds_);
    }
    if (item_beyond) beyond_ = true;
    flat_array_taken_ = true;
    flat_ = pdf::Array{std::span<const pdf::Object>(items_)};
    return pdf::Object::make_array(&flat_);
}

}  // namespace tessora::content
