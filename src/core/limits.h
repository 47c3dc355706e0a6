// Bounds of one validation, passed read-only to every stage.
#pragma once

#include "base/depth_guard.h"

#include <cstddef>
#include <cstdint>

namespace tessora {

// Every bound starts at its default and may be set per validation; equality compares all six
// fields.
struct SafetyLimits {
    // 268435456 bytes is 256 MiB; a longer input is refused before any parsing.
    static constexpr uint64_t kDefaultMaxInputSize = 268435456;
    // 33554432 bytes is 32 MiB per decoded stream, passed both to the loader and to the XMP
    // decode.
    static constexpr size_t kDefaultMaxDecodedStreamSize = 33554432;
    static constexpr size_t kDefaultMaxTotalDecodedContentSize = 268435456;
    static constexpr size_t kDefaultMaxObjectCount = 1000000;
    // Bounds how many references a resolution follows in one chain.
    static constexpr size_t kDefaultMaxReferenceDepth = 256;
    static constexpr size_t kDefaultMaxXrefRevisions = 1024;

    uint64_t max_input_size = kDefaultMaxInputSize;
    size_t max_decoded_stream_size = kDefaultMaxDecodedStreamSize;
    size_t max_total_decoded_content_size = kDefaultMaxTotalDecodedContentSize;
    size_t max_object_count = kDefaultMaxObjectCount;
    size_t max_reference_depth = kDefaultMaxReferenceDepth;
    size_t max_xref_revisions = kDefaultMaxXrefRevisions;

    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

}  // namespace tessora
