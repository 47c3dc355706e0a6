// The reals of objects held in object streams: which members' reals to read
// again, and their reading from the stream's text in double precision.
#include "core/object_stream_reals.h"

#include "core/object_stream_members.h"
#include "core/pdfa_limits.h"
#include "core/raw_object_reads.h"
#include "pdf/lexer.h"
#include "pdf/reader.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessora::core::syntax {

using raw_parser::RawEntry;
using raw_parser::RawParser;
using raw_parser::RawValue;
using raw_parser::ScanBudget;

namespace {

// An object held in an object stream: its number and its index there, as its
// cross-reference entry gives them.
struct Member {
    uint32_t number;
    uint32_t index;
};

// How the reals of a raw value stand against the real thresholds,
// dictionaries read as loaded (the last duplicate key wins).
pdf::ValueTally written_reals(const RawValue& value) {
    pdf::ValueTally reals;
    std::vector<const RawValue*> pending{&value};
    while (!pending.empty()) {
        const RawValue& current = *pending.back();
        pending.pop_back();
        if (const double* real = current.as_real()) {
            reals.reals_over_narrow += core::pdfa_limits::real_out_of_pdfa1_range(*real);
            reals.reals_over += core::pdfa_limits::real_out_of_range(*real);
            reals.reals_below += core::pdfa_limits::real_below_minimum(*real);
        } else if (const std::vector<RawValue>* elements = current.as_array()) {
            for (auto it = elements->rbegin(); it != elements->rend(); ++it) pending.push_back(&*it);
        } else if (const std::vector<RawEntry>* entries = current.as_dictionary()) {
            const std::vector<const RawValue*> values = last_value_per_key(*entries);
            for (auto it = values.rbegin(); it != values.rend(); ++it) pending.push_back(*it);
        }
    }
    return reals;
}

// Only the verdicts on reals of a tally the reader recorded.
pdf::ValueTally reals_of(const pdf::ValueTally& tally) {
    pdf::ValueTally reals;
    reals.reals_over_narrow = tally.reals_over_narrow;
    reals.reals_over = tally.reals_over;
    reals.reals_below = tally.reals_below;
    return reals;
}

// The decoded text of one object stream and the member offsets its header
// gives, read on first use: the reader's facts usually make it unneeded.
class ObjectStreamText {
public:
    ObjectStreamText(const pdf::Document& document, uint32_t stream_number, const SafetyLimits& limits)
        : document_(document), stream_number_(stream_number), limits_(limits) {}

    // False when the stream is missing, does not decode or has no valid header.
    bool readable() {
        if (!attempted_) {
            attempted_ = true;
            readable_ = read();
        }
        return readable_;
    }
    std::string_view data() const { return decoded_.view(); }

    // Finds a member the way the object reader does: at its index when the
    // header names it there, else at the first header pair with its number.
    std::optional<size_t> member_position(const Member& member) const {
        std::optional<uint64_t> offset;
        if (member.index < pairs_.size() && pairs_[member.index].first == member.number) {
            offset = pairs_[member.index].second;
        } else if (auto found = by_number_.find(member.number); found != by_number_.end()) {
            offset = found->second;
        }
        if (!offset || *offset >= decoded_.size() - first_offset_) return std::nullopt;
        return first_offset_ + size_t(*offset);
    }

private:
    bool read() {
        const pdf::Object* object = document_.find(PdfObjectId{stream_number_, 0});
        if (!object || !object->is_stream()) return false;
        const pdf::Stream& stream = *object->stream;
        const pdf::Object* count = stream.dictionary->find("N");
        const pdf::Object* first = stream.dictionary->find("First");
        if (!count || !count->is_integer() || count->integer < 0 || !first || !first->is_integer() ||
            first->integer < 0)
            return false;
        auto decoded = pdf::decode_stream(document_, stream, limits_.max_decoded_stream_size);
        if (!decoded || uint64_t(first->integer) > decoded->size()) return false;
        decoded_ = std::move(*decoded);
        first_offset_ = size_t(first->integer);

        pdf::lex::Lexer header(decoded_.view().substr(0, first_offset_), 0);
        for (int64_t k = 0; k < count->integer; ++k) {
            pdf::lex::Token number = header.next();
            pdf::lex::Token offset = header.next();
            if (number.type != pdf::lex::TokenType::Integer || offset.type != pdf::lex::TokenType::Integer ||
                number.integer < 0 || offset.integer < 0 ||
                uint64_t(number.integer) > std::numeric_limits<uint32_t>::max())
                return false;
            pairs_.emplace_back(uint32_t(number.integer), uint64_t(offset.integer));
        }
        for (const auto& [number, offset] : pairs_) by_number_.emplace(number, offset);
        return true;
    }

