#include "pdf/filters.h"

#include "pdf/byte_classes.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tessora::pdf::filters {

DecodeError limit_error(size_t limit, ByteBuffer partial) {
    return {DecodeError::Kind::LimitExceeded, "decoded stream data exceeds the limit of " + std::to_string(limit) + " bytes",
            std::move(partial)};
}

DecodeError failure(std::string message, size_t decoded_before_failure) {
    return {DecodeError::Kind::Failed, std::move(message), {}, decoded_before_failure};
}

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kFirstChunk = 4 * 1024;

// Deflate codes at least two bits for a match of at most 258 bytes: no
// stream inflates to more than 1032 times its size.
constexpr size_t kMaxInflationRatio = 1032;
// Most streams inflate into room of this size, allocated per stream and
// handed over with the output, shrunk in place to its size; the few larger
// ones are inflated into a mapping of their own, which becomes theirs.
// It stays below malloc's default threshold for mapping a block of its own:
// above it every stream cost a map, a remap and an unmap, and the system
// time of fresh pages outweighed the copy the handing over saves.
constexpr size_t kFirstRoom = 124 * 1024;
// Compressed bytes that fill a quarter of that room nearly always inflate
// past it (content and object streams shrink three to six times): such a
// stream goes straight to a mapping instead of being inflated twice.
constexpr size_t kMappedFromInput = kFirstRoom / 4;

// Loading decodes on the worker pool: one decompressor per thread.
struct ThreadInflater {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    ~ThreadInflater() { libdeflate_free_decompressor(decompressor); }
};

libdeflate_decompressor* thread_decompressor() {
    thread_local ThreadInflater inflater;
    return inflater.decompressor;
}

// Room mapped for one large stream: only the pages the output fills are
// touched, and unmapping returns them, whatever the allocator's thresholds.
// The mapping a released stream left is taken first, its pages resident.
class MappedRoom {
public:
    explicit MappedRoom(size_t size) : size_(size) {
        bytes_ = take_kept_mapping(size);
        if (bytes_) return;
        void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        bytes_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
    }
    ~MappedRoom() {
        if (bytes_) munmap(bytes_, size_);
    }
    MappedRoom(const MappedRoom&) = delete;
    MappedRoom& operator=(const MappedRoom&) = delete;
    char* bytes() const { return bytes_; }
    // The output keeps the pages it fills; the rest are returned.
    ByteBuffer hand_over(size_t produced) {
        char* bytes = std::exchange(bytes_, nullptr);
        return ByteBuffer::adopt_mapped(bytes, produced, size_);
    }

private:
    size_t size_;
    char* bytes_ = nullptr;
};

// The output of one complete, valid zlib stream that decodes to at most
// `limit` bytes, decoded in one call; nullopt for anything else, which zlib
// decodes again for its partial output and errors. The room is never more
// than limit + 1 bytes, and it becomes the result, cut to the output's size.
std::optional<ByteBuffer> inflate_whole(std::string_view in, size_t limit) {
    libdeflate_decompressor* decompressor = thread_decompressor();
    if (!decompressor || in.empty()) return std::nullopt;
    const size_t most = in.size() > (SIZE_MAX - 64) / kMaxInflationRatio ? SIZE_MAX : in.size() * kMaxInflationRatio + 64;
    const size_t room = std::min(most, limit == SIZE_MAX ? limit : limit + 1);
    size_t produced = 0;
    auto inflate_into = [&](char* out, size_t size) {
        return libdeflate_zlib_decompress(decompressor, in.data(), in.size(), out, size, &produced);
    };
    if (room <= kFirstRoom || in.size() < kMappedFromInput) {
        const size_t first_room = std::min(room, kFirstRoom);
        char* first = static_cast<char*>(std::malloc(first_room));
        if (!first) return std::nullopt;
        const libdeflate_result result = inflate_into(first, first_room);
        if (result == LIBDEFLATE_SUCCESS && produced <= limit) {
            ByteBuffer whole = ByteBuffer::adopt_allocated(first, produced, first_room);
            whole.shrink_to_fit();
            return whole;
        }
        std::free(first);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room <= kFirstRoom) return std::nullopt;
    }
    MappedRoom large(room);
    if (!large.bytes() || inflate_into(large.bytes(), room) != LIBDEFLATE_SUCCESS || produced > limit) return std::nullopt;
    return large.hand_over(produced);
}

