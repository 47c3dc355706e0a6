// A content stream read before any of it runs, by the run's own lexer and
// operand reader, so that each byte is tokenised once: whether it is read at
// all (a stream the running lexer cannot read to its end runs nothing), its
// inline images and the facts of its raw bytes must be known before its
// first operator runs, and its operations are kept to run after. Past a
// bound of what is kept the rest of a long stream is judged by the pass
// before the run (syntax_prepass.h) and read again as it runs; a stream the
// read-ahead cannot read to its end is judged by that pass whole, as it
// always was.
#pragma once

#include "content/content_lexer.h"
#include "content/limit_facts.h"
#include "content/operand_reader.h"
#include "content/syntax_records.h"

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::content {

// Storage for the operations of streams read ahead, handed from one stream to
// the next, so that reading ahead takes no new memory once the longest page
// has run. One is kept between streams, the largest given back, if it holds
// at most four times what a read-ahead keeps (its parts grow by doubling,
// and the last operation kept may pass the bound): content started from
// content, read while the storage of what started it is in use, grows
// storage of its own.
class ReadAheadStorage {
public:
    OperandReader::Storage take();
    void give_back(OperandReader::Storage storage);

private:
    std::optional<OperandReader::Storage> spare_;
};

class ReadAhead {
public:
    // The operations, operands and array items kept at most, before the
    // rest is left to the pass before the run: 16 bytes each, an eighth of
    // a megabyte in all, which holds the operations of most pages. Twice
    // that saves little more (a few hundredths of the pass) for twice the
    // memory.
    static constexpr size_t kKeptSize = 8192;

    // Reads `bytes` ahead (they outlive this) into storage taken from
    // `storage`, measuring strings, words and names against `thresholds`.
    // Touches nothing else. Bytes joined from parts that start at `parts`
    // (the first at 0) keep the facts of each part apart.
    ReadAhead(std::string_view bytes, const ValueThresholds& thresholds, ReadAheadStorage& storage,
              size_t kept_size = kKeptSize, std::span<const size_t> parts = {});
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() { storage_.give_back(reader_.release_storage()); }

    // Whether strings, arrays and dictionaries all close; whether the
    // running lexer reads every operand (only ever when balanced).
    bool balanced() const { return balanced_; }
    bool decodable() const { return decodable_; }
    // Of its strings, words and names, only when balanced.
    const SyntaxLimitFacts& facts() const { return facts_; }
    // The same by part, in place of facts(), when parts were given: by the
    // index of each part that has any.
    const std::map<size_t, SyntaxLimitFacts>& part_facts() const { return part_facts_; }
    const std::vector<InlineImage>& images() const { return images_; }
    // Where each image's BI stands in the bytes.
    const std::vector<size_t>& image_starts() const { return image_starts_; }

    // Runs each operation in order, when decodable: the operations read
    // ahead, then the rest as the lexer reads them, each inline image read
    // as its BI. The run keeps `place`, from start(). The operands are
    // valid until the next call; false after the last.
    using Place = OperandReader::KeptPlace;
    Place start() const { return reader_.first_kept(); }
    [[gnu::always_inline]] bool next(Place& place, ReadOperation& operation) {
        if (reader_.next_kept(place, operation)) return true;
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
        if (op.name == "BI") pass_image(op.start);
        operation = {op.name, reader_.operands(), reader_.operands_beyond()};
        return true;
    }
    void start_rest();
    // An inline image runs as BI; its header and data were read before.
    void pass_image(size_t start);

    ReadAheadStorage& storage_;
    ContentLexer lexer_;
    SyntaxLimitFacts facts_;
    std::map<size_t, SyntaxLimitFacts> part_facts_;
    LimitFactsCollector collector_;
    OperandReader reader_;
    bool balanced_ = false;
    bool decodable_ = false;
    std::vector<InlineImage> images_;
    std::vector<size_t> image_starts_;
    // The rest, read as it runs: from where, and the places of its images.
    bool rest_ = false;
    size_t rest_from_ = 0;
    bool reading_rest_ = false;
    std::vector<InlineImageSpan> rest_images_;
    size_t next_rest_image_ = 0;
};

}  // namespace tessora::content
