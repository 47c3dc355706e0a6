/*
 * Checks the pdfaExtension:schemas containers of an XMP packet and collects a finding code for
 * each kind of defect in the extension schema descriptions they hold. inspect_extension_schemas
 * walks the top-level properties, flags a container that is not a Bag written with the
 * pdfaExtension prefix, and passes each schema item to inspect_schema_definition. That function
 * checks the schema's own fields and gathers the type names the schema may use. It then checks the
 * property and valueType sequences and each of their items, descending into the field lists of
 * value types. Every check reads the packet text to learn the prefix each field was written with.
 */
#include "metadata/extension_schemas.h"

#include "metadata/value_types.h"
#include "metadata/xmp_namespaces.h"
#include "metadata/xmp_property.h"

#include <algorithm>

namespace tessora::metadata {
namespace {

using xml::Document;
using xml::NodeId;
using Defect = ExtensionSchemaDefect;

// Each defect is recorded as its finding code, so several items with the same defect insert the
// same code again.
void add(CodeSet& codes, Defect defect) { codes.insert(finding_code(defect)); }

// The local names each kind of description item may carry. kPropertyFields and kFieldFields also
// serve as the required lists, while a value type does not require "field".
constexpr std::string_view kSchemaFields[] = {"schema", "namespaceURI", "prefix", "property", "valueType"};
constexpr std::string_view kPropertyFields[] = {"name", "valueType", "category", "description"};
constexpr std::string_view kValueTypeFields[] = {"type", "namespaceURI", "prefix", "description", "field"};
constexpr std::string_view kFieldFields[] = {"name", "valueType", "description"};

// Only the first occurrence of a repeated field is judged by the callers' simple-field checks;
// later occurrences are not looked at.
std::optional<XmpProperty> first_field(const Document& doc, NodeId node, std::string_view namespace_uri,
                                       std::string_view local_name) {
    const XmpProperties found = fields(doc, node, namespace_uri, local_name);
    if (found.empty()) return std::nullopt;
    return found.front();
}

// Present, simple, and written with exactly that prefix.
bool field_is_well_written(const std::optional<XmpProperty>& field, std::string_view text, std::string_view prefix) {
    // A missing field fails here, so absence reports the same defect as a wrong prefix or a
    // non-simple value.
    return field && field->is_simple() && field->prefix(text) == std::optional<std::string_view>(prefix);
}

bool required_fields_are_simple(const Document& doc, NodeId item, std::string_view namespace_uri,
                                std::span<const std::string_view> required) {
    return std::all_of(required.begin(), required.end(), [&](std::string_view name) {
        const auto field = first_field(doc, item, namespace_uri, name);
        return field && field->is_simple();
    });
}

// A container field (property, valueType, field): its first occurrence must
// be a Seq of valid items, written with the expected prefix or none.
template <typename ItemCheck>
bool sequence_is_valid(const XmpProperty& field, std::string_view text, std::string_view prefix, ItemCheck valid) {
    // Items are checked before the prefix. Unlike simple fields, a container written without any
    // prefix still passes.
    if (field.array_kind() != XmpArrayKind::Seq) return false;
    for (NodeId item : array_item_structures(field))
        if (!valid(*field.document, item)) return false;
    const auto written = field.prefix(text);
    return !written || *written == prefix;
}

// Every occurrence of a container field whose value is an array, and every item of it.
template <typename Visit>
void for_each_array_item(const Document& doc, NodeId node, std::string_view namespace_uri, std::string_view name,
                         Visit visit) {
    for (const XmpProperty& field : fields(doc, node, namespace_uri, name)) {
        if (!field.array_kind()) continue;
        for (NodeId item : array_item_structures(field)) visit(item);
    }
}

// The caller must pass a present field. A present field without a simple value counts as an
// unknown type.
bool value_is_known(const std::optional<XmpProperty>& field, const KnownTypes& known) {
    const auto value = field->value();
    return value && xmp_type_is_known(*value, known);
}

// What a description field must hold beyond being well written.
enum class FieldValue : uint8_t { Any, KnownType, Category };

struct FieldCheck {
    std::string_view name;
    Defect defect;
    FieldValue value = FieldValue::Any;
};

// A kind of description item: its namespace and prefix, the fields it may
// have, and the check of each field that must be there.
struct DescriptionKind {
    std::string_view namespace_uri;
    std::string_view prefix;
    std::span<const std::string_view> allowed;
    std::span<const FieldCheck> checks;
};

// Every listed field must be present and well written; the third column adds a value rule. For
// example, category "Internal" fails, because only the exact texts "external" and "internal" are
// accepted.
constexpr FieldCheck kPropertyChecks[] = {
    {"name", Defect::PropertyName},
    {"valueType", Defect::PropertyValueType, FieldValue::KnownType},
    {"category", Defect::PropertyCategory, FieldValue::Category},
    {"description", Defect::PropertyDescription},
};
constexpr FieldCheck kFieldChecks[] = {
    {"name", Defect::FieldName},
    {"valueType", Defect::FieldValueType, FieldValue::KnownType},
    {"description", Defect::FieldDescription},
};
constexpr DescriptionKind kPropertyDescription{ns::kPdfaProperty, "pdfaProperty", kPropertyFields, kPropertyChecks};
constexpr DescriptionKind kFieldDescription{ns::kPdfaField, "pdfaField", kFieldFields, kFieldChecks};

// `field` is present here.
bool holds_allowed_value(const std::optional<XmpProperty>& field, FieldValue value, const KnownTypes& known) {
    // The field is known to be present because inspect_description tests field_is_well_written
    // first and stops when it fails.
    switch (value) {
        case FieldValue::Any: return true;
        case FieldValue::KnownType: return value_is_known(field, known);
        case FieldValue::Category: {
            const auto category = field->value();
            return category == "external" || category == "internal";
        }
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

void inspect_description(const Document& doc, NodeId item, std::string_view text, const KnownTypes& known,
                         const DescriptionKind& kind, CodeSet& codes) {
    // The checks run independently, so one item can add UndefinedField and several field defects
    // together.
    if (has_undefined_fields(doc, item, kind.namespace_uri, kind.allowed)) add(codes, Defect::UndefinedField);
    for (const FieldCheck& check : kind.checks) {
        const auto field = first_field(doc, item, kind.namespace_uri, check.name);
        if (!field_is_well_written(field, text, kind.prefix) || !holds_allowed_value(field, check.value, known))
            add(codes, check.defect);
    }
}

void inspect_value_type_description(const Document& doc, NodeId item, std::string_view text,
                                    const KnownTypes& known, CodeSet& codes) {
    const std::string_view ns = ns::kPdfaType;
    if (has_undefined_fields(doc, item, ns, kValueTypeFields)) add(codes, Defect::UndefinedField);
    const std::pair<std::string_view, Defect> simple_fields[] = {{"type", Defect::ValueTypeName},
                                                                 {"namespaceURI", Defect::ValueTypeNamespace},
                                                                 {"prefix", Defect::ValueTypePrefix},
                                                                 {"description", Defect::ValueTypeDescription}};
    for (const auto& [name, defect] : simple_fields)
        if (!field_is_well_written(first_field(doc, item, ns, name), text, "pdfaType")) add(codes, defect);
    // The field list is optional: when it is absent nothing is added, but when it is present and
    // not a Seq of valid items, ValueTypeFields is added.
    if (const auto field = first_field(doc, item, ns, "field")) {
        if (!sequence_is_valid(*field, text, "pdfaType", field_item_is_valid)) add(codes, Defect::ValueTypeFields);
    }
    // Items of every array occurrence are described, not only those of the first occurrence that
    // the sequence check saw.
    for_each_array_item(doc, item, ns, "field",
                        [&](NodeId f) { inspect_description(doc, f, text, known, kFieldDescription, codes); });
}

}  // namespace

bool has_undefined_fields(const Document& doc, NodeId node, std::string_view namespace_uri,
                          std::span<const std::string_view> allowed) {
    // Stops at the first offending child. A child with no namespace counts as undefined, and an
    // item with no children passes.
    for (const XmpProperty& p : child_properties(doc, node)) {
        const auto uri = p.namespace_uri();
        if (!uri || *uri != namespace_uri) return true;
        if (std::find(allowed.begin(), allowed.end(), p.local_name()) == allowed.end()) return true;
    }
    return false;
}

// A property item needs all four allowed fields, each present and simple.
bool property_item_is_valid(const Document& doc, NodeId item) {
    return !has_undefined_fields(doc, item, ns::kPdfaProperty, kPropertyFields) &&
           required_fields_are_simple(doc, item, ns::kPdfaProperty, kPropertyFields);
}

bool value_type_item_is_valid(const Document& doc, NodeId item) {
    constexpr std::string_view required[] = {"type", "namespaceURI", "prefix", "description"};
    return !has_undefined_fields(doc, item, ns::kPdfaType, kValueTypeFields) &&
           required_fields_are_simple(doc, item, ns::kPdfaType, required);
}

bool field_item_is_valid(const Document& doc, NodeId item) {
    return !has_undefined_fields(doc, item, ns::kPdfaField, kFieldFields) &&
           required_fields_are_simple(doc, item, ns::kPdfaField, kFieldFields);
}

// Checks one schema item, adding its codes to codes. The checks do not stop early, so one schema
// can add codes for its own fields and for its items at once.
void inspect_schema_definition(const Document& doc, NodeId schema, std::string_view text, CodeSet& codes) {
    const std::string_view ns = ns::kPdfaSchema;
    if (has_undefined_fields(doc, schema, ns, kSchemaFields)) add(codes, Defect::UndefinedField);
    const std::pair<std::string_view, Defect> simple_fields[] = {
        {"schema", Defect::SchemaName}, {"namespaceURI", Defect::SchemaNamespace}, {"prefix", Defect::SchemaPrefix}};
    for (const auto& [name, defect] : simple_fields)
        if (!field_is_well_written(first_field(doc, schema, ns, name), text, "pdfaSchema")) add(codes, defect);

    // The schema's own declared type names count even when their descriptions have defects.
    KnownTypes known;
    // Types are taken from every array occurrence of valueType. If a schema declares type "Thing"
    // in a value-type item that lacks its prefix, a property whose valueType is "Thing" still
    // passes the known-type check.
    for (std::string_view name : kBuiltInTypeNames) known.insert(name);
    for_each_array_item(doc, schema, ns, "valueType", [&](NodeId item) {
        if (const auto type = first_field(doc, item, ns::kPdfaType, "type"))
            if (const auto value = type->value()) known.insert(xmp_type_key(*value));
    });

    // A schema without a property list raises no defect here, and neither does one without a
    // valueType list below.
    if (const auto property = first_field(doc, schema, ns, "property"))
        if (!sequence_is_valid(*property, text, "pdfaSchema", property_item_is_valid)) add(codes, Defect::SchemaProperties);
    if (const auto value_type = first_field(doc, schema, ns, "valueType"))
        if (!sequence_is_valid(*value_type, text, "pdfaSchema", value_type_item_is_valid)) add(codes, Defect::SchemaValueTypes);

    // Items are described even when their sequence failed, so a bad property item can report both
    // SchemaProperties and its own field defect.
    for_each_array_item(doc, schema, ns, "property",
                        [&](NodeId item) { inspect_description(doc, item, text, known, kPropertyDescription, codes); });
    for_each_array_item(doc, schema, ns, "valueType",
                        [&](NodeId item) { inspect_value_type_description(doc, item, text, known, codes); });
}

CodeSet inspect_extension_schemas(const Document& doc, NodeId rdf, std::string_view text) {
    CodeSet codes;
    for (const XmpProperty& p : top_level_properties(doc, rdf, text)) {
        const auto uri = p.namespace_uri();
        // Only pdfaExtension:schemas properties are inspected; every other top-level property is
        // skipped.
        if (!uri || *uri != ns::kPdfaExtension || p.local_name() != "schemas") continue;
        // A wrong array kind or a missing or different prefix adds Container, but the items of
        // whatever array the property holds are still inspected.
        if (p.array_kind() != XmpArrayKind::Bag || p.prefix(text) != std::optional<std::string_view>("pdfaExtension"))
            add(codes, Defect::Container);
        // Each occurrence of the container is inspected, so two schemas containers both contribute
        // codes.
        for (NodeId schema : array_item_structures(p)) inspect_schema_definition(doc, schema, text, codes);
    }
    return codes;
}

}  // namespace tessora::metadata
