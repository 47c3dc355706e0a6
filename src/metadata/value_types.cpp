// XMP value types: type names as keys, the built-in simple and structured types, and the match of a value to a type.
#include "metadata/value_types.h"

#include "metadata/dates.h"
#include "metadata/xmp_namespaces.h"
#include "text/unicode.h"
#include "text/utf.h"
#include "xml/xpath.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tessora::metadata {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The empty text passes, so signed_decimal accepts a fraction with no whole part, such as ".5".
bool all_ascii_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The full lower-case mapping of every character; ill-formed bytes (which a
// parsed packet never holds) become U+FFFD.
std::string lower_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // ASCII bytes skip the decoder and upper-case letters move up by 32, e.g. 'A' (0x41)
        // becomes 'a' (0x61); every other ASCII byte is kept.
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
            ++i;
            continue;
        }
        const text::Utf8Step step = text::decode_utf8_step(text, i);
        const text::CaseMapping lower = text::to_lower_full(step.code_point);
        // A full mapping can yield more than one code point, so the output may hold more
        // characters than the input.
        for (int k = 0; k < lower.length; ++k) text::append_utf8(out, lower.chars[k]);
        i += step.length;
    }
    return out;
}


// One field of a built-in structure: its exact, case-sensitive local name and the type name its
// value must match, which is resolved again like any other type name (e.g. "seq text").
struct FieldType {
    std::string_view local_name;
    std::string_view value_type;
};

// The key is lower case because lookups use the output of xmp_type_key; fields are accepted only
// in namespace_uri, and a field left out of a value is not required.
struct BuiltInStructure {
    std::string_view key;
    std::string_view namespace_uri;
    std::initializer_list<FieldType> fields;
};

// The structure types of the XMP standard that the predefined tables use.
const BuiltInStructure kBuiltInStructures[] = {
    {"job", ns::kStJob, {{"name", "text"}, {"url", "url"}, {"id", "text"}}},
    {"font",
     ns::kStFnt,
     {{"fontName", "text"},
      {"fontFamily", "text"},
      {"fontFace", "text"},
      {"fontType", "text"},
      {"versionString", "text"},
      {"composite", "boolean"},
      {"fontFileName", "text"},
      {"childFontFiles", "seq text"}}},
    {"time", ns::kXmpDM, {{"value", "integer"}, {"scale", "rational"}}},
    {"flash",
     ns::kExif,
     {{"Function", "boolean"}, {"Return", "text"}, {"RedEyeMode", "boolean"}, {"Fired", "boolean"}, {"Mode", "text"}}},
    {"media",
     ns::kXmpDM,
     {{"path", "uri"},
      {"track", "text"},
      {"startTime", "time"},
      {"duration", "time"},
      {"managed", "boolean"},
      {"webStatement", "uri"}}},
    {"marker",
     ns::kXmpDM,
     {{"startTime", "any"},
      {"duration", "any"},
      {"comment", "text"},
      {"name", "text"},
      {"location", "uri"},
      {"target", "text"},
      {"type", "text"}}},
    {"version",
     ns::kStVer,
     {{"comments", "text"},
      {"modifyDate", "date"},
      {"event", "resourceevent"},
      {"version", "text"},
      {"modifier", "propername"}}},
    {"oecf/sfr",
     ns::kExif,
     {{"Names", "seq text"}, {"Values", "seq rational"}, {"Columns", "integer"}, {"Rows", "integer"}}},
    {"colorant",
     ns::kXapG,
     {{"swatchName", "text"},
      {"mode", "text"},
      {"type", "text"},
      {"cyan", "real"},
      {"magenta", "real"},
      {"yellow", "real"},
      {"black", "real"},
      {"red", "integer"},
      {"green", "integer"},
      {"blue", "integer"},
      {"L", "real"},
      {"A", "integer"},
      {"B", "integer"}}},
    {"timecode", ns::kXmpDM, {{"timeValue", "text"}, {"timeFormat", "text"}}},
    {"thumbnail",
     ns::kXapGImg,
     {{"width", "integer"}, {"format", "text"}, {"image", "text"}, {"height", "integer"}}},
    {"cfapattern", ns::kExif, {{"Values", "seq integer"}, {"Columns", "integer"}, {"Rows", "integer"}}},
    {"dimensions", ns::kStDim, {{"h", "real"}, {"unit", "text"}, {"w", "real"}}},
    {"resourceref",
     ns::kStRef,
     {{"managerVariant", "text"},
      {"manageUI", "uri"},
      {"versionID", "text"},
      {"instanceID", "uri"},
      {"manager", "agentname"},
      {"renditionParams", "text"},
      {"manageTo", "uri"},
      {"documentID", "uri"},
      {"renditionClass", "renditionclass"}}},
    {"projectlink", ns::kXmpDM, {{"path", "uri"}, {"type", "text"}}},
    {"resourceevent",
     ns::kStEvt,
     {{"softwareAgent", "agentname"},
      {"action", "text"},
      {"instanceID", "uri"},
      {"parameters", "text"},
      {"when", "date"}}},
    {"devicesettings", ns::kExif, {{"Columns", "integer"}, {"Settings", "seq text"}, {"Rows", "integer"}}},
    {"resamplestretch", ns::kXmpDM, {{"quality", "text"}}},
    {"timescalestretch",
     ns::kXmpDM,
     {{"frameSize", "real"}, {"frameOverlappingPercentage", "real"}, {"quality", "text"}}},
    {"beatsplicestretch",
     ns::kXmpDM,
     {{"useFileBeatsMarker", "boolean"}, {"riseInDecibel", "real"}, {"riseInTimeDuration", "time"}}},
};

