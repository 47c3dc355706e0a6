#include "pdf/offsets.h"

#include "pdf/byte_classes.h"
#include "pdf/parser.h"

#include <algorithm>

namespace tessora::pdf {

namespace {

// Beyond the file's own size, so that a small file with many sections never
// meets the budget.
constexpr size_t kLandingSlack = size_t(1) << 20;

}  // namespace

size_t header_position(std::string_view file) {
    const size_t header = file.find("%PDF-");
    return header == std::string_view::npos ? 0 : header;
}

std::optional<size_t> offset_position(uint64_t offset, OffsetOrigin origin, size_t header, size_t file_size) {
    const size_t base = origin == OffsetOrigin::Header ? std::min(header, file_size) : 0;
    if (offset >= file_size - base) return std::nullopt;
    return base + size_t(offset);
}

std::optional<uint64_t> offset_of(size_t position, OffsetOrigin origin, size_t header) {
    const size_t base = origin == OffsetOrigin::Header ? header : 0;
    if (position < base) return std::nullopt;
    return uint64_t(position - base);
}

SectionLocator::SectionLocator(std::string_view file, size_t header)
    : file_(file), header_(header), budget_(file.size() > SIZE_MAX - kLandingSlack ? SIZE_MAX : file.size() + kLandingSlack) {}

std::optional<SectionLanding> SectionLocator::land(uint64_t offset) {
    if (auto from_header = offset_position(offset, OffsetOrigin::Header, header_, file_.size())) {
        if (auto landing = land_at(*from_header, OffsetOrigin::Header)) return landing;
    }
    // With the header at the first byte both origins name the same position.
    if (header_ == 0) return std::nullopt;
    if (auto from_start = offset_position(offset, OffsetOrigin::FileStart, header_, file_.size())) {
        return land_at(*from_start, OffsetOrigin::FileStart);
    }
    return std::nullopt;
}

std::optional<SectionLanding> SectionLocator::land_at(size_t position, OffsetOrigin origin) {
    if (budget_ == 0) return std::nullopt;
    size_t p = position;
    while (p < file_.size() && is_pdf_whitespace(uint8_t(file_[p]))) ++p;
    std::optional<SectionLanding> landing;
    size_t examined = p + 5;
    if (file_.substr(p, 4) == "xref") {
        landing = SectionLanding{p, origin, true};
    } else if (read_object_header(file_, p, &examined)) {
        landing = SectionLanding{p, origin, false};
    }
    const size_t cost = std::max(examined, p) - position;
    budget_ = cost >= budget_ ? 0 : budget_ - cost;
    return landing;
}

}  // namespace tessora::pdf
