"""PDF/A extension schemas end to end: the forms in which producers write
their schema items, and schemas that add properties to predefined
namespaces."""
import pytest

import _tessora
from pdf_fixtures import document, xmp

Profile = _tessora.ValidationProfile

PROFILES = {b"1": Profile.PDF_A_1B, b"2": Profile.PDF_A_2B, b"3": Profile.PDF_A_3B}
PREFIXES = {Profile.PDF_A_1B: "PDFA1B-", Profile.PDF_A_2B: "PDFA2B-", Profile.PDF_A_3B: "PDFA3B-"}
EX = b"http://example.com/ns/"
PDFAID = b"http://www.aiim.org/pdfa/ns/id/"
PDF = b"http://ns.adobe.com/pdf/1.3/"
NAMESPACES = (b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/" '
              b'xmlns:ex="http://example.com/ns/" '
              b'xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" '
              b'xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" '
              b'xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#" '
              b'xmlns:pdfaType="http://www.aiim.org/pdfa/ns/type#" '
              b'xmlns:pdfaField="http://www.aiim.org/pdfa/ns/field#"')


def item(fields, form):
    """One rdf:li structure; `fields` are (qualified name, value) pairs, a
    value being bytes (a simple field) or a list of items (an rdf:Seq).
    Forms: "resource" (parseType Resource), "elements" (an rdf:Description
    with element fields), "attributes" (an rdf:Description whose simple
    fields are attributes)."""
    seqs = b"".join(b"<%s><rdf:Seq>%s</rdf:Seq></%s>" % (name, b"".join(item(i, form) for i in value), name)
                    for name, value in fields if isinstance(value, list))
    simple = [(name, value) for name, value in fields if isinstance(value, bytes)]
    if form == "attributes":
        attributes = b"".join(b' %s="%s"' % pair for pair in simple)
        return b"<rdf:li><rdf:Description%s>%s</rdf:Description></rdf:li>" % (attributes, seqs)
    elements = b"".join(b"<%s>%s</%s>" % (name, value, name) for name, value in simple) + seqs
    if form == "resource":
        return b'<rdf:li rdf:parseType="Resource">%s</rdf:li>' % elements
    return b"<rdf:li><rdf:Description>%s</rdf:Description></rdf:li>" % elements


def declared(name, value_type):
    return [(b"pdfaProperty:name", name), (b"pdfaProperty:valueType", value_type),
            (b"pdfaProperty:category", b"internal"), (b"pdfaProperty:description", b"d")]


def schema(uri, prefix, properties, value_types=()):
    fields = [(b"pdfaSchema:schema", b"S"), (b"pdfaSchema:namespaceURI", uri), (b"pdfaSchema:prefix", prefix),
              (b"pdfaSchema:property", [declared(*p) for p in properties])]
    if value_types:
        fields.append((b"pdfaSchema:valueType", list(value_types)))
    return fields


def extension(schemas, form="resource"):
    return (b"<pdfaExtension:schemas><rdf:Bag>" + b"".join(item(s, form) for s in schemas) +
            b"</rdf:Bag></pdfaExtension:schemas>")


def failed_rules(part, properties, profile=None):
    body = b"<pdfaid:part>" + part + b"</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>" + properties
    report = _tessora.validate_pdf_bytes(document(xmp(body, NAMESPACES)), profile or PROFILES[part])
    prefix = PREFIXES[report.profile]
    assert all(f.rule_id.startswith(prefix) for f in report.failures)
    return {f.rule_id[len(prefix):] for f in report.failures}


# Every level of a schema: the schema, its properties, a value type and its fields.
EXTENT = [(b"pdfaType:type", b"Extent"), (b"pdfaType:namespaceURI", EX), (b"pdfaType:prefix", b"ex"),
          (b"pdfaType:description", b"a length"),
          (b"pdfaType:field", [[(b"pdfaField:name", b"w"), (b"pdfaField:valueType", b"Real"),
                                (b"pdfaField:description", b"width")],
                               [(b"pdfaField:name", b"unit"), (b"pdfaField:valueType", b"Text"),
                                (b"pdfaField:description", b"unit")]])]
