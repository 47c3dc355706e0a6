"""Fonts that show codes through a ToUnicode CMap, validated whole: a code
missing from the CMap fails the Unicode mapping rule of PDF/UA-1, and text
mapped into a Private Use Area needs an /ActualText under PDF/A-2a."""
import pytest

import _tessora
from pdf_fixtures import build_pdf
from test_end_to_end import PDFUA_XMP, UA_TAGGED, stream, xmp


def one_font_document(metadata, font, shown, more_objects, paragraph_extra=b""):
    """Page 3 shows `shown` with font 9 in the marked content of paragraph 8;
    `more_objects` are numbered from 11."""
    content = b"/P << /MCID 0 >> BDC BT /F1 12 Tf 72 700 Td " + shown + b" Tj ET EMC"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + UA_TAGGED + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 9 0 R >> >> "
        b"/Contents 10 0 R /StructParents 0 >>",
        stream(b"/Type /Metadata /Subtype /XML", metadata),
        b"<< >>",
        b"<< >>",
        b"<< /Type /StructTreeRoot /K [8 0 R] >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 " + paragraph_extra + b">>",
        font,
        stream(b"", content),
        *more_objects,
    ]
    return build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] ")


def type0_document(to_unicode):
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [11 0 R] "
            b"/ToUnicode 12 0 R >>")
    descendant = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F "
                  b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>")
    return one_font_document(PDFUA_XMP, font, b"<00010002>", (descendant, stream(b"", to_unicode)))


COMPLETE = b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfrange <0001> <0002> <0041> endbfrange"
INCOMPLETE = b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfchar <0001> <0041> endbfchar"


@pytest.mark.parametrize("to_unicode, fails", [(COMPLETE, False), (INCOMPLETE, True)])
def test_a_code_missing_from_to_unicode_fails_pdfua1(to_unicode, fails):
    report = _tessora.validate_pdf_bytes(type0_document(to_unicode), _tessora.ValidationProfile.PDF_UA_1)
    failures = [f for f in report.failures if f.rule_id == "PDFUA1-FONT-UNICODE-MAPPING-001"]
    assert len(failures) == (1 if fails else 0), report.failures
    if fails:
        assert failures[0].object_id.object_number == 9


@pytest.mark.parametrize("paragraph_extra, fails", [
    (b"", True),
    (b"/ActualText (x) ", False),
])
def test_private_use_text_needs_actual_text_under_pdfa2a(paragraph_extra, fails):
    metadata = xmp(b"<pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>",
                   b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"')
    # Code 0x41 maps to U+E000.
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [65 /A] >> /ToUnicode 11 0 R >>"
    data = one_font_document(metadata, font, b"(A)", (stream(b"", b"1 beginbfchar <41> <E000> endbfchar"),),
                             paragraph_extra)
    report = _tessora.validate_pdf_bytes(data, _tessora.ValidationProfile.PDF_A_2A)
    failures = [f for f in report.failures if f.rule_id == "PDFA2A-UNICODE-PUA-ACTUALTEXT-001"]
    assert len(failures) == (1 if fails else 0), report.failures


@pytest.mark.parametrize("profile, rule", [
    (_tessora.ValidationProfile.PDF_UA_1, "PDFUA1-FONT-UNICODE-VALUE-001"),
    (_tessora.ValidationProfile.PDF_A_2U, "PDFA2U-UNICODE-VALUE-001"),
])
def test_a_font_needing_no_to_unicode_is_held_to_the_values_of_its_own(profile, rule):
    # A WinAnsi TrueType font needs no ToUnicode CMap; the one it carries maps code 0x41 to U+0000.
    font = (b"<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 65 "
            b"/Widths [500] /ToUnicode 11 0 R >>")
    data = one_font_document(PDFUA_XMP, font, b"(A)", (stream(b"", b"1 beginbfchar <41> <0000> endbfchar"),))
    report = _tessora.validate_pdf_bytes(data, profile)
    failures = [f for f in report.failures if f.rule_id == rule]
    assert len(failures) == 1, report.failures
    assert failures[0].object_id.object_number == 9