// Linear scan over the table; a key with no entry gives nullptr.
const BuiltInStructure* built_in_structure(std::string_view key) {
    for (const BuiltInStructure& s : kBuiltInStructures)
        if (s.key == key) return &s;
    return nullptr;
}

// Anything accepts every text, so the types mapped to it only check that the value is simple.
enum class SimpleType : uint8_t { Anything, Boolean, Integer, Real, Date, XPath, MimeType, GpsCoordinate };

// The key must already be lower case; "rational" maps to Anything, so the form of a rational value
// is not checked.
std::optional<SimpleType> simple_type(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, SimpleType>, 15> kSimpleTypes = {{
        {"text", SimpleType::Anything},
        {"uri", SimpleType::Anything},
        {"url", SimpleType::Anything},
        {"locale", SimpleType::Anything},
        {"agentname", SimpleType::Anything},
        {"propername", SimpleType::Anything},
        {"renditionclass", SimpleType::Anything},
        {"rational", SimpleType::Anything},
        {"boolean", SimpleType::Boolean},
        {"integer", SimpleType::Integer},
        {"real", SimpleType::Real},
        {"date", SimpleType::Date},
        {"xpath", SimpleType::XPath},
        {"mimetype", SimpleType::MimeType},
        {"gpscoordinate", SimpleType::GpsCoordinate},
    }};
    for (const auto& [name, type] : kSimpleTypes)
        if (name == key) return type;
    return std::nullopt;
}

