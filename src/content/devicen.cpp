/*
 * Checks DeviceN colour spaces for more than 8 or 32 components and for spot colourants missing
 * from /Colorants, and checks that Separation colour spaces sharing a name share an equivalent
 * alternate space and tint transform. The DeviceN walk uses an explicit stack of arrays and
 * dictionaries and does not follow references, so the document-wide pass visits each table object
 * on its own. SeparationComparison keeps state across calls: the first alternate and tint
 * transform seen for each name, memoised answers for pairs of references, and SHA-256 digests of
 * decoded streams. Objects are equivalent when identical or, once resolved, structurally equal,
 * with streams compared by their non-filter entries and decoded bytes.
 */
#include "content/devicen.h"

#include "base/depth_guard.h"
#include "core/object_description.h"
#include "core/object_resolution.h"
#include "pdf/reader.h"
#include "pdf/security.h"

#include <algorithm>

namespace tessora::content {

namespace {

// Used both when a stream cannot be decoded and when the digest has an unexpected length.
constexpr const char* kSeparationDecodeFailure = "could not decode Separation stream";

// Keys skipped when comparing stream dictionaries, so two tint transforms encoded differently but
// decoding to the same bytes still match.
bool is_filter_key(std::string_view key) { return key == "Filter" || key == "DecodeParms"; }

}  // namespace

bool is_process_colourant(const pdf::Object& object) {
    return object.is_name("Cyan") || object.is_name("Magenta") || object.is_name("Yellow") ||
           object.is_name("Black");
}

// Counts the resolved names array at element 1, so [/DeviceN [/A /B /C] /DeviceCMYK fn] gives 3; a
// short array or a non-array there gives 0, which never exceeds the limits.
Result<size_t, PdfError> devicen_component_count(const Resolver& resolver, std::span<const pdf::Object> elements) {
    if (elements.size() < 2) return size_t{0};
    TESSORA_TRY(names, resolver.resolve(elements[1]));
    if (!names || !names->is_array()) return size_t{0};
    return names->array->size();
}

// True when there is nothing to check; otherwise each name must be a process colourant or a key of
// the /Colorants dictionary in the attributes at element 4.
Result<bool, PdfError> devicen_colourants_present(const Resolver& resolver, std::span<const pdf::Object> elements) {
    if (elements.size() < 2) return true;
    TESSORA_TRY(names, resolver.resolve(elements[1]));
    if (!names || !names->is_array()) return true;
    const pdf::Dictionary* colourants = nullptr;
    if (elements.size() >= 5) {
        TESSORA_TRY(attributes, resolver.resolve(elements[4]));
        if (attributes && attributes->is_dictionary()) {
            TESSORA_TRY(found, resolver.dictionary(*attributes->dictionary, "Colorants"));
            colourants = found;
        }
    }
    // With [/Cyan /Spot] and no attributes, /Spot finds no /Colorants entry and the result is
    // false; a non-name entry also fails, and an empty names array passes.
    return std::all_of(names->array->begin(), names->array->end(), [&](const pdf::Object& name) {
        if (!name.is_name()) return false;
        return is_process_colourant(name) || (colourants && colourants->find(name.bytes()));
    });
}

namespace {

// The walk of inspect_devicen_object on a stack of values still to visit,
// handed in empty and left empty unless the walk fails: the walk over every
// object of the document grows one stack instead of allocating one per object.
Result<void, PdfError> inspect_devicen_values(const Resolver& resolver, const pdf::Object& object, PdfObjectId owner,
                                              DeviceNFindings& findings, std::vector<pdf::Object>& pending) {
    // Only arrays and dictionaries hold colour spaces, so nothing else is pushed.
    const auto push_container = [&pending](const pdf::Object& value) {
        if (value.is_array() || value.as_dictionary()) pending.push_back(value);
    };
    pending.push_back(object);
    while (!pending.empty()) {
        // Copied before pop_back, and before any push, since either would leave a reference to the
        // back element dangling.
        const pdf::Object value = pending.back();
        pending.pop_back();
        if (value.is_array()) {
            const pdf::Array& array = *value.array;
            if (!array.empty() && array[0].is_name("DeviceN")) {
                TESSORA_TRY(count, devicen_component_count(resolver, array.items));
                // Nine components go only to over_8; 33 go to both, copied into over_32 before
                // being moved into over_8.
                if (count > 8) {
                    RuleFailure failure{owner, "an object uses a DeviceN colour space with " + std::to_string(count) +
                                                   " components"};
                    if (count > 32) findings.over_32.push_back(failure);
                    findings.over_8.push_back(std::move(failure));
                }
                TESSORA_TRY(present, devicen_colourants_present(resolver, array.items));
                if (!present)
                    findings.colourants.push_back(
                        RuleFailure{owner, "a DeviceN colour space has a spot colour without a matching /Colorants entry"});
            }
            // Pushed in reverse so elements are popped and visited in their original order.
            for (size_t i = array.size(); i-- > 0;) push_container(array[i]);
        } else if (const pdf::Dictionary* dictionary = value.as_dictionary()) {
            for (size_t i = dictionary->size(); i-- > 0;) push_container(dictionary->value(i));
        }
    }
    return {};
}

}  // namespace

Result<void, PdfError> inspect_devicen_object(const Resolver& resolver, const pdf::Object& object, PdfObjectId owner,
                                              DeviceNFindings& findings) {
    std::vector<pdf::Object> pending;
    return inspect_devicen_values(resolver, object, owner, findings, pending);
}

Result<void, PdfError> inspect_devicen_document(const Resolver& resolver, DeviceNFindings& findings) {
    // Only an array opening with /DeviceN finds anything; the arena noted
    // whether it built one.
    if (!resolver.document().holds_devicen_arrays()) return {};
    // One stack serves every table entry; each finding is owned by the id of the entry it was
    // found in.
    std::vector<pdf::Object> pending;
    for (const pdf::Document::TableEntry& entry : resolver.document().objects())
        TESSORA_TRY_VOID(inspect_devicen_values(resolver, entry.object, entry.id, findings, pending));
    return {};
}

Result<void, PdfError> SeparationComparison::collect_separations(const pdf::Object& colour_space,
                                                                 std::vector<RuleFailure>& failures) {
    // The set of entered references is reset per colour space, but separations_ persists, so names
    // are compared across all calls.
    entered_.clear();
    return walk(colour_space, failures);
}

Result<void, PdfError> SeparationComparison::walk(const pdf::Object& object, std::vector<RuleFailure>& failures) {
    // Only a reference carries an id into the path guard; direct objects still count toward the
    // depth.
    const std::optional<PdfObjectId> id = object.is_reference() ? std::optional(object.reference) : std::nullopt;
    // A reference met again on its own path loops: deeper and deeper until
    // the depth limit, as an unbounded walk would end.
    const auto frame =
        on_path_.enter(id, walk_depth_, resolver_.limits().max_reference_depth, DepthRule::refuse_deeper_than_limit);
    if (!frame.entered()) return unexpected(resolver_.depth_error());
    if (id) {
        // A reference already walked during this colour space is skipped, so shared objects are
        // visited once.
        if (!entered_.insert(*id).second) return {};
        TESSORA_TRY_VOID(resolver_.charge());
        TESSORA_TRY(target, resolver_.resolve(object));
        if (!target) return {};
        return walk(*target, failures);
    }
    if (object.is_array()) {
        const pdf::Array& array = *object.array;
        // A Separation needs its name, alternate space and tint transform, hence four elements;
        // its elements are then walked too, so a Separation nested inside it is also compared.
        if (array.size() >= 4 && array[0].is_name("Separation") && array[1].is_name())
            TESSORA_TRY_VOID(compare_separation(array, failures));
        for (const pdf::Object& element : array) TESSORA_TRY_VOID(walk(element, failures));
        return {};
    }
    if (const pdf::Dictionary* dictionary = object.as_dictionary()) {
        for (const pdf::Dictionary::Entry& entry : *dictionary) TESSORA_TRY_VOID(walk(entry.value, failures));
    }
    return {};
}

Result<void, PdfError> SeparationComparison::compare_separation(const pdf::Array& separation,
                                                                std::vector<RuleFailure>& failures) {
    // The first Separation met under a decoded name is stored; every later one is compared against
    // that first one.
    std::string name = core::object_description::decode_text_string(separation[1].bytes());
    auto known = separations_.find(name);
    if (known == separations_.end()) {
        separations_.emplace(std::move(name), std::pair{separation[2], separation[3]});
        return {};
    }
    const auto [alternate, tint_transform] = known->second;
    // The tint transform is compared only when the alternate spaces already match.
    TESSORA_TRY(same_alternate, equivalent_pdf_objects(alternate, separation[2]));
    bool consistent = same_alternate;
    if (consistent) {
        TESSORA_TRY(same_transform, equivalent_pdf_objects(tint_transform, separation[3]));
        consistent = same_transform;
    }
    // The failure carries no owner, since the name alone identifies the conflicting Separation.
    if (!consistent)
        failures.push_back(
            RuleFailure{std::nullopt, "Separation /" + known->first + " has inconsistent alternate space or tint transform"});
    return {};
}

Result<bool, PdfError> SeparationComparison::equivalent_pdf_objects(const pdf::Object& first,
                                                                    const pdf::Object& second) {
    // The depth counter restarts for each top-level comparison, independent of the walk's depth.
    compare_depth_ = 0;
    return equivalent(first, second);
}

Result<bool, PdfError> SeparationComparison::equivalent(const pdf::Object& first, const pdf::Object& second) {
    DepthGuard guard(compare_depth_, resolver_.limits().max_reference_depth, DepthRule::refuse_deeper_than_limit);
    if (guard.exceeded()) return unexpected(resolver_.depth_error());
    // Identical objects, including the same reference twice, match without resolving anything.
    if (first == second) return true;

    if (first.is_reference() && second.is_reference()) {
        // The memo is keyed by the ordered pair, so (A, B) and (B, A) are cached separately.
        auto& row = equivalent_ids_[first.reference.packed()];
        if (auto known = row.find(second.reference.packed()); known != row.end()) return known->second;
    }
    TESSORA_TRY(first_resolved, resolver_.resolve(first));
    TESSORA_TRY(second_resolved, resolver_.resolve(second));
    // When resolution yields nothing, the object itself is compared.
    const pdf::Object a = first_resolved ? *first_resolved : first;
    const pdf::Object b = second_resolved ? *second_resolved : second;

    // Objects of different kinds, or unequal scalars, stay unequal.
    bool answer = false;
    if (a == b) {
        answer = true;
    } else if (a.is_array() && b.is_array()) {
        answer = a.array->size() == b.array->size();
        for (size_t i = 0; answer && i < a.array->size(); ++i) {
            TESSORA_TRY(same, equivalent((*a.array)[i], (*b.array)[i]));
            answer = same;
        }
    } else if (a.is_dictionary() && b.is_dictionary()) {
        // Equal sizes plus every key of the first found in the second make the key sets the same;
        // values are then compared one by one until the first difference.
        answer = a.dictionary->size() == b.dictionary->size();
        for (auto it = a.dictionary->begin(); answer && it != a.dictionary->end(); ++it) {
            const pdf::Object* other = b.dictionary->find(it->key);
            if (!other) {
                answer = false;
                break;
            }
            TESSORA_TRY(same, equivalent(it->value, *other));
            answer = same;
        }
    } else if (a.is_stream() && b.is_stream()) {
        TESSORA_TRY(same, equivalent_streams(*a.stream, *b.stream));
        answer = same;
    }
    // Negative answers are memoised as well, so a pair of references is compared in full at most
    // once.
    if (first.is_reference() && second.is_reference())
        equivalent_ids_[first.reference.packed()][second.reference.packed()] = answer;
    return answer;
}

Result<bool, PdfError> SeparationComparison::equivalent_streams(const pdf::Stream& first, const pdf::Stream& second) {
    static const pdf::Dictionary kEmpty{};
    // A stream without a dictionary compares as one with an empty dictionary.
    const pdf::Dictionary& a = first.dictionary ? *first.dictionary : kEmpty;
    const pdf::Dictionary& b = second.dictionary ? *second.dictionary : kEmpty;
    auto counted = [](const pdf::Dictionary& d) {
        return std::count_if(d.begin(), d.end(), [](const pdf::Dictionary::Entry& e) { return !is_filter_key(e.key); });
    };
    // Filter keys are left out of the counts: {Length, Filter} and {Length} both count 1.
    if (counted(a) != counted(b)) return false;
    for (const pdf::Dictionary::Entry& entry : a) {
        if (is_filter_key(entry.key)) continue;
        const pdf::Object* other = b.find(entry.key);
        if (!other) return false;
        TESSORA_TRY(same, equivalent(entry.value, *other));
        if (!same) return false;
    }
    // Digests of the decoded data, so an uncompressed stream and a compressed copy of it match.
    TESSORA_TRY(first_digest, decoded_digest(first));
    TESSORA_TRY(second_digest, decoded_digest(second));
    return first_digest == second_digest;
}

// Decoded streams are kept as digests: a document of many tint transforms
// near the size limit would otherwise hold all of them at once.
Result<SeparationComparison::Digest, PdfError> SeparationComparison::decoded_digest(const pdf::Stream& stream) {
    // Digests are cached per stream, so a tint transform shared by many Separations is decoded
    // once.
    const ObjectKey key = ObjectKey::record(stream);
    if (auto known = digests_.find(key); known != digests_.end()) return known->second;
    TESSORA_TRY(decoded, decoding_.decode_other(resolver_.document(), stream, resolver_.limits().max_decoded_stream_size, resolver_.limits()));
    if (!decoded) return unexpected(PdfError::unexpected_type(kSeparationDecodeFailure));
    const std::string sha256 = pdf::security::sha2(256, decoded->view());
    Digest digest{};
    // The digest is copied only when the hash has exactly the digest's length; any other length is
    // treated as a decoding failure.
    if (sha256.size() != digest.size()) return unexpected(PdfError::unexpected_type(kSeparationDecodeFailure));
    std::copy(sha256.begin(), sha256.end(), digest.begin());
    digests_.emplace(key, digest);
    return digest;
}

}  // namespace tessora::content
