"""Direct fonts, graphics states and XObjects through whole validations: each
direct dictionary is examined, wherever and under whatever name content meets
it, and reports over several come out alike in every run."""
import subprocess
import sys

import _tessora
import pytest
from hostile_pdfs import Doc
from pdf_fixtures import pdfa_xmp, stream

Profile = _tessora.ValidationProfile

HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
COURIER = b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"
SHOW_A = b"0 g BT /F1 12 Tf (a) Tj ET"


def type3_font(procedure):
    """A direct Type 3 font whose glyph a is object `procedure`: no finding of its own."""
    return (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
            b" /CharProcs << /a %d 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
            b" /FirstChar 97 /LastChar 97 /Widths [500] >>" % procedure)


def form(resources, content):
    return stream(b"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << " + resources + b" >>", content)


def forms_named_alike(doc):
    """Forms /Fm#FE and /Fm#FF, whose names read alike, each with its own direct /F1."""
    glyph = doc.add(stream(b"", b"500 0 d0"))
    first = doc.add(form(b"/Font << /F1 " + type3_font(glyph) + b" >>", SHOW_A))
    second = doc.add(form(b"/Font << /F1 " + HELVETICA + b" >>", SHOW_A))
    doc.resources = b"/XObject << /Fm#FE %d 0 R /Fm#FF %d 0 R >> " % (first, second)
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"/Fm#FE Do /Fm#FF Do"))


def form_named_as_a_path(doc):
    """Form /B drawn inside form /A, and a form named `A/XObject /B` on the page."""
    glyph = doc.add(stream(b"", b"500 0 d0"))
    inner = doc.add(form(b"/Font << /F1 " + type3_font(glyph) + b" >>", SHOW_A))
    outer = doc.add(form(b"/XObject << /B %d 0 R >>" % inner, b"/B Do"))
    named = doc.add(form(b"/Font << /F1 " + HELVETICA + b" >>", SHOW_A))
    doc.resources = b"/XObject << /A %d 0 R /A#2FXObject#20#2FB %d 0 R >> " % (outer, named)
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"/A Do /A#2FXObject#20#2FB Do"))


def glyph_on_two_pages(glyph_content, first, second):
    """A Type 3 font /T whose glyph procedure has no /Resources, so takes the
    page's, shown on two pages. Each page's resources are the font's and
    `first` or `second`: (more /Font entries, more resource entries)."""
    def build(doc):
        glyph = doc.add(stream(b"", b"500 0 d0 " + glyph_content))
        font = doc.add(type3_font(glyph))
        content = doc.add(stream(b"", b"0 g BT /T 12 Tf (a) Tj ET"))

        def resources(fonts, more):
            return b"/Font << /T %d 0 R " % font + fonts + b" >> " + more

        doc.resources = resources(*first)
        doc.page += b"/Contents %d 0 R " % content
        other = doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources << "
                        % content + resources(*second) + b">> >>")
        doc.pages = b"<< /Type /Pages /Kids [3 0 R %d 0 R] /Count 2 >>" % other
    return build


def direct_type3_then_helvetica(doc):
    glyph = doc.add(stream(b"", b"500 0 d0"))
    glyph_on_two_pages(SHOW_A, (b"/F1 " + type3_font(glyph), b""), (b"/F1 " + HELVETICA, b""))(doc)


PROFILES = {Profile.PDF_A_2B: b"2", Profile.PDF_A_1B: b"1"}


NOT_EMBEDDED = "font program is not embedded for "


def inherited_by_the_glyph(font, name):
    """The finding of a glyph procedure of `font` that draws on the page's resources."""
    return ("PDFA2B-CONTENT-RESOURCES-001",
            "font object %d 0/CharProc /a refers to resources inherited from its page: /%s" % (font, name))


