// A page's /Contents array read as one content stream: its streams joined
// with a line feed between them, as a writer may divide an operation between
// them, each finding naming the stream that holds its operator or token.
// Kept apart from the interpreter's operations, whose dispatch the compiler
// inlines best alone.
#include "content/interpreter.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::content {

namespace {

// Whether the last token of balanced content bytes is an operator, so that
// no operands wait for the next stream of an array. Judged from the end,
// and so cautiously: a last line that may hold a comment, or a last word
// that could be an operand, answers no.
bool ends_with_an_operator(std::string_view bytes) {
    size_t end = bytes.size();
    while (end > 0 && pdf::is_pdf_whitespace(static_cast<unsigned char>(bytes[end - 1]))) --end;
    size_t start = end;
    while (start > 0 && pdf::is_pdf_regular(static_cast<unsigned char>(bytes[start - 1]))) --start;
    if (start == end) return false;
    const std::string_view word = bytes.substr(start, end - start);
    const unsigned char first = static_cast<unsigned char>(word.front());
    const bool operator_like = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '\'' ||
                               first == '"';
    if (!operator_like || word == "true" || word == "false" || word == "null") return false;
    if (start > 0) {
        const char before = bytes[start - 1];
        const bool closes_an_operand = before == ')' || before == '>' || before == ']' || before == '}';
        if (!closes_an_operand && !pdf::is_pdf_whitespace(static_cast<unsigned char>(before))) return false;
    }
    const size_t line_start = bytes.find_last_of("\r\n", start);
    const size_t from = line_start == std::string_view::npos ? 0 : line_start;
    const std::string_view line = bytes.substr(from, end - from);
    return line.find('%') == std::string_view::npos;
}

}  // namespace

Result<bool, PdfError> ContentInterpreter::run_joined_contents(const pdf::Object& contents,
                                                               const ContentResources& resources,
                                                               ExecutionState& state, const std::string& location) {
    TESSORA_TRY(resolved, resolver_.resolve(contents));
    if (!resolved || !resolved->is_array()) return false;
    // The array and its elements are held at the levels they hold when each
    // element runs on its own.
    const auto level = running_.enter(std::nullopt, native_depth_, context_.limits.max_reference_depth,
                                      DepthRule::refuse_deeper_than_limit);
    if (!level.entered()) return unexpected(resolver_.depth_error());
    std::vector<PreparedContentCache::ArrayStream> streams;
    TESSORA_TRY_VOID(collect_streams(*resolved->array, streams));
    // One stream reads as it always did, without a copy.
    if (streams.size() < 2) return false;
    TESSORA_TRY(divided, divides_an_operation_shared(streams));
    if (!divided) return false;
    TESSORA_TRY(joined, contents_.join(streams));
    if (!joined) return false;
    const auto element = running_.enter(std::nullopt, native_depth_, context_.limits.max_reference_depth,
                                        DepthRule::refuse_deeper_than_limit);
    if (!element.entered()) return unexpected(resolver_.depth_error());
    return run_joined(*joined, resources, state, location);
}

Result<bool, PdfError> ContentInterpreter::divides_an_operation_shared(
    std::span<const PreparedContentCache::ArrayStream> streams) {
    // Pages often share a stream of their arrays (a template, a watermark):
    // run one by one, such a stream replays on each page instead of running
    // again. Where every stream reads alone to the end of an operation, one
    // by one reads as joined does.
    std::unordered_set<PdfObjectId> named;
    std::unordered_set<PdfObjectId> shared;
    for (const PreparedContentCache::ArrayStream& part : streams)
        if (part.id && (part.counted_before || !named.insert(*part.id).second))
            shared.insert(*part.id);
    if (shared.empty()) return true;
    for (const PreparedContentCache::ArrayStream& part : streams) {
        if (auto known = part.id ? ends_operation_.find(*part.id) : ends_operation_.end(); known != ends_operation_.end()) {
            if (!known->second) return true;
            continue;
        }
        // What is shared is kept for the pages after.
        const bool keep = part.id && shared.contains(*part.id);
        TESSORA_TRY(prepared, contents_.ready(*part.stream, part.id, keep));
        // Kept without its bytes, it reads one by one whatever this answers.
        bool ends = true;
        if (prepared->bytes) {
            const std::string_view bytes = prepared->bytes->view();
            ends = ends_with_an_operator(bytes) && ReadAhead(bytes, thresholds_, read_ahead_storage_).balanced();
        }
        if (part.id) ends_operation_.emplace(*part.id, ends);
        if (!ends) return true;
    }
    return false;
}

