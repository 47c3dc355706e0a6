"""Embedded PDF files validated again as documents of their own, and the
document-level rows that optional content, permissions and UTF-8 names feed."""
import zlib

import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, UA_TAGGED, document, pdfa_xmp, simple_pdf, stream, structure

Profile = _tessora.ValidationProfile

CONFORMING_1B = document(pdfa_xmp(b"1", b"B"))


def embedding(*inners, part=b"2", copies=1, compress=False, content=None):
    """A PDF/A document (part 2 or 3, conformance B) embedding each of
    `inners`; the first is named by `copies` file specifications. `content`:
    the page's content stream body, when it has one."""
    specifications, streams, names = [], [], []
    number = 7
    for index, inner in enumerate(inners):
        data, entries = inner, b"/Type /EmbeddedFile /Subtype /application#2Fpdf"
        if compress:
            data, entries = zlib.compress(inner), entries + b" /Filter /FlateDecode"
        stream_number = number + (copies if index == 0 else 1)
        specification = (b"<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Data "
                         b"/EF << /F %d 0 R /UF %d 0 R >> >>" % (stream_number, stream_number))
        for _ in range(copies if index == 0 else 1):
            specifications.append(number)
            streams.append(specification)
            number += 1
        streams.append(stream(entries, data))
        number += 1
    listed = b" ".join(b"%d 0 R" % n for n in specifications)
    named = b" ".join(b"(f%d) %d 0 R" % (n, n) for n in specifications)
    catalog = b"/Names << /EmbeddedFiles << /Names [" + named + b"] >> >> /AF [" + listed + b"] "
    page = b""
    if content is not None:
        streams.append(content)
        page = b"/Contents %d 0 R " % number
    return document(pdfa_xmp(part, b"B"), catalog, more_objects=streams, page_extra=page)


def rule_ids(report):
    return sorted({failure.rule_id for failure in report.failures})


def chain(levels):
    """The conforming leaf `levels` embeddings below the outer document."""
    data = CONFORMING_1B
    for _ in range(levels):
        data = embedding(data)
    return data


def test_an_embedded_conforming_pdfa_1b_file_passes():
    for part, profile in ((b"2", Profile.PDF_A_2B), (b"3", Profile.PDF_A_3B)):
        report = _tessora.validate_pdf_bytes(embedding(CONFORMING_1B, part=part), profile)
        assert report.is_compliant, report.failures
        assert _tessora.is_pdf_compliant_bytes(embedding(CONFORMING_1B, part=part)) is True


def test_an_embedded_file_that_is_not_pdfa_fails_under_pdfa_2():
    for inner in (simple_pdf(), b"%PDF-1.4 truncated", b"plain text"):
        report = _tessora.validate_pdf_bytes(embedding(inner), Profile.PDF_A_2B)
        assert rule_ids(report) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
        assert _tessora.is_pdf_compliant_bytes(embedding(inner)) is False
    # PDF/A-3 accepts any embedded file.
    assert _tessora.validate_pdf_bytes(embedding(simple_pdf(), part=b"3"), Profile.PDF_A_3B).is_compliant


@pytest.mark.parametrize("levels, compliant", [(4, True), (5, False), (6, False)])
def test_nested_embedding_deeper_than_four_levels_does_not_conform(levels, compliant):
    report = _tessora.validate_pdf_bytes(chain(levels), Profile.PDF_A_2B)
    assert report.is_compliant is compliant
    if not compliant:
        assert rule_ids(report) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]


def padded(size):
    return document(pdfa_xmp(b"1", b"B"), more_objects=(stream(b"", b" " * size),))


def test_nested_validations_share_one_byte_total():
    first, second = padded(30000), padded(30001)
    limits = _tessora.SafetyLimits(max_input_size=50000)
    # Each file fits the limit alone; together they pass it.
    for inners, compliant in (((first,), True), ((second,), True), ((first, second), False)):
        report = _tessora.validate_pdf_bytes(embedding(*inners, compress=True), Profile.PDF_A_2B, limits)
        assert report.is_compliant is compliant


