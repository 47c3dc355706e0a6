"""Type 3 fonts through whole validations: the glyph procedures' widths and
presence, and the colour that a procedure's opening decides."""
import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, build_pdf, pdfa_xmp, stream

Profile = _tessora.ValidationProfile


def type3_document(a_procedure, widths=b"[500 600 0]", metadata=pdfa_xmp(b"1", b"B"), a_name=b"a"):
    """Font 5 shows a, b and c; a's procedure is given, under `a_name` in
    /Differences and /CharProcs; b's declares 500, c has none."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R >> >>"
        b" /Contents 6 0 R >>",
        stream(b"/Type /Metadata /Subtype /XML", metadata),
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
        b" /CharProcs << /" + a_name + b" 7 0 R /b 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /" + a_name +
        b" /b /c] >>"
        b" /FirstChar 97 /LastChar 99 /Widths " + widths + b" >>",
        stream(b"", b"0 g BT /T3 12 Tf (abc) Tj ET"),
        stream(b"", a_procedure),
        stream(b"", b"500 0 d0 0 0 100 100 re f"),
    ]
    return build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] ")


def failures(data, prefixes, profile=Profile.PDF_A_1B):
    report = _tessora.validate_pdf_bytes(data, profile)
    return sorted((f.rule_id, f.message) for f in report.failures if f.rule_id.startswith(prefixes))


def test_procedure_widths_and_missing_procedures_fail():
    data = type3_document(b"500 0 0 0 100 100 d1 0 0 100 100 re f")
    assert failures(data, ("PDFA1B-TRUETYPE-GLYPH-WIDTH", "PDFA1B-TYPE1-GLYPH-PRESENCE")) == [
        ("PDFA1B-TRUETYPE-GLYPH-WIDTH-001",
         "font object 5 0 has rendered Type3 byte 98 width 500.000 in its /CharProc but 600.000 in /Widths"),
        ("PDFA1B-TYPE1-GLYPH-PRESENCE-001", "font object 5 0 has no Type3 /CharProcs entry for rendered byte 99"),
    ]


def test_a_coloured_glyph_selects_device_rgb_and_an_uncoloured_one_does_not():
    coloured = type3_document(b"500 0 d0 1 0 0 rg 0 0 100 100 re f")
    assert failures(coloured, ("PDFA1B-DEVICE-RGB",)) == [
        ("PDFA1B-DEVICE-RGB-001",
         "DeviceRGB is selected in font object 5 0/CharProc /a/DefaultRGB, but the PDF/A-1 output colour space is None")]
    uncoloured = type3_document(b"500 0 0 0 100 100 d1 1 0 0 rg 0 0 100 100 re f")
    assert failures(uncoloured, ("PDFA1B-DEVICE-RGB",)) == []


WIDTH_RULES = {
    Profile.PDF_A_1B: (pdfa_xmp(b"1", b"B"), "PDFA1B-TRUETYPE-GLYPH-WIDTH-001"),
    Profile.PDF_A_2B: (pdfa_xmp(b"2", b"B"), "PDFA2B-TRUETYPE-GLYPH-WIDTH-001"),
    Profile.PDF_UA_1: (PDFUA_XMP, "PDFUA1-FONT-GLYPH-WIDTH-001"),
}


@pytest.mark.parametrize("procedure", [b"500 0 d0/x0 Do", b"500 0 0 0 500 500 d1[]0 d"])
@pytest.mark.parametrize("declared, fails", [(500, False), (520, True)])
def test_a_delimiter_right_after_d0_or_d1_keeps_the_width(procedure, declared, fails):
    message = "font object 5 0 has rendered Type3 byte 97 width 500.000 in its /CharProc but 520.000 in /Widths"
    for profile, (metadata, rule) in WIDTH_RULES.items():
        data = type3_document(procedure, b"[%d 500 0]" % declared, metadata)
        assert failures(data, (rule,), profile) == ([(rule, message)] if fails else []), profile


@pytest.mark.parametrize("profile", [Profile.PDF_A_1B, Profile.PDF_A_2B, Profile.PDF_UA_1])
def test_a_glyph_name_that_is_not_utf8_finds_its_own_procedure(profile):
    # /a#80 names glyph a in /Differences and /CharProcs alike; only c lacks a
    # procedure, and a's procedure runs: it selects DeviceRGB.
    data = type3_document(b"500 0 d0 1 0 0 rg 0 0 100 100 re f", widths=b"[500 500 0]", a_name=b"a#80")
    report = _tessora.validate_pdf_bytes(data, profile)
    assert [f.message for f in report.failures if "GLYPH" in f.rule_id] == [
        "font object 5 0 has no Type3 /CharProcs entry for rendered byte 99"]
    if profile != Profile.PDF_UA_1:
        assert ("DeviceRGB is selected in font object 5 0/CharProc /a\ufffd/DefaultRGB, but the PDF/A-1 output "
                "colour space is None") in [f.message for f in report.failures]
