"""Fonts that show codes through a ToUnicode CMap, validated whole: a code
missing from the CMap fails the Unicode mapping rule of PDF/UA-1, and text
mapped into a Private Use Area needs an /ActualText under PDF/A-2a."""
import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, UA_TAGGED, one_font_document, stream, xmp


def shown_document(metadata, font, shown, more_objects, paragraph_extra=b""):
    """Page 3 shows the string `shown` with font 9 in the marked content of
    paragraph 8, with no output intent; `more_objects` are numbered from 11."""
    return one_font_document(metadata, font, b"/F1 12 Tf 72 700 Td " + shown + b" Tj ", more_objects, UA_TAGGED,
                             output_intent=False, paragraph_extra=paragraph_extra)


def type0_document(to_unicode):
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [11 0 R] "
            b"/ToUnicode 12 0 R >>")
    descendant = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F "
                  b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>")
    return shown_document(PDFUA_XMP, font, b"<00010002>", (descendant, stream(b"", to_unicode)))


COMPLETE = b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfrange <0001> <0002> <0041> endbfrange"
INCOMPLETE = b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n1 beginbfchar <0001> <0041> endbfchar"
# The range runs into the surrogates at its third code: <D800> alone is no text.
BAD_UNSHOWN_END = b"1 beginbfrange <0001> <0003> <D7FE> endbfrange"
BAD_SHOWN_CODE = b"1 beginbfrange <0000> <0002> <D7FE> endbfrange"


