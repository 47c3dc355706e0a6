// CMaps of composite fonts: a small token reader over CMap text, the
// mappings it holds with their usecmap bases, and single facts read from it.
// The CMap language is not interpreted as PostScript: only the
// code-space, CID and notdef operators are understood and everything else is
// skipped, so malformed text never fails, it only yields less.
#pragma once

#include "base/depth_guard.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fontfile {

// A usecmap chain stops at this depth below the top CMap: the base found
// there counts as none and the CMap above it keeps its own content.
inline constexpr unsigned kMaxUsecmapDepth = 17;
// Whether a CMap at `depth` below the top CMap of its usecmap chain is read.
constexpr bool within_usecmap_depth(size_t depth) {
    return within_depth_limit(depth, kMaxUsecmapDepth, DepthRule::refuse_at_limit);
}

// One code as the CMap text writes it: its byte length (1 to 4) and value.
struct CmapCode {
    uint8_t length = 0;
    uint32_t value = 0;

    friend auto operator<=>(const CmapCode&, const CmapCode&) = default;
};

// One codespace range; ordered by byte length, low, high.
struct CmapCodeSpace {
    uint8_t length = 0;
    uint32_t low = 0;
    uint32_t high = 0;

    friend auto operator<=>(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

// One CID range; for a notdef range `cid` is the one CID of the whole range.
struct CmapCidRange {
    uint8_t length = 0;
    uint32_t low = 0;
    uint32_t high = 0;
    uint16_t cid = 0;

    friend bool operator==(const CmapCidRange&, const CmapCidRange&) = default;
};

// An ordered map from code to CID, kept as one sorted array: a CMap of the
// decoded-size limit can hold millions of entries, and a tree would cost
// several times their size.
class CmapCharMap {
public:
    struct Entry {
        CmapCode code;
        uint16_t cid = 0;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    CmapCharMap() = default;
    // Entries in text order: a later entry for a code replaces an earlier one.
    static CmapCharMap from_text_order(std::vector<Entry> entries);

    std::optional<uint16_t> find(CmapCode code) const;
    // Adds the base's entries for codes this map does not hold.
    void add_missing(const CmapCharMap& base);

    std::span<const Entry> entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    friend bool operator==(const CmapCharMap&, const CmapCharMap&) = default;

private:
    std::vector<Entry> entries_;  // ascending by code, one entry per code
};

// What one CMap text (with its bases) maps. Every stored CID fits 16 bits;
// in every range high >= low and a CID range's last CID fits 16 bits.
struct ParsedCmap {
    std::vector<CmapCodeSpace> code_spaces;  // sorted
    std::vector<CmapCidRange> cid_ranges;    // text order, own before inherited
    std::vector<CmapCidRange> notdef_ranges;  // text order, own before inherited
    CmapCharMap cid_chars;
    CmapCharMap notdef_chars;

    bool empty() const;
    // Own content always wins: the base's chars fill only codes that `own`
    // lacks, and its ranges come after own ranges.
    static ParsedCmap inherit(ParsedCmap own, ParsedCmap base);

    friend bool operator==(const ParsedCmap&, const ParsedCmap&) = default;
};

// The CIDSystemInfo of a CIDFont or of a CMap.
struct CidSystemInfo {
    std::optional<int64_t> supplement;
    std::string registry;
    std::string ordering;

    friend bool operator==(const CidSystemInfo&, const CidSystemInfo&) = default;
};

// The names of the usecmap bases being parsed, to end cycles.
using CmapNameSet = std::set<std::string, std::less<>>;

// Token readers. `cmap_tokens` splits CMap text as PostScript does, the one
// tokeniser of every reader here: TAB, LF, FF, CR and space separate tokens;
// "<<", ">>", "[", "]", "{" and "}" are tokens of their own; a hexadecimal
// string "<...>" and a literal string "(...)" (to its balancing parenthesis,
// a backslash taking the next byte along) are one token each, running to the
// end of the text when unclosed; a name "/..." or any other token ends before
// the next blank, delimiter or "%"; "%" outside a string starts a comment
// that runs to the end of its line and is dropped. Tokens are slices of the
// text: a hexadecimal string keeps the blanks written inside it, and the
// hexadecimal readers below pass over them.
std::vector<std::string_view> cmap_tokens(std::string_view bytes);
// "<" two, four, six or eight hexadecimal digits ">", blanks between them allowed.
std::optional<CmapCode> parse_cmap_code(std::string_view token);
// An unsigned decimal that fits 32 bits; nothing else (no sign).
std::optional<uint32_t> parse_cmap_integer(std::string_view token);
// The hexadecimal digits of "<...>" (blanks between them allowed) read in
// pairs as bytes; none when the token is no such string. A last digit without
// its pair is left out of `bytes` and marked by `odd_digits`.
struct CmapHexString {
    std::string bytes;
    bool odd_digits = false;
};
std::optional<CmapHexString> read_cmap_hex_string(std::string_view token);
// "<" an even number (at least two) of hexadecimal digits ">" as bytes,
// blanks between them allowed.
std::optional<std::string> parse_cmap_bytes(std::string_view token);
// `length` bytes of `value`, most significant first; bytes beyond four are zero.
// Only the tests write codes this way.
std::string value_bytes(uint32_t value, size_t length);

// Parses CMap text and the chain of built-in bases it names with usecmap.
// `visited` holds the base names being parsed above this call (a name met
// again is a cycle: the CMap that closes it yields none) and `depth` this
// call's level; callers start with an empty set and 0. None when nothing was
// read. Bases come only from the built-in data, never from the document.
// Only the tests and the fuzz target parse this way; the font checks decode
// through CmapDecoder.
std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, CmapNameSet& visited, unsigned depth);
// The CMap's own content, bases not followed; none when nothing was read.
std::optional<ParsedCmap> parse_cmap_without_bases(std::string_view bytes);
// Whether a usecmap base of this name is the identity mapping.
bool is_identity_cmap_name(std::string_view name);
// Two-byte codes 0000 to FFFF mapped to themselves.
ParsedCmap identity_parsed_cmap();

// The base named by the first "/Name usecmap", without its slash.
std::optional<std::string_view> cmap_usecmap_name(std::string_view bytes);
// Whether the text has a cidchar, cidrange, notdefchar or notdefrange block.
bool cmap_has_explicit_mappings(std::string_view bytes);
// The integer after the first "/WMode". Comments are not skipped here: the
// text from "%" to the end of its line is split at blanks only.
std::optional<int64_t> cmap_content_wmode(std::string_view bytes);
// /Registry (...), /Ordering (...) and /Supplement n as written in the text
// (the strings taken literally, blanks kept); none unless all three are found.
std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes);
// The largest CID that the text names, 16 bits or not (the parser drops the
// larger ones; this reader exists to find them). Bases are not followed, and
// comment text is read as cmap_content_wmode reads it.
std::optional<uint32_t> cmap_maximal_cid(std::string_view bytes);
// Whether the text has no explicit mappings and names Identity-H or
// Identity-V as a usecmap base ("/Identity-H usecmap" anywhere, comments
// skipped): such an embedded CMap only borrows the identity mapping.
bool cmap_borrows_identity_only(std::string_view bytes);

}  // namespace tessora::fontfile
