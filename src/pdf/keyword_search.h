// Searches for keywords over whole files and long spans. Searching for a
// keyword's first byte stops at every e, s or / of the file's names and
// keywords; searching for a byte the syntax rarely holds (the m of stream, the
// j of endobj, the L of /Length) stops about once per occurrence, and the
// search stays a memchr over the bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

namespace tessora::pdf {

// haystack.find(needle, from), found through the needle's byte at `anchor`.
inline size_t find_anchored(std::string_view haystack, std::string_view needle, size_t anchor, size_t from = 0) {
    if (anchor >= needle.size()) return haystack.find(needle, from);
    if (from > haystack.size() || needle.size() > haystack.size() - from) return std::string_view::npos;
    const char* const base = haystack.data();
    const size_t last = haystack.size() - needle.size() + anchor;  // the last position the anchor byte may stand at
    for (size_t p = from + anchor; p <= last;) {
        const void* hit = std::memchr(base + p, needle[anchor], last - p + 1);
        if (!hit) break;
        p = size_t(static_cast<const char*>(hit) - base);
        if (std::memcmp(base + p - anchor, needle.data(), needle.size()) == 0) return p - anchor;
        ++p;
    }
    return std::string_view::npos;
}

// The keywords the scans look for, each with its rare byte.
inline size_t find_stream_keyword(std::string_view bytes, size_t from = 0) {
    return find_anchored(bytes, "stream", 5, from);
}
inline size_t find_endstream_keyword(std::string_view bytes, size_t from = 0) {
    return find_anchored(bytes, "endstream", 8, from);
}

// Appends to `ends`, ascending, every position p of `bytes` whose byte and
// the one before it are second[k] and first[k] for some k: the rare byte of
// each of three keywords and its neighbour, found in one pass over a whole
// file. A pass per keyword would read the file from memory once each, and in
// compressed data a single byte stands once in 256 where a pair stands once
// in 65536. The three second bytes must differ. `width` narrows the vectors
// the search uses below the widest the processor has (for tests of each).
enum class PairSearchWidth { Widest, Sse2, Bytewise };
void find_pair_ends(std::string_view bytes, const char (&first)[3], const char (&second)[3], std::vector<size_t>& ends,
                    PairSearchWidth width = PairSearchWidth::Widest);

}  // namespace tessora::pdf
