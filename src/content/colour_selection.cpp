/*
 * Resolves a colour space that content selects into the space it stands for, then hands the result
 * to the recorder. select_colour_space calls resolve_colour_space, which recurses: a device name
 * is replaced by its Default resource unless that family's bit is already set in
 * DefaultsInProgress, and a resource name is looked up in the stream, own or page resources. For
 * Indexed, Separation and DeviceN arrays the nested space is resolved, and a changed array is
 * rebuilt once per source array and nested identity in the shared storage. Identities built from
 * names, references and array addresses let repeated selections at one place be told apart.
 */
#include "content/colour_selection.h"

#include "base/depth_guard.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tessora::content {

namespace {

struct DeviceFamily {
    std::string_view name;
    std::string_view abbreviation;
    std::string_view default_key;
};

// A family's index in this table sets its bit in DefaultsInProgress: gray 1, RGB 2, CMYK 4.
constexpr std::array<DeviceFamily, 3> kDeviceFamilies = {{
    {"DeviceGray", "G", "DefaultGray"},
    {"DeviceRGB", "RGB", "DefaultRGB"},
    {"DeviceCMYK", "CMYK", "DefaultCMYK"},
}};

// Index of the family whose full or abbreviated name matches, so /RGB gives 1; a non-name or any
// other name gives none.
std::optional<size_t> device_family(const pdf::Object& space) {
    if (!space.is_name()) return std::nullopt;
    for (size_t i = 0; i < kDeviceFamilies.size(); ++i)
        if (space.bytes() == kDeviceFamilies[i].name || space.bytes() == kDeviceFamilies[i].abbreviation) return i;
    return std::nullopt;
}

// Maps DefaultGray, DefaultRGB or DefaultCMYK to the same index as its device family; any other
// key gives none.
std::optional<size_t> family_of_default(std::string_view default_key) {
    for (size_t i = 0; i < kDeviceFamilies.size(); ++i)
        if (default_key == kDeviceFamilies[i].default_key) return i;
    return std::nullopt;
}

// The same handle: the same kind pointing at the same storage. Resolution
// that changed nothing keeps the original array, so no copy is made.
bool same_handle(const pdf::Object& a, const pdf::Object& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case pdf::Kind::Name:
        // Compares the byte pointer and length, not the text, so equal names held in different
        // storage count as different handles and make the caller rebuild.
        case pdf::Kind::String: return a.bytes().data() == b.bytes().data() && a.bytes().size() == b.bytes().size();
        case pdf::Kind::Array: return a.array == b.array;
        case pdf::Kind::Dictionary: return a.dictionary == b.dictionary;
        case pdf::Kind::Stream: return a.stream == b.stream;
        // Other kinds fall back to value equality.
        default: return a == b;
    }
}

// A colour-space resource; with the stream's lookup, names found through the
// page count as inherited.
Result<std::optional<pdf::Object>, PdfError> find_colour_space(const ColourContext& context, const ColourSpaceScope& scope,
                                                              std::string_view name, bool note_inherited) {
    // With note_inherited and a stream lookup, that lookup alone answers; Default lookups pass
    // false and take the own-then-page path below.
    if (note_inherited && scope.stream_lookup) return scope.stream_lookup->find(ResourceCategory::ColorSpace, name);
    // Own resources win; the page resources are searched only when the name is absent from them.
    TESSORA_TRY(own, resource_once(context.resolver, scope.resources, ResourceCategory::ColorSpace, name));
    if (own) return own;
    TESSORA_TRY(page, resource_once(context.resolver, scope.page_resources, ResourceCategory::ColorSpace, name));
    // The page lookup is noted whether or not the page held the name.
    note_page_lookup(context.page_lookups, ResourceCategory::ColorSpace, name, page);
    return page;
}

// The element of an Indexed, Separation or DeviceN array that names another space.
std::optional<size_t> nested_space_position(const pdf::Array& array) {
    // For example, [/Indexed base hival lookup] gives 1 and [/Separation name alternate tint]
    // gives 2; an empty array, a non-name first element or any other family gives none.
    if (array.empty() || !array[0].is_name()) return std::nullopt;
    const std::string_view family = array[0].bytes();
    size_t position = 0;
    if (family == "Indexed") position = 1;
    else if (family == "Separation" || family == "DeviceN") position = 2;
    else return std::nullopt;
    // Rejects arrays too short to hold that element, such as a two-element [/Separation /Spot].
    if (array.size() <= position) return std::nullopt;
    return position;
}

// Any other value is told apart by its storage.
std::string object_text_key(const pdf::Object& value) {
    // The kind as one character followed by the address that as_dictionary gives; used only when
    // space_identity is empty.
    return std::string(1, char(value.kind)) + std::to_string(reinterpret_cast<uintptr_t>(value.as_dictionary()));
}