// zlib's streaming decoder: the bytes decoded before data ends early, a
// limit breach with the output so far, and the count decoded before an error.
Decoded inflate_streaming(std::string_view in, size_t limit) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return unexpected(failure("FlateDecode: cannot initialise zlib"));
    ByteBuffer out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    int status = Z_OK;
    size_t remaining_in = in.size();
    // zlib counts input in 32-bit units; feed large inputs in slices.
    auto feed = [&] {
        if (zs.avail_in == 0 && remaining_in > 0) {
            uInt n = uInt(std::min<size_t>(remaining_in, 1u << 30));
            zs.avail_in = n;
            remaining_in -= n;
        }
    };
    for (;;) {
        feed();
        // Never produce more than one byte past the limit; the room is
        // capped before adding that byte, so the largest limit cannot wrap to 0.
        // A small stream gets a small room, growing with the output up to
        // the chunk size.
        const size_t chunk = std::clamp<size_t>(std::max(out.size(), 4 * in.size()), kFirstChunk, kChunk);
        size_t step = std::min(limit - std::min(limit, out.size()), chunk - 1) + 1;
        size_t old = out.size();
        zs.next_out = reinterpret_cast<Bytef*>(out.extend(step));
        zs.avail_out = uInt(step);
        status = inflate(&zs, Z_NO_FLUSH);
        out.truncate(old + (step - zs.avail_out));
        if (out.size() > limit) {
            inflateEnd(&zs);
            return unexpected(limit_error(limit, std::move(out)));
        }
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR || (status == Z_OK && zs.avail_in == 0 && remaining_in == 0 && zs.avail_out != 0)) {
            // Input ended before the final block or the checksum: keep what was decoded.
            if (zs.avail_in == 0 && remaining_in == 0) break;
            continue;
        }
        if (status != Z_OK) {
            inflateEnd(&zs);
            return unexpected(failure("FlateDecode: invalid compressed data", out.size()));
        }
    }
    inflateEnd(&zs);
    return out;
}

}  // namespace

Decoded flate(std::string_view in, size_t limit) {
    if (auto whole = inflate_whole(in, limit)) return std::move(*whole);
    Decoded streamed = inflate_streaming(in, limit);
    // Decoded streams are kept while a document is read: not in grown room.
    if (streamed) streamed->shrink_to_fit();
    return streamed;
}

