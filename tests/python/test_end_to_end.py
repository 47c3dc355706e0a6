"""Whole validations from Python: small documents (pdf_fixtures.py) validated
through the module's functions."""
import re

import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, TAGGED, UA_TAGGED, document, pdfa_xmp, stream, structure, xmp

Profile = _tessora.ValidationProfile


CONFORMING = [
    (document(pdfa_xmp(b"1", b"B")), Profile.PDF_A_1B),
    (document(pdfa_xmp(b"2", b"B")), Profile.PDF_A_2B),
    (document(PDFUA_XMP, UA_TAGGED, more_objects=structure()), Profile.PDF_UA_1),
    (document(pdfa_xmp(b"1", b"A"), TAGGED, more_objects=structure()), Profile.PDF_A_1A),
    (document(pdfa_xmp(b"2", b"A"), TAGGED, more_objects=structure()), Profile.PDF_A_2A),
]


@pytest.mark.parametrize("data, profile", CONFORMING)
def test_minimal_conforming_documents(data, profile):
    report = _tessora.validate_pdf_bytes(data)
    assert report.profile == profile
    assert report.is_compliant, report.failures
    assert report.failures == []
    assert report.checks.failed == 0
    assert _tessora.is_pdf_compliant_bytes(data) is True
    assert _tessora.is_pdf_compliant_bytes(data, profile) is True


@pytest.mark.parametrize("part, profile, failures", [
    (b"1", Profile.PDF_A_1B, [("PDFA1B-METADATA-FILTER-001", "the catalog metadata stream dictionary contains a Filter key")]),
    (b"2", Profile.PDF_A_2B, []),
    (b"3", Profile.PDF_A_3B, []),
])
def test_compressed_metadata_fails_pdfa1_only(part, profile, failures):
    data = document(pdfa_xmp(part, b"B"), compress_metadata=True)
    report = _tessora.validate_pdf_bytes(data)
    assert report.profile == profile
    assert [(f.rule_id, f.message) for f in report.failures] == failures
    assert report.checks.total == _tessora.validate_pdf_bytes(document(pdfa_xmp(part, b"B"))).checks.total
    assert _tessora.is_pdf_compliant_bytes(data) is (not failures)


# Object 7, the last one, written with nothing between obj and endobj in the
# same number of bytes, as ImageMagick writes an object nothing refers to.
@pytest.mark.parametrize("written", [b"7 0 obj endobj\n", b"7 0 obj\nendobj\n"])
@pytest.mark.parametrize("header", ["1.4", "1.4 "])
@pytest.mark.parametrize("profile", [Profile.PDF_A_1B, Profile.PDF_A_2B])
def test_an_empty_object_reads_as_null(written, header, profile):
    part = b"1" if profile == Profile.PDF_A_1B else b"2"
    data = document(pdfa_xmp(part, b"B"), more_objects=(b"",), version=header)
    assert b"7 0 obj\n\nendobj\n" in data
    data = data.replace(b"7 0 obj\n\nendobj\n", written + b"\n")
    prefix = "PDFA1B" if profile == Profile.PDF_A_1B else "PDFA2B"
    expected = set()
    if header.endswith(" "):
        expected.add(prefix + "-HEADER-001")
    if b"obj endobj" in written:
        expected.add(prefix + "-INDIRECT-OBJECT-SYNTAX-001")
    report = _tessora.validate_pdf_bytes(data, profile)
    assert {f.rule_id for f in report.failures} == expected


def counting_bytes_before_the_header(data, junk):
    """`data` after `junk`, with its offsets counted from the first byte."""
    data = re.sub(rb"(\d{10}) 00000 n", lambda m: b"%010d 00000 n" % (int(m[1]) + len(junk)), data)
    return junk + re.sub(rb"startxref\n(\d+)", lambda m: b"startxref\n%d" % (int(m[1]) + len(junk)), data)


