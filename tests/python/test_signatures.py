"""Whole validations of signed files: a signature's /ByteRange covers the
revision that holds it, whether or not later revisions (a second signature,
a filled form, a changed Info dictionary) follow it."""
import re

import pytest

import _tessora
from pdf_fixtures import build_pdf, document, pdfa_xmp, stream

Profile = _tessora.ValidationProfile


def _tlv(tag, content):
    """A DER element, its length in the shortest form up to two bytes."""
    if len(content) < 0x80:
        return bytes([tag, len(content)]) + content
    return bytes([tag, 0x82, len(content) >> 8, len(content) & 0xFF]) + content


# signedData: its OID, [0] { SignedData { version, digestAlgorithms,
# encapContentInfo, [0] certificates, one signerInfo } }.
SIGNED_DATA = _tlv(0x30, _tlv(0x06, bytes.fromhex("2A864886F70D010702")) + _tlv(0xA0, _tlv(0x30, (
    _tlv(0x02, b"\x01") +
    _tlv(0x31, _tlv(0x30, _tlv(0x06, bytes.fromhex("608648016503040201")))) +
    _tlv(0x30, _tlv(0x06, bytes.fromhex("2A864886F70D010701"))) +
    _tlv(0xA0, _tlv(0x30, b"c" * 300)) +
    _tlv(0x31, _tlv(0x30, _tlv(0x02, b"\x01") + _tlv(0x04, b"sig")))))))

PLACEHOLDER = b"/ByteRange [0 0000000000 0000000000 0000000000]"
SIGNATURE = (b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached " + PLACEHOLDER +
             b" /Contents <" + (SIGNED_DATA + bytes(64)).hex().upper().encode() + b"> /M (D:20240102030405Z) >>")
BYTE_RANGE = "PDFA2B-SIGNATURE-BYTERANGE-001"


def field(name, signature):
    """A signature field merged with its widget, which shows nothing."""
    return (b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (%s) /V %d 0 R /Rect [0 0 0 0] /F 132 /P 3 0 R >>"
            % (name, signature))


def sign(data, signature, end):
    """`data` with the range of `signature` (the object whose header it names)
    filled in: all of [0, end) but the /Contents string."""
    at = data.index(b"\n%d 0 obj\n" % signature)
    placeholder = data.index(PLACEHOLDER, at)
    gap_start = data.index(b"/Contents <", placeholder) + len(b"/Contents ")
    gap_end = data.index(b">", gap_start) + 1
    assert gap_end <= end
    byte_range = b"/ByteRange [0 %010d %010d %010d]" % (gap_start, gap_end, end - gap_end)
    return data[:placeholder] + byte_range + data[placeholder + len(PLACEHOLDER):]


def signed_base():
    """The PDF/A-2b document of pdf_fixtures with signature field 7 and its
    signature 8, not yet signed."""
    return document(pdfa_xmp(b"2", b"B"), b"/AcroForm << /Fields [7 0 R] /SigFlags 3 >> ",
                    page_extra=b"/Annots [7 0 R] ", more_objects=(field(b"Signature1", 8), SIGNATURE))


# The update of the Info dictionary; its title is the metadata's.
INFO = 20
INFO_UPDATE = {INFO: b"<< /Title (Minimal) >>"}