Decoded lzw(std::string_view in, size_t limit, bool early_change) {
    constexpr int kMaxCodes = 4096;
    std::vector<uint16_t> prefix(kMaxCodes);
    std::vector<uint8_t> suffix(kMaxCodes), first(kMaxCodes);
    std::vector<uint16_t> length(kMaxCodes);
    for (int i = 0; i < 256; ++i) {
        suffix[i] = first[i] = uint8_t(i);
        length[i] = 1;
    }
    ByteBuffer out;
    int next = 258, width = 9, previous = -1;
    uint32_t bit_buffer = 0;
    int bits = 0;
    size_t pos = 0;
    const int early = early_change ? 1 : 0;

    auto emit = [&](int code) -> bool {
        size_t len = length[code];
        if (out.size() + len > limit) return false;
        char* at = out.extend(len);
        for (size_t k = len; k-- > 0;) {
            at[k] = char(suffix[code]);
            code = prefix[code];
        }
        return true;
    };

    for (;;) {
        while (bits < width && pos < in.size()) {
            bit_buffer = (bit_buffer << 8) | uint8_t(in[pos++]);
            bits += 8;
        }
        if (bits < width) break;  // data ended without EOD
        int code = int((bit_buffer >> (bits - width)) & ((1u << width) - 1));
        bits -= width;
        if (code == 256) {
            next = 258;
            width = 9;
            previous = -1;
            continue;
        }
        if (code == 257) break;
        if (previous < 0) {
            if (code > 255) return unexpected(failure("LZWDecode: invalid code", out.size()));
            if (!emit(code)) return unexpected(limit_error(limit, std::move(out)));
            previous = code;
            continue;
        }
        int entry_first;
        if (code < next) {
            entry_first = first[code];
        } else if (code == next && next < kMaxCodes) {
            entry_first = first[previous];
        } else {
            return unexpected(failure("LZWDecode: invalid code", out.size()));
        }
        if (next < kMaxCodes) {
            prefix[next] = uint16_t(previous);
            suffix[next] = uint8_t(entry_first);
            first[next] = first[previous];
            length[next] = uint16_t(std::min<int>(length[previous] + 1, 0xFFFF));
            ++next;
        }
        if (!emit(code)) return unexpected(limit_error(limit, std::move(out)));
        previous = code;
        if (next + early >= 2048) width = 12;
        else if (next + early >= 1024) width = 11;
        else if (next + early >= 512) width = 10;
    }
    return out;
}

Decoded ascii85(std::string_view in, size_t limit) {
    ByteBuffer out;
    uint32_t group[5];
    int count = 0;
    auto flush = [&](int n) -> bool {
        uint64_t value = 0;
        for (int i = 0; i < 5; ++i) value = value * 85 + (i < n ? group[i] : 84);
        if (value > 0xFFFFFFFFull) return false;
        for (int i = 0; i < n - 1; ++i) out.push_back(char((value >> (24 - 8 * i)) & 0xFF));
        return true;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        uint8_t c = uint8_t(in[i]);
        if (is_pdf_whitespace(c)) continue;
        if (c == '~') break;  // end of data ("~>")
        if (c == 'z' && count == 0) {
            out.append(4, '\0');
        } else if (c >= '!' && c <= 'u') {
            group[count++] = c - '!';
            if (count == 5) {
                if (!flush(5)) return unexpected(failure("ASCII85Decode: group out of range", out.size()));
                count = 0;
            }
        } else {
            return unexpected(failure("ASCII85Decode: invalid character", out.size()));
        }
        if (out.size() > limit) return unexpected(limit_error(limit, std::move(out)));
    }
    if (count == 1) return unexpected(failure("ASCII85Decode: incomplete final group", out.size()));
    if (count > 1 && !flush(count)) return unexpected(failure("ASCII85Decode: group out of range", out.size()));
    if (out.size() > limit) return unexpected(limit_error(limit, std::move(out)));
    return out;
}

Decoded ascii_hex(std::string_view in, size_t limit) {
    ByteBuffer out;
    int high = -1;
    for (char ch : in) {
        uint8_t c = uint8_t(ch);
        if (c == '>') break;
        if (is_pdf_whitespace(c)) continue;
        int v = hex_digit_value(c);
        if (v < 0) return unexpected(failure("ASCIIHexDecode: invalid character", out.size()));
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high * 16 + v));
            high = -1;
            if (out.size() > limit) return unexpected(limit_error(limit, std::move(out)));
        }
    }
    if (high >= 0) out.push_back(char(high * 16));
    if (out.size() > limit) return unexpected(limit_error(limit, std::move(out)));
    return out;
}

Decoded run_length(std::string_view in, size_t limit) {
    ByteBuffer out;
    size_t i = 0;
    while (i < in.size()) {
        uint8_t n = uint8_t(in[i++]);
        if (n == 128) break;
        if (n < 128) {
            size_t len = std::min<size_t>(size_t(n) + 1, in.size() - i);
            if (out.size() + len > limit) return unexpected(limit_error(limit, std::move(out)));
            out.append(in.substr(i, len));
            i += len;
        } else {
            if (i >= in.size()) break;
            size_t len = 257 - n;
            if (out.size() + len > limit) return unexpected(limit_error(limit, std::move(out)));
            out.append(len, in[i++]);
        }
    }
    return out;
}

