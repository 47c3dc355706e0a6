#include "metadata/value_types.h"

#include "core/limits.h"
#include "metadata/xmp_namespaces.h"
#include "text/unicode.h"
#include "text/utf.h"
#include "xml/xpath.h"

#include <algorithm>
#include <array>

namespace tessora::metadata {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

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
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
            ++i;
            continue;
        }
        const text::Utf8Step step = text::decode_utf8_step(text, i);
        const text::CaseMapping lower = text::to_lower_full(step.code_point);
        for (int k = 0; k < lower.length; ++k) text::append_utf8(out, lower.chars[k]);
        i += step.length;
    }
    return out;
}

// Interim until the date parser lands.
bool is_xmp_date(std::string_view) { return false; }

struct FieldType {
    std::string_view local_name;
    std::string_view value_type;
};

struct BuiltInStructure {
    std::string_view key;
    std::string_view namespace_uri;
    std::initializer_list<FieldType> fields;
};

// The structure types of the XMP specification that the predefined tables use.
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

const BuiltInStructure* built_in_structure(std::string_view key) {
    for (const BuiltInStructure& s : kBuiltInStructures)
        if (s.key == key) return &s;
    return nullptr;
}

enum class SimpleType : uint8_t { Anything, Boolean, Integer, Real, Date, XPath, MimeType, GpsCoordinate };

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

bool mime_type_part(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool is_mime_type(std::string_view value) {
    const size_t slash = value.find('/');
    if (slash == std::string_view::npos) return false;
    return mime_type_part(value.substr(0, slash)) && mime_type_part(value.substr(slash + 1));
}

bool is_gps_coordinate(std::string_view v) {
    const auto digit = [&](size_t i) { return v[i] >= '0' && v[i] <= '9'; };
    return v.size() == 9 && digit(0) && digit(1) && v[2] == ',' && digit(3) && digit(4) &&
           (v[5] == '.' || v[5] == ',') && digit(6) && digit(7) &&
           (v[8] == 'N' || v[8] == 'S' || v[8] == 'E' || v[8] == 'W');
}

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
            return is_xmp_date(value);
        case SimpleType::XPath:
            return xml::is_xpath_expression(value);
        case SimpleType::MimeType:
            return is_mime_type(value);
        case SimpleType::GpsCoordinate:
            return is_gps_coordinate(value);
    }
    return false;
}

bool has_xml_lang(const XmpProperty& item) {
    return !item.is_attribute() && xml::find_attribute(*item.document, item.element, ns::kXml, "lang") != nullptr;
}

// Array items and structure fields lie deeper in the tree at every step, so
// the tree's depth bounds the recursion; the cap guards direct callers.
bool matches_at(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared, size_t depth);

bool array_matches(const XmpProperty& property, XmpArrayKind kind, std::string_view item_type,
                   const DeclaredTypes* declared, size_t depth) {
    if (property.array_kind() != kind) return false;
    const std::vector<xml::NodeId> items = property.array_items();
    if (item_type == "lang alt") {
        if (items.empty()) return true;
        return std::any_of(items.begin(), items.end(), [&](xml::NodeId item) {
            return has_xml_lang(XmpProperty::of_element(*property.document, item));
        });
    }
    for (xml::NodeId item : items)
        if (!matches_at(XmpProperty::of_element(*property.document, item), item_type, declared, depth + 1))
            return false;
    return true;
}

template <typename FieldLookup>
bool structure_matches(const XmpProperty& property, std::string_view namespace_uri, FieldLookup field_type,
                       const DeclaredTypes* declared, size_t depth) {
    const std::optional<XmpProperties> fields = structured_xmp_fields(property);
    if (!fields) return false;
    for (const XmpProperty& field : *fields) {
        const auto uri = field.namespace_uri();
        if (!uri || *uri != namespace_uri) return false;
        const std::optional<std::string_view> type = field_type(field.local_name());
        if (!type || !matches_at(field, *type, declared, depth + 1)) return false;
    }
    return true;
}

bool built_in_structure_matches(const XmpProperty& property, const BuiltInStructure& structure,
                                const DeclaredTypes* declared, size_t depth) {
    const auto field_type = [&](std::string_view local) -> std::optional<std::string_view> {
        for (const FieldType& f : structure.fields)
            if (f.local_name == local) return f.value_type;
        return std::nullopt;
    };
    return structure_matches(property, structure.namespace_uri, field_type, declared, depth);
}

