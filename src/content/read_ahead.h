// A content stream read before any of it runs, by the run's own lexer and
// operand reader, so that each byte is tokenised once: whether it is read at
// all (a stream the running lexer cannot read to its end runs nothing), its
// inline images and the facts of its raw bytes must be known before its
// first operator runs, and its operations are kept to run after. Past a
// bound of kept operands the rest of a long stream is judged by the pass
// before the run (syntax_prepass.h) and read again as it runs; a stream the
// read-ahead cannot read to its end is judged by that pass whole, as it
// always was.
#pragma once

#include "content/content_lexer.h"
#include "content/limit_facts.h"
#include "content/operand_reader.h"
#include "content/syntax_records.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessora::content {

class ReadAhead {
public:
    // The operands and array items kept at most, before the rest is left to
    // the pass before the run: 16 bytes each, a quarter of a megabyte in
    // all, which holds the operations of nearly every page.
    static constexpr size_t kKeptValues = 16384;

    // Reads `bytes` ahead (they outlive this), measuring strings, words and
    // names against `thresholds`. Touches nothing shared.
    ReadAhead(std::string_view bytes, const ValueThresholds& thresholds, size_t kept_values = kKeptValues);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Whether strings, arrays and dictionaries all close; whether the
    // running lexer reads every operand (only ever when balanced).
    bool balanced() const { return balanced_; }
    bool decodable() const { return decodable_; }
    // Of its strings, words and names, only when balanced.
    const SyntaxLimitFacts& facts() const { return facts_; }
    const std::vector<InlineImage>& images() const { return images_; }

    // The next operation to run, when decodable: the operations read ahead,
    // then the rest as the lexer reads them, each inline image read as its
    // BI. False after the last. The operands are valid until the next call.
    [[gnu::always_inline]] bool next(ReadOperation& operation) {
        if (next_kept_ < kept_) {
            operation = reader_.kept(next_kept_++);
            return true;
        }
        return rest_ && next_read(operation);
    }

private:
    // The rest, as long streams have it: inline in the run loop, as the
    // reader's steps are.
    [[gnu::always_inline]] bool next_read(ReadOperation& operation) {
        if (reading_rest_) reader_.operator_done();
        else start_rest();
        OperatorToken op;
        if (!reader_.read_operation(op)) return false;
        // An inline image runs as BI; its header and data were read before.
        if (op.name == "BI") pass_image(op.start);
        operation = {op.name, reader_.operands(), reader_.operands_beyond()};
        return true;
    }
    void start_rest();
    void pass_image(size_t start);

    ContentLexer lexer_;
    SyntaxLimitFacts facts_;
    LimitFactsCollector collector_;
    OperandReader reader_;
    bool balanced_ = false;
    bool decodable_ = false;
    std::vector<InlineImage> images_;
    size_t kept_ = 0;
    size_t next_kept_ = 0;
    // The rest, read as it runs: from where, and the places of its images.
    bool rest_ = false;
    size_t rest_from_ = 0;
    bool reading_rest_ = false;
    std::vector<InlineImageSpan> rest_images_;
    size_t next_rest_image_ = 0;
};

}  // namespace tessora::content
