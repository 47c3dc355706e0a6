"""Embedded font programs through whole validations: the glyph that a rendered
byte selects in a TrueType program through its Unicode or Macintosh cmap, the fonts
of one /Font dictionary each examined as itself, and the widths of Type 1
programs under their own font matrix and their built-in encodings."""
import pytest

import _tessora
from hostile_pdfs import sfnt_face
from pdf_fixtures import PDFUA_XMP, TAGGED, UA_TAGGED, one_font_document, pdfa_xmp, stream

Profile = _tessora.ValidationProfile

PROFILES = {
    Profile.PDF_A_2B: (pdfa_xmp(b"2", b"B"), TAGGED),
    Profile.PDF_A_2U: (pdfa_xmp(b"2", b"U"), TAGGED),
    Profile.PDF_A_1B: (pdfa_xmp(b"1", b"B"), TAGGED),
    Profile.PDF_A_1A: (pdfa_xmp(b"1", b"A"), TAGGED),
    Profile.PDF_UA_1: (PDFUA_XMP, UA_TAGGED),
}


def font_document(profile, font, shown, more_objects, fonts=b"/F1 9 0 R"):
    """Page 3 shows `shown` in the marked content of paragraph 8: a string
    with font 9 as /F1, or (name, string) pairs with the fonts of `fonts`, its
    /Font dictionary. `more_objects` are numbered from 11."""
    metadata, catalog = PROFILES[profile]
    if isinstance(shown, bytes):
        shown = [(b"F1", shown)]
    text = b"72 700 Td " + b"".join(b"/%s 12 Tf %s Tj " % pair for pair in shown)
    return one_font_document(metadata, font, text, more_objects, catalog_extra=catalog, fonts=fonts,
                             page_extra=b"/Tabs /S ", root_extra=b"/ParentTree << /Nums [0 [8 0 R]] >> ")


def failures(data, profile):
    report = _tessora.validate_pdf_bytes(data, profile)
    return sorted({f.rule_id for f in report.failures})


# ---------------------------------------------------------------- TrueType

def cmap_table(*subtables):
    """A cmap table of (platform, encoding, subtable) records."""
    head = (0).to_bytes(2, "big") + len(subtables).to_bytes(2, "big")
    offset, body = 4 + 8 * len(subtables), b""
    for platform, encoding, data in subtables:
        head += platform.to_bytes(2, "big") + encoding.to_bytes(2, "big") + (offset + len(body)).to_bytes(4, "big")
        body += data
    return head + body


def format_0(glyphs):
    array = bytearray(256)
    for code, glyph in glyphs.items():
        array[code] = glyph
    return (0).to_bytes(2, "big") + (262).to_bytes(2, "big") + bytes(2) + bytes(array)


def format_4(code, glyph):
    """One segment mapping `code` to `glyph`, and the closing segment."""
    words = [4, 32, 0, 4, 0, 0, 0, code, 0xFFFF, 0, code, 0xFFFF, (glyph - code) & 0xFFFF, 1, 0, 0]
    return b"".join(w.to_bytes(2, "big") for w in words)


MAC_ROMAN_ONLY = cmap_table((1, 0, format_0({0xD2: 1})))  # quotedblleft
WITH_MICROSOFT_UNICODE = cmap_table((1, 0, format_0({0xD2: 1})), (3, 1, format_4(0x41, 1)))


def truetype_font(encoding, byte, descriptor, width=500):
    return (b"<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar %d /LastChar %d /Widths [%d] "
            b"/Encoding /%s /FontDescriptor %d 0 R >>" % (byte, byte, width, encoding, descriptor))


def truetype_descriptor(program):
    return (b"<< /Type /FontDescriptor /FontName /F /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 %d 0 R >>" % program)


def truetype_document(profile, encoding, byte, cmap, advances=(500, 500), width=500):
    """Byte `byte` shown with a /Widths entry of `width`; the face's glyphs
    have the `advances`."""
    program = sfnt_face(len(advances), cmap=cmap, advances=list(advances))
    return font_document(profile, truetype_font(encoding, byte, 11, width), b"<%02X>" % byte,
                         (truetype_descriptor(12), stream(b"", program)))


UA_MAC_ONLY = ["PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001"]  # no (3,1) subtable


