// Objects held in object streams, met in a walk of the object table: their
// cross-reference entries and the counts the reader recorded for them.
#pragma once

#include "pdf/document.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace tessora::core::syntax {

// The cross-reference entries of the table's objects, asked in ascending
// order of object numbers as a walk of the table asks them: one pass over
// both instead of a search per object.
class XrefCursor {
public:
    explicit XrefCursor(const pdf::Document& document) : entries_(document.xref_entries()) {}
    const pdf::XrefEntry* at(uint32_t number) {
        while (next_ < entries_.size() && entries_[next_].first < number) ++next_;
        return next_ < entries_.size() && entries_[next_].first == number ? &entries_[next_].second : nullptr;
    }

private:
    std::span<const std::pair<uint32_t, pdf::XrefEntry>> entries_;
    size_t next_ = 0;
};

// The counts the reader recorded for an object held in an object stream, when
// a walk of its loaded value would find the same; nullptr when it must walk.
inline const pdf::ValueTally* recorded_member_tally(const pdf::Document& document, PdfObjectId id, XrefCursor& xref) {
    if (id.generation != 0) return nullptr;
    const pdf::XrefEntry* entry = xref.at(id.object_number);
    if (!entry || entry->type != pdf::XrefEntry::Type::Compressed) return nullptr;
    return document.member_tally(id.object_number);
}

}  // namespace tessora::core::syntax
