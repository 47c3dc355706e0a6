// Decodes stream data through a filter chain that the input describes:
//   byte 0      number of filters (low 3 bits), whether /Filter is an array
//               (bit 3), whether /DecodeParms is an array (bit 4), whether
//               /Filter and /DecodeParms go through indirect references (bit 5)
//   per filter  one byte naming the filter, one byte selecting parameters,
//               then up to four parameter bytes as the selector asks
//   the rest    the stream data
// The decode limit comes from the input as well, so that limit checks are
// met at every size. The first-bytes decoding runs on the same stream.
#include "pdf/document.h"
#include "pdf/reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pdf = tessora::pdf;

namespace {

constexpr std::array<std::string_view, 14> kFilterNames = {
    "FlateDecode", "LZWDecode",  "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode",
    "Crypt",       "DCTDecode",  "JPXDecode",     "JBIG2Decode",    "CCITTFaxDecode",
    "Fl",          "AHx",        "FlateDecode",   "Crypt"};

constexpr std::array<int64_t, 12> kPredictors = {1, 2, 10, 11, 12, 13, 14, 15, 0, 3, -1, 1 << 30};
constexpr std::array<int64_t, 8> kBits = {1, 2, 4, 8, 16, 0, 3, 32};

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint8_t next() { return pos < size ? data[pos++] : 0; }
};

int64_t columns_from(uint8_t a, uint8_t b) {
    if (a == 0xFF) return int64_t(b) << 28;  // huge or overflowing widths
    return (int64_t(a) << 8 | b) - 2;         // includes 0 and -1
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t head = in.next();
    const size_t filter_count = head & 7;
    const bool filter_array = (head & 8) || filter_count != 1;
    const bool parms_array = head & 16;
    const bool indirect = head & 32;
    const uint8_t limit_byte = in.next();
    const size_t limit = limit_byte == 0 ? size_t(1) << 20 : size_t(limit_byte) * 64;

    pdf::Document doc;
    std::vector<pdf::Object> filters;
    std::vector<pdf::Object> parms;
    for (size_t i = 0; i < filter_count; ++i) {
        const uint8_t name = in.next();
        const uint8_t selector = in.next();
        filters.push_back(name >= 0xF0 ? pdf::Object::make_integer(name) : doc.name(kFilterNames[name % kFilterNames.size()]));
        if (selector == 0) {
            parms.push_back(pdf::Object::null());
            continue;
        }
        std::vector<pdf::DictionaryEntry> entries;
        if (selector & 1) entries.push_back({"Predictor", pdf::Object::make_integer(kPredictors[in.next() % kPredictors.size()])});
        if (selector & 2) entries.push_back({"Colors", pdf::Object::make_integer(int64_t(in.next() % 40) - 2)});
        if (selector & 4) entries.push_back({"BitsPerComponent", pdf::Object::make_integer(kBits[in.next() % kBits.size()])});
        if (selector & 8) {
            const uint8_t a = in.next();
            entries.push_back({"Columns", pdf::Object::make_integer(columns_from(a, in.next()))});
        }
        if (selector & 16) entries.push_back({"EarlyChange", pdf::Object::make_integer(selector & 32 ? 0 : 1)});
        if (selector & 64) entries.push_back({"Name", doc.name(selector & 128 ? "Identity" : "StdCF")});
        parms.push_back(doc.dictionary(entries));
    }

    std::vector<pdf::DictionaryEntry> stream_entries;
    if (filter_count > 0) {
        pdf::Object filter = filter_array ? doc.array(filters) : filters[0];
        pdf::Object parm = parms_array || filter_count != 1 ? doc.array(parms) : parms[0];
        if (indirect) {
            // One level of indirection for each, and a reference to itself
            // for a missing object's place.
            doc.set_object({1, 0}, filter);
            doc.set_object({2, 0}, parm);
            doc.set_object({3, 0}, pdf::Object::make_reference({3, 0}));
            filter = pdf::Object::make_reference({1, 0});
            parm = pdf::Object::make_reference({head & 64 ? 3u : 2u, 0});
        }
        stream_entries.push_back({"Filter", filter});
        stream_entries.push_back({"DecodeParms", parm});
    }
    doc.finish_table();
    const pdf::Dictionary* dict = doc.make_dictionary(stream_entries);
    std::string_view stream_data(reinterpret_cast<const char*>(data) + in.pos, size - std::min(size, in.pos));
    pdf::Object stream = doc.stream(dict, stream_data);

    auto decoded = pdf::decode_stream(doc, *stream.stream, limit);
    if (decoded && decoded->size() > limit) std::abort();
    // The first bytes are the whole within the limit, and never more than
    // one byte past it.
    auto prefix = pdf::decode_stream_prefix(doc, *stream.stream, limit);
    if (decoded && (!prefix || *prefix != *decoded)) std::abort();
    if (prefix && prefix->size() > limit + 1) std::abort();
    return 0;
}
