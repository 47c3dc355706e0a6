// Content read ahead of its run: the operations kept, the verdict, the facts
// and the inline images, with the pass before the run for what is not kept.
#include "content/read_ahead.h"

#include "content/syntax_prepass.h"

#include <cstdint>
#include <utility>

namespace tessora::content {

namespace {

size_t held(const OperandReader::Storage& storage) {
    return storage.operands.capacity() + storage.items.capacity() + storage.operations.capacity();
}

}  // namespace

OperandReader::Storage ReadAheadStorage::take() {
    if (!spare_) return {};
    OperandReader::Storage storage = std::move(*spare_);
    spare_.reset();
    return storage;
}

void ReadAheadStorage::give_back(OperandReader::Storage storage) {
    const size_t size = held(storage);
    if (size <= 4 * ReadAhead::kKeptSize && (!spare_ || size > held(*spare_))) spare_ = std::move(storage);
}

ReadAhead::ReadAhead(std::string_view bytes, const ValueThresholds& thresholds, ReadAheadStorage& storage,
                     size_t kept_size, std::span<const size_t> parts)
    : storage_(storage), lexer_(bytes), collector_(facts_, thresholds), reader_(lexer_, thresholds, storage.take()) {
    if (!parts.empty()) collector_.file_by_part(bytes, parts, part_facts_);
    // Kept operations count their operators' places in 32 bits.
    if (bytes.size() > UINT32_MAX / 2) kept_size = 0;
    lexer_.file_words_in(&collector_);
    reader_.file_facts_in(&collector_);
    reader_.start_keeping();
    // The header of an inline image that never reaches ID ends the search
    // for images, as it ends the search of the whole bytes.
    bool images_searched = true;
    bool ended = false;
    OperatorToken op;
    const ValueThresholds limits = thresholds;
    while (reader_.kept_size() < kept_size) {
        const OperandReader::Stop stop = reader_.keep_operations(kept_size, limits, op);
        if (stop == OperandReader::Stop::End) {
            ended = true;
            break;
        }
        if (stop == OperandReader::Stop::Bound) break;
        // An inline image is read as the one word BI, its header and data
        // passed over.
        if (images_searched) {
            if (auto found = inline_image_at(bytes, op.start)) {
                images_.push_back(std::move(found->image));
                image_starts_.push_back(found->span.start);
                lexer_.seek(found->span.end);
            } else {
                images_searched = false;
            }
        }
        reader_.keep_operation(op.name);
    }
    lexer_.file_words_in(nullptr);
    reader_.file_facts_in(nullptr);

    if (reader_.failed()) {
        // A stream the running lexer cannot read to its end: the pass over
        // all of it decides, and files the facts of all its bytes. Were it
        // decodable after all, it would run as it reads, from the start.
        // What was kept goes: those operations would otherwise run before
        // that reading, which reads each operation into the operand stack
        // and string store they hold.
        reader_.forget_kept();
        facts_ = SyntaxLimitFacts{};
        part_facts_.clear();
        InlineImageTokenization found = tokenize_inline_images(bytes);
        images_ = std::move(found.images);
        rest_images_ = std::move(found.spans);
        image_starts_.clear();
        for (const InlineImageSpan& span : rest_images_) image_starts_.push_back(span.start);
        const ContentSyntaxVerdict verdict = check_content_syntax_from(bytes, 0, collector_, rest_images_);
        balanced_ = verdict.balanced;
        decodable_ = verdict.decodable;
        rest_ = true;
        rest_from_ = 0;
        return;
    }
    balanced_ = decodable_ = true;
    if (ended) return;
    // The bytes after the operations kept: the pass judges them, from where
    // the last kept operation ended, outside any string, array or dictionary.
    rest_ = true;
    rest_from_ = lexer_.position();
    if (images_searched) {
        InlineImageTokenization found = tokenize_inline_images(bytes, rest_from_);
        for (InlineImage& image : found.images) images_.push_back(std::move(image));
        rest_images_ = std::move(found.spans);
        for (const InlineImageSpan& span : rest_images_) image_starts_.push_back(span.start);
    }
    const ContentSyntaxVerdict verdict = check_content_syntax_from(bytes, rest_from_, collector_, rest_images_);
    balanced_ = verdict.balanced;
    decodable_ = verdict.decodable;
}

void ReadAhead::start_rest() {
    reading_rest_ = true;
    // The kept operations have run, and the rest is read one operation at a
    // time into the operand stack and string store they hold, from their
    // start, the stack read whole as each operation's operands: what they
    // kept goes, and the reader stops keeping.
    reader_.forget_kept();
    lexer_.seek(rest_from_);
}

void ReadAhead::pass_image(size_t start) {
    while (next_rest_image_ < rest_images_.size() && rest_images_[next_rest_image_].start < start) ++next_rest_image_;
    if (next_rest_image_ < rest_images_.size() && rest_images_[next_rest_image_].start == start)
        lexer_.seek(rest_images_[next_rest_image_++].end);
}

}  // namespace tessora::content
