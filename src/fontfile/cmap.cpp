// Readers of CMap text: tokens, the mappings with their usecmap bases, and single facts.
#include "fontfile/cmap.h"

#include "fontfile/predefined_cmaps.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tessora::fontfile {

namespace {

// CIDs are stored as 16-bit values, so the parser drops a cidchar or notdef CID above this and a
// cidrange whose last CID passes it.
constexpr uint32_t kMaxCid = 0xFFFF;

// CMap text splits at TAB, LF, FF, CR and space; NUL and VT belong to tokens.
constexpr bool is_cmap_separator(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Bytes that end a regular token or a name; "%" is among them so that "abc%x" ends before the
// comment.
constexpr bool is_cmap_delimiter(char c) {
    return c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// A run of decimal digits that fits `T`; none for an empty run, another
// character or an overflow.
template <typename T>
std::optional<T> parse_digits(std::string_view digits) {
    // An empty run is refused so that an empty token, as next_or_empty hands out at the end, never
    // reads as zero.
    if (digits.empty()) return std::nullopt;
    T value = 0;
    for (char d : digits) {
        if (d < '0' || d > '9') return std::nullopt;
        const T digit = T(d - '0');
        // Worked overflow check for uint32_t: after "429496729" a final 6 fails because 429496729
        // exceeds (4294967295 - 6) / 10 = 429496728, while a final 5 passes and gives 4294967295,
        // the largest value.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = T(value * 10 + digit);
    }
    return value;
}

// Whether comment text is dropped or handed out as tokens split at blanks
// only: the WMode and largest-CID readers take the text as written, so that a
// /WMode or a CID that a comment holds counts for them.
enum class Comments : uint8_t { Skip, SplitAtBlanks };

// The tokens of CMap text one at a time, as PostScript delimits them: a walk
// over a CMap of the decoded-size limit keeps no token list. Every token is a
// slice of the text; a hexadecimal string keeps the blanks written inside it,
// which the hexadecimal readers pass over. Strings and brackets are plain
// scans with a nesting counter, so no input costs more than one pass.
class TokenCursor {
public:
    TokenCursor(std::string_view bytes, Comments comments) : bytes_(bytes), comments_(comments) {}

    std::optional<std::string_view> next() {
        for (;;) {
            while (position_ < bytes_.size() && is_cmap_separator(bytes_[position_])) ++position_;
            if (position_ >= bytes_.size()) return std::nullopt;
            // Inside visible comment text (SplitAtBlanks only) tokens run to the next blank with
            // no delimiter rules, so "%/WMode 1" yields "%/WMode" and "1", while "% /WMode 1"
            // yields "%", "/WMode" and "1".
            if (position_ < comment_end_) return take(run_to_blank(position_));
            if (bytes_[position_] != '%') return take(token_end(position_));
            // A comment ends at its CR or LF, which the next turn skips as a blank; with no line
            // end it runs to the end of the text.
            const size_t line_end = std::min(bytes_.find_first_of("\r\n", position_), bytes_.size());
            if (comments_ == Comments::Skip) position_ = line_end;
            else comment_end_ = line_end;
        }
    }

    // The next token, or the empty text at the end; for walks that counted
    // the tokens before.
    std::string_view next_or_empty() { return next().value_or(std::string_view{}); }

private:
    std::string_view take(size_t end) {
        const std::string_view token = bytes_.substr(position_, end - position_);
        position_ = end;
        return token;
    }

    size_t run_to_blank(size_t from) const {
        while (from < bytes_.size() && !is_cmap_separator(bytes_[from])) ++from;
        return from;
    }

    // Stops at a blank or a delimiter, so "/A/B" splits into "/A" and "/B", and "abc<01>" into
    // "abc" and "<01>".
    size_t run_of_regular(size_t from) const {
        while (from < bytes_.size() && !is_cmap_separator(bytes_[from]) && !is_cmap_delimiter(bytes_[from])) ++from;
        return from;
    }

    // The end of the token that starts at `begin` (not a blank, not "%").
    size_t token_end(size_t begin) const {
        const size_t size = bytes_.size();
        const char first = bytes_[begin];
        const bool doubled = begin + 1 < size && bytes_[begin + 1] == first;
        switch (first) {
            case '<':
                if (doubled) return begin + 2;
                // An unclosed "<" makes find return npos, which the min turns into size - 1, so
                // the token runs to the end of the text.
                return std::min(bytes_.find('>', begin + 1), size - 1) + 1;
            case '>':
                return begin + (doubled ? 2 : 1);
            case '(': {
                size_t depth = 1;
                size_t at = begin + 1;
                while (at < size && depth > 0) {
                    const char c = bytes_[at++];
                    // A backslash takes the next byte along unread, so "\)" and "\(" do not change
                    // the depth; a backslash as the last byte can push `at` past the end, which
                    // the min below cuts back.
                    if (c == '\\') ++at;
                    else if (c == '(') ++depth;
                    else if (c == ')') --depth;
                }
                return std::min(at, size);
            }
            case ')':
            case '[':
            case ']':
            case '{':
            case '}':
                return begin + 1;
            default:  // a name's slash, or the first byte of any other token
                return run_of_regular(begin + 1);
        }
    }

    std::string_view bytes_;
    Comments comments_;
    size_t position_ = 0;
    size_t comment_end_ = 0;  // visible comment text runs up to here
};

size_t count_tokens(std::string_view bytes, Comments comments) {
    TokenCursor cursor(bytes, comments);
    size_t count = 0;
    while (cursor.next()) ++count;
    return count;
}

enum class Block : uint8_t { CodeSpaceRange, CidRange, CidChar, NotdefChar, NotdefRange };

std::optional<Block> block_keyword(std::string_view token) {
    if (token == "begincodespacerange") return Block::CodeSpaceRange;
    if (token == "begincidrange") return Block::CidRange;
    if (token == "begincidchar") return Block::CidChar;
    if (token == "beginnotdefchar") return Block::NotdefChar;
    if (token == "beginnotdefrange") return Block::NotdefRange;
    return std::nullopt;
}

size_t group_size(Block block) {
    return block == Block::CidRange || block == Block::NotdefRange ? 3 : 2;
}

// The count-and-keyword walk that the parser and the CID reader share: a
// count of digits and a begin keyword announce that many groups, read as far
// as the remaining tokens make whole groups. The end keyword is not looked
// for: a count too large eats the following tokens as groups (which fail to
// read), one too small leaves the rest to be skipped token by token.
template <typename OnGroup>
void walk_blocks(std::string_view bytes, Comments comments, OnGroup&& on_group) {
    // Two passes over the text: this count bounds how many groups a block can take, and the cursor
    // below reads them.
    const size_t total = count_tokens(bytes, comments);
    TokenCursor cursor(bytes, comments);
    std::string_view current = cursor.next_or_empty();
    std::array<std::string_view, 3> group;
    size_t index = 0;
    // `index` is the position of `current` among all tokens; the loop needs a token after it to
    // try a count-and-keyword pair.
    while (index + 1 < total) {
        const std::string_view following = cursor.next_or_empty();
        // Any decimal token followed by a begin keyword starts a block; a count not followed by
        // one is skipped alone, so its follower gets its own turn as `current`.
        const auto count = parse_cmap_integer(current);
        const auto block = count ? block_keyword(following) : std::nullopt;
        if (!block) {
            current = following;
            ++index;
            continue;
        }
        const size_t size = group_size(*block);
        // Worked case: with 12 tokens, a "100 begincidrange" at index 0 leaves 10 tokens, so
        // groups = min(100, 10 / 3) = 3, leaving one token that cannot start a block.
        const size_t groups = std::min<size_t>(*count, (total - (index + 2)) / size);
        for (size_t g = 0; g < groups; ++g) {
            for (size_t t = 0; t < size; ++t) group[t] = cursor.next_or_empty();
            on_group(*block, std::span<const std::string_view>(group.data(), size));
        }
        // The cursor has consumed exactly the count, the keyword and every group token, so `index`
        // stays in step with it before the next `current` is read.
        index += 2 + size * groups;
        current = cursor.next_or_empty();
    }
}

std::optional<uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    return std::nullopt;
}

bool is_angle_bracketed(std::string_view token) {
    return token.size() >= 2 && token.front() == '<' && token.back() == '>';
}

std::optional<ParsedCmap> combine(std::optional<ParsedCmap> own, std::optional<ParsedCmap> base) {
    if (!own) return base;
    if (!base) return own;
    return ParsedCmap::inherit(std::move(*own), std::move(*base));
}

// A signed decimal that fits 64 bits, with an optional sign.
std::optional<int64_t> parse_signed_decimal(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) token.remove_prefix(1);
    const auto magnitude = parse_digits<uint64_t>(token);
    if (!magnitude) return std::nullopt;
    const uint64_t max_positive = uint64_t(std::numeric_limits<int64_t>::max());
    if (!negative) return *magnitude <= max_positive ? std::optional<int64_t>(int64_t(*magnitude)) : std::nullopt;
    // A negative magnitude may reach one past the largest positive: "-9223372036854775808" gives
    // max_positive + 1, returned as the minimum directly because negating it as int64_t would
    // overflow.
    if (*magnitude > max_positive + 1) return std::nullopt;
    return *magnitude == max_positive + 1 ? std::numeric_limits<int64_t>::min() : -int64_t(*magnitude);
}

// "(" text ")" taken literally, at least the two parentheses.
std::optional<std::string_view> parenthesised(std::string_view token) {
    // The text between the outer parentheses comes back with escapes and nested parentheses as
    // written, so "(a\)b)" gives "a\)b".
    if (token.size() < 2 || token.front() != '(' || token.back() != ')') return std::nullopt;
    return token.substr(1, token.size() - 2);
}

}  // namespace