namespace {

unsigned get_bits(const std::string& row, size_t index, int bpc) {
    size_t bit = index * size_t(bpc);
    uint8_t byte = uint8_t(row[bit / 8]);
    int shift = 8 - bpc - int(bit % 8);
    return (byte >> shift) & ((1u << bpc) - 1);
}

void set_bits(std::string& row, size_t index, int bpc, unsigned value) {
    size_t bit = index * size_t(bpc);
    int shift = 8 - bpc - int(bit % 8);
    uint8_t mask = uint8_t(((1u << bpc) - 1) << shift);
    row[bit / 8] = char((uint8_t(row[bit / 8]) & ~mask) | ((value << shift) & mask));
}

}  // namespace

Decoded unpredict(ByteBuffer data, const PredictorParameters& p, size_t limit) {
    if (p.predictor == 1) return data;
    const bool png = p.predictor >= 10 && p.predictor <= 15;
    if (!png && p.predictor != 2) return unexpected(failure("unsupported predictor " + std::to_string(p.predictor)));
    if (p.colors < 1 || p.colors > 32) return unexpected(failure("predictor /Colors out of range"));
    if (p.bits_per_component != 1 && p.bits_per_component != 2 && p.bits_per_component != 4 &&
        p.bits_per_component != 8 && p.bits_per_component != 16)
        return unexpected(failure("predictor /BitsPerComponent out of range"));
    if (p.columns < 1 || p.columns > (int64_t(1) << 32)) return unexpected(failure("predictor /Columns out of range"));
    const int bpc = int(p.bits_per_component);
    const uint64_t bits_per_pixel = uint64_t(p.colors) * uint64_t(bpc);
    const uint64_t row_bytes64 = (bits_per_pixel * uint64_t(p.columns) + 7) / 8;
    const size_t bytes_per_pixel = size_t(std::max<uint64_t>(1, (bits_per_pixel + 7) / 8));

    if (!png) {
        // TIFF: each component adds the same component of the pixel to its left.
        if (row_bytes64 > data.size()) return data;  // no complete row
        const size_t row_bytes = size_t(row_bytes64);
        const size_t components = size_t(p.colors);
        char* bytes = data.data();
        for (size_t start = 0; start + row_bytes <= data.size(); start += row_bytes) {
            if (bpc == 8) {
                for (size_t i = components; i < row_bytes; ++i)
                    bytes[start + i] = char(uint8_t(bytes[start + i]) + uint8_t(bytes[start + i - components]));
            } else if (bpc == 16) {
                for (size_t i = 2 * components; i + 1 < row_bytes; i += 2) {
                    unsigned left = (uint8_t(bytes[start + i - 2 * components]) << 8) | uint8_t(bytes[start + i - 2 * components + 1]);
                    unsigned cur = (uint8_t(bytes[start + i]) << 8) | uint8_t(bytes[start + i + 1]);
                    unsigned sum = (left + cur) & 0xFFFF;
                    bytes[start + i] = char(sum >> 8);
                    bytes[start + i + 1] = char(sum & 0xFF);
                }
            } else {
                std::string row(data.view().substr(start, row_bytes));
                const size_t samples = size_t(p.columns) * components;
                for (size_t s = components; s < samples; ++s)
                    set_bits(row, s, bpc, (get_bits(row, s, bpc) + get_bits(row, s - components, bpc)) & ((1u << bpc) - 1));
                std::memcpy(bytes + start, row.data(), row_bytes);
            }
        }
        return data;
    }

    // PNG: every row starts with its filter type; rows are undone in place.
    const uint64_t stride64 = row_bytes64 + 1;
    ByteBuffer out;
    out.reserve(size_t(std::min<uint64_t>(data.size(), limit + 1)));
    size_t row_start_out = 0;
    for (size_t in_pos = 0; in_pos < data.size();) {
        uint8_t type = uint8_t(data[in_pos]);
        size_t available = size_t(std::min<uint64_t>(stride64 - 1, data.size() - in_pos - 1));
        const bool first_row = in_pos == 0;
        size_t prev_start = row_start_out;
        row_start_out = out.size();
        if (out.size() + available > limit) return unexpected(limit_error(limit, std::move(out)));
        out.append(data.view().substr(in_pos + 1, available));
        char* row = out.data() + row_start_out;
        const char* up = first_row ? nullptr : out.data() + prev_start;
        for (size_t i = 0; i < available; ++i) {
            unsigned a = i >= bytes_per_pixel ? uint8_t(row[i - bytes_per_pixel]) : 0;
            unsigned b = up ? uint8_t(up[i]) : 0;
            unsigned c = (up && i >= bytes_per_pixel) ? uint8_t(up[i - bytes_per_pixel]) : 0;
            unsigned x = uint8_t(row[i]);
            switch (type) {
                case 0: break;
                case 1: x += a; break;
                case 2: x += b; break;
                case 3: x += (a + b) / 2; break;
                case 4: {
                    int pa = std::abs(int(b) - int(c)), pb = std::abs(int(a) - int(c)), pc = std::abs(int(a) + int(b) - 2 * int(c));
                    x += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: return unexpected(failure("PNG predictor: invalid row filter type"));
            }
            row[i] = char(x & 0xFF);
        }
        if (available < stride64 - 1) break;
        in_pos += size_t(stride64);
    }
    return out;
}

namespace {

enum class FilterKind { Flate, Lzw, Ascii85, AsciiHex, RunLength, Crypt, ImageCodec };

std::optional<FilterKind> filter_kind(std::string_view name) {
    if (name == "FlateDecode") return FilterKind::Flate;
    if (name == "LZWDecode") return FilterKind::Lzw;
    if (name == "ASCII85Decode") return FilterKind::Ascii85;
    if (name == "ASCIIHexDecode") return FilterKind::AsciiHex;
    if (name == "RunLengthDecode") return FilterKind::RunLength;
    if (name == "Crypt") return FilterKind::Crypt;
    if (name == "DCTDecode" || name == "JPXDecode" || name == "JBIG2Decode" || name == "CCITTFaxDecode") return FilterKind::ImageCodec;
    return std::nullopt;
}

std::optional<int64_t> int_parameter(const Dictionary* parms, std::string_view key, const Resolver& resolve) {
    if (!parms) return std::nullopt;
    const Object* o = parms->find(key);
    if (!o) return std::nullopt;
    o = resolve(*o);
    if (!o || !o->is_integer()) return std::nullopt;
    return o->integer;
}

}  // namespace

namespace {

// With `prefix`, a step that passes the limit hands on the output it has so
// far, and the steps after it read only that.
Decoded decode_chain(const Stream& stream, size_t limit, const Resolver& resolve, bool prefix) {
    const Dictionary* dict = stream.dictionary;
    const Object* filter = dict ? dict->find("Filter") : nullptr;
    if (filter && !(filter = resolve(*filter))) return unexpected(failure("/Filter cannot be resolved"));
    const Object* parms = dict ? dict->find("DecodeParms") : nullptr;
    if (parms && !(parms = resolve(*parms))) return unexpected(failure("/DecodeParms cannot be resolved"));

    struct Step {
        std::string_view name;
        const Dictionary* parms;
    };
    std::vector<Step> steps;
    auto parms_at = [&](size_t i) -> const Dictionary* {
        if (!parms) return nullptr;
        if (parms->is_dictionary()) return i == 0 ? parms->dictionary : nullptr;
        if (parms->is_array() && i < parms->array->size()) {
            const Object* p = resolve((*parms->array)[i]);
            return p && p->is_dictionary() ? p->dictionary : nullptr;
        }
        return nullptr;
    };
    if (filter && filter->is_name()) {
        steps.push_back({filter->bytes(), parms_at(0)});
    } else if (filter && filter->is_array()) {
        // Steps past the cap are never run, so they are not read either: many
        // streams may share one long array through a reference.
        for (size_t i = 0; i < filter->array->size() && steps.size() <= kMaxFilterChainLength; ++i) {
            const Object* f = resolve((*filter->array)[i]);
            if (!f || !f->is_name()) return unexpected(failure("filter name is not a name"));
            steps.push_back({f->bytes(), parms_at(i)});
        }
    } else if (filter && !filter->is_null()) {
        return unexpected(failure("/Filter is neither a name nor an array"));
    }

    ByteBuffer current;
    std::string_view input = stream.data;
    bool owned = false;
    // Bytes the finished steps produced: a later step's failure carries them.
    size_t produced = 0;
    auto failed = [&](Decoded& next) {
        next.error().decoded_before_failure += produced;
        return std::move(next);
    };
    for (size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        auto kind = filter_kind(step.name);
        if (!kind) return unexpected(failure("unsupported filter /" + std::string(step.name)));
        if (*kind == FilterKind::ImageCodec) break;
        if (index == kMaxFilterChainLength)
            return unexpected(failure("filter chain longer than " + std::to_string(kMaxFilterChainLength) + " filters"));
        Decoded next = ByteBuffer();
        switch (*kind) {
            case FilterKind::Flate:
            case FilterKind::Lzw: {
                if (*kind == FilterKind::Flate) {
                    next = flate(input, limit);
                } else {
                    next = lzw(input, limit, int_parameter(step.parms, "EarlyChange", resolve).value_or(1) != 0);
                }
                if (!next && !(prefix && next.error().limit_exceeded())) return failed(next);
                if (!next) {
                    ByteBuffer partial = std::move(next.error().partial);
                    next = std::move(partial);
                }
                PredictorParameters pp;
                pp.predictor = int_parameter(step.parms, "Predictor", resolve).value_or(1);
                pp.colors = int_parameter(step.parms, "Colors", resolve).value_or(1);
                pp.bits_per_component = int_parameter(step.parms, "BitsPerComponent", resolve).value_or(8);
                pp.columns = int_parameter(step.parms, "Columns", resolve).value_or(1);
                if (pp.predictor != 1) next = unpredict(std::move(*next), pp, limit);
                break;
            }
            case FilterKind::Ascii85: next = ascii85(input, limit); break;
            case FilterKind::AsciiHex: next = ascii_hex(input, limit); break;
            case FilterKind::RunLength: next = run_length(input, limit); break;
            case FilterKind::Crypt: {
                const Object* name = step.parms ? step.parms->find("Name") : nullptr;
                if (name) name = resolve(*name);
                if (name && !name->is_name("Identity")) return unexpected(failure("unsupported crypt filter"));
                next = ByteBuffer::copy_of(input);
                break;
            }
            case FilterKind::ImageCodec: break;
        }
        if (!next && !(prefix && next.error().limit_exceeded())) return failed(next);
        if (!next) {
            ByteBuffer partial = std::move(next.error().partial);
            next = std::move(partial);
        }
        produced += next->size();
        current = std::move(*next);
        input = current.view();
        owned = true;
    }
    if (prefix && input.size() > limit) return ByteBuffer::copy_of(input.substr(0, limit + 1));
    if (input.size() > limit) return unexpected(limit_error(limit));
    if (!owned) return ByteBuffer::copy_of(input);
    return current;
}

}  // namespace

Decoded decode(const Stream& stream, size_t limit, const Resolver& resolve) {
    Decoded decoded = decode_chain(stream, limit, resolve, false);
    // Nobody reads the bytes before a breach here; they may be the limit's size.
    if (!decoded) decoded.error().partial = ByteBuffer();
    return decoded;
}

Decoded decode_prefix(const Stream& stream, size_t limit, const Resolver& resolve) {
    return decode_chain(stream, limit, resolve, true);
}

}  // namespace tessora::pdf::filters
