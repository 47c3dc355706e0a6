// DeviceN and Separation colour spaces: colourant counts, the /Colorants
// test, the walk that finds DeviceN arrays anywhere in the document, and the
// comparison of Separation spaces that share a colourant name.
#pragma once

#include "base/current_path.h"
#include "core/decoded_streams.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/limits.h"
#include "core/object_key.h"
#include "core/resolver.h"
#include "base/result.h"
#include "base/step_budget.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::content {

// The DeviceN findings, one list per rule.
struct DeviceNFindings {
    std::vector<RuleFailure> over_8;
    std::vector<RuleFailure> over_32;
    std::vector<RuleFailure> colourants;
};

// The number of names in element 1 of a DeviceN array; 0 when it is not an array.
Result<size_t, PdfError> devicen_component_count(const Resolver& resolver, std::span<const pdf::Object> elements);

// Whether every colourant is a process colourant or, when the attributes
// (element 4) carry a /Colorants dictionary, a key of it. True when the names
// are not an array.
Result<bool, PdfError> devicen_colourants_present(const Resolver& resolver, std::span<const pdf::Object> elements);

// /Cyan, /Magenta, /Yellow or /Black.
bool is_process_colourant(const pdf::Object& object);

// Every DeviceN array held by `object`, a value of the indirect object
// `owner`, judged and blamed on the owner. Only direct values are entered:
// the document walk reaches every indirect object through the table, so
// following references would judge nothing new.
Result<void, PdfError> inspect_devicen_object(const Resolver& resolver, const pdf::Object& object, PdfObjectId owner,
                                              DeviceNFindings& findings);

// inspect_devicen_object over every object of the table, in id order.
Result<void, PdfError> inspect_devicen_document(const Resolver& resolver, DeviceNFindings& findings);

// Separation spaces by colourant name, with the alternate space and tint
// transform that the first one of each name fixed. One comparison serves all
// the colour spaces of a document.
class SeparationComparison {
public:
    // Every indirect object a walk enters is charged to the step budget: distinct
    // colour spaces may each reach one large shared graph.
    // Tint transforms decoded count towards the other-streams total of `decoding`.
    SeparationComparison(const Resolver& resolver, DecodedStreamCache& decoding)
        : resolver_(resolver), decoding_(decoding) {}

    // Walks one selected colour space and compares every Separation array in
    // it with the first of its name; an inconsistency is appended to
    // `failures`. Each indirect object is entered once per call.
    Result<void, PdfError> collect_separations(const pdf::Object& colour_space, std::vector<RuleFailure>& failures);

    // Structural equivalence: arrays element by element, dictionaries key by
    // key in any order, streams by their dictionaries without /Filter and
    // /DecodeParms and by their decoded bytes, anything else by value. An
    // object is equivalent to itself without being decoded.
    Result<bool, PdfError> equivalent_pdf_objects(const pdf::Object& first, const pdf::Object& second);

private:
    using Digest = std::array<unsigned char, 32>;

    Result<void, PdfError> walk(const pdf::Object& object, std::vector<RuleFailure>& failures);
    Result<void, PdfError> compare_separation(const pdf::Array& separation, std::vector<RuleFailure>& failures);
    Result<bool, PdfError> equivalent(const pdf::Object& first, const pdf::Object& second);
    Result<bool, PdfError> equivalent_streams(const pdf::Stream& first, const pdf::Stream& second);
    Result<Digest, PdfError> decoded_digest(const pdf::Stream& stream);

    Resolver resolver_;
    DecodedStreamCache& decoding_;
    std::map<std::string, std::pair<pdf::Object, pdf::Object>> separations_;
    // Both memos live for the whole comparison: a pair of objects compares
    // the same way wherever it is met, and a stream is decoded once.
    std::unordered_map<uint64_t, std::unordered_map<uint64_t, bool>> equivalent_ids_;
    std::unordered_map<ObjectKey, Digest> digests_;  // by the record decoded
    // The walk of one colour space: the ids entered, and those on the path.
    // The first set is the walk's memory, not a second path: an object shared
    // by two branches is walked once, one on its own path is a cycle.
    std::unordered_set<PdfObjectId> entered_;
    CurrentPath<PdfObjectId> on_path_;
    size_t walk_depth_ = 0;
    size_t compare_depth_ = 0;
};

}  // namespace tessora::content