// Each part must be non-empty and hold only ASCII letters, digits, '+', '-', '.' or '_'.
bool mime_type_part(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Splits at the first slash; a second slash falls into the subtype and fails there, so
// "image/jpeg" passes while "image/" and "a/b/c" fail.
bool is_mime_type(std::string_view value) {
    const size_t slash = value.find('/');
    if (slash == std::string_view::npos) return false;
    return mime_type_part(value.substr(0, slash)) && mime_type_part(value.substr(slash + 1));
}

// Exactly nine characters in the form two digits, comma, two digits, '.' or ',', two digits, then
// N, S, E or W, e.g. "12,34.56N" or "12,34,56W"; the size test comes first, so every index is in
// range.
bool is_gps_coordinate(std::string_view v) {
    const auto digit = [&](size_t i) { return v[i] >= '0' && v[i] <= '9'; };
    return v.size() == 9 && digit(0) && digit(1) && v[2] == ',' && digit(3) && digit(4) &&
           (v[5] == '.' || v[5] == ',') && digit(6) && digit(7) &&
           (v[8] == 'N' || v[8] == 'S' || v[8] == 'E' || v[8] == 'W');
}

// Boolean takes only the exact words "True" and "False"; Integer and Real share signed_decimal and
// differ in whether a dot is allowed.
bool simple_value_matches(SimpleType type, std::string_view value) {
    switch (type) {
        case SimpleType::Anything:
            return true;
        case SimpleType::Boolean:
            return value == "True" || value == "False";
        case SimpleType::Integer:
            return signed_decimal(value, false);
        case SimpleType::Real:
            return signed_decimal(value, true);
        case SimpleType::Date:
            return ParsedDate::from_xmp(value).has_value();
        case SimpleType::XPath:
            return xml::is_xpath_expression(value);
        case SimpleType::MimeType:
            return is_mime_type(value);
        case SimpleType::GpsCoordinate:
            return is_gps_coordinate(value);
    }
    return false;
}

// A property written as an attribute never counts; an element counts only when it carries xml:lang
// itself.
bool has_xml_lang(const XmpProperty& item) {
    return !item.is_attribute() && xml::find_attribute(*item.document, item.element, ns::kXml, "lang") != nullptr;
}

// What a value-type name asks for, worked out once per name.
struct ResolvedType {
    // Nothing is the kind of any name that no branch of resolve recognises, and such a name never
    // matches.
    enum class Kind : uint8_t { Array, Any, DeclaredStructure, DeclaredSimple, BuiltInStructure, Simple, Nothing };
    std::string key;
    Kind kind = Kind::Nothing;
    XmpArrayKind array_kind = XmpArrayKind::Bag;
    // Points into key, which stays put because the entry lives behind a unique_ptr in the cache
    // and is never moved.
    std::string_view item_type;  // into key
    const ExtensionTypeDefinition::Structure* declared_structure = nullptr;
    const BuiltInStructure* built_in = nullptr;
    SimpleType simple = SimpleType::Anything;
};

// Compares addresses and sizes, not contents, so the same text at two addresses fills two cache
// entries; context tells apart lookups made under different declared-type tables.
struct IdentityKey {
    const void* data;
    size_t size;
    const void* context;
    friend bool operator==(const IdentityKey&, const IdentityKey&) = default;
};

struct IdentityHash {
    size_t operator()(const IdentityKey& k) const {
        const size_t a = std::hash<const void*>()(k.data);
        const size_t b = std::hash<size_t>()(k.size);
        const size_t c = std::hash<const void*>()(k.context);
        return a ^ (b * 0x9E3779B97F4A7C15ull) ^ (c * 0xC2B2AE3D27D4EB4Full);
    }
};

}  // namespace

// types is keyed by (type name, declared table), namespace_hash by (URI, size) and namespace_equal
// by the ordered pair of URI addresses. Because the keys are addresses, the entries hold only
// while the strings at those addresses are unchanged.
struct ValueTypeCache::Entries {
    std::unordered_map<IdentityKey, std::unique_ptr<ResolvedType>, IdentityHash> types;
    std::unordered_map<IdentityKey, bool, IdentityHash> namespace_equal;
    std::unordered_map<IdentityKey, size_t, IdentityHash> namespace_hash;
};

// Entries is defined only in this file, so the cache allocates it here and the destructor is
// defaulted here.
ValueTypeCache::ValueTypeCache() : entries(std::make_unique<Entries>()) {}
ValueTypeCache::~ValueTypeCache() = default;