    const pdf::Document& document_;
    uint32_t stream_number_;
    const SafetyLimits& limits_;
    bool attempted_ = false;
    bool readable_ = false;
    pdf::ByteBuffer decoded_;
    size_t first_offset_ = 0;
    std::vector<std::pair<uint32_t, uint64_t>> pairs_;
    std::unordered_map<uint32_t, uint64_t> by_number_;
};

// Single precision changes a verdict only for a real that it turns into an
// infinity or into zero, or that it rounds near 32767 or near the smallest
// magnitude; every other real is judged the same in either precision.
bool single_precision_may_mislead(float real) {
    const float magnitude = std::fabs(real);
    return !std::isfinite(real) || real == 0.0f || (magnitude > 32766.99f && magnitude < 32767.01f) ||
           (magnitude > 1.17e-38f && magnitude < 1.18e-38f);
}

// The verdicts on the reals of the given members of one object stream, read
// in double precision: from the reader's facts where they show what a raw
// parse of the member's text would read, else from such a parse.
void read_object_stream_reals(const pdf::Document& document, uint32_t stream_number,
                              const std::vector<Member>& members, const SafetyLimits& limits,
                              std::unordered_map<PdfObjectId, pdf::ValueTally>& out) {
    ObjectStreamText text(document, stream_number, limits);
    // Members sharing or overlapping their text must not make the parses
    // reread the stream from every member.
    std::optional<ScanBudget> budget;
    for (const Member& member : members) {
        const PdfObjectId id{member.number, 0};
        if (const pdf::MemberValueFacts* recorded = document.member_value_facts(member.number)) {
            const pdf::ValueFacts& facts = recorded->facts;
            if (!budget) budget = ScanBudget::for_input(recorded->stream_size);
            if (facts_hold(facts, facts.value_start, facts.header_offset, recorded->stream_size, limits, *budget)) {
                out[id] = reals_of(document.value_tally(facts));
                (void)budget->spend(facts.value_end - facts.header_offset);
                continue;
            }
        }
        if (!text.readable()) return;
        if (!budget) budget = ScanBudget::for_input(text.data().size());
        const std::optional<size_t> position = text.member_position(member);
        if (!position) continue;
        RawParser parser = object_parser(text.data(), *position, limits, *budget);
        parser.skip_space_and_comments();
        std::optional<RawValue> value = parser.parse_value(0);
        budget->charge(parser, *position);
        if (value) out[id] = written_reals(*value);
    }
}

// Whether single precision may have misjudged a real the object holds.
bool holds_misleading_real(const pdf::Object& object) {
    std::vector<const pdf::Object*> pending{&object};
    while (!pending.empty()) {
        const pdf::Object& current = *pending.back();
        pending.pop_back();
        if (current.is_real() && single_precision_may_mislead(current.real)) return true;
        if (current.is_array()) {
            for (const pdf::Object& element : *current.array) pending.push_back(&element);
        } else if (const pdf::Dictionary* dictionary = current.as_dictionary()) {
            for (const pdf::Dictionary::Entry& entry : *dictionary) pending.push_back(&entry.value);
        }
    }
    return false;
}

}  // namespace

std::unordered_map<PdfObjectId, pdf::ValueTally> object_stream_reals(const pdf::Document& document,
                                                                     const SafetyLimits& limits) {
    std::map<uint64_t, std::vector<Member>> by_stream;
    XrefCursor cursor(document);
    // The raw scan reads only the objects at file offsets: none of these is one it read.
    for (const pdf::Document::TableEntry& entry : document.objects()) {
        if (entry.id.generation != 0) continue;
        // A member whose load recorded its facts has them already.
        const pdf::XrefEntry* xref = cursor.at(entry.id.object_number);
        if (!xref || xref->type != pdf::XrefEntry::Type::Compressed || document.member_tally(entry.id.object_number) ||
            !holds_misleading_real(entry.object))
            continue;
        by_stream[xref->field2].push_back({entry.id.object_number, xref->field3});
    }
    std::unordered_map<PdfObjectId, pdf::ValueTally> reals;
    for (const auto& [stream_number, members] : by_stream) {
        if (stream_number > std::numeric_limits<uint32_t>::max()) continue;
        read_object_stream_reals(document, uint32_t(stream_number), members, limits, reals);
    }
    return reals;
}

}  // namespace tessora::core::syntax