// Worked case: entries <02>→9, <01>→5, <01>→7 sort to <01>→5, <01>→7, <02>→9, and the loop keeps
// <01>→7 and <02>→9; <01> and <0001> are distinct keys because CmapCode orders by length first.
CmapCharMap CmapCharMap::from_text_order(std::vector<Entry> entries) {
    // Stable, so that among entries for one code the last in text order is last.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.code < b.code; });
    CmapCharMap map;
    map.entries_.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (!map.entries_.empty() && map.entries_.back().code == entry.code) {
            map.entries_.back() = entry;
        } else {
            map.entries_.push_back(entry);
        }
    }
    return map;
}

std::optional<uint16_t> CmapCharMap::find(CmapCode code) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                               [](const Entry& entry, CmapCode key) { return entry.code < key; });
    if (it == entries_.end() || it->code != code) return std::nullopt;
    return it->cid;
}

// A one-pass merge of two ascending lists: own entries below each base code are copied first, a
// base code that own holds is skipped, and own entries past the last base code follow, so the
// result stays ascending with one entry per code.
void CmapCharMap::add_missing(const CmapCharMap& base) {
    std::vector<Entry> merged;
    merged.reserve(entries_.size() + base.entries_.size());
    auto own = entries_.begin();
    for (const Entry& entry : base.entries_) {
        while (own != entries_.end() && own->code < entry.code) merged.push_back(*own++);
        if (own != entries_.end() && own->code == entry.code) continue;
        merged.push_back(entry);
    }
    merged.insert(merged.end(), own, entries_.end());
    entries_ = std::move(merged);
}

