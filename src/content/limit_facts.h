// The facts of words, names and literal strings beyond a recorder's
// thresholds, filed as the pass before the run meets them.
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
    // A name's bytes after the slash, still escaped.
    void name(std::string_view raw_name);
    // The longest literal string of a pass, as written.
    void literal(size_t longest);
    // Words and names without e or E no longer than this lie within the
    // thresholds: a pass may look only at longer runs of regular bytes.
    size_t plain_runs_within() const { return std::min(plain_words_within_, thresholds_.max_name); }

private:
    SyntaxLimitFacts& facts_;
    const ValueThresholds& thresholds_;
    // Words of digits, a sign and a point no longer than this lie within the
    // word thresholds whatever their digits, and are not read.
    size_t plain_words_within_;
};

}  // namespace tessora::content