namespace {

const ResolvedType& resolve(ValueTypeCache& cache, std::string_view value_type, const DeclaredTypes* declared) {
    // operator[] inserts an empty slot on the first lookup of a name, and the code below fills it,
    // so each (name, declared table) pair is resolved once per cache.
    auto& slot = cache.entries->types[{value_type.data(), value_type.size(), declared}];
    if (slot) return *slot;
    slot = std::make_unique<ResolvedType>();
    ResolvedType& r = *slot;
    r.key = xmp_type_key(value_type);
    const std::string_view k = r.key;
    using Kind = ResolvedType::Kind;
    // An array prefix is stripped and the rest becomes the item type, e.g. "Bag Text" normalises
    // to "bag text" and gives a Bag of "text"; "seq bag integer" nests, because its item type is
    // resolved in turn.
    if (k.size() >= 4 && (k.starts_with("bag ") || k.starts_with("seq ") || k.starts_with("alt "))) {
        r.kind = Kind::Array;
        r.array_kind = k[0] == 'b' ? XmpArrayKind::Bag : k[0] == 's' ? XmpArrayKind::Seq : XmpArrayKind::Alt;
        r.item_type = k.substr(4);
    } else if (k == "any") {
        r.kind = Kind::Any;
    } else if (k == "lang alt") {
        r.kind = Kind::Array;
        r.array_kind = XmpArrayKind::Alt;
        // The whole key is kept as the item type; array_matches recognises "lang alt" and checks
        // xml:lang instead of pushing the items.
        r.item_type = k;
    } else if (const auto it = declared ? declared->find(k) : DeclaredTypes::const_iterator();
               declared && it != declared->end()) {
        r.declared_structure = std::get_if<ExtensionTypeDefinition::Structure>(&it->second.definition);
        r.kind = r.declared_structure ? Kind::DeclaredStructure : Kind::DeclaredSimple;
    } else if ((r.built_in = built_in_structure(k))) {
        r.kind = Kind::BuiltInStructure;
    } else if (const auto simple = simple_type(k)) {
        r.kind = Kind::Simple;
        r.simple = *simple;
    }
    return r;
}

// The hash of a URI's content is computed once per (address, size) and then reused.
size_t namespace_hash(ValueTypeCache& cache, std::string_view uri) {
    const auto [it, inserted] = cache.entries->namespace_hash.try_emplace({uri.data(), uri.size(), nullptr}, 0);
    if (inserted) it->second = std::hash<std::string_view>()(uri);
    return it->second;
}

// Long namespace URIs that many fields share are hashed once each, and two
// of them are compared byte by byte at most once.
bool same_namespace(ValueTypeCache& cache, std::string_view a, std::string_view b) {
    // Cheap tests come first: different sizes can never be equal, one address always is, and
    // different hashes rule out equality before any bytes are compared.
    if (a.size() != b.size()) return false;
    if (a.data() == b.data()) return true;
    if (namespace_hash(cache, a) != namespace_hash(cache, b)) return false;
    // The byte comparison is memoised per ordered pair of addresses, so (a, b) and (b, a) are
    // separate entries.
    const auto [it, inserted] = cache.entries->namespace_equal.try_emplace({a.data(), a.size(), b.data()}, false);
    if (inserted) it->second = a == b;
    return it->second;
}

// One array item or structure field still to be matched against its value type.
struct PendingMatch {
    XmpProperty property;
    std::string_view value_type;
};
using PendingMatches = std::vector<PendingMatch>;

// The array form must match kind exactly; a Seq never satisfies a Bag type.
bool array_matches(const XmpProperty& property, XmpArrayKind kind, std::string_view item_type,
                   PendingMatches& pending) {
    if (property.array_kind() != kind) return false;
    const std::vector<xml::NodeId> items = property.array_items();
    if (item_type == "lang alt") {
        // An empty language alternative matches, and otherwise a single item with xml:lang is
        // enough, since any_of does not require every item to carry one.
        if (items.empty()) return true;
        return std::any_of(items.begin(), items.end(), [&](xml::NodeId item) {
            return has_xml_lang(XmpProperty::of_element(*property.document, item));
        });
    }
    // Items are pushed in reverse so that all_match, which pops from the back, checks them in
    // document order.
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        pending.push_back({XmpProperty::of_element(*property.document, *item), item_type});
    return true;
}

template <typename FieldLookup>
bool structure_matches(const XmpProperty& property, std::string_view namespace_uri, FieldLookup field_type,
                       ValueTypeCache& cache, PendingMatches& pending) {
    // A value that structured_xmp_fields does not read as a structure fails at once, whereas a
    // structure with no fields matches.
    const std::optional<XmpProperties> fields = structured_xmp_fields(property);
    if (!fields) return false;
    const size_t first_pending = pending.size();
    for (const XmpProperty& field : *fields) {
        const auto uri = field.namespace_uri();
        // Every field must be in the structure's namespace and named in its table; one stray field
        // fails the whole value.
        if (!uri || !same_namespace(cache, *uri, namespace_uri)) return false;
        const std::optional<std::string_view> type = field_type(field.local_name());
        if (!type) return false;
        pending.push_back({field, *type});
    }
    // Reverses only this structure's fields, leaving entries pushed before it in place, so they
    // are popped in document order.
    std::reverse(pending.begin() + std::ptrdiff_t(first_pending), pending.end());
    return true;
}

bool built_in_structure_matches(const XmpProperty& property, const BuiltInStructure& structure,
                                ValueTypeCache& cache, PendingMatches& pending) {
    // Linear search by exact local name over the built-in table.
    const auto field_type = [&](std::string_view local) -> std::optional<std::string_view> {
        for (const FieldType& f : structure.fields)
            if (f.local_name == local) return f.value_type;
        return std::nullopt;
    };
    return structure_matches(property, structure.namespace_uri, field_type, cache, pending);
}

bool declared_structure_matches(const XmpProperty& property, const ExtensionTypeDefinition::Structure& structure,
                                ValueTypeCache& cache, PendingMatches& pending) {
    const auto field_type = [&](std::string_view local) -> std::optional<std::string_view> {
        const auto it = structure.fields.find(local);
        if (it == structure.fields.end()) return std::nullopt;
        return std::string_view(it->second);
    };
    return structure_matches(property, structure.namespace_uri, field_type, cache, pending);
}

// The property's own shape; the items or fields that must match in turn go to `pending`.
bool shape_matches(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared,
                   ValueTypeCache& cache, PendingMatches& pending) {
    const ResolvedType& r = resolve(cache, value_type, declared);
    using Kind = ResolvedType::Kind;
    switch (r.kind) {
        case Kind::Array:
            return array_matches(property, r.array_kind, r.item_type, pending);
        case Kind::Any:
            return true;
        case Kind::DeclaredStructure:
            return declared_structure_matches(property, *r.declared_structure, cache, pending);
        case Kind::DeclaredSimple:
            // A declared simple type checks the form only, never the text.
            return property.is_simple();
        case Kind::BuiltInStructure:
            return built_in_structure_matches(property, *r.built_in, cache, pending);
        case Kind::Simple:
            // A simple property without a value is checked as the empty text: Integer then fails,
            // while Anything passes.
            return property.is_simple() && simple_value_matches(r.simple, property.value().value_or(""));
        case Kind::Nothing:
            return false;
    }
    return false;
}

// A value matches when its own shape and that of every item and field below
// it match. The items and fields wait on a list instead of the native stack,
// so a value as deep as the tree allows is decided exactly.
bool all_match(PendingMatches pending, const DeclaredTypes* declared, ValueTypeCache& cache) {
    while (!pending.empty()) {
        // Copied before pop_back, because shape_matches pushes onto the same vector and a
        // reference into it could dangle.
        const PendingMatch next = pending.back();
        pending.pop_back();
        if (!shape_matches(next.property, next.value_type, declared, cache, pending)) return false;
    }
    return true;
}

}  // namespace

