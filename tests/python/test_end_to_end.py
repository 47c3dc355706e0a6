"""Whole validations from Python: small documents built here, validated
through the module's functions."""
import pytest

import _tessora
from pdf_fixtures import build_pdf

Profile = _tessora.ValidationProfile


def icc_profile(device_class=b"mntr", color_space=b"RGB ", major=2):
    header = bytearray(128)
    header[3] = 128
    header[8] = major
    header[9] = 0x10
    header[12:16] = device_class
    header[16:20] = color_space
    header[20:24] = b"XYZ "
    header[36:40] = b"acsp"
    return bytes(header)


def xmp(properties, namespaces):
    return (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
            b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" ' + namespaces + b'>\n'
            b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Minimal</rdf:li></rdf:Alt></dc:title>\n'
            + properties + b'\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end="w"?>')


def pdfa_xmp(part, conformance):
    return xmp(b"<pdfaid:part>" + part + b"</pdfaid:part><pdfaid:conformance>" + conformance +
               b"</pdfaid:conformance>", b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"')


PDFUA_XMP = xmp(b"<pdfuaid:part>1</pdfuaid:part>", b'xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/"')


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def document(metadata, catalog_extra=b"", trailer_id=b"/ID [<0102> <0102>] "):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [5 0 R] " + catalog_extra + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        stream(b"/Type /Metadata /Subtype /XML", metadata),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        stream(b"/N 3", icc_profile()),
    ]
    return build_pdf(objects, trailer_extra=trailer_id)


CONFORMING = [
    (document(pdfa_xmp(b"1", b"B")), Profile.PDF_A_1B),
    (document(pdfa_xmp(b"2", b"B")), Profile.PDF_A_2B),
    (document(PDFUA_XMP, b"/Lang (en) /MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> "),
     Profile.PDF_UA_1),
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
