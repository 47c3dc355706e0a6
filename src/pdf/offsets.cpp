#include "pdf/offsets.h"

#include "pdf/byte_classes.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"

#include <algorithm>
#include <string>

namespace tessora::pdf {

namespace {

// Beyond the file's own size, so that a small file with many sections never
// meets the budget.
constexpr size_t kLandingSlack = size_t(1) << 20;

OffsetOrigin other_origin(OffsetOrigin origin) {
    return origin == OffsetOrigin::Header ? OffsetOrigin::FileStart : OffsetOrigin::Header;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

size_t digits_end(std::string_view file, size_t p) {
    while (p < file.size() && is_ascii_digit(uint8_t(file[p]))) ++p;
    return p;
}

// Whether a table's first line starts at `q`, after white space: the trailer
// of an empty table, or a subsection header read as loosely as the byte
// repair reads one (two numbers apart on one line), so that a table the
// repair mends is found before it is mended. `examined` is moved past what
// was read.
bool table_line_at(std::string_view file, size_t q, size_t& examined) {
    const size_t n = file.size();
    while (q < n && is_pdf_whitespace(uint8_t(file[q]))) ++q;
    examined = std::max(examined, q);
    if (file.substr(q, 7) == "trailer") return true;
    const size_t first_end = digits_end(file, q);
    if (first_end == q) return false;
    size_t second = first_end;
    while (second < n && !is_ascii_digit(uint8_t(file[second])) && !is_line_end(file[second])) ++second;
    examined = std::max(examined, second);
    if (second == first_end || second == n || is_line_end(file[second])) return false;
    size_t end = digits_end(file, second);
    while (end < n && (file[end] == ' ' || file[end] == '\t')) ++end;
    examined = std::max(examined, end);
    return end < n && is_line_end(file[end]);
}

// Whether the "xref" at `p` opens a table: its first line follows, on the
// xref line itself or on the next (after anything else on the xref line,
// which the object reader then refuses with a message of its own).
bool opens_table(std::string_view file, size_t p, size_t& examined) {
    if (table_line_at(file, p + 4, examined)) return true;
    size_t line_end = p + 4;
    while (line_end < file.size() && !is_line_end(file[line_end])) ++line_end;
    examined = std::max(examined, line_end);
    return line_end < file.size() && table_line_at(file, line_end, examined);
}

// Whether the object whose header ends at `p` is a dictionary that says
// /Type /XRef, read token by token at the dictionary's own level.
// `examined` is moved past what was read.
bool is_xref_stream_dictionary(std::string_view file, size_t p, size_t& examined) {
    lex::Lexer lexer(file, p);
    auto finish = [&](bool result) {
        examined = std::max(examined, lexer.position());
        return result;
    };
    if (lexer.next().type != lex::TokenType::DictOpen) return finish(false);
    size_t depth = 1;
    bool at_key = true;
    bool value_is_type = false;
    std::string scratch;
    for (;;) {
        const lex::Token token = lexer.next();
        switch (token.type) {
            case lex::TokenType::End:
            case lex::TokenType::Error:
                return finish(false);
            case lex::TokenType::DictOpen:
            case lex::TokenType::ArrayOpen:
                if (depth == 1 && at_key) return finish(false);
                ++depth;
                continue;
            case lex::TokenType::DictClose:
            case lex::TokenType::ArrayClose:
                if (--depth == 0) return finish(false);
                if (depth == 1) at_key = true;
                continue;
            default:
                break;
        }
        if (depth > 1) continue;
        if (at_key) {
            if (token.type != lex::TokenType::Name) return finish(false);
            value_is_type = lex::decode_name(token.text, scratch) == "Type";
            at_key = false;
            continue;
        }
        if (value_is_type) return finish(token.type == lex::TokenType::Name && lex::decode_name(token.text, scratch) == "XRef");
        if (token.type == lex::TokenType::Integer) lexer.match_reference_tail();
        at_key = true;
    }
}

}  // namespace

size_t header_position(std::string_view file) {
    const size_t header = file.find("%PDF-");
    return header == std::string_view::npos ? 0 : header;
}

std::optional<size_t> offset_position(uint64_t offset, OffsetOrigin origin, size_t header, size_t file_size) {
    const size_t base = origin == OffsetOrigin::Header ? header : 0;
    if (base >= file_size || offset >= file_size - base) return std::nullopt;
    return base + size_t(offset);
}

std::optional<uint64_t> offset_of(size_t position, OffsetOrigin origin, size_t header) {
    const size_t base = origin == OffsetOrigin::Header ? header : 0;
    if (position < base) return std::nullopt;
    return uint64_t(position - base);
}

SectionLocator::SectionLocator(std::string_view file, size_t header)
    : file_(file), header_(header), budget_(file.size() > SIZE_MAX - kLandingSlack ? SIZE_MAX : file.size() + kLandingSlack) {}

std::optional<SectionLanding> SectionLocator::land(uint64_t offset, OffsetOrigin tried_first) {
    if (auto position = offset_position(offset, tried_first, header_, file_.size())) {
        if (auto landing = land_at(*position, tried_first)) return landing;
    }
    // With the header at the first byte both origins name the same position.
    if (header_ == 0) return std::nullopt;
    const OffsetOrigin second = other_origin(tried_first);
    if (auto position = offset_position(offset, second, header_, file_.size())) return land_at(*position, second);
    return std::nullopt;
}

std::optional<SectionLanding> SectionLocator::land_at(size_t position, OffsetOrigin origin) {
    if (budget_ == 0) return std::nullopt;
    size_t p = position;
    while (p < file_.size() && is_pdf_whitespace(uint8_t(file_[p]))) ++p;
    std::optional<SectionLanding> landing;
    size_t examined = p + 5;
    if (file_.substr(p, 4) == "xref") {
        if (opens_table(file_, p, examined)) landing = SectionLanding{p, origin, true};
    } else if (read_object_header(file_, p, &examined)) {
        if (is_xref_stream_dictionary(file_, examined, examined)) landing = SectionLanding{p, origin, false};
    }
    const size_t cost = std::max(examined, p) - position;
    budget_ = cost >= budget_ ? 0 : budget_ - cost;
    return landing;
}

SectionChain::SectionChain(std::string_view file, size_t header, uint64_t startxref, size_t max_sections)
    : locator_(file, header), pending_{{SectionLink::Startxref, startxref, OffsetOrigin::Header}}, max_sections_(max_sections) {}

std::optional<ChainStep> SectionChain::next() {
    last_.reset();
    while (!pending_.empty()) {
        if (given_ >= max_sections_) {
            passed_limit_ = true;
            return std::nullopt;
        }
        const Pending pending = pending_.back();
        pending_.pop_back();
        ChainStep step{pending.link, pending.written, locator_.land(pending.written, pending.tried_first)};
        const bool first_time = step.landing ? landed_.insert(step.landing->position).second
                                             : unlanded_.insert(pending.written).second;
        if (!first_time) continue;
        ++given_;
        last_ = step;
        return step;
    }
    return std::nullopt;
}

void SectionChain::follow(std::optional<uint64_t> prev, std::optional<uint64_t> xref_stm) {
    if (!last_ || !last_->landing || last_->link == SectionLink::XRefStm) return;
    const OffsetOrigin origin = last_->landing->origin;
    if (prev) pending_.push_back({SectionLink::Prev, *prev, origin});
    if (xref_stm && last_->landing->is_table) pending_.push_back({SectionLink::XRefStm, *xref_stm, origin});
    last_.reset();
}

}  // namespace tessora::pdf