def heavy_content(size):
    """A compressed content stream that decodes to `size` bytes."""
    return stream(b"/Filter /FlateDecode", zlib.compress(b"q Q\n" * (size // 4)))


def heavy_page(size):
    """A conforming PDF/A-1b file whose one page decodes to `size` bytes of content."""
    return document(pdfa_xmp(b"1", b"B"), page_extra=b"/Contents 7 0 R ", more_objects=(heavy_content(size),))


HEAVY = 60_000
CONTENT_LIMITS = _tessora.SafetyLimits(max_total_decoded_content_size=100_000)


def test_nested_validations_share_one_content_total_of_their_own():
    first, second = heavy_page(HEAVY), heavy_page(HEAVY + 4)
    # Each file fits the content total alone; the second one met passes it.
    for inners, compliant in (((first,), True), ((second,), True), ((first, second), False)):
        report = _tessora.validate_pdf_bytes(embedding(*inners, compress=True), Profile.PDF_A_2B, CONTENT_LIMITS)
        assert report.is_compliant is compliant
        if not compliant:
            assert rule_ids(report) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
            assert len(report.failures) == 1


def test_nested_work_never_reaches_the_outer_totals():
    """The outer's own content fills most of its total; the embedded file's
    content would pass it, but counts apart."""
    outer = embedding(heavy_page(HEAVY), compress=True, content=heavy_content(90_000))
    report = _tessora.validate_pdf_bytes(outer, Profile.PDF_A_2B, CONTENT_LIMITS)
    unbounded = _tessora.validate_pdf_bytes(outer, Profile.PDF_A_2B)
    assert report.is_compliant, report.failures
    assert report.to_json() == unbounded.to_json()


def test_one_embedded_stream_named_a_thousand_times_is_validated_once():
    data = embedding(CONFORMING_1B, copies=1000)
    # A second nested validation would pass the byte total and fail the file.
    limits = _tessora.SafetyLimits(max_input_size=len(data) + len(CONFORMING_1B))
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B, limits)
    assert report.is_compliant, report.failures[:3]


def test_a_limit_breached_inside_an_embedded_file_only_fails_the_file():
    # The embedded file's own object count passes the limit; the outer does not.
    inner = document(pdfa_xmp(b"1", b"B"), more_objects=[b"<< >>"] * 40)
    data = embedding(inner)
    limits = _tessora.SafetyLimits(max_object_count=20)
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B, limits)
    assert rule_ids(report) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]


FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica#C3#28 >>"
SEPARATION = b"[/Separation /Spot#FF /DeviceRGB << /FunctionType 2 /Domain [0 1] /N 1 >>]"


@pytest.mark.parametrize("catalog_extra, page_resources, rule", [
    (b"/OCProperties << /OCGs [] /D << >> >> ", b"", "PDFA2B-OPTIONAL-CONTENT-NAME-001"),
    (b"/OCProperties << /OCGs [7 0 R] /D << /Name (v) /Order [] >> >> ", b"", "PDFA2B-OPTIONAL-CONTENT-ORDER-001"),
    (b"/Perms << /UR 7 0 R >> ", b"", "PDFA2B-PERMS-ENTRIES-001"),
    (b"", b"/Font << /F1 " + FONT + b" >>", "PDFA2B-UNICODE-NAME-001"),
    (b"", b"/ColorSpace << /CS0 " + SEPARATION + b" >>", "PDFA2B-UNICODE-NAME-001"),
])
def test_document_level_rows(catalog_extra, page_resources, rule):
    data = document(pdfa_xmp(b"2", b"B"), catalog_extra, more_objects=(b"<< /Type /OCG /Name (g) >>",),
                    page_extra=b"/Resources << " + page_resources + b" >> ")
    assert rule in rule_ids(_tessora.validate_pdf_bytes(data, Profile.PDF_A_2B))


def utf16(text):
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"


def optional_content(names, group):
    """/OCProperties with one configuration per name, the first as /D."""
    configurations = [b"<< /Name " + name + b" /Order [%d 0 R] >>" % group for name in names]
    return (b"/OCProperties << /OCGs [%d 0 R] /D " % group + configurations[0] +
            b" /Configs [" + b" ".join(configurations[1:]) + b"] >> ")


OCG = b"<< /Type /OCG /Name (g) >>"


# Configuration names are compared as the characters they encode.
@pytest.mark.parametrize("names, rules", [
    ((b"(Gr\xf6\xdfe)", b"(Gr\xfc\xdfe)"), []),
    ((utf16("Größe"), utf16("Grüße")), []),
    ((b"(Gr\xf6\xdfe)", b"(Gr\xf6\xdfe)"), ["PDFA2B-OPTIONAL-CONTENT-DUPLICATE-NAME-001"]),
    ((b"(A)", b"<FEFF0041>"), ["PDFA2B-OPTIONAL-CONTENT-DUPLICATE-NAME-001"]),
    ((b"<FEFF>", b"(A)"), ["PDFA2B-OPTIONAL-CONTENT-NAME-001"]),
])
def test_optional_content_names_under_pdfa_2b(names, rules):
    data = document(pdfa_xmp(b"2", b"B"), optional_content(names, 7), more_objects=(OCG,))
    assert rule_ids(_tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)) == rules


@pytest.mark.parametrize("names, rules", [
    ((utf16("Größe"), b"(Gr\xfc\xdfe)"), []),
    ((b"<FEFF>",), ["PDFUA1-OPTIONAL-CONTENT-NAME-001"]),
])
def test_optional_content_names_under_pdfua_1(names, rules):
    data = document(PDFUA_XMP, UA_TAGGED + optional_content(names, 9), more_objects=structure() + (OCG,))
    assert rule_ids(_tessora.validate_pdf_bytes(data, Profile.PDF_UA_1)) == rules
