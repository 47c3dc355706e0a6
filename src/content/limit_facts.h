// The facts of words, names, literal and hexadecimal strings beyond a
// recorder's thresholds, filed as the bytes are read: by the run as it reads
// them ahead, or by the pass over the bytes it leaves.
#pragma once

#include "content/syntax_records.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tessora::content {

// Where a pass files the facts of the words, names and literal strings it
// meets, measured against a recorder's thresholds.
class LimitFactsCollector {
public:
    LimitFactsCollector(SyntaxLimitFacts& facts, const ValueThresholds& thresholds);
    LimitFactsCollector(const LimitFactsCollector&) = delete;
    LimitFactsCollector& operator=(const LimitFactsCollector&) = delete;

    SyntaxLimitFacts& facts() { return facts_; }
    // Any word.
    void word(std::string_view word);
    // A name's bytes after the slash, still escaped. Escapes only shorten a
    // name: short raw names, nearly all, need no decoding.
    void name(std::string_view raw_name) {
        if (raw_name.size() > thresholds_.max_name) long_name(raw_name);
    }
    // The longest literal string of a pass, as written.
    void literal(size_t longest);
    // The bytes between a hexadecimal string's < and >, `readable` bytes of
    // the stream from their start; whether the running lexer reads the
    // string (it passes over NUL as white space, where the facts count it).
    bool hex_string(std::string_view hex, size_t readable);
    // The same for a string the running lexer read: whether its digits and
    // NUL bytes are odd in number, and whether it holds a NUL.
    void hex_string_read(bool odd, bool nul) {
        facts_.hex_string_odd |= odd;
        facts_.hex_string_invalid |= nul;
    }
    // Words and names without e or E no longer than this lie within the
    // thresholds: a pass may look only at longer runs of regular bytes.
    size_t plain_runs_within() const { return std::min(plain_words_within_, thresholds_.max_name); }

private:
    void long_name(std::string_view raw_name);

    SyntaxLimitFacts& facts_;
    const ValueThresholds& thresholds_;
    // Words of digits, a sign and a point no longer than this lie within the
    // word thresholds whatever their digits, and are not read.
    size_t plain_words_within_;
};

}  // namespace tessora::content
