#include "core/output_intents.h"

#include "core/object_description.h"

namespace tessora::model {

namespace {

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_hex_skipped_space(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::string limit_breach_text(size_t limit) {
    return "decoded stream exceeds configured limit of " + std::to_string(limit) + " bytes";
}

constexpr const char* kIccDecodeFailure = "could not decode ICC output profile stream: ";

bool has_ascii_hex_filter(const pdf::Stream& stream) {
    const pdf::Object* filter = stream.dictionary ? stream.dictionary->find("Filter") : nullptr;
    return filter && filter->is_name("ASCIIHexDecode");
}

}  // namespace

Result<std::optional<std::string>, std::string> decode_ascii_hex_stream(const pdf::Stream& stream, size_t limit) {
    if (!has_ascii_hex_filter(stream)) return std::optional<std::string>();
    std::string out;
    int pending = -1;  // high half of a byte waiting for its low half
    auto append = [&](int value) -> bool {
        if (out.size() >= limit) return false;
        out.push_back(char(value));
        return true;
    };
    for (unsigned char c : stream.data) {
        if (is_hex_skipped_space(c)) continue;
        if (c == '>') break;
        const int digit = hex_digit_value(c);
        if (digit < 0) return unexpected(std::string("invalid ASCII hexadecimal stream"));
        if (pending < 0) {
            pending = digit;
            continue;
        }
        if (!append((pending << 4) | digit)) return unexpected(limit_breach_text(limit));
        pending = -1;
    }
    if (pending >= 0 && !append(pending << 4)) return unexpected(limit_breach_text(limit));
    return std::optional<std::string>(std::move(out));
}

}  // namespace tessora::model