Result<void, PdfError> ContentInterpreter::collect_streams(const pdf::Array& array,
                                                           std::vector<PreparedContentCache::ArrayStream>& streams) {
    for (const pdf::Object& element : array) {
        // A line feed stands between two streams joined: more streams than
        // the limit of one stream's bytes never join.
        if (streams.size() > context_.limits.max_decoded_stream_size) return {};
        const auto level = running_.enter(std::nullopt, native_depth_, context_.limits.max_reference_depth,
                                          DepthRule::refuse_deeper_than_limit);
        if (!level.entered()) return unexpected(resolver_.depth_error());
        TESSORA_TRY(resolved, resolver_.resolve(element));
        if (!resolved) continue;
        if (resolved->is_array()) {
            TESSORA_TRY_VOID(collect_streams(*resolved->array, streams));
        } else if (resolved->is_stream()) {
            const std::optional<PdfObjectId> id = stored_reference(&element);
            streams.push_back({resolved->stream, id, id && context_.decoded_streams.content_counted(*id)});
        }
    }
    return {};
}

Result<bool, PdfError> ContentInterpreter::run_joined(const JoinedContent& joined, const ContentResources& resources,
                                                      ExecutionState& state, const std::string& location) {
    const std::string_view bytes = joined.bytes.view();
    ReadAhead reading(bytes, thresholds_, read_ahead_storage_, ReadAhead::kKeptSize, joined.starts);
    // Joined bytes that do not balance or decode leave each stream to be
    // judged on its own, so that one damaged stream silences no other.
    if (!reading.balanced() || !reading.decodable()) return false;
    // Streams read before run again where a record of them would have
    // replayed: charged by their size, as content run again is.
    if (const size_t steps = joined.read_before / kRecordBytesPerStep) TESSORA_TRY_VOID(resolver_.charge(steps));
    ResourceLookup lookup(resolver_, resources, replays_.page_lookup_log());
    ExecutionFrame frame{resources, lookup, location, joined.ids.front(), native_depth_ - 1, false};
    const size_t parts = joined.starts.size();
    auto part_at = [&](size_t offset) {
        return size_t(std::upper_bound(joined.starts.begin() + 1, joined.starts.end(), offset) -
                      joined.starts.begin()) - 1;
    };
    // What each stream names only through the page is its own finding: the
    // names its inline images looked up before the run, by stream, then
    // those of its operators.
    std::map<size_t, std::set<std::string>> image_names;
    const std::vector<InlineImage>& images = reading.images();
    if (!images.empty()) {
        const std::string image_location = location + "/inline image";
        for (size_t i = 0; i < images.size(); ++i) {
            TESSORA_TRY_VOID(record_inline_image(frame, images[i], image_location));
            std::set<std::string> names = lookup.take_inherited_names();
            if (!names.empty()) image_names[part_at(reading.image_starts()[i])].merge(names);
        }
    }
    for (const auto& [part, facts] : reading.part_facts()) recorder_->syntax_facts(facts, joined.ids[part], location);

    // The stream that holds an operator is the content its events name.
    size_t part = 0;
    auto leave_part = [&] {
        std::set<std::string> names = lookup.take_inherited_names();
        if (auto it = image_names.find(part); it != image_names.end()) names.merge(it->second);
        recorder_->inherited_resources(place(frame), names);
    };
    const char* next_start = parts > 1 ? bytes.data() + joined.starts[1] : nullptr;
    const std::function<void(std::string_view)> before = [&](std::string_view op) {
        if (!next_start || op.data() < next_start) [[likely]]
            return;
        leave_part();
        part = part_at(size_t(op.data() - bytes.data()));
        frame.content_id = joined.ids[part];
        next_start = part + 1 < parts ? bytes.data() + joined.starts[part + 1] : nullptr;
    };
    TESSORA_TRY_VOID(run_content(reading, frame, state, &before));
    leave_part();
    return true;
}

}  // namespace tessora::content
