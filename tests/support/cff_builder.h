// CFF programs for tests, written byte by byte: INDEXes, DICT operands and
// whole programs with their charset, encoding and private DICTs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tessora::test_support {

// Each int is cast to char, keeping its low 8 bits, so callers pass values from 0 to 255.
inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// An integer operand of fixed length (byte 29), so that offsets can be filled later.
inline std::string int5(int32_t v) {
    // Byte 29 is followed by the value in 4 bytes, big-endian. For example, -1 gives 29 FF FF FF
    // FF and 256 gives 29 00 00 01 00.
    const auto u = static_cast<uint32_t>(v);
    return bytes({29, int(u >> 24 & 0xFF), int(u >> 16 & 0xFF), int(u >> 8 & 0xFF), int(u & 0xFF)});
}

// A short charstring or DICT integer (-107..107).
inline std::string small(int v) { return bytes({v + 139}); }

// Keys of 1200 and above stand for two-byte escape operators: op(1230) gives 12 30, and op(17)
// gives the single byte 17.
inline std::string op(int key) { return key >= 1200 ? bytes({12, key - 1200}) : bytes({key}); }

// The count is 2 bytes big-endian, and an empty INDEX is only those two zero bytes. Offsets start
// at 1 and each is off_size bytes. Items "ab" and "c" with size 4 give 00 02 04, then 00000001
// 00000003 00000004, then "abc".
inline std::string index_of(const std::vector<std::string>& items, int off_size = 4) {
    std::string out = bytes({int(items.size() >> 8), int(items.size() & 0xFF)});
    if (items.empty()) return out;
    out.push_back(static_cast<char>(off_size));
    uint32_t offset = 1;
    std::string data;
    auto put = [&](uint32_t v) {
        for (int k = off_size - 1; k >= 0; --k) out.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
    };
    put(offset);
    for (const std::string& item : items) {
        offset += static_cast<uint32_t>(item.size());
        data += item;
        put(offset);
    }
    return out + data;
}

struct CffSpec {
    // By default there is one glyph whose charstring is 0 endchar.
    std::vector<std::string> charstrings{small(0) + op(14)};
    std::vector<std::string> strings;
    std::vector<std::string> global_subrs;
    std::string top_extra;        // more Top DICT entries (FontMatrix ...)
    std::string charset;          // raw table; empty: no charset key
    std::optional<int> charset_predefined;
    std::string encoding;         // raw table; empty: no encoding key
    std::optional<int> encoding_predefined;
    std::string private_dict;     // name-keyed Private DICT entries
    std::vector<std::string> local_subrs;
    bool cid = false;
    std::string fd_select;
    std::vector<std::string> fd_private_dicts;
};

inline std::string private_with_subrs(const std::string& entries, const std::vector<std::string>& subrs) {
    if (subrs.empty()) return entries;
    // The Subrs offset is counted from the start of the Private DICT. entries.size() + 6 skips the
    // entries, the 5-byte int5 and the 1-byte operator, so the subrs INDEX starts right after the
    // DICT.
    return entries + int5(static_cast<int32_t>(entries.size() + 6)) + op(19) + index_of(subrs);
}

inline std::string build_cff(const CffSpec& spec) {
    // Two passes: the Top DICT's offsets have a fixed length, so its size is known first.
    std::string top;
    std::string tail;
    size_t tail_start = 0;
    // The first pass places everything after an empty Top DICT, so its offsets are wrong. Every
    // offset is an int5 of fixed length, so the Top DICT it builds already has its final size, and
    // the second pass recomputes tail_start with it and gets correct offsets.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string head_without_top = bytes({1, 0, 4, 4}) + index_of({"Test"});
        const std::string after_top = index_of(spec.strings) + index_of(spec.global_subrs);
        tail_start = head_without_top.size() + index_of({top}).size() + after_top.size();
        tail.clear();
        // place appends data to the tail and returns its absolute offset in the finished program.
        auto place = [&](const std::string& data) {
            const size_t at = tail_start + tail.size();
            tail += data;
            return static_cast<int32_t>(at);
        };
        std::string new_top = spec.top_extra;
        if (spec.cid) new_top += small(0) + small(0) + small(0) + op(1230);
        new_top += int5(place(index_of(spec.charstrings))) + op(17);
        if (spec.charset_predefined) new_top += int5(*spec.charset_predefined) + op(15);
        else if (!spec.charset.empty()) new_top += int5(place(spec.charset)) + op(15);
        if (spec.encoding_predefined) new_top += int5(*spec.encoding_predefined) + op(16);
        else if (!spec.encoding.empty()) new_top += int5(place(spec.encoding)) + op(16);
        if (!spec.cid) {
            const std::string priv = private_with_subrs(spec.private_dict, spec.local_subrs);
            // The size given to Private counts only the DICT bytes, meaning the entries plus the
            // 6-byte Subrs entry, and not the subrs INDEX that follows.
            const size_t size = spec.local_subrs.empty() ? priv.size() : spec.private_dict.size() + 6;
            new_top += int5(static_cast<int32_t>(size)) + int5(place(priv)) + op(18);
        } else {
            // CID-keyed fonts get an FDSelect (12 37) and an FDArray (12 36). Each font DICT in
            // the FDArray holds its own Private entry, and all of them share local_subrs.
            new_top += int5(place(spec.fd_select)) + op(1237);
            std::vector<std::string> fds;
            for (const std::string& p : spec.fd_private_dicts) {
                const std::string priv = private_with_subrs(p, spec.local_subrs);
                const size_t size = spec.local_subrs.empty() ? priv.size() : p.size() + 6;
                fds.push_back(int5(static_cast<int32_t>(size)) + int5(place(priv)) + op(18));
            }
            new_top += int5(place(index_of(fds))) + op(1236);
        }
        top = new_top;
    }
    std::string out = bytes({1, 0, 4, 4}) + index_of({"Test"}) + index_of({top}) + index_of(spec.strings) +
                      index_of(spec.global_subrs);
    // Checks that the finished head really ends where the second pass assumed, so that every
    // placed offset points at its data.
    EXPECT_EQ(out.size(), tail_start);
    return out + tail;
}

// Standard strings used below: SID 34 "A", 35 "B", 36 "C", 66 "a".
inline std::string charset_format0(std::initializer_list<int> sids) {
    // Format byte 0 is followed by 2-byte big-endian SIDs, one for each glyph after .notdef.
    std::string s = bytes({0});
    for (int sid : sids) s += bytes({sid >> 8, sid & 0xFF});
    return s;
}

}  // namespace tessora::test_support