@pytest.mark.parametrize("to_unicode, fails", [
    (COMPLETE, False), (INCOMPLETE, True), (BAD_UNSHOWN_END, False), (BAD_SHOWN_CODE, True),
])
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
    data = shown_document(metadata, font, b"(A)", (stream(b"", b"1 beginbfchar <41> <E000> endbfchar"),),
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
    data = shown_document(PDFUA_XMP, font, b"(A)", (stream(b"", b"1 beginbfchar <41> <0000> endbfchar"),))
    report = _tessora.validate_pdf_bytes(data, profile)
    failures = [f for f in report.failures if f.rule_id == rule]
    assert len(failures) == 1, report.failures
    assert failures[0].object_id.object_number == 9


Profile = _tessora.ValidationProfile
UNICODE_PROFILES = [Profile.PDF_A_2U, Profile.PDF_UA_1, Profile.PDF_A_1A]


def mapping_failures(data, profile):
    """The messages of the profile's Unicode mapping rule."""
    report = _tessora.validate_pdf_bytes(data, profile)
    return [f.message for f in report.failures if "UNICODE-MAPPING" in f.rule_id]


# A simple font whose glyph names give no text, so that its ToUnicode CMap is read.
EXPERT_NAMES_FONT = (b"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [65 /ff /ffi] >> "
                     b"/ToUnicode 11 0 R >>")
SPACE = b"1 begincodespacerange <00><ff> endcodespacerange\n"


@pytest.mark.parametrize("to_unicode, malformed", [
    pytest.param(SPACE + b"1 beginbfrange <41><41><0041> endbfrange", False, id="no-blanks"),
    pytest.param(SPACE + b"1 beginbfrange <41> <41> <00 41> endbfrange", False, id="blank-in-hex"),
    pytest.param(SPACE + b"/CMapName/R13 def 1 beginbfchar<41><0041>endbfchar", False, id="name-after-name"),
    pytest.param(b"/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n" + SPACE
                 + b"1 beginbfchar <41> <0041> endbfchar", False, id="system-info"),
    pytest.param(b"/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n" + SPACE
                 + b"1 beginbfchar<41><0041>endbfchar", False, id="system-info-no-blanks"),
    pytest.param(SPACE + b"1 beginbfrange <41> <42> [<0041> <0042>] endbfrange", False, id="array"),
    pytest.param(SPACE + b"1 beginbfrange <41> <42> [<0041>] endbfrange", True, id="array-too-short"),
])
@pytest.mark.parametrize("profile", UNICODE_PROFILES)
def test_to_unicode_cmaps_as_postscript_writes_them(to_unicode, malformed, profile):
    shown = b"(AB)" if b"<42>" in to_unicode else b"(A)"
    data = shown_document(PDFUA_XMP, EXPERT_NAMES_FONT, shown, (stream(b"", to_unicode),))
    expected = ["font object 9 0 has a malformed ToUnicode CMap"] if malformed else []
    assert mapping_failures(data, profile) == expected


# Glyph names that give no text, so that the ToUnicode CMap is read.
UNNAMED_FONT = (b"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [65 /g65] >> "
                b"/ToUnicode 11 0 R >>")
INVALID = ["font object 9 0 has rendered character codes missing from or invalid in its ToUnicode CMap"]


@pytest.mark.parametrize("to_unicode, shown, expected", [
    # One-byte destinations, as mmap's TeX-MI-H CMap has for codes C5 to FE.
    pytest.param(b"1 beginbfchar <41> <0041> endbfchar 1 beginbfrange <C5> <D6> <C5> endbfrange", b"(A)", [],
                 id="bad-range-unshown"),
    pytest.param(b"1 beginbfchar <41> <0041> endbfchar 1 beginbfrange <C5> <D6> <C5> endbfrange", b"<41C6>", INVALID,
                 id="bad-range-shown"),
    pytest.param(b"1 beginbfchar <41> <D835 3538> endbfchar", b"(A)", INVALID, id="broken-surrogate-pair"),
    # An empty destination, or one with a digit left without its pair, holds no text.
    pytest.param(b"2 beginbfchar <41> <0041> <42> <> endbfchar", b"(A)", [], id="empty-unshown"),
    pytest.param(b"2 beginbfchar <41> <0041> <42> <> endbfchar", b"(AB)", INVALID, id="empty-shown"),
    pytest.param(b"2 beginbfchar <41> <0041> <42> <004> endbfchar", b"(A)", [], id="odd-digits-unshown"),
    pytest.param(b"2 beginbfchar <41> <0041> <42> <004> endbfchar", b"(AB)", INVALID, id="odd-digits-shown"),
])
@pytest.mark.parametrize("profile", UNICODE_PROFILES)
def test_an_invalid_destination_fails_only_the_codes_shown_with_it(to_unicode, shown, expected, profile):
    data = shown_document(PDFUA_XMP, UNNAMED_FONT, shown, (stream(b"", SPACE + to_unicode),))
    assert mapping_failures(data, profile) == expected


def type0_with_embedded_cmap(cmap, to_unicode):
    font = b"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 13 0 R /DescendantFonts [11 0 R] /ToUnicode 12 0 R >>"
    descendant = (b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F "
                  b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>")
    return shown_document(PDFUA_XMP, font, b"<00410042>",
                          (descendant, stream(b"", to_unicode), stream(b"/Type /CMap", cmap)))


@pytest.mark.parametrize("cmap", [
    pytest.param(b"1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange",
                 id="blanks"),
    pytest.param(b"1 begincodespacerange<0000><FFFF>endcodespacerange 1 begincidrange<0000><FFFF>0 endcidrange",
                 id="no-blanks"),
])
@pytest.mark.parametrize("to_unicode, incomplete", [
    pytest.param(b"1 beginbfrange <0041> <0042> <0041> endbfrange", False, id="complete"),
    pytest.param(b"1 beginbfchar <0041> <0041> endbfchar", True, id="incomplete"),
])
@pytest.mark.parametrize("profile", UNICODE_PROFILES)
def test_an_embedded_cmap_without_blanks_splits_codes_as_with_them(cmap, to_unicode, incomplete, profile):
    data = type0_with_embedded_cmap(cmap, to_unicode)
    expected = ["font object 9 0 has rendered character codes missing from or invalid in its ToUnicode CMap"]
    assert mapping_failures(data, profile) == (expected if incomplete else [])


MISSING = ["font object 9 0 does not define a ToUnicode CMap for rendered text"]


def shown_by(names):
    """The bytes 65, 66 ... that /Differences [65 names] names, as a string operand."""
    return b"(" + b"ABCD"[:names.count(b"/")] + b")"


@pytest.mark.parametrize("names, exempt", [
    (b"/square /triangle", False),
    (b"/alpha /beta", True),
    (b"/alpha /A", True),
    (b"/a136", False),
])
@pytest.mark.parametrize("profile", [*UNICODE_PROFILES, Profile.PDF_A_2B])
def test_type3_fonts_without_to_unicode_are_exempt_only_for_names_that_give_text(names, exempt, profile):
    font = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            b"/CharProcs << >> /Encoding << /Type /Encoding /Differences [65 " + names + b"] >> "
            b"/FirstChar 65 /LastChar 66 /Widths [500 500] >>")
    data = shown_document(PDFUA_XMP, font, shown_by(names), ())
    # Only PDF/A-2 and 3 exempt Type 3 fonts; PDF/A-2b has no Unicode mapping rule.
    fails = profile != Profile.PDF_A_2B and not (exempt and profile == Profile.PDF_A_2U)
    assert mapping_failures(data, profile) == (MISSING if fails else [])


# Latin and Symbol names in any mix give the text; MacExpert and other names do not.
@pytest.mark.parametrize("names, exempt", [
    (b"/A /B", True),
    (b"/alpha /beta", True),
    (b"/A /eacute /icircumflex", True),
    (b"/A /minus", True),
    (b"/periodcentered /asteriskmath", True),
    (b"/multiply /braceleft /one", True),
    (b"/epsilon /x", True),
    (b"/A /alpha", True),
    (b"/A /ff", False),
    (b"/A /uni1D538", False),
])
@pytest.mark.parametrize("where", ["charset", "rendered"])
@pytest.mark.parametrize("profile", UNICODE_PROFILES)
def test_type1_fonts_without_to_unicode_are_exempt_by_their_glyph_names(names, exempt, where, profile):
    """The names are the descriptor's /CharSet beside rendered names that give
    no text, or the rendered names of a font without /CharSet."""
    shown = shown_by(names)
    if where == "charset":
        encoding, more = b"/ff /a136 /g3", (b"<< /Type /FontDescriptor /CharSet (" + names + b") >>",)
    else:
        encoding, more = names, ()
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding << /Differences [65 " + encoding + b"] >> "
            + (b"/FontDescriptor 11 0 R " if more else b"") + b"/FirstChar 65 /LastChar 67 /Widths [500 500 500] >>")
    data = shown_document(PDFUA_XMP, font, shown, more)
    assert mapping_failures(data, profile) == ([] if exempt else MISSING)
