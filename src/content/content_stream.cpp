#include "content/content_stream.h"

#include "content/nested_execution.h"
#include "core/pdfa_limits.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "pdf/reader.h"
#include "text/utf.h"

#include <cmath>
#include <limits>

namespace tessora::content {


Result<std::string, PdfError> decode_content_bytes(const pdf::Document& document, const pdf::Stream& stream,
                                                   size_t limit) {
    auto decoded = pdf::decode_stream(document, stream, limit);
    std::string bytes;
    if (decoded) {
        bytes = std::move(*decoded);
    } else if (decoded.error().limit_exceeded()) {
        return unexpected(PdfError::content_stream_too_large(limit));
    } else {
        bytes.assign(stream.data);
    }
    if (bytes.size() > limit) return unexpected(PdfError::content_stream_too_large(limit));
    return bytes;
}

Result<void, PdfError> count_content_size(size_t size, std::optional<PdfObjectId> id, const SafetyLimits& limits,
                                          DecodedStreamCache& cache) {
    // The cache keeps the set of counted ids, so bytes evicted and decoded
    // again are never counted twice.
    if (id) cache.count_content(*id, size);
    else cache.count_content_without_id(size);
    if (cache.total_content() > limits.max_total_decoded_content_size)
        return unexpected(PdfError::total_content_too_large(limits.max_total_decoded_content_size));
    return {};
}

Result<DecodedStreamCache::Bytes, PdfError> count_content_bytes(std::string bytes, std::optional<PdfObjectId> id,
                                                                const SafetyLimits& limits, DecodedStreamCache& cache,
                                                                bool keep) {
    TESSORA_TRY_VOID(count_content_size(bytes.size(), id, limits, cache));
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    if (id && keep) cache.insert(*id, shared);
    return shared;
}

Result<DecodedStreamCache::Bytes, PdfError> decode_content_stream_cached(const pdf::Document& document,
                                                                         const pdf::Stream& stream,
                                                                         std::optional<PdfObjectId> id,
                                                                         const SafetyLimits& limits,
                                                                         DecodedStreamCache& cache, bool keep) {
    if (id) {
        if (auto cached = cache.find(*id)) return cached;
    }
    TESSORA_TRY(bytes, decode_content_bytes(document, stream, limits.max_decoded_stream_size));
    return count_content_bytes(std::move(bytes), id, limits, cache, keep);
}

std::shared_ptr<const PreparedContent> prepare_content(DecodedStreamCache::Bytes decoded) {
    auto prepared = std::make_shared<PreparedContent>();
    prepared->opens_uncoloured_glyph = opens_uncoloured_glyph(*decoded);
    InlineImageTokenization images = tokenize_inline_images(*decoded);
    prepared->images = std::move(images.images);
    prepared->image_spans = std::move(images.spans);
    ContentSyntaxCheck check = check_content_syntax(*decoded, prepared->image_spans);
    prepared->balanced = check.balanced;
    prepared->decodable = check.decodable;
    if (!check.balanced) return prepared;
    prepared->syntax_facts = std::move(check.facts);
    prepared->bytes = std::move(decoded);
    return prepared;
}

namespace {

void check_operand_value(const pdf::Object& value, std::optional<PdfObjectId> id, std::string_view label,
                         ContentRecorder& recorder) {
    auto finding = [&](std::string text) { return RuleFailure{id, std::string(label) + text}; };
    switch (value.kind) {
        case pdf::Kind::Integer:
            if (core::pdfa_limits::integer_out_of_range(value.integer))
                recorder.finding(ContentFinding::IntegerRange,
                             finding(" contains integer value " + std::to_string(value.integer) + " outside the PDF/A range"));
            break;
        case pdf::Kind::Real:
            if (core::pdfa_limits::real_out_of_pdfa1_range(value.real))
                recorder.finding(ContentFinding::RealRangePdfA1,
                             finding(" contains real value " + plain_decimal(value.real) + " outside the PDF/A-1 range"));
            break;
        case pdf::Kind::String:
            if (value.bytes().size() > core::pdfa_limits::kMaxStringLengthPdfA2) {
                RuleFailure f = finding(" contains a string of " + std::to_string(value.bytes().size()) + " bytes");
                if (value.bytes().size() > core::pdfa_limits::kMaxStringLengthPdfA1) recorder.finding(ContentFinding::StringLengthPdfA1, f);
                recorder.finding(ContentFinding::StringLengthPdfA2, std::move(f));
            }
            break;
        default: break;
    }
}

}  // namespace

void collect_content_object_limit_findings(const pdf::Object& operand, std::optional<PdfObjectId> id,
                                           std::string_view label, ContentRecorder& recorder) {
    if (!operand.is_array() && !operand.is_dictionary()) {
        check_operand_value(operand, id, label, recorder);
        return;
    }
    // Operands nest at most as deep as the parser allows; an explicit stack
    // keeps the walk off the native stack all the same.
    std::vector<const pdf::Object*> pending{&operand};
    while (!pending.empty()) {
        const pdf::Object* value = pending.back();
        pending.pop_back();
        if (value->is_array()) {
            for (size_t i = value->array->size(); i-- > 0;) pending.push_back(&(*value->array)[i]);
        } else if (value->is_dictionary()) {
            const pdf::Dictionary& dictionary = *value->dictionary;
            for (size_t i = dictionary.size(); i-- > 0;) pending.push_back(&dictionary.value(i));
        } else {
            check_operand_value(*value, id, label, recorder);
        }
    }
}

void record_syntax_limit_facts(const SyntaxLimitFacts& facts, std::optional<PdfObjectId> id,
                               std::string_view location, ContentRecorder& recorder) {
    if (facts.hex_string_odd) recorder.fact(ContentFact::HexStringOdd);
    if (facts.hex_string_invalid) recorder.fact(ContentFact::HexStringInvalid);
    const std::string loc(location);
    if (facts.literal_over_65535)
        recorder.finding(ContentFinding::StringLengthPdfA1, {id, loc + " contains a literal string longer than 65535 bytes"});
    if (facts.literal_over_32767)
        recorder.finding(ContentFinding::StringLengthPdfA2, {id, loc + " contains a literal string longer than 32767 bytes"});
    for (const std::string& value : facts.real_range_values)
        recorder.finding(ContentFinding::RealRangePdfA2, {id, loc + " contains real value " + value + " outside the PDF/A-2/3 range"});
    for (const std::string& value : facts.real_minimum_values)
        recorder.finding(ContentFinding::RealMinimum, {id, loc + " contains nonzero real value " + value + " below the PDF/A-2/3 minimum"});
    for (size_t length : facts.long_name_lengths)
        recorder.finding(ContentFinding::NameLength,
                     {id, loc + " contains a name of " + std::to_string(length) + " bytes, exceeding the 127-byte limit"});
}

}  // namespace tessora::content