@pytest.mark.parametrize("trailer", [b"trailer\n<<", b"trailer <<"])
def test_an_updated_file_with_bytes_before_its_header_gets_a_report(trailer):
    first = document(pdfa_xmp(b"2", b"B")).replace(b"trailer\n<<", trailer)
    data = counting_bytes_before_the_header(first, b"junk\n")
    older = int(data.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    # The update lists only the page, so the other objects are reached
    # through /Prev alone.
    page = len(data)
    data += b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n"
    xref = len(data)
    data += (b"xref\n3 1\n%010d 00000 n \n" % page + trailer +
             b" /Size 7 /Root 1 0 R /ID [<0102> <0102>] /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (older, xref))
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    assert [f.rule_id for f in report.failures] == ["PDFA2B-HEADER-001"]


TAGGED_DOCUMENT = "the document catalog MarkInfo dictionary must contain boolean /Marked true"
NO_STRUCT_TREE_ROOT = "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy"


@pytest.mark.parametrize("metadata, profile", [
    (pdfa_xmp(b"1", b"A"), Profile.PDF_A_1A),
    (pdfa_xmp(b"3", b"A"), Profile.PDF_A_3A),
    (PDFUA_XMP, Profile.PDF_UA_1),
])
def test_untagged_documents_fail_the_tagged_document_rules(metadata, profile):
    prefix = {Profile.PDF_A_1A: "PDFA1A", Profile.PDF_A_3A: "PDFA3A", Profile.PDF_UA_1: "PDFUA1"}[profile]
    untagged = document(metadata, b"/Lang (en) /ViewerPreferences << /DisplayDocTitle true >> ")
    report = _tessora.validate_pdf_bytes(untagged)
    found = {(f.rule_id, f.message, f.object_id.object_number) for f in report.failures}
    assert (prefix + "-TAGGED-DOCUMENT-001", TAGGED_DOCUMENT, 1) in found
    assert (prefix + "-STRUCT-TREE-ROOT-001", NO_STRUCT_TREE_ROOT, 1) in found
    assert _tessora.is_pdf_compliant_bytes(untagged) is False

    marked_false = document(metadata, UA_TAGGED.replace(b"/Marked true", b"/Marked false"), more_objects=structure())
    assert [(f.rule_id, f.object_id.object_number) for f in _tessora.validate_pdf_bytes(marked_false).failures] == [
        (prefix + "-TAGGED-DOCUMENT-001", 1)]


def test_level_a_structure_rules_read_the_tree():
    cases = [
        (b"/RoleMap << /A /B /B /A >>", b"",
         [("PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", "the StructTreeRoot RoleMap must not contain a circular mapping")]),
        (b"/RoleMap << /P /Chart >>", b"",
         [("PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", "a standard structure type must not be remapped")]),
        (b"", b"/Lang (en-1)",
         [("PDFA1A-LANG-001", "structure element /Lang is not an RFC 1766 language identifier")]),
    ]
    for root_extra, paragraph_extra, expected in cases:
        data = document(pdfa_xmp(b"1", b"A"), TAGGED, more_objects=structure(root_extra, paragraph_extra))
        report = _tessora.validate_pdf_bytes(data)
        assert [(f.rule_id, f.message) for f in report.failures] == expected
        assert report.failures[0].object_id.object_number == (7 if b"RoleMap" in root_extra else 8)
        # The same document read as PDF/A-1b has no tagged rules to break.
        assert _tessora.validate_pdf_bytes(data, Profile.PDF_A_1B).is_compliant


def test_an_element_shared_a_million_times_is_a_limit_error():
    kids = b"[" + b"8 0 R " * 1_000_000 + b"]"
    data = document(PDFUA_XMP, UA_TAGGED, more_objects=(b"<< /Type /StructTreeRoot /K " + kids + b">>",
                                                        structure()[1]))
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.validate_pdf_bytes(data)
    assert str(raised.value) == "PDF contains 1000001 objects, exceeding the 1000000-object limit"


def test_failures_reach_python_with_their_rule_and_message():
    data = document(pdfa_xmp(b"2", b"B"), trailer_id=b"")
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    assert not report.is_compliant
    assert [(f.rule_id, f.message, f.object_id) for f in report.failures] == [
        ("PDFA2B-TRAILER-ID-001", "the applicable document trailer does not contain an ID entry", None)]
    assert report.failures[0].category == _tessora.FailureCategory.CONFORMANCE
    assert report.exit_code() == 2
    assert _tessora.is_pdf_compliant_bytes(data, Profile.PDF_A_2B) is False

    wrong_part = _tessora.validate_pdf_bytes(document(pdfa_xmp(b"2", b"B")), Profile.PDF_A_3B)
    assert [(f.rule_id, f.message) for f in wrong_part.failures] == [
        ("PDFA3B-ID-PART-001", 'XMP declares PDF/A part values ["2"], expected exactly one value 3')]
    assert wrong_part.failures[0].object_id.object_number == 4


@pytest.mark.parametrize("metadata, text", [
    (xmp(b"", b""), "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile"),
    (pdfa_xmp(b"1", b"b"), "document has an invalid validation profile declaration: pdfaid:part 1 and "
                           'pdfaid:conformance Some("b") do not identify a known PDF/A profile'),
    (pdfa_xmp(b"1.0", b"B"), 'document has an invalid validation profile declaration: pdfaid:part value "1.0" is '
                             "not an integer"),
])
def test_declaration_errors(metadata, text):
    for function in (_tessora.validate_pdf_bytes, _tessora.is_pdf_compliant_bytes):
        with pytest.raises(_tessora.ValidationError) as raised:
            function(document(metadata))
        assert str(raised.value) == text


def test_file_at_the_limit_and_one_byte_over(tmp_path):
    data = document(pdfa_xmp(b"1", b"B"))
    path = tmp_path / "a.pdf"
    path.write_bytes(data)
    assert _tessora.validate_pdf(path, limits=_tessora.SafetyLimits(max_input_size=len(data))).is_compliant
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.is_pdf_compliant(path, limits=_tessora.SafetyLimits(max_input_size=len(data) - 1))
    assert str(raised.value) == f"input is {len(data)} bytes, exceeding the {len(data) - 1}-byte limit"


@pytest.mark.parametrize("text, unembedded", [
    (b"3 Tr (A) Tj 0 Tr (B) Tj", True),   # invisible first, then visible
    (b"0 Tr (A) Tj 3 Tr (B) Tj", True),
    (b"3 Tr (A) Tj (B) Tj", False),        # only invisible text needs no program
])
def test_an_unembedded_font_is_reported_when_any_of_its_text_is_visible(text, unembedded):
    content = b"BT /F1 12 Tf 72 700 Td " + text + b" ET"
    data = document(pdfa_xmp(b"2", b"B"), page_extra=b"/Resources << /Font << /F1 7 0 R >> >> /Contents 8 0 R ",
                    more_objects=(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", stream(b"", content)))
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    rules = [f.rule_id for f in report.failures]
    assert ("PDFA2B-FONT-EMBEDDING-001" in rules) == unembedded, report.failures


@pytest.mark.parametrize("profile, part, second, rule", [
    (Profile.PDF_A_2B, b"2", b"/TR /Identity", "PDFA2B-EXTGSTATE-TR-001"),
    (Profile.PDF_A_1B, b"1", b"/TR /Identity", "PDFA1B-EXTGSTATE-TR-001"),
    (Profile.PDF_A_1B, b"1", b"/ca 0.5", "PDFA1B-EXTGSTATE-FILL-ALPHA-001"),
])
def test_each_graphics_state_of_one_dictionary_is_examined_written_directly_or_not(profile, part, second, rule):
    """The page's /ExtGState dictionary holds two graphics states, the
    second at fault: as direct dictionaries, or as objects 8 and 9."""
    for states in (b"/GS1 << /LW 1 >> /GS2 << " + second + b" >>", b"/GS1 8 0 R /GS2 9 0 R"):
        data = document(pdfa_xmp(part, b"B"),
                        page_extra=b"/Resources << /ExtGState << " + states + b" >> >> /Contents 7 0 R ",
                        more_objects=(stream(b"", b"/GS1 gs /GS2 gs 0 0 m 1 1 l S"), b"<< /LW 1 >>",
                                      b"<< " + second + b" >>"))
        report = _tessora.validate_pdf_bytes(data, profile)
        assert [f.rule_id for f in report.failures] == [rule], states


def listing_object_7_at_offset_0(data, offset=0, generation=0):
    """`data` (objects 1 to 6, one subsection) with object 7 listed in use at `offset` and written nowhere."""
    data = data.replace(b"xref\n0 7\n", b"xref\n0 8\n", 1).replace(b"/Size 7 ", b"/Size 8 ", 1)
    return data.replace(b"trailer\n", b"%010d %05d n \ntrailer\n" % (offset, generation), 1)


def listing_object_7_at_the_first_object(data):
    """As cairo lists the objects it reserved and never wrote: at the offset of the first object."""
    return listing_object_7_at_offset_0(data, data.index(b"1 0 obj"))


@pytest.mark.parametrize("data, profile", [
    # Objects that exist nowhere (listed in use at offset 0, as macOS writes them) are absent, not an error.
    (listing_object_7_at_offset_0(document(pdfa_xmp(b"1", b"B"))), Profile.PDF_A_1B),
    (listing_object_7_at_offset_0(document(pdfa_xmp(b"2", b"B"))), Profile.PDF_A_2B),
    (listing_object_7_at_the_first_object(document(pdfa_xmp(b"2", b"B"))), Profile.PDF_A_2B),
    (document(pdfa_xmp(b"1", b"B")).replace(b"0000000000 65535 f \n", b"0000000000 00000 n \n"), Profile.PDF_A_1B),
    # Older Distiller versions end the subsection header with a SPACE.
    (document(pdfa_xmp(b"2", b"B")).replace(b"xref\n0 7\n", b"xref\r0 7 \r"), Profile.PDF_A_2B),
])
def test_cross_reference_quirks_of_real_producers_leave_conforming_documents_conforming(data, profile):
    report = _tessora.validate_pdf_bytes(data, profile)
    assert report.failures == []
    assert report.is_compliant


def xref_on_the_line_of_the_last_endobj(data):
    """As iText writes its table: the xref keyword where the end of line after the last endobj was."""
    return data.replace(b"\nendobj\nxref\n", b"\nendobj xref\n", 1)


def xref_indented(data):
    """The xref keyword after two spaces on its line, which startxref names."""
    xref = data.index(b"\nxref\n") + 1
    data = data.replace(b"\nxref\n", b"\n  xref\n", 1)
    return data.replace(b"startxref\n%d\n" % xref, b"startxref\n%d\n" % (xref + 2), 1)


@pytest.mark.parametrize("layout, generation, rule_ids", [
    # iText lists an object it never wrote as generation 65536 at offset 0, in
    # a table whose xref stands on the line of the last endobj; that endobj is
    # not followed by an end of line.
    (xref_on_the_line_of_the_last_endobj, 65536, ["PDFA2B-INDIRECT-OBJECT-SYNTAX-001"]),
    (xref_on_the_line_of_the_last_endobj, 0, ["PDFA2B-INDIRECT-OBJECT-SYNTAX-001"]),
    (lambda data: data, 65536, []),
    (xref_indented, 0, []),
])
def test_a_table_entry_for_an_object_that_exists_nowhere_gets_a_report_wherever_its_table_stands(
        layout, generation, rule_ids):
    data = layout(listing_object_7_at_offset_0(document(pdfa_xmp(b"2", b"B")), generation=generation))
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    assert [f.rule_id for f in report.failures] == rule_ids
    assert report.document.object_count == 6


def test_a_reference_to_an_object_that_exists_nowhere_gets_a_report():
    data = listing_object_7_at_offset_0(document(pdfa_xmp(b"2", b"B"), page_extra=b"/Annots [7 0 R] "))
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    assert report.document.object_count == 6
    assert all(f.object_id is None or f.object_id.object_number != 7 for f in report.failures), report.failures


def test_the_trailer_behind_a_subsection_header_with_a_trailing_space_is_read():
    data = document(pdfa_xmp(b"2", b"B"), trailer_id=b"").replace(b"xref\n0 7\n", b"xref\r0 7 \r")
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    assert [f.rule_id for f in report.failures] == ["PDFA2B-TRAILER-ID-001"]


# Info text is compared with XMP by its characters: a byte or code unit that
# has none equals nothing, not even the U+FFFD that the message shows for it.
@pytest.mark.parametrize("info_title, xmp_title, info_author, xmp_author, rules", [
    (b"<FEFF004D0069006E0069006D0061006C>", "Minimal", b"(A)", "A", []),
    (b"(Minimal\x7f)", "Minimal\ufffd", b"(A)", "A", ["PDFA1B-INFO-TITLE-001"]),
    (b"<FEFF004D0069006E0069006D0061006CD800>", "Minimal\ufffd", b"(A)", "A", ["PDFA1B-INFO-TITLE-001"]),
    (b"<FEFF004D0069006E0069006D0061006CFFFD>", "Minimal\ufffd", b"(A)", "A", []),
    (b"(Minimal)", "Minimal", b"(A\x9f)", "A\ufffd", ["PDFA1B-INFO-AUTHOR-001"]),
])
def test_info_entries_equal_xmp_values_by_their_characters(info_title, xmp_title, info_author, xmp_author, rules):
    creator = "<dc:creator><rdf:Seq><rdf:li>%s</rdf:li></rdf:Seq></dc:creator>" % xmp_author
    metadata = pdfa_xmp(b"1", b"B").replace(b">Minimal<", b">" + xmp_title.encode() + b"<").replace(
        b"<pdfaid:part>", creator.encode() + b"<pdfaid:part>")
    data = document(metadata, trailer_id=b"/ID [<0102> <0102>] /Info 7 0 R ",
                    more_objects=(b"<< /Title " + info_title + b" /Author " + info_author + b" >>",))
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_1B)
    assert sorted({failure.rule_id for failure in report.failures}) == rules


def test_large_inputs_are_read_whole_from_a_path_and_from_bytes(tmp_path):
    # Several MiB, so that the room the input is read into spans huge pages:
    # the object after the padding and the cross-reference table at the end
    # are only found when every byte arrived.
    padding = stream(b"", bytes(range(256)) * (6 * 4096 + 7))
    data = document(pdfa_xmp(b"2", b"B"), more_objects=[padding])
    assert len(data) > 6 << 20
    path = tmp_path / "large.pdf"
    path.write_bytes(data)
    from_bytes = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    from_path = _tessora.validate_pdf(str(path), Profile.PDF_A_2B)
    assert from_bytes.is_compliant, from_bytes.failures
    assert [(f.rule_id, f.message) for f in from_path.failures] == []
    assert from_path.checks.total == from_bytes.checks.total


def ua_packet(description_attributes, properties):
    return (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"'
            b' xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" pdfuaid:part="1" ' + description_attributes + b'>'
            + properties + b'</rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>')


NO_DC_TITLE = "the catalog Metadata stream must contain a dc:title entry"


@pytest.mark.parametrize("attributes, properties, has_title", [
    (b"", b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Report</rdf:li></rdf:Alt></dc:title>', True),
    (b"", b"<dc:title>Report</dc:title>", True),
    # How a signing library rewrites a packet: every simple value an attribute.
    (b'dc:title="Report"', b"", True),
    # An attribute of a structure value's description is no title of the document.
    (b"", b'<dc:source><rdf:Description dc:title="Report"/></dc:source>', False),
])
def test_dc_title_is_found_as_an_element_or_an_attribute_of_the_top_level_description(attributes, properties,
                                                                                        has_title):
    data = document(ua_packet(attributes, properties), UA_TAGGED, more_objects=structure())
    messages = [f.message for f in _tessora.validate_pdf_bytes(data, Profile.PDF_UA_1).failures]
    assert messages == ([] if has_title else [NO_DC_TITLE])