// Strips bytes up to 0x20 (space and the ASCII controls) from both ends; text made only of such
// bytes becomes empty.
std::string_view trim_xmp_blanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

// Type names are compared after lower-casing and removing choice wording. E.g. "Open Choice of
// Text" lower-cases to "open choice of text"; "choice " is found at 5, "open " before it moves the
// cut to 0 and "of " after it moves the end to 15, leaving "text".
std::string xmp_type_key(std::string_view name) {
    const std::string lower = lower_case(name);
    const std::string_view text = lower;

    // "open choice of ", "closed choice of " and "choice " vanish wherever they stand.
    static constexpr std::string_view kChoice = "choice ";
    std::string key;
    key.reserve(text.size());
    size_t kept_from = 0;
    // Searching again from p + 1 finds every occurrence, and a cut can reach back over text that
    // is already dropped.
    for (size_t p = text.find(kChoice); p != std::string_view::npos; p = text.find(kChoice, p + 1)) {
        const std::string_view before = text.substr(0, p);
        size_t start = p;
        if (ends_with(before, "open "))
            start = p - 5;
        else if (ends_with(before, "closed "))
            start = p - 7;
        size_t end = p + kChoice.size();
        if (text.substr(end).starts_with("of ")) end += 3;
        // A cut whose "open " or "closed " lies inside an earlier removed span appends nothing,
        // and max keeps kept_from from moving backwards.
        if (start > kept_from) key.append(text.substr(kept_from, start - kept_from));
        kept_from = std::max(kept_from, end);
    }
    key.append(text.substr(std::min(kept_from, text.size())));

    std::string_view rest = key;
    // A trailing "choice" without a space is not found by the loop and is removed here, e.g.
    // "Closed Choice" becomes "closed choice", then "closed ", then "", which becomes "text".
    if (ends_with(rest, "choice")) {
        rest.remove_suffix(6);
        if (ends_with(rest, "open "))
            rest.remove_suffix(5);
        else if (ends_with(rest, "closed "))
            rest.remove_suffix(7);
    }
    rest = trim_xmp_blanks(rest);
    if (rest.empty()) return "text";
    std::string result(rest);
    // Checked first because "lang alt" also ends in "alt" and must not become "lang alt text".
    if (ends_with(result, "lang alt")) return result;
    // A bare array word means an array of text, e.g. "Bag" becomes "bag text".
    if (ends_with(result, "bag") || ends_with(result, "seq") || ends_with(result, "alt")) result += " text";
    return result;
}

