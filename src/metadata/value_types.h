// XMP value types: value-type names normalised to type keys, and whether a
// property's value has the shape that a value type asks for. Nothing here
// fails; every test answers true or false.
#pragma once

#include "metadata/xmp_property.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tessora::metadata {

// One value type declared by an extension schema: a simple value, or a
// structure whose fields (local name to value-type name) use one namespace.
struct ExtensionTypeDefinition {
    struct Simple {
        friend bool operator==(const Simple&, const Simple&) = default;
    };
    struct Structure {
        std::string namespace_uri;
        std::map<std::string, std::string, std::less<>> fields;
        friend bool operator==(const Structure&, const Structure&) = default;
    };
    std::variant<Simple, Structure> definition;

    friend bool operator==(const ExtensionTypeDefinition&, const ExtensionTypeDefinition&) = default;
};

// The declared types of one schema, by type key.
using DeclaredTypes = std::map<std::string, ExtensionTypeDefinition, std::less<>>;
// The properties that a packet's extension schemas declare: namespace URI ->
// property local name -> declared value-type name, as written. Grouped by
// namespace so that a long URI shared by many declarations is compared once
// per schema, not once per property.
using DeclaredProperties = std::map<std::string_view, std::map<std::string_view, std::string_view>>;
// Type keys that a schema may name. Besides the ordered keys it keeps a
// fingerprint of each, so that the known-type test of a long "seq seq ..."
// name looks each of its tails up in constant time instead of comparing it.
struct KnownTypes {
    std::set<std::string, std::less<>> keys;
    std::unordered_set<uint64_t> fingerprints;

    KnownTypes() = default;
    KnownTypes(std::initializer_list<std::string_view> initial);
    void insert(std::string_view key);
    bool contains(std::string_view key) const;
};

// The normalised, lower-case form under which value types are compared:
// "Closed Choice of Text" -> "text", "Seq ProperName" -> "seq propername",
// "Bag" -> "bag text".
std::string xmp_type_key(std::string_view name);

// Without the code points U+0000 to U+0020 (every control and the space) at both ends.
std::string_view trim_xmp_blanks(std::string_view text);

// An optionally signed run of ASCII digits, with one fraction when allowed
// (".5" and "-.5" pass, "1." does not); no exponent, no range.
bool signed_decimal(std::string_view value, bool fraction_allowed);

// Remembers, for the length of one inspection, what each value-type name
// resolves to and how long namespace URIs compare, keyed by the identity of
// strings that outlive the inspection (table lines, declared types, the
// tree's interned URIs). Long names in a hostile packet are then read once
// each rather than once per property, field or item.
struct ValueTypeCache {
    struct Entries;
    std::unique_ptr<Entries> entries;
    ValueTypeCache();
    ~ValueTypeCache();
};

// Whether the property's value has the shape of the value type. Declared
// types (of the schema of the property's namespace) take precedence over
// the built-in structures and simple types of the same key. Only the tests
// call this form: the inspection shares one cache over the packet.
bool value_type_matches(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared);
// The same with a cache shared across calls; value_type and the declared
// types must outlive the cache.
bool value_type_matches(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared,
                        ValueTypeCache& cache);

// Whether the name is a known key, directly or as an array ("seq ...") of one.
bool xmp_type_is_known(std::string_view name, const KnownTypes& known);

// The field checks of a built-in structure, a step of value_type_matches that
// only the tests call alone.
bool structured_xmp_value_matches(const XmpProperty& property, std::string_view key, const DeclaredTypes* declared);

}  // namespace tessora::metadata
