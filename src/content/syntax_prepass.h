// What decides whether and how content bytes run, from one pass over them
// before they run: the bytes that the run's own read-ahead (read_ahead.h)
// leaves, and all bytes of a stream the running lexer cannot read to its end.
// Also the reference the tests and the fuzzer hold the read-ahead to.
#pragma once

#include "content/limit_facts.h"
#include "content/syntax_records.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace tessora::content {

// The balance, whether the running lexer reads every operand (known before
// the first operator runs, so that a stream that ends in bytes the decoder
// refuses runs nothing at all), and the facts of its strings, words and names
// (meaningful only when balanced), all recorded before it runs.
struct ContentSyntaxCheck {
    bool balanced = false;
    bool decodable = false;  // only ever true when balanced
    SyntaxLimitFacts facts;
};

// From the start of the bytes, skipping `images`, each read as the word BI;
// strings, words and names measured against `thresholds`. Outside arrays and
// dictionaries the pass looks at the delimiters and at the few places where a
// word or name could lie beyond the thresholds.
ContentSyntaxCheck check_content_syntax(std::string_view bytes, const ValueThresholds& thresholds,
                                        std::span<const InlineImageSpan> images = {});

// The same from `from` on, where the running lexer ended an operation (or the
// start), with the facts filed into `facts` after those it holds: the bytes
// before `from` were read and found balanced and decodable, and `images` are
// those from `from` on.
struct ContentSyntaxVerdict {
    bool balanced = false;
    bool decodable = false;
};
ContentSyntaxVerdict check_content_syntax_from(std::string_view bytes, size_t from, LimitFactsCollector& facts,
                                               std::span<const InlineImageSpan> images);

// The facts of every word, name and string of `bytes`, an array or a
// dictionary the run reads whole through the object reader, filed into `facts`.
void gather_content_syntax_limits(std::string_view bytes, LimitFactsCollector& facts);

// For the tests and the fuzzer, which compare the passes with one another:
// whether strings, arrays and dictionaries all close, and nothing closes that
// was not opened (braces are not tracked); the facts of strings, words and
// names with every word and name read one at a time, as the running lexer
// meets them, `images` skipped.
bool content_syntax_is_balanced(std::string_view bytes);
SyntaxLimitFacts inspect_content_syntax_limits(std::string_view bytes, const ValueThresholds& thresholds,
                                               std::span<const InlineImageSpan> images = {});

}  // namespace tessora::content