@pytest.mark.parametrize("encoding, byte, cmap, expected", [
    (b"MacRomanEncoding", 0xD2, MAC_ROMAN_ONLY,
     {Profile.PDF_A_2U: [], Profile.PDF_A_1A: [], Profile.PDF_UA_1: UA_MAC_ONLY}),
    (b"WinAnsiEncoding", 0x93, MAC_ROMAN_ONLY,
     {Profile.PDF_A_2U: [], Profile.PDF_A_1A: [], Profile.PDF_UA_1: UA_MAC_ONLY}),
    # With a (3,1) subtable only that one is asked, for U+201C, which it does not map.
    (b"WinAnsiEncoding", 0x93, WITH_MICROSOFT_UNICODE,
     {Profile.PDF_A_2U: ["PDFA2U-NOTDEF-GLYPH-001", "PDFA2U-TRUETYPE-GLYPH-PRESENCE-001"],
      Profile.PDF_A_1A: ["PDFA1B-TRUETYPE-GLYPH-PRESENCE-001"],
      Profile.PDF_UA_1: ["PDFUA1-FONT-GLYPH-PRESENCE-001"]}),
])
def test_a_macintosh_cmap_finds_a_glyph_by_its_mac_roman_code(encoding, byte, cmap, expected):
    for profile, rules in expected.items():
        assert failures(truetype_document(profile, encoding, byte, cmap), profile) == rules, profile


# WinAnsi byte 233 is eacute: U+00E9, Mac OS Roman 0x8E, where 0xE9 is
# Egrave. Glyph 1 (Egrave) is 653 units wide, glyph 2 (eacute) 483 as /Widths says.
MAC_EGRAVE_EACUTE = (1, 0, format_0({0xE9: 1, 0x8E: 2}))


@pytest.mark.parametrize("cmap, ua_rules", [
    # The Unicode subtable alone is asked, though the Mac Roman one stands first.
    (cmap_table(MAC_EGRAVE_EACUTE, (3, 1, format_4(0xE9, 2))), []),
    # Without it, the Mac Roman subtable is asked for 0x8E.
    (cmap_table(MAC_EGRAVE_EACUTE), UA_MAC_ONLY),
])
def test_a_mac_roman_subtable_before_a_unicode_one_is_not_asked(cmap, ua_rules):
    expected = {Profile.PDF_A_2B: [], Profile.PDF_A_2U: [], Profile.PDF_A_1B: [], Profile.PDF_UA_1: ua_rules}
    for profile, rules in expected.items():
        data = truetype_document(profile, b"WinAnsiEncoding", 233, cmap, advances=(0, 653, 483), width=483)
        assert failures(data, profile) == rules, profile


# ---------------------------------------------------------------- fonts of one /Font dictionary

# Font 9: a TrueType font with a glyph for A alone (through 11 and 12); 15:
# Helvetica, not embedded; 16: a TrueType subset with a glyph for H alone
# (through 13 and 14).
SHARED_FONTS = {
    9: truetype_font(b"WinAnsiEncoding", 0x41, 11),
    11: truetype_descriptor(12),
    12: stream(b"", sfnt_face(2, cmap=cmap_table((3, 1, format_4(0x41, 1))))),
    13: truetype_descriptor(14),
    14: stream(b"", sfnt_face(2, cmap=cmap_table((3, 1, format_4(0x48, 1))))),
    15: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    16: truetype_font(b"WinAnsiEncoding", 0x48, 13),
}

UNEMBEDDED_HELVETICA = {
    Profile.PDF_A_2B: ["PDFA2B-FONT-EMBEDDING-001"],
    Profile.PDF_A_2U: ["PDFA2U-FONT-EMBEDDING-001", "PDFA2U-UNICODE-MAPPING-001"],
    Profile.PDF_A_1B: ["PDFA1B-FONT-EMBEDDING-001"],
    Profile.PDF_A_1A: ["PDFA1A-UNICODE-MAPPING-001", "PDFA1B-FONT-EMBEDDING-001"],
    Profile.PDF_UA_1: ["PDFUA1-FONT-EMBEDDING-001", "PDFUA1-FONT-UNICODE-MAPPING-001"],
}


@pytest.mark.parametrize("fonts, shown, expected, subject", [
    # Only Helvetica lacks its program, and the findings name it.
    ({b"F1": 9, b"F2": 15}, [(b"F1", b"(A)"), (b"F2", b"(B)")], UNEMBEDDED_HELVETICA, (15, b"F2")),
    # Each font shows the one glyph it has.
    ({b"F1": 16, b"F2": 9}, [(b"F1", b"(H)"), (b"F2", b"(A)")], dict.fromkeys(PROFILES, []), None),
])
def test_the_fonts_of_one_font_dictionary_are_apart_written_directly_or_not(fonts, shown, expected, subject):
    for direct in (False, True):
        entries = b" ".join(b"/%s %s" % (name, SHARED_FONTS[number] if direct else b"%d 0 R" % number)
                            for name, number in fonts.items())
        label = None
        if subject:
            number, name = subject
            label = ("direct font /%s in page 1" % name.decode()) if direct else "font object %d 0" % number
        for profile, rules in expected.items():
            data = font_document(profile, SHARED_FONTS[9], shown,
                                 [SHARED_FONTS[number] for number in range(11, 17)], fonts=entries)
            report = _tessora.validate_pdf_bytes(data, profile)
            assert sorted(f.rule_id for f in report.failures) == rules, (direct, profile, report.failures)
            if label:
                assert all(label in f.message for f in report.failures), (direct, profile, report.failures)


