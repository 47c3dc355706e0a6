"""Device colour through whole validations: content that paints DeviceRGB
needs an RGB output intent under PDF/A-1."""
import _tessora
from pdf_fixtures import build_pdf, icc_profile, pdfa_xmp, stream

Profile = _tessora.ValidationProfile


def painting_document(output_intent):
    catalog = b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R "
    if output_intent:
        catalog += b"/OutputIntents [5 0 R] "
    objects = [
        catalog + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 7 0 R >>",
        stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(b"1", b"B")),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        stream(b"/N 3", icc_profile(b"mntr", b"RGB ")),
        stream(b"", b"1 0 0 rg 0 0 10 10 re f"),
    ]
    return build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] ")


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
