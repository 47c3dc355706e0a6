"""Colour through whole validations: content that paints DeviceRGB needs an
RGB output intent under PDF/A-1, named colour spaces are looked up until
they end in a space or a name, and painting before any colour is set paints
DeviceGray, which a /DefaultGray in force replaces."""
import _tessora
import pytest
from pdf_fixtures import build_pdf, icc_profile, pdfa_xmp, stream

Profile = _tessora.ValidationProfile


def page_document(content, output_intent=True, part=b"1", resources=b"", more_objects=(), contents=b"7 0 R"):
    """A one-page PDF/A-`part` B document painting `content` (stream 7, the
    page's `contents`); objects from 8 on are `more_objects`."""
    catalog = b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R "
    if output_intent:
        catalog += b"/OutputIntents [5 0 R] "
    objects = [
        catalog + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + resources + b" >> /Contents " + contents + b" >>",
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


def test_device_rgb_selected_in_a_sequence_whose_property_list_two_content_streams_divide_fails():
    """The streams of a page's /Contents array read as one: the halves of a
    property list divided between them open the sequence, and the DeviceRGB
    painted inside it is selected."""
    data = page_document(b"/Artifact <</Type", output_intent=False, contents=b"[7 0 R 8 0 R]",
                         more_objects=[stream(b"", b"/Pagination >> BDC 1 0 0 rg 0 0 10 10 re f EMC")])
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_A_1B)
    assert [(f.rule_id, f.message) for f in report.failures] == [
        ("PDFA1B-DEVICE-RGB-001",
         "DeviceRGB is selected in page 1/DefaultRGB, but the PDF/A-1 output colour space is None")]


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


CALGRAY = b"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]"
DEFAULT_GRAY = b"/ColorSpace << /DefaultGray " + CALGRAY + b" >> "
# Font /T3 (object 8) shows a with an uncoloured glyph (object 9), which takes
# the colour of the text.
TYPE3_FONT = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.001 0 0 0.001 0 0]"
              b" /CharProcs << /a 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
              b" /FirstChar 97 /LastChar 97 /Widths [500] >>")
UNCOLOURED_GLYPH = stream(b"", b"500 0 0 0 100 100 d1 0 0 100 100 re f")
TEXT = b"BT /T3 12 Tf (a) Tj ET"
STROKE = b"0 0 m 10 10 l S"
PDFA_B = [(Profile.PDF_A_1B, b"1", "PDFA1B"), (Profile.PDF_A_2B, b"2", "PDFA2B"), (Profile.PDF_A_3B, b"3", "PDFA3B")]


def gray_document(content, part=b"2", page_resources=b"", form=None):
    """A page without an output intent, with the font /T3, painting `content`;
    `form` is (its own /Resources entries, or None for no /Resources, its
    content): the form /Fm (object 10)."""
    resources = b"/Font << /T3 8 0 R >> " + page_resources
    more = [TYPE3_FONT, UNCOLOURED_GLYPH]
    if form is not None:
        own, form_content = form
        entries = b"/Type /XObject /Subtype /Form /BBox [0 0 100 100]"
        if own is not None:
            entries += b" /Resources << " + own + b" >>"
        resources += b"/XObject << /Fm 10 0 R >> "
        more.append(stream(entries, form_content))
    return page_document(content, output_intent=False, part=part, resources=resources, more_objects=more)


def report_of(data, profile=Profile.PDF_A_2B):
    return [(f.rule_id, f.message) for f in _tessora.validate_pdf_bytes(data, profile).failures]


def initial_gray_failure(prefix):
    return (prefix + "-DEVICE-GRAY-001",
            "DeviceGray is selected in content default DeviceGray, but no PDF/A-1 output colour space is defined")


@pytest.mark.parametrize("painting", [TEXT, STROKE], ids=["text", "stroke"])
@pytest.mark.parametrize("profile, part, prefix", PDFA_B, ids=["1b", "2b", "3b"])
def test_painting_before_any_colour_is_set_is_gray_that_a_default_gray_replaces(painting, profile, part, prefix):
    assert report_of(gray_document(painting, part, DEFAULT_GRAY), profile) == []
    assert report_of(gray_document(painting, part), profile) == [initial_gray_failure(prefix)]


FONT_ONLY = b"/Font << /T3 8 0 R >>"


@pytest.mark.parametrize("page_resources, form, page_content, failures", [
    # The form's own /DefaultGray serves the form's painting, the uncoloured
    # glyph that takes its text's colour included, and not the page's.
    (b"", (FONT_ONLY + b" " + DEFAULT_GRAY, TEXT), b"/Fm Do", []),
    (b"", (FONT_ONLY + b" " + DEFAULT_GRAY, TEXT), b"/Fm Do " + TEXT, [initial_gray_failure("PDFA2B")]),
    # A form without /Resources paints under the page's.
    (DEFAULT_GRAY, (None, STROKE), b"/Fm Do", []),
    (b"", (None, STROKE), b"/Fm Do", [initial_gray_failure("PDFA2B")]),
], ids=["form-own-default", "form-own-default-page-text", "form-inherits-page-default", "no-default"])
def test_the_default_gray_in_force_is_that_of_the_content_that_paints(page_resources, form, page_content, failures):
    assert report_of(gray_document(page_content, page_resources=page_resources, form=form)) == failures


def set_first(content, operator):
    return b"0 " + operator + b" " + content


INDEXED_ON_GRAY = b"/ColorSpace << /DefaultGray [/Indexed /DeviceGray 1 <00ff>] >> "


# Each case paints with the initial colour where `where` says, and again
# after 0 g (text and fills) or 0 G (strokes) there: both give one report.
@pytest.mark.parametrize("page_resources, own_resources, where, painting, operator, failures", [
    (DEFAULT_GRAY, None, "page", TEXT, b"g", []),
    (DEFAULT_GRAY, None, "page", STROKE, b"G", []),
    (DEFAULT_GRAY, None, "form", STROKE, b"G", []),
    (b"", FONT_ONLY + b" " + DEFAULT_GRAY, "form", STROKE, b"G", []),
    # A form's lookups fall back to its page's resources, its own or not.
    (DEFAULT_GRAY, FONT_ONLY, "form", TEXT, b"g", []),
    # The Default is judged as selected: here it is built on DeviceGray.
    (INDEXED_ON_GRAY, None, "page", TEXT, b"g",
     [("PDFA2B-DEVICE-GRAY-001", "DeviceGray is selected in page 1/DefaultGray/alternate or base, "
                                 "but no PDF/A-1 output colour space is defined")]),
    (INDEXED_ON_GRAY, FONT_ONLY, "form", STROKE, b"G",
     [("PDFA2B-DEVICE-GRAY-001", "DeviceGray is selected in page 1/XObject /Fm/DefaultGray/alternate or base, "
                                 "but no PDF/A-1 output colour space is defined")]),
])
def test_the_initial_colour_is_judged_as_0_g_there_is(page_resources, own_resources, where, painting, operator,
                                                       failures):
    def build(content):
        if where == "page":
            return gray_document(content, page_resources=page_resources)
        return gray_document(b"/Fm Do", page_resources=page_resources, form=(own_resources, content))

    initial = report_of(build(painting))
    assert initial == report_of(build(set_first(painting, operator)))
    assert initial == failures
