// Values of the file that break a PDF/A implementation limit, as object ids
// (one entry per offending value, in the order found; trailers count as 0 0).
#pragma once

#include "pdf/object.h"

#include <vector>

namespace tessora::core::object_limits {

struct ObjectLimitsSummary {
    std::vector<PdfObjectId> integers_out_of_range;     // outside the signed 32-bit range
    std::vector<PdfObjectId> reals_out_of_pdfa1_range;  // not finite, or magnitude above 32767
    std::vector<PdfObjectId> reals_out_of_range;        // not finite, or magnitude above 3.403e38
    std::vector<PdfObjectId> reals_below_minimum;       // finite, non-zero, magnitude below 1.175e-38
    std::vector<PdfObjectId> strings_over_65535;
    std::vector<PdfObjectId> strings_over_32767;        // includes those over 65535
    std::vector<PdfObjectId> names_over_127;            // after #xx decoding
    std::vector<PdfObjectId> arrays_over_8191;          // 8192 elements or more
    std::vector<PdfObjectId> dictionaries_over_4095;    // more than 4095 non-null entries
    bool indirect_object_count_exceeded = false;        // 8388608 or more in-use cross-reference entries

    friend bool operator==(const ObjectLimitsSummary&, const ObjectLimitsSummary&) = default;
};

}  // namespace tessora::core::object_limits
