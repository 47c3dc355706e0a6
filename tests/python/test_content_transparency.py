"""Transparency that content reaches marks its page, end to end: a PDF/A-2
page without an output intent then needs a group colour space."""
import pytest

import _tessora
from pdf_fixtures import build_pdf, icc_profile, pdfa_xmp, stream

Profile = _tessora.ValidationProfile

FORM_WITH_GROUP = stream(b"/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS [/ICCBased 5 0 R] >>", b"")
IMAGE_WITH_SMASK = stream(b"/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 5 0 R] "
                          b"/SMask 8 0 R", b"\x00\x00\x00")
SOFT_MASK = stream(b"/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"\x00")


def rules(content, page_extra=b""):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R " + page_extra +
        b"/Resources << /XObject << /Fm 7 0 R /Im 9 0 R >> /ExtGState << /Half << /ca 0.5 >> /Opaque << /ca 1 >> >> >> >>",
        stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(b"2", b"B")),
        stream(b"/N 3", icc_profile()),
        stream(b"", content),
        FORM_WITH_GROUP,
        SOFT_MASK,
        IMAGE_WITH_SMASK,
    ]
    report = _tessora.validate_pdf_bytes(build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] "), Profile.PDF_A_2B)
    return sorted({f.rule_id for f in report.failures})


@pytest.mark.parametrize("content", [b"/Fm Do", b"/Im Do", b"/Half gs"])
def test_transparency_reached_by_content_needs_a_page_group_colour_space(content):
    assert rules(content) == ["PDFA2B-TRANSPARENCY-GROUP-CS-001"]
    assert rules(content, b"/Group << /S /Transparency /CS [/ICCBased 5 0 R] >> ") == []


@pytest.mark.parametrize("content", [b"", b"/Opaque gs", b"/Missing Do"])
def test_opaque_content_needs_no_group(content):
    assert rules(content) == []
