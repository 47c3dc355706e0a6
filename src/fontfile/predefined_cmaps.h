// The built-in CMap resource files, found by exact name, and the set of CMap
// names that ISO 32000-1 lists as predefined (Table 118), which is a
// different, smaller set used only to classify names.
#pragma once

#include "base/current_path.h"
#include "fontfile/cmap.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessora::fontfile::predefined_cmaps {

// The text of the built-in CMap of that name (exact, case-sensitive); none
// for any other name.
std::optional<std::string_view> get(std::string_view name);

// The 118 names with a built-in file, sorted.
std::span<const std::string_view> names();
// The 61 names of ISO 32000-1 Table 118, sorted; only the tests list them.
std::span<const std::string_view> iso_table_118_names();

// Decoders of built-in CMaps, each parsed at most once while the cache lives.
// One cache belongs to one validation: nothing parsed is kept across
// validations or shared between threads.
class DecoderCache {
public:
    // Identity-H and Identity-V decode as Identity; another built-in name is
    // parsed with its bases; an unknown name or a text that yields nothing
    // is Unavailable.
    fontfile::CmapDecoder decoder(std::string_view name) {
        return base_decoder(name, 0).value_or(fontfile::CmapDecoder::unavailable());
    }

    // The decoder of a base that a CMap at depth - 1 names with usecmap:
    // Unavailable for a name without data and at the chain's depth bound;
    // none when the name's own chain is being built (a cycle).
    std::optional<fontfile::CmapDecoder> base_decoder(std::string_view name, unsigned depth);

    size_t size() const { return decoders_.size(); }

private:
    std::map<std::string, fontfile::CmapDecoder, std::less<>> decoders_;
    CurrentPath<std::string> building_;  // the names whose usecmap chain is being built
};

}  // namespace tessora::fontfile::predefined_cmaps

namespace tessora::fontfile {

// Whether the name is one of the 61 names of ISO 32000-1 Table 118.
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

}  // namespace tessora::fontfile