# ---------------------------------------------------------------- Type 1

def type1_encrypt(plain, key):
    out, r = bytearray(), key
    for p in plain:
        c = p ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def type1_number(v):
    """A charstring number of 0 to 1131."""
    return bytes([v + 139]) if v <= 107 else bytes([247 + (v - 108) // 256, (v - 108) % 256])


def type1_program(font_matrix, width, encoding=b"StandardEncoding", glyph=b"A"):
    """Glyphs .notdef and `glyph`, "0 advance hsbw endchar" with advance 0 and
    `width`; `encoding` is the built-in encoding's definition after /Encoding."""
    def entry(name, advance):
        charstring = type1_encrypt(b"\x01\x02\x03\x04" + type1_number(0) + type1_number(advance) + b"\x0d\x0e", 4330)
        return b"/%s %d RD " % (name, len(charstring)) + charstring + b" ND\n"
    entries = entry(b".notdef", 0) + entry(glyph, width)
    private = (b"abcddup /Private 8 dict dup begin /lenIV 4 def\n2 index /CharStrings 2 dict dup begin\n" + entries +
               b"end\nend\nmark currentfile closefile\n")
    clear = (b"%!PS-AdobeFont-1.0: F\n/FontName /F def\n/FontMatrix [" + font_matrix + b" 0 0 " + font_matrix +
             b" 0 0] readonly def\n/Encoding " + encoding + b" def\ncurrentdict end\ncurrentfile eexec\n")
    return clear, type1_encrypt(private, 55665), b"0" * 512 + b"\ncleartomark\n"


def type1_document(profile, font_matrix, width, declared, flags=32, encoding=b"StandardEncoding", glyph=b"A",
                   font_encoding=b""):
    """Byte 65 shows `glyph` of the program of type1_program, through the
    font's `font_encoding` entries (none: the program's built-in encoding)."""
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /F /FirstChar 65 /LastChar 65 /Widths [%d] "
            b"/FontDescriptor 11 0 R /ToUnicode 13 0 R " % declared + font_encoding + b">>")
    descriptor = (b"<< /Type /FontDescriptor /FontName /F /Flags %d /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                  b"/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile 12 0 R >>" % flags)
    clear, private, trailer = type1_program(font_matrix, width, encoding, glyph)
    program = stream(b"/Length1 %d /Length2 %d /Length3 %d" % (len(clear), len(private), len(trailer)),
                     clear + private + trailer)
    to_unicode = stream(b"", b"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0041> endbfchar")
    return font_document(profile, font, b"(A)", (descriptor, program, to_unicode))


WIDTH_RULES = {Profile.PDF_A_2U: ["PDFA2U-TRUETYPE-GLYPH-WIDTH-001"],
               Profile.PDF_A_1A: ["PDFA1B-TRUETYPE-GLYPH-WIDTH-001"],
               Profile.PDF_UA_1: ["PDFUA1-FONT-GLYPH-WIDTH-001"]}


@pytest.mark.parametrize("font_matrix, width, declared, fails", [
    (b"0.0005", 1000, 500, False),
    (b"0.0005", 1000, 400, True),
    (b"0.001", 204, 203, False),  # exactly one unit apart
    (b"0.001", 204, 202, True),
])
def test_type1_widths_under_the_programs_font_matrix(font_matrix, width, declared, fails):
    for profile, rules in WIDTH_RULES.items():
        found = failures(type1_document(profile, font_matrix, width, declared), profile)
        assert found == (rules if fails else []), profile


def test_a_symbolic_font_without_encoding_reads_built_in_entries_written_without_blanks():
    # Byte 65 is A (500 wide, as /Widths says), not .notdef (0 wide).
    encoding = b"256 array\n0 1 255{1 index exch/.notdef put}for\ndup 65/A put\nreadonly"
    for profile in PROFILES:
        data = type1_document(profile, b"0.001", 500, 500, flags=4, encoding=encoding)
        assert failures(data, profile) == [], profile


def test_a_glyph_name_that_is_not_utf8_is_found_in_the_program():
    # /a#80 in /Differences is the program's glyph "a" followed by byte 0x80.
    for profile in PROFILES:
        data = type1_document(profile, b"0.001", 500, 500, glyph=b"a\x80",
                              font_encoding=b"/Encoding << /Differences [65 /a#80] >> ")
        assert failures(data, profile) == [], profile
