"""Colour through whole validations: content that paints DeviceRGB needs an
RGB output intent under PDF/A-1, and named colour spaces are looked up until
they end in a space or a name."""
import _tessora
import pytest
from pdf_fixtures import build_pdf, icc_profile, pdfa_xmp, stream

Profile = _tessora.ValidationProfile


def page_document(content, output_intent=True, part=b"1", resources=b"", more_objects=()):
    """A one-page PDF/A-`part` B document painting `content`; objects from 8 on are `more_objects`."""
    catalog = b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R "
    if output_intent:
        catalog += b"/OutputIntents [5 0 R] "
    objects = [
        catalog + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + resources + b" >> /Contents 7 0 R >>",
        stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(part, b"B")),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        stream(b"/N 3", icc_profile(b"mntr", b"RGB ")),
        stream(b"", content),
        *more_objects,
    ]
    return build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] ")


def painting_document(output_intent):
    return page_document(b"1 0 0 rg 0 0 10 10 re f", output_intent)


def test_device_rgb_without_an_output_intent_fails():
    report = _tessora.validate_pdf_bytes(painting_document(output_intent=False), Profile.PDF_A_1B)
    assert [(f.rule_id, f.message) for f in report.failures] == [
        ("PDFA1B-DEVICE-RGB-001",
         "DeviceRGB is selected in page 1/DefaultRGB, but the PDF/A-1 output colour space is None")]


def test_device_rgb_with_an_srgb_output_intent_passes():
    data = painting_document(output_intent=True)
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_1B)
    assert report.failures == []
    assert _tessora.is_pdf_compliant_bytes(data, Profile.PDF_A_1B) is True


def named_spaces_document(spaces, content, part):
    """A page whose /ColorSpace resources are `spaces`, with a tiling pattern /P1."""
    pattern = b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"
    return page_document(content, part=part, resources=b"/ColorSpace << " + spaces + b" >> /Pattern << /P1 8 0 R >>",
                         more_objects=[stream(pattern, b"0 0 5 5 re f")])


def test_a_space_named_after_itself_is_that_name():
    # /Pattern is the Pattern family, /Foo an unknown name like any other.
    spaces = b"/Pattern /Pattern /CS0 /DeviceRGB /Foo /Foo"
    content = b"/Pattern cs /P1 scn 0 0 10 10 re f /CS0 cs 1 0 0 sc 0 0 5 5 re f /Foo cs 1 sc 0 0 1 1 re f"
    for profile, part in ((Profile.PDF_A_1B, b"1"), (Profile.PDF_A_2B, b"2")):
        report = _tessora.validate_pdf_bytes(named_spaces_document(spaces, content, part), profile)
        assert report.failures == [], profile


def test_spaces_that_name_each_other_exceed_the_depth():
    data = named_spaces_document(b"/A /B /B /A", b"/A cs 1 sc 0 0 10 10 re f", b"2")
    with pytest.raises(_tessora.ValidationError, match="reference chain exceeds the configured depth of 256"):
        _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