bool ParsedCmap::empty() const {
    return code_spaces.empty() && cid_ranges.empty() && notdef_ranges.empty() && cid_chars.empty() &&
           notdef_chars.empty();
}

ParsedCmap ParsedCmap::inherit(ParsedCmap own, ParsedCmap base) {
    // With no own code spaces the base's are taken whole; otherwise both lists are joined, sorted
    // and rid of exact duplicates, so code_spaces stays sorted.
    if (own.code_spaces.empty()) {
        own.code_spaces = std::move(base.code_spaces);
    } else {
        own.code_spaces.insert(own.code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
        std::sort(own.code_spaces.begin(), own.code_spaces.end());
        own.code_spaces.erase(std::unique(own.code_spaces.begin(), own.code_spaces.end()), own.code_spaces.end());
    }
    own.cid_chars.add_missing(base.cid_chars);
    // Ranges are appended, not merged, so lookup order gives own ranges first; overlapping ranges
    // of both are kept.
    own.cid_ranges.insert(own.cid_ranges.end(), base.cid_ranges.begin(), base.cid_ranges.end());
    own.notdef_chars.add_missing(base.notdef_chars);
    own.notdef_ranges.insert(own.notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
    return own;
}

std::vector<std::string_view> cmap_tokens(std::string_view bytes) {
    std::vector<std::string_view> tokens;
    TokenCursor cursor(bytes, Comments::Skip);
    while (auto token = cursor.next()) tokens.push_back(*token);
    return tokens;
}

std::optional<CmapCode> parse_cmap_code(std::string_view token) {
    if (!is_angle_bracketed(token)) return std::nullopt;
    uint32_t value = 0;
    size_t digits = 0;
    // The blanks a hexadecimal string may hold are skipped, so "<81 40>" reads as the two-byte
    // code 0x8140.
    for (char c : token.substr(1, token.size() - 2)) {
        if (is_cmap_separator(c)) continue;
        const auto digit = hex_digit(c);
        // At most eight digits, four bytes; a ninth fails at once, before it could shift bits out
        // of `value`.
        if (!digit || ++digits > 8) return std::nullopt;
        value = (value << 4) | *digit;
    }
    // Digits go in pairs: "<0>" and "<012>" fail, "<01>" is length 1 and "<00000001>" length 4
    // with value 1.
    if (digits == 0 || digits % 2 != 0) return std::nullopt;
    return CmapCode{uint8_t(digits / 2), value};
}

std::optional<uint32_t> parse_cmap_integer(std::string_view token) { return parse_digits<uint32_t>(token); }

std::optional<CmapHexString> read_cmap_hex_string(std::string_view token) {
    if (!is_angle_bracketed(token)) return std::nullopt;
    CmapHexString read;
    read.bytes.reserve((token.size() - 2) / 2);
    int pending_high = -1;  // the first digit of a pair, until its second comes
    for (char c : token.substr(1, token.size() - 2)) {
        if (is_cmap_separator(c)) continue;
        const auto digit = hex_digit(c);
        if (!digit) return std::nullopt;
        if (pending_high < 0) {
            pending_high = *digit;
        } else {
            read.bytes.push_back(char((pending_high << 4) | *digit));
            pending_high = -1;
        }
    }
    read.odd_digits = pending_high >= 0;
    return read;
}

std::optional<std::string> parse_cmap_bytes(std::string_view token) {
    auto read = read_cmap_hex_string(token);
    if (!read || read->bytes.empty() || read->odd_digits) return std::nullopt;
    return std::move(read->bytes);
}

// Example: value 0x01020304 with length 6 gives 00 00 01 02 03 04; with length 2 it gives 03 04,
// the high bytes dropped.
std::string value_bytes(uint32_t value, size_t length) {
    std::string bytes(length, '\0');
    for (size_t from_end = 0; from_end < std::min<size_t>(length, 4); ++from_end) {
        bytes[length - 1 - from_end] = char((value >> (8 * from_end)) & 0xFF);
    }
    return bytes;
}

std::optional<ParsedCmap> parse_cmap_without_bases(std::string_view bytes) {
    ParsedCmap parsed;
    std::vector<CmapCharMap::Entry> cid_chars;
    std::vector<CmapCharMap::Entry> notdef_chars;
    // Groups that fail to read are dropped one by one; the walk never stops early, so a bad line
    // costs only its own mapping.
    walk_blocks(bytes, Comments::Skip, [&](Block block, std::span<const std::string_view> group) {
        switch (block) {
            case Block::CodeSpaceRange: {
                const auto low = parse_cmap_code(group[0]);
                const auto high = parse_cmap_code(group[1]);
                // A codespace range needs equal byte lengths and high not below low, e.g. <00>
                // <80> or <8140> <9FFC>; <00> <FFFF> is dropped.
                if (low && high && low->length == high->length && high->value >= low->value)
                    parsed.code_spaces.push_back({low->length, low->value, high->value});
                break;
            }
            case Block::CidRange:
            case Block::NotdefRange: {
                const auto low = parse_cmap_code(group[0]);
                const auto high = parse_cmap_code(group[1]);
                const auto cid = parse_cmap_integer(group[2]);
                if (!low || !high || !cid || low->length != high->length || high->value < low->value) break;
                // A CID range must end within 16 bits; a notdef range has one CID.
                const uint64_t last = block == Block::CidRange ? uint64_t(*cid) + (high->value - low->value) : *cid;
                if (last > kMaxCid) break;
                auto& ranges = block == Block::CidRange ? parsed.cid_ranges : parsed.notdef_ranges;
                ranges.push_back({low->length, low->value, high->value, uint16_t(*cid)});
                break;
            }
            case Block::CidChar:
            case Block::NotdefChar: {
                const auto code = parse_cmap_code(group[0]);
                const auto cid = parse_cmap_integer(group[1]);
                if (!code || !cid || *cid > kMaxCid) break;
                (block == Block::CidChar ? cid_chars : notdef_chars).push_back({*code, uint16_t(*cid)});
                break;
            }
        }
    });
    parsed.cid_chars = CmapCharMap::from_text_order(std::move(cid_chars));
    parsed.notdef_chars = CmapCharMap::from_text_order(std::move(notdef_chars));
    if (parsed.empty()) return std::nullopt;
    std::sort(parsed.code_spaces.begin(), parsed.code_spaces.end());
    return parsed;
}

bool is_identity_cmap_name(std::string_view name) { return name == "Identity-H" || name == "Identity-V"; }

std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view bytes, CmapNameSet& visited, unsigned depth) {
    // The chain is walked down iteratively and folded back up: each level's
    // own content inherits from the result of the level below it.
    std::vector<std::optional<ParsedCmap>> upper_levels;
    std::vector<CmapNameSet::iterator> inserted;
    std::optional<ParsedCmap> result;
    std::string_view text = bytes;
    for (unsigned level = depth;; ++level) {
        // At the limit the loop stops with `result` none, so this level contributes nothing and
        // the level above keeps only its own content in the fold.
        if (!within_usecmap_depth(level)) break;
        auto own = parse_cmap_without_bases(text);
        const auto base_name = cmap_usecmap_name(text);
        if (!base_name) {
            result = std::move(own);
            break;
        }
        if (is_identity_cmap_name(*base_name)) {
            result = combine(std::move(own), identity_parsed_cmap());
            break;
        }
        auto [position, added] = visited.emplace(*base_name);
        if (!added) break;  // a cycle: the level that closes it yields none
        inserted.push_back(position);
        const auto base_bytes = predefined_cmaps::get(*base_name);
        if (!base_bytes) {
            result = std::move(own);
            break;
        }
        // This level waits for the result of its base; its own content may be none, in which case
        // the base's result passes through unchanged.
        upper_levels.push_back(std::move(own));
        text = *base_bytes;
    }
    // Folding from the deepest waiting level up: each level combines its own content with
    // everything below it, so for A usecmap B usecmap C the result is A over (B over C).
    for (auto level = upper_levels.rbegin(); level != upper_levels.rend(); ++level) {
        result = combine(std::move(*level), std::move(result));
    }
    // The names entered by this call are removed again, so `visited` returns to the state the
    // caller gave and a later chain may name them again.
    for (auto position : inserted) visited.erase(position);
    return result;
}

// A single range from CID 0 over all two-byte codes maps each code to its own value, e.g. <1234>
// to CID 0x1234.
ParsedCmap identity_parsed_cmap() {
    ParsedCmap identity;
    identity.code_spaces.push_back({2, 0x0000, 0xFFFF});
    identity.cid_ranges.push_back({2, 0x0000, 0xFFFF, 0});
    return identity;
}

std::optional<std::string_view> cmap_usecmap_name(std::string_view bytes) {
    TokenCursor cursor(bytes, Comments::Skip);
    std::string_view previous;
    while (auto token = cursor.next()) {
        // Only a name directly before "usecmap" counts; "usecmap" after another token is passed
        // over and the search goes on.
        if (*token == "usecmap" && !previous.empty() && previous.front() == '/') return previous.substr(1);
        previous = *token;
    }
    return std::nullopt;
}

bool cmap_has_explicit_mappings(std::string_view bytes) {
    TokenCursor cursor(bytes, Comments::Skip);
    while (auto token = cursor.next()) {
        // Only the begin keywords are seen, so a block with count 0 or only bad groups still
        // counts; codespace blocks do not.
        if (*token == "begincidchar" || *token == "begincidrange" || *token == "beginnotdefchar" ||
            *token == "beginnotdefrange") {
            return true;
        }
    }
    return false;
}

std::optional<int64_t> cmap_content_wmode(std::string_view bytes) {
    TokenCursor cursor(bytes, Comments::SplitAtBlanks);
    while (auto token = cursor.next()) {
        if (*token != "/WMode") continue;
        const auto value = cursor.next();
        // Only the first "/WMode" is tried: if the token after it is no signed decimal, or there
        // is none, the result is none even when a later /WMode holds a number.
        return value ? parse_signed_decimal(*value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view bytes) {
    std::optional<uint32_t> supplement;
    std::optional<std::string_view> registry;
    std::optional<std::string_view> ordering;
    TokenCursor cursor(bytes, Comments::Skip);
    std::string_view previous;
    while (auto token = cursor.next()) {
        // Each value comes from the token right after its key; a value that fails to read leaves
        // the field none, so a later occurrence of the same key can still supply it.
        if (!supplement && previous == "/Supplement") supplement = parse_cmap_integer(*token);
        if (!registry && previous == "/Registry") registry = parenthesised(*token);
        if (!ordering && previous == "/Ordering") ordering = parenthesised(*token);
        if (supplement && registry && ordering) break;
        previous = *token;
    }
    if (!supplement || !registry || !ordering) return std::nullopt;
    return CidSystemInfo{int64_t(*supplement), std::string(*registry), std::string(*ordering)};
}

std::optional<uint32_t> cmap_maximal_cid(std::string_view bytes) {
    std::optional<uint32_t> largest;
    // `largest` stays none until some group yields a CID, so text with only codespace blocks or
    // unreadable groups gives none rather than 0.
    auto collect = [&](uint32_t cid) { largest = std::max(largest.value_or(0), cid); };
    walk_blocks(bytes, Comments::SplitAtBlanks, [&](Block block, std::span<const std::string_view> group) {
        switch (block) {
            case Block::CodeSpaceRange:
                break;
            case Block::CidChar:
            case Block::NotdefChar:
                if (auto cid = parse_cmap_integer(group[1])) collect(*cid);
                break;
            case Block::NotdefRange:
                if (auto cid = parse_cmap_integer(group[2])) collect(*cid);
                break;
            case Block::CidRange: {
                const auto low = parse_cmap_code(group[0]);
                const auto high = parse_cmap_code(group[1]);
                const auto cid = parse_cmap_integer(group[2]);
                if (!low || !high || !cid) break;
                // Unlike the parser, byte lengths are not compared and an inverted range still
                // counts, by its first CID.
                if (high->value < low->value) {
                    collect(*cid);
                } else {
                    // Worked case: <00> <FF> 4294967200 gives last = 4294967455 in 64 bits, which
                    // is clamped to 4294967295.
                    const uint64_t last = uint64_t(*cid) + (high->value - low->value);
                    collect(uint32_t(std::min<uint64_t>(last, std::numeric_limits<uint32_t>::max())));
                }
                break;
            }
        }
    });
    return largest;
}

bool cmap_borrows_identity_only(std::string_view bytes) {
    if (cmap_has_explicit_mappings(bytes)) return false;
    TokenCursor cursor(bytes, Comments::Skip);
    std::string_view previous;
    while (auto token = cursor.next()) {
        if (*token == "usecmap" && (previous == "/Identity-H" || previous == "/Identity-V")) return true;
        previous = *token;
    }
    return false;
}

}  // namespace tessora::fontfile
