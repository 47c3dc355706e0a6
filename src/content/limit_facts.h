// The facts of words, names, literal and hexadecimal strings beyond a
// recorder's thresholds, filed as the bytes are read: by the run as it reads
// them ahead, or by the pass over the bytes it leaves.
#pragma once

#include "content/syntax_records.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <span>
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
    // From now on the facts of a token go to the part of `bytes` it starts
    // in instead, into `facts` under the part's index: the parts start at
    // `starts`, in order, the first at 0. The streams of a page's /Contents
    // array, read as one, each have their own. Only parts with facts take
    // room, as few streams have any.
    void file_by_part(std::string_view bytes, std::span<const size_t> starts,
                      std::map<size_t, SyntaxLimitFacts>& facts) {
        base_ = bytes.data();
        part_starts_ = starts;
        part_facts_ = &facts;
    }
    // Any word.
    void word(std::string_view word);
    // A name's bytes after the slash, still escaped. Escapes only shorten a
    // name: short raw names, nearly all, need no decoding.
    void name(std::string_view raw_name) {
        if (raw_name.size() > thresholds_.max_name) long_name(raw_name);
    }
    // A literal string, its bytes between the parentheses as written.
    void literal(std::string_view string) {
        if (string.size() > thresholds_.max_string) [[unlikely]]
            long_literal(string);
    }
    // The bytes between a hexadecimal string's < and >, `readable` bytes of
    // the stream from their start; whether the running lexer reads the
    // string (it passes over NUL as white space, where the facts count it).
    bool hex_string(std::string_view hex, size_t readable);
    // The same for a string the running lexer read: whether its digits and
    // NUL bytes are odd in number, and whether it holds a NUL.
    void hex_string_read(std::string_view hex, bool odd, bool nul) {
        if (!odd && !nul) return;
        SyntaxLimitFacts& facts = facts_at(hex.data());
        facts.hex_string_odd |= odd;
        facts.hex_string_invalid |= nul;
    }
    // Words and names without e or E no longer than this lie within the
    // thresholds: a pass may look only at longer runs of regular bytes.
    size_t plain_runs_within() const { return std::min(plain_words_within_, thresholds_.max_name); }

private:
    void long_name(std::string_view raw_name);
    void long_literal(std::string_view string);
    // Where the facts of a token that starts at `at` go.
    SyntaxLimitFacts& facts_at(const char* at) {
        if (!part_facts_) return facts_;
        const size_t offset = size_t(at - base_);
        const auto after = std::upper_bound(part_starts_.begin() + 1, part_starts_.end(), offset);
        return (*part_facts_)[size_t(after - part_starts_.begin()) - 1];
    }

    SyntaxLimitFacts& facts_;
    const ValueThresholds& thresholds_;
    // Words of digits, a sign and a point no longer than this lie within the
    // word thresholds whatever their digits, and are not read.
    size_t plain_words_within_;
    const char* base_ = nullptr;
    std::span<const size_t> part_starts_;
    std::map<size_t, SyntaxLimitFacts>* part_facts_ = nullptr;
};

}  // namespace tessora::content