EXAMPLE = schema(EX, b"ex", [(b"Count", b"Integer"), (b"Size", b"Extent")], [EXTENT])
EXAMPLE_VALUES = b'<ex:Count>12</ex:Count><ex:Size rdf:parseType="Resource"><ex:w>3</ex:w><ex:unit>mm</ex:unit></ex:Size>'


@pytest.mark.parametrize("form", ["resource", "elements", "attributes"])
@pytest.mark.parametrize("part", [b"1", b"2", b"3"])
def test_schema_items_in_any_structure_form_are_read(form, part):
    assert failed_rules(part, EXAMPLE_VALUES + extension([EXAMPLE], form)) == set()
    # The declarations come from the same items: a value of the wrong type is caught.
    wrong = EXAMPLE_VALUES.replace(b"<ex:Count>12<", b"<ex:Count>twelve<")
    assert failed_rules(part, wrong + extension([EXAMPLE], form)) == {"XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001"}


def test_schema_items_that_are_not_blank_structures_keep_their_findings():
    named = extension([EXAMPLE], "attributes").replace(b"<rdf:Bag><rdf:li><rdf:Description",
                                                       b'<rdf:Bag><rdf:li><rdf:Description rdf:about="urn:x"', 1)
    assert failed_rules(b"1", EXAMPLE_VALUES + named) == {
        "XMP-EXTENSION-FIELDS-001", "XMP-EXTENSION-SCHEMA-NAME-001", "XMP-EXTENSION-SCHEMA-NAMESPACE-001",
        "XMP-EXTENSION-SCHEMA-PREFIX-001", "XMP-EXTENSION-PROPERTY-DEFINITION-001",
        "XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001"}
    # A description beside another element is no RDF at all.
    crowded = extension([EXAMPLE], "attributes").replace(b"</rdf:Description></rdf:li></rdf:Bag>",
                                                         b"</rdf:Description><pdfaSchema:x/></rdf:li></rdf:Bag>")
    assert failed_rules(b"1", EXAMPLE_VALUES + crowded, Profile.PDF_A_1B) == {"ID-SCHEMA-001", "XMP-001"}


YEAR = schema(PDFAID, b"pdfaid", [(b"year", b"Integer")])
UNDECLARED_YEAR = {"XMP-PREDEFINED-PROPERTY-001", "XMP-PREDEFINED-VALUE-TYPE-001"}


@pytest.mark.parametrize("form", ["resource", "attributes"])
@pytest.mark.parametrize("part", [b"1", b"2", b"3"])
def test_a_schema_may_add_a_property_to_a_predefined_namespace(form, part):
    declaration = extension([YEAR], form)
    assert failed_rules(part, b"<pdfaid:year>2011</pdfaid:year>" + declaration) == set()
    assert failed_rules(part, b"<pdfaid:year>MMXI</pdfaid:year>" + declaration) == {
        "XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001"}
    undeclared = UNDECLARED_YEAR | ({"XMP-PROPERTY-DEFINITION-001"} if part != b"1" else set())
    assert failed_rules(part, b"<pdfaid:year>2011</pdfaid:year>") == undeclared


def test_pdf_trapped_declared_as_text_passes_under_pdfa1():
    trapped = b"<pdf:Trapped>False</pdf:Trapped>"
    assert failed_rules(b"1", trapped + extension([schema(PDF, b"pdf", [(b"Trapped", b"Text")])])) == set()
    assert failed_rules(b"1", trapped) == {"XMP-PREDEFINED-PROPERTY-001", "XMP-PREDEFINED-VALUE-TYPE-001"}


def test_a_declaration_does_not_retype_a_predefined_property():
    declaration = extension([schema(PDFAID, b"pdfaid", [(b"part", b"Text")])])
    body = b"<pdfaid:part>x</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>" + declaration
    report = _tessora.validate_pdf_bytes(document(xmp(body, NAMESPACES)), Profile.PDF_A_1B)
    rules = {f.rule_id for f in report.failures}
    assert "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001" in rules
    assert "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001" not in rules