bool declared_structure_matches(const XmpProperty& property, const ExtensionTypeDefinition::Structure& structure,
                                const DeclaredTypes* declared, size_t depth) {
    const auto field_type = [&](std::string_view local) -> std::optional<std::string_view> {
        const auto it = structure.fields.find(local);
        if (it == structure.fields.end()) return std::nullopt;
        return std::string_view(it->second);
    };
    return structure_matches(property, structure.namespace_uri, field_type, declared, depth);
}

bool matches_at(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared,
                size_t depth) {
    if (depth >= kNativeRecursionCap) return false;
    const std::string key = xmp_type_key(value_type);
    const std::string_view k = key;
    if (k.size() >= 4) {
        const std::string_view word = k.substr(0, 4);
        if (word == "bag ") return array_matches(property, XmpArrayKind::Bag, k.substr(4), declared, depth);
        if (word == "seq ") return array_matches(property, XmpArrayKind::Seq, k.substr(4), declared, depth);
        if (word == "alt ") return array_matches(property, XmpArrayKind::Alt, k.substr(4), declared, depth);
    }
    if (k == "any") return true;
    if (k == "lang alt") return array_matches(property, XmpArrayKind::Alt, "lang alt", declared, depth);
    if (declared) {
        const auto it = declared->find(k);
        if (it != declared->end()) {
            if (const auto* structure = std::get_if<ExtensionTypeDefinition::Structure>(&it->second.definition))
                return declared_structure_matches(property, *structure, declared, depth);
            return property.is_simple();
        }
    }
    if (const BuiltInStructure* structure = built_in_structure(k))
        return built_in_structure_matches(property, *structure, declared, depth);
    if (!property.is_simple()) return false;
    const std::optional<SimpleType> simple = simple_type(k);
    if (!simple) return false;
    return simple_value_matches(*simple, property.value().value_or(std::string_view()));
}

}  // namespace

std::string_view java_string_trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

std::string xmp_type_key(std::string_view name) {
    const std::string lower = lower_case(name);
    const std::string_view text = lower;

    // "open choice of ", "closed choice of " and "choice " vanish wherever they stand.
    static constexpr std::string_view kChoice = "choice ";
    std::string key;
    key.reserve(text.size());
    size_t kept_from = 0;
    for (size_t p = text.find(kChoice); p != std::string_view::npos; p = text.find(kChoice, p + 1)) {
        const std::string_view before = text.substr(0, p);
        size_t start = p;
        if (ends_with(before, "open "))
            start = p - 5;
        else if (ends_with(before, "closed "))
            start = p - 7;
        size_t end = p + kChoice.size();
        if (text.substr(end).starts_with("of ")) end += 3;
        if (start > kept_from) key.append(text.substr(kept_from, start - kept_from));
        kept_from = std::max(kept_from, end);
    }
    key.append(text.substr(std::min(kept_from, text.size())));

    std::string_view rest = key;
    if (ends_with(rest, "choice")) {
        rest.remove_suffix(6);
        if (ends_with(rest, "open "))
            rest.remove_suffix(5);
        else if (ends_with(rest, "closed "))
            rest.remove_suffix(7);
    }
    rest = java_string_trim(rest);
    if (rest.empty()) return "text";
    std::string result(rest);
    if (ends_with(result, "lang alt")) return result;
    if (ends_with(result, "bag") || ends_with(result, "seq") || ends_with(result, "alt")) result += " text";
    return result;
}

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

bool xmp_type_is_known(std::string_view name, const KnownTypes& known) {
    const std::string key = xmp_type_key(name);
    std::string_view rest = key;
    for (;;) {
        if (known.find(rest) != known.end()) return true;
        const bool array_word = rest.starts_with("bag") || rest.starts_with("seq") || rest.starts_with("alt");
        if (!array_word || rest.find(' ') != 3) return false;
        rest.remove_prefix(4);
    }
}

}  // namespace tessora::metadata

namespace tessora::metadata {

bool value_type_matches(const XmpProperty& property, std::string_view value_type, const DeclaredTypes* declared) {
    return matches_at(property, value_type, declared, 0);
}

bool structured_xmp_value_matches(const XmpProperty& property, std::string_view key, const DeclaredTypes* declared) {
    const BuiltInStructure* structure = built_in_structure(key);
    return structure && built_in_structure_matches(property, *structure, declared, 0);
}

bool extension_xmp_value_matches(const XmpProperty& property, const ExtensionTypeDefinition::Structure& structure,
                                 const DeclaredTypes* declared) {
    return declared_structure_matches(property, structure, declared, 0);
}

}  // namespace tessora::metadata