@pytest.mark.parametrize("build, expected", [
    (forms_named_alike,
     {Profile.PDF_A_2B: [("PDFA2B-FONT-EMBEDDING-001", NOT_EMBEDDED + "direct font /F1 in page 1/XObject /Fm\ufffd")]}),
    (form_named_as_a_path,
     {Profile.PDF_A_2B: [("PDFA2B-FONT-EMBEDDING-001",
                          NOT_EMBEDDED + "direct font /F1 in page 1/XObject /A/XObject /B")]}),
    (direct_type3_then_helvetica,
     {Profile.PDF_A_2B: [("PDFA2B-FONT-EMBEDDING-001", NOT_EMBEDDED + "direct font /F1 in font object 9 0/CharProc /a"),
                         inherited_by_the_glyph(9, "F1")]}),
    (glyph_on_two_pages(b"/G1 gs", (b"", b"/ExtGState << /G1 << /LW 1 >> >>"),
                        (b"", b"/ExtGState << /G1 << /TR /Identity /BM /Foo >> >>")),
     {Profile.PDF_A_2B: [("PDFA2B-EXTGSTATE-TR-001", "used ExtGState dictionary contains /TR"),
                         ("PDFA2B-EXTGSTATE-BLEND-MODE-001", "used ExtGState dictionary has unsupported blend mode /Foo"),
                         inherited_by_the_glyph(8, "G1")],
      Profile.PDF_A_1B: [("PDFA1B-EXTGSTATE-TR-001", "used ExtGState dictionary contains /TR"),
                         ("PDFA1B-EXTGSTATE-BLEND-MODE-001",
                          "used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set")]}),
])
def test_direct_dictionaries_whose_places_read_alike_are_each_examined(build, expected):
    for profile, failures in expected.items():
        doc = Doc()
        doc.metadata = stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(PROFILES[profile], b"B"))
        build(doc)
        report = _tessora.validate_pdf_bytes(doc.build(), profile)
        assert sorted((f.rule_id, f.message) for f in report.failures) == sorted(failures), profile


IMAGE_ENTRIES = b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent %d"


def grey_image(bits=8, more=b""):
    return b"<< " + IMAGE_ENTRIES % bits + b" " + more + b">>"


@pytest.mark.parametrize("first, second", [(b"/X#80", b"/X#81"), (b"/Xa", b"/Xb")])
def test_direct_xobjects_whose_places_read_alike_are_each_examined(first, second):
    """Two direct images drawn from the page, the second with a soft mask."""
    doc = Doc()
    doc.metadata = stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(b"1", b"B"))
    mask = doc.add(stream(IMAGE_ENTRIES % 8, b"\xff"))
    doc.resources = (b"/XObject << " + first + b" " + grey_image() + b" " + second + b" "
                     + grey_image(more=b"/SMask %d 0 R " % mask) + b" >> ")
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", first + b" Do " + second + b" Do"))
    report = _tessora.validate_pdf_bytes(doc.build(), Profile.PDF_A_1B)
    assert [(f.rule_id, f.message) for f in report.failures] == [
        ("PDFA1B-XOBJECT-SMASK-001", "invoked XObject dictionary contains /SMask")]


def several_direct_resources():
    """/F2 shown before /F1, each a direct font without a program, and /Im2
    drawn before /Im1, direct images of unusual depths."""
    doc = Doc(resources=b"/Font << /F1 " + HELVETICA + b" /F2 " + COURIER + b" >> /XObject << /Im1 " + grey_image(3)
              + b" /Im2 " + grey_image(5) + b" >> ",
              content=b"0 g BT /F2 12 Tf (a) Tj /F1 12 Tf (b) Tj ET /Im2 Do /Im1 Do /Im2 Do")
    return doc.build()


def test_reports_over_several_direct_resources_are_alike_in_every_run():
    data = several_direct_resources()
    runs = [_tessora.validate_pdf_bytes(data, Profile.PDF_A_2B).to_json() for _ in range(2)]
    code = ("import sys, _tessora; sys.stdout.write(_tessora.validate_pdf_bytes("
            "sys.stdin.buffer.read(), _tessora.ValidationProfile.PDF_A_2B).to_json())")
    runs.append(subprocess.run([sys.executable, "-c", code], input=data, capture_output=True, check=True).stdout.decode())
    assert runs[0] == runs[1] == runs[2]
    # The font and the image met first are the ones named.
    assert "direct font /F2 in page 1" in runs[0]
    depths = [f.message for f in _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B).failures
              if f.rule_id == "PDFA2B-IMAGE-BPC-001"]
    assert len(depths) == 1 and "5" in depths[0] and "3" not in depths[0]