// One leading sign is allowed. Without a dot the rest must be non-empty digits ("-12" passes, "-"
// fails). With a dot only Real passes, and it needs exactly one dot and at least one fraction
// digit: "+.5" passes, while "5." and "1.2.3" fail.
bool signed_decimal(std::string_view value, bool fraction_allowed) {
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) value.remove_prefix(1);
    const size_t dot = value.find('.');
    if (dot == std::string_view::npos) return !value.empty() && all_ascii_digits(value);
    if (!fraction_allowed) return false;
    const std::string_view whole = value.substr(0, dot);
    const std::string_view fraction = value.substr(dot + 1);
    if (fraction.find('.') != std::string_view::npos) return false;
    return !fraction.empty() && all_ascii_digits(fraction) && all_ascii_digits(whole);
}

namespace {

// Polynomial hashing modulo the Mersenne prime 2^61 - 1, read from the end
// of a text so that the hash of every tail comes out of one pass.
constexpr uint64_t kHashModulus = (uint64_t{1} << 61) - 1;
constexpr uint64_t kHashBase = 1000003;

// Because 2^61 is 1 modulo the prime, the high bits of the product are folded onto the low bits
// and one subtraction follows.
uint64_t mul_mod(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    uint64_t r = static_cast<uint64_t>(product & kHashModulus) + static_cast<uint64_t>(product >> 61);
    if (r >= kHashModulus) r -= kHashModulus;
    return r;
}

// Prepends one byte to a tail's hash, so that hash(c + tail) = hash(tail) * base + c + 1; the + 1
// keeps a zero byte from hashing like nothing.
uint64_t hash_step(uint64_t tail_hash, unsigned char c) {
    uint64_t h = mul_mod(tail_hash, kHashBase) + c + 1;
    if (h >= kHashModulus) h -= kHashModulus;
    return h;
}

// The length is mixed in so that texts of different lengths with equal polynomial hashes still
// tend to differ.
uint64_t fingerprint(uint64_t hash, size_t length) { return hash ^ (static_cast<uint64_t>(length) << 3) * 0x9E3779B97F4A7C15ull; }

// Reads from the last byte to the first, the same order xmp_type_is_known uses, so both give equal
// values for equal texts.
uint64_t fingerprint_of(std::string_view text) {
    uint64_t h = 0;
    for (size_t i = text.size(); i > 0; --i) h = hash_step(h, static_cast<unsigned char>(text[i - 1]));
    return fingerprint(h, text.size());
}

// True when rest begins with "bag", "seq" or "alt" followed by a space.
bool starts_with_array_word(std::string_view rest) {
    return rest.size() >= 4 && rest[3] == ' ' &&
           (rest.starts_with("bag") || rest.starts_with("seq") || rest.starts_with("alt"));
}

}  // namespace

