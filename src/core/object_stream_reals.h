// The reals of objects held in object streams, read again from the stream's text in double precision.
#pragma once

#include "core/limits.h"
#include "pdf/document.h"
#include "pdf/value_facts.h"

#include <unordered_map>

namespace tessora::core::syntax {

// The verdicts on the reals, read from the object stream's text in double
// precision, of every object held in an object stream whose loaded reals
// single precision may have misjudged and whose counts the reader did not
// record; by object id. Objects whose text cannot be read (a stream that does
// not decode, a member the header does not place) are absent.
std::unordered_map<PdfObjectId, pdf::ValueTally> object_stream_reals(const pdf::Document& document,
                                                                     const SafetyLimits& limits);

}  // namespace tessora::core::syntax