// The space a selection names, with its Default applied and the spaces it
// is built on resolved in turn. `depth` counts this recursion's frames, so
// the reference depth caps the native stack too.
Result<pdf::Object, PdfError> resolve_colour_space(const ColourContext& context, const ColourSpaceScope& scope,
                                                  const pdf::Object& space, size_t& depth,
                                                  DefaultsInProgress in_progress) {
    const Resolver& resolver = context.resolver;
    // Each frame of this recursion counts toward max_reference_depth; past it the call returns the
    // resolver's depth error instead of recursing further.
    const DepthGuard level(depth, resolver.limits().max_reference_depth, DepthRule::refuse_deeper_than_limit);
    if (level.exceeded()) return unexpected(resolver.depth_error());
    TESSORA_TRY(target, resolver.resolve(space));
    // When resolve yields nothing, the space as given is used.
    const pdf::Object value = target ? *target : space;

    if (const std::optional<size_t> family = device_family(value)) {
        const DeviceFamily& device = kDeviceFamilies[*family];
        // For example, DeviceRGB at index 1 gives bit 2.
        const auto bit = DefaultsInProgress(1u << *family);
        // The Default is only looked up outside this family's own Default, so a DefaultRGB that
        // names DeviceRGB ends here instead of being replaced again without end.
        if (!(in_progress & bit)) {
            TESSORA_TRY(replacement, find_colour_space(context, scope, device.default_key, false));
            if (replacement)
                return resolve_colour_space(context, scope, *replacement, depth, DefaultsInProgress(in_progress | bit));
        }
        // Abbreviations come back as the full family name, so /G becomes /DeviceGray.
        return pdf::Object::make_name(device.name);
    }
    if (value.is_name()) {
        TESSORA_TRY(entry, find_colour_space(context, scope, value.bytes(), true));
        // A name found in no resource dictionary is kept as a name held in storage, since its
        // bytes may view content that is dropped after the stream runs.
        if (!entry) return context.storage.name(value.bytes());
        // A space named after its family (/Pattern /Pattern) is that family,
        // as the bare name would be: looking it up again finds it again.
        TESSORA_TRY(named, resolver.resolve(*entry));
        if (named && named->is_name() && named->bytes() == value.bytes()) return context.storage.name(value.bytes());
        if (scope.stream_lookup && named && device_family(*named)) scope.stream_lookup->forget_inherited(value.bytes());
        // The entry is resolved with the same depth counter and bits, so a chain of names counts
        // toward the depth limit.
        return resolve_colour_space(context, scope, *entry, depth, in_progress);
    }
    if (value.is_array()) {
        const pdf::Array& array = *value.array;
        const std::optional<size_t> position = nested_space_position(array);
        // Arrays of other families, or too short to hold a nested space, are returned unchanged.
        if (!position) return value;
        TESSORA_TRY(nested, resolve_colour_space(context, scope, array[*position], depth, in_progress));
        // When the nested element is unchanged, the original array is returned and nothing is
        // copied.
        if (same_handle(nested, array[*position])) return value;
        OwnedObjects& owned = context.storage;
        std::string identity = space_identity(nested);
        // Fallback for a nested value that has no identity, such as a dictionary or stream.
        if (identity.empty()) identity = object_text_key(nested);
        // The key pairs the source array with the identity of its resolved nested space, so the
        // same array resolved to the same space reuses one rebuilt array, while a different
        // Default in force yields another.
        auto [it, added] = owned.rebuilt_arrays->try_emplace({ObjectKey::record(array), std::move(identity)});
        if (added) {
            std::vector<pdf::Object> items(array.begin(), array.end());
            items[*position] = nested;
            // The arena copy holds every item of the source array, with only the nested element
            // replaced.
            it->second = owned.arena->array(std::span<const pdf::Object>(items));
        }
        return it->second;
    }
    return value;
}

}  // namespace

Result<ColourSelection, PdfError> select_colour_space(const ColourContext& context, const ColourSpaceScope& scope,
                                                     const pdf::Object& space, const SelectionPlace& where,
                                                     DefaultsInProgress in_progress) {
    // The depth count starts at zero for each selection.
    size_t depth = 0;
    TESSORA_TRY(resolved, resolve_colour_space(context, scope, space, depth, in_progress));
    ColourSelection selection;
    selection.space = resolved;
    // Pattern is either the bare name or an array whose first element is /Pattern, such as
    // [/Pattern /DeviceRGB].
    selection.is_pattern =
        resolved.is_name("Pattern") || (resolved.is_array() && !resolved.array->empty() && (*resolved.array)[0].is_name("Pattern"));
    // A selection with an identity at a place is recorded once however often repeated.
    selection.recorded_once = has_space_identity(resolved);
    // The recorder sees the resolved space, not the operand, and a recorder error fails the whole
    // selection.
    TESSORA_TRY_VOID(context.recorder.colour_space(context.resolver, resolved, where));
    return selection;
}