// Keys are stored exactly as given; contains does no normalising of its own.
KnownTypes::KnownTypes(std::initializer_list<std::string_view> initial) {
    for (std::string_view key : initial) insert(key);
}

void KnownTypes::insert(std::string_view key) {
    // The fingerprint is added only for a new key, so fingerprints serves as a quick filter before
    // the exact lookup in keys.
    if (keys.emplace(key).second) fingerprints.insert(fingerprint_of(key));
}

bool KnownTypes::contains(std::string_view key) const { return keys.find(key) != keys.end(); }

// A name is known when its normalised key, or any tail left after stripping leading "bag ", "seq "
// or "alt " words, is a known key. E.g. "Bag Seq Integer" tries "bag seq integer", "seq integer"
// and "integer".
bool xmp_type_is_known(std::string_view name, const KnownTypes& known) {
    const std::string key = xmp_type_key(name);
    const std::string_view k = key;
    // The tails that the test may reach: past each leading "bag ", "seq " or "alt ".
    size_t last_tail = 0;
    while (starts_with_array_word(k.substr(last_tail))) last_tail += 4;
    std::vector<uint64_t> tail_hash(last_tail / 4 + 1);
    uint64_t h = 0;
    // A single backward pass gives the hash of every suffix, and the hashes at tail starts 0, 4,
    // ... up to last_tail are kept, so checking all tails costs one pass over the key.
    for (size_t i = k.size(); i > 0; --i) {
        h = hash_step(h, static_cast<unsigned char>(k[i - 1]));
        if ((i - 1) % 4 == 0 && i - 1 <= last_tail) tail_hash[(i - 1) / 4] = h;
    }
    if (k.empty()) tail_hash[0] = 0;
    for (size_t start = 0; start <= last_tail; start += 4) {
        const std::string_view rest = k.substr(start);
        // The fingerprint test screens out most misses, and only a hit is confirmed by an exact
        // comparison.
        if (known.fingerprints.contains(fingerprint(tail_hash[start / 4], rest.size())) && known.contains(rest))
            return true;
    }
    return false;
}

}  // namespace tessora::metadata

namespace tessora::metadata {

// Uses a new cache for this call only.
bool value_type_matches(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared) {
    ValueTypeCache cache;
    return all_match({{property, value_type}}, declared, cache);
}

// Reusing the caller's cache shares resolved types and namespace comparisons across calls, as long
// as the strings it has seen stay at their addresses.
bool value_type_matches(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared,
                        ValueTypeCache& cache) {
    return all_match({{property, value_type}}, declared, cache);
}

// The key is looked up among the built-in structures alone, so it must already be a lower-case
// built-in key; anything else fails. Declared types are consulted only for the structure's fields,
// once the shape has matched.
bool structured_xmp_value_matches(const XmpProperty& property, std::string_view key, const DeclaredTypes* declared) {
    const BuiltInStructure* structure = built_in_structure(key);
    if (!structure) return false;
    ValueTypeCache cache;
    PendingMatches fields;
    return built_in_structure_matches(property, *structure, cache, fields) &&
           all_match(std::move(fields), declared, cache);
}

}  // namespace tessora::metadata
