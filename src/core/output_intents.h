// The catalog's /OutputIntents as the document summary holds them, with the
// header of each destination ICC profile.
#pragma once

#include "pdf/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessora {

// The header fields of an ICC profile that PDF/A cares about (first 20 bytes).
struct IccHeader {
    std::string device_class;  // bytes 12..15, one character per byte
    std::string color_space;   // bytes 16..19, one character per byte
    uint8_t major = 0;         // byte 8
    uint8_t minor = 0;         // high four bits of byte 9

    friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

// One element of the /OutputIntents array.
struct OutputIntentSummary {
    std::optional<PdfObjectId> intent_id;        // the element, when it is a reference
    std::optional<PdfObjectId> dest_profile_id;  // /DestOutputProfile, when it is a reference
    std::optional<std::string> subtype;          // /S when it is a name, one character per byte
    std::optional<IccHeader> icc_header;         // header of the decoded destination profile
    std::optional<std::string> icc_error;        // why decoding the destination profile failed
    bool is_dictionary = false;
    bool has_subtype = false;
    bool has_dest_output_profile = false;
    bool has_dest_output_profile_ref = false;  // present and not null
    bool dest_profile_is_stream = false;

    friend bool operator==(const OutputIntentSummary&, const OutputIntentSummary&) = default;
};

struct OutputIntentsSummary {
    std::vector<OutputIntentSummary> intents;  // in array order
    bool present = false;                      // the catalog has /OutputIntents
    bool is_array = false;                     // it resolves to an array

    friend bool operator==(const OutputIntentsSummary&, const OutputIntentsSummary&) = default;
};

}  // namespace tessora