Result<std::optional<pdf::Object>, PdfError> default_colour_space_in_force(const ColourContext& context,
                                                                          const ColourSpaceScope& scope,
                                                                          std::string_view default_name) {
    // Passing false bypasses the stream lookup, so a Default is searched in own and then page
    // resources without noting inheritance.
    return find_colour_space(context, scope, default_name, false);
}

Result<bool, PdfError> select_default_colour_space(const ColourContext& context, const ColourSpaceScope& scope,
                                                  std::string_view default_name, std::string_view device_name,
                                                  std::string_view location) {
    TESSORA_TRY(entry, default_colour_space_in_force(context, scope, default_name));
    // Without a Default, the device name is built in storage.
    const pdf::Object selected = entry ? *entry : context.storage.name(device_name);
    return record_device_operator_selection(context, scope, default_name, selected, location);
}

Result<bool, PdfError> record_device_operator_selection(const ColourContext& context, const ColourSpaceScope& scope,
                                                        std::string_view default_name, const pdf::Object& selected,
                                                        std::string_view location) {
    // The Default of this family is what is being resolved: inside it the
    // device name stands for itself.
    DefaultsInProgress in_progress = 0;
    // For example, DefaultCMYK sets bit 4, so /DeviceCMYK inside DefaultCMYK stays device CMYK;
    // any other key leaves no bit set.
    if (auto family = family_of_default(default_name)) in_progress = DefaultsInProgress(1u << *family);
    // For example, location "page 1" with DefaultRGB gives "page 1/DefaultRGB".
    std::string where(location);
    where += '/';
    where += default_name;
    TESSORA_TRY(selection, select_colour_space(context, scope, selected, where, in_progress));
    return selection.recorded_once;
}

Result<void, PdfError> record_group_of(const ColourContext& context, const ContentPlace& place,
                                       const pdf::Dictionary& owner, const pdf::Dictionary* resources,
                                       const pdf::Dictionary* page_resources) {
    // An absent key means no resolution and nothing recorded.
    if (!owner.find("Group")) return {};
    TESSORA_TRY(group, context.resolver.dictionary(owner, "Group"));
    // A Group that does not resolve to a dictionary is skipped without error.
    if (!group) return {};
    TESSORA_TRY_VOID(context.recorder.group(place, *group));
    if (const pdf::Object* space = group->find("CS")) {
        // A scope without a stream lookup, so nothing is noted as inherited.
        const ColourSpaceScope scope{resources, page_resources, false, nullptr};
        // The group space is recorded at the place's location, and the returned selection is not
        // used.
        TESSORA_TRY_VOID(select_colour_space(context, scope, *space, place.location));
    }
    return {};
}

bool append_selection_identity(std::string& out, const pdf::Object& space, const SelectionPlace& where) {
    // Overwrites `out`; on a false result it is left empty.
    out.clear();
    if (!append_space_identity(out, space)) return false;
    // A NUL byte separates the space identity from the location, and '/' joins the operator:
    // /DeviceRGB at "page 1" with op "cs" gives the kind byte, DeviceRGB, NUL, then "page 1/cs".
    out += '\0';
    out += where.location;
    if (!where.op.empty()) {
        out += '/';
        out += where.op;
    }
    return true;
}

bool has_space_identity(const pdf::Object& space) {
    // Only names, references and arrays have an identity; dictionaries, streams and other kinds do
    // not, so their selections are recorded every time.
    return space.is_name() || space.is_reference() || space.is_array();
}

bool append_space_identity(std::string& out, const pdf::Object& space) {
    if (!has_space_identity(space)) return false;
    // The kind byte comes first, so a name's bytes cannot match the binary of a reference or
    // array.
    out += char(space.kind);
    if (space.is_name()) {
        out += space.bytes();
    } else {
        // Fixed-width binary: read back by nothing, compared only.
        const uint64_t value = space.is_reference() ? uint64_t(space.reference.packed())
                                                    : uint64_t(reinterpret_cast<uintptr_t>(space.array));
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return true;
}

std::string space_identity(const pdf::Object& space) {
    std::string identity;
    // The result is ignored: a space without identity gives an empty string.
    append_space_identity(identity, space);
    return identity;
}

}  // namespace tessora::content