def update(data, objects, start=b""):
    """`data` followed by an incremental update that writes `objects` (number
    to body), beginning with the bytes `start`."""
    prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    size = max(int(re.findall(rb"/Size (\d+)", data)[-1]), max(objects) + 1)
    out = data + start
    entries = b""
    for number, body in sorted(objects.items()):
        entries += b"%d 1\n%010d 00000 n \n" % (number, len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    info = b"/Info %d 0 R " % INFO if INFO in objects else b""
    return out + (b"xref\n" + entries + b"trailer\n<< /Size %d /Root 1 0 R " % size + info +
                  b"/Prev %d /ID [<0102> <0102>] >>\nstartxref\n%d\n%%%%EOF\n" % (prev, xref))


def body_of(data, number):
    return re.findall(rb"\n%d 0 obj\n(.*?)\nendobj\n" % number, data, re.S)[-1]


def rule_ids(data, profile=Profile.PDF_A_2B):
    return sorted(f.rule_id for f in _tessora.validate_pdf_bytes(data, profile).failures)


def ending(data, eol):
    """`data`, which ends in %%EOF and an LF, ending in %%EOF and `eol`."""
    assert data.endswith(b"%%EOF\n")
    return data[:-1] + eol


def test_a_signed_file_of_one_revision_is_compliant():
    assert rule_ids(sign(signed_base(), 8, len(signed_base()))) == []
    # A range one byte short of the single revision is the finding, as ever.
    assert rule_ids(sign(signed_base(), 8, len(signed_base()) - 1)) == [BYTE_RANGE]


@pytest.mark.parametrize("eol, start, expected", [
    (b"\n", b"", []),
    (b"\r\n", b"", []),
    (b"\r", b"", []),
    (b"", b"\n", []),
    # The update's first object header on the marker's line.
    (b"", b"", ["PDFA2B-INDIRECT-OBJECT-SYNTAX-001"]),
])
def test_a_signature_covers_its_revision_when_an_update_follows(eol, start, expected):
    first = ending(signed_base(), eol)
    data = update(sign(first, 8, len(first)), INFO_UPDATE, start)
    assert rule_ids(data) == expected


def test_a_range_short_of_its_revision_end_is_the_finding():
    first = signed_base()
    assert rule_ids(update(sign(first, 8, len(first) - 10), INFO_UPDATE)) == [BYTE_RANGE]


def test_a_range_over_blank_lines_after_the_marker_is_the_finding():
    first = signed_base() + b"\n"
    assert rule_ids(update(sign(first, 8, len(first)), INFO_UPDATE)) == [BYTE_RANGE]
    # Right after the marker, or after its one end of line, the same range passes.
    for end in (len(first) - 2, len(first) - 1):
        assert rule_ids(update(sign(first, 8, end), INFO_UPDATE)) == []


def test_two_signatures_the_second_added_by_an_update_covering_the_whole_file():
    first = signed_base()
    signed = sign(first, 8, len(first))
    catalog = body_of(signed, 1).replace(b"/Fields [7 0 R]", b"/Fields [7 0 R 21 0 R]")
    page = body_of(signed, 3).replace(b"/Annots [7 0 R]", b"/Annots [7 0 R 21 0 R]")
    second = update(signed, {1: catalog, 3: page, 21: field(b"Signature2", 22), 22: SIGNATURE, **INFO_UPDATE})
    assert rule_ids(sign(second, 22, len(second))) == []
    # The first range no longer covers its dictionary once an update rewrites it.
    rewritten = update(signed, {8: body_of(signed, 8).replace(b"/M (D:", b"/Reason (changed) /M (D:")})
    assert rule_ids(rewritten) == [BYTE_RANGE]


def test_a_range_ending_at_a_marker_in_an_attached_file_is_the_finding():
    inner = document(pdfa_xmp(b"2", b"B"))
    specification = (b"<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Data "
                     b"/EF << /F 10 0 R /UF 10 0 R >> >>")
    attachment = stream(b"/Type /EmbeddedFile /Subtype /application#2Fpdf", inner)
    catalog = b"/Names << /EmbeddedFiles << /Names [(a.pdf) 9 0 R] >> >> /AF [9 0 R] "
    base = document(pdfa_xmp(b"3", b"B"), b"/AcroForm << /Fields [7 0 R] /SigFlags 3 >> " + catalog,
                    page_extra=b"/Annots [7 0 R] ",
                    more_objects=(field(b"Signature1", 8), SIGNATURE, specification, attachment))
    inner_end = base.index(inner) + len(inner)
    assert base[:inner_end].endswith(b"%%EOF\n")
    assert rule_ids(update(sign(base, 8, len(base)), INFO_UPDATE), Profile.PDF_A_3B) == []
    assert (rule_ids(update(sign(base, 8, inner_end), INFO_UPDATE), Profile.PDF_A_3B) ==
            ["PDFA3B-SIGNATURE-BYTERANGE-001"])


def linearized(signature_end):
    """A linearized PDF/A-2b file: the linearization dictionary (10) and the
    signature (11) before the first-page section, whose trailer ends in
    startxref 0 and names the main section (objects 1 to 8) by /Prev."""
    base = build_pdf([])  # only for the header line
    out = bytearray(base[:base.index(b"xref")])
    offsets = {}

    def add(number, body):
        offsets[number] = len(out)
        out.extend(b"%d 0 obj\n" % number + body + b"\nendobj\n")

    add(10, b"<< /Linearized 1 /L 0000000000 /H [0 0] /O 3 /E 0 /N 1 /T 0000000000 >>")
    add(11, SIGNATURE)
    first_page_xref = len(out)
    first_page_section = b"xref\n10 2\n%010d 00000 n \n%010d 00000 n \ntrailer\n" % (offsets[10], offsets[11])
    out.extend(first_page_section + b"<< /Size 12 /Root 1 0 R /Prev 0000000000 /ID [<0102> <0102>] >>\n"
               b"startxref\n0\n%%EOF\n")
    first_page_end = len(out)
    for number, body in re.findall(rb"(\d+) 0 obj\n(.*?)\nendobj\n", signed_base(), re.S):
        if int(number) == 8:
            continue
        add(int(number), body.replace(b"/V 8 0 R", b"/V 11 0 R"))
    add(8, b"null")
    main_xref = len(out)
    out.extend(b"xref\n0 9\n0000000000 65535 f \n" +
               b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, 9)) +
               b"trailer\n<< /Size 12 /ID [<0102> <0102>] >>\nstartxref\n%d\n%%%%EOF\n" % first_page_xref)
    out = bytes(out)
    out = out.replace(b"/L 0000000000", b"/L %010d" % len(out)).replace(b"/T 0000000000", b"/T %010d" % main_xref)
    out = out.replace(b"/Prev 0000000000", b"/Prev %010d" % main_xref)
    return sign(out, 11, len(out) if signature_end == "file" else first_page_end)


def test_a_range_ending_at_a_linearized_files_first_page_marker_is_the_finding():
    assert rule_ids(linearized("file")) == []
    assert rule_ids(linearized("first page")) == [BYTE_RANGE]
