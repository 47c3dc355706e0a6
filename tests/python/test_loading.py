"""Whole validations of files whose cross-reference offsets need care: bytes
before the header counted or not, section offsets on the white space before
their section, cross-reference stream entries for objects that stand nowhere
or for the stream itself, and header lines with bytes after the version."""
import re
import zlib
import struct

import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, TAGGED, UA_TAGGED, build_pdf, document, pdfa_xmp, stream, structure

Profile = _tessora.ValidationProfile
JUNK = b"j" * 49 + b"\n"


def objects_of(data):
    """The numbered object bodies of a file that pdf_fixtures wrote."""
    return [(int(n), body) for n, body in re.findall(rb"(\d+) 0 obj\n(.*?)\nendobj\n", data, re.S)]


class Writer:
    """Objects and cross-reference sections as written text; every finish_*
    ends a revision, a later one being an incremental update whose /Prev
    names the section before. Offsets count from the first byte, or from the
    header when `count_prefix` is false."""

    def __init__(self, prefix=b"", count_prefix=True):
        self.out = bytearray(prefix + b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        self.origin = 0 if count_prefix else len(prefix)
        self.entries = {}
        self.prev = None
        self.size = 1

    def offset(self, position):
        return position - self.origin

    def add(self, number, body):
        self.entries[number] = self.offset(len(self.out))
        self.out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
        self.size = max(self.size, number + 1)
        return self

    def trailer(self, extra):
        entries = b"/Size %d " % self.size
        if self.prev is not None:
            entries += b"/Prev %d " % self.prev
        return entries + extra

    def listed(self):
        entries = dict(self.entries)
        if self.prev is None:
            entries.setdefault(0, None)
        return sorted(entries.items())

    def finish_table(self, extra=b"", xref_stm=None):
        at = len(self.out)
        self.out += b"xref\n"
        for number, offset in self.listed():
            self.out += b"%d 1\n" % number
            self.out += b"0000000000 65535 f\r\n" if offset is None else b"%010d 00000 n\r\n" % offset
        if xref_stm is not None:
            extra += b"/XRefStm %d " % xref_stm
        self.out += b"trailer\n<< " + self.trailer(extra) + b">>\n"
        return self.end(at)

    def stream_section(self, number, extra, listed):
        """A cross-reference stream object listing `listed` (number, and an
        offset, None for a free entry, or an object stream and an index)."""
        data = b"".join(struct.pack(">BIH", 0, 0, 65535) if offset is None else
                        struct.pack(">BIH", 2, *offset) if isinstance(offset, tuple) else struct.pack(">BIH", 1, offset, 0)
                        for _, offset in listed)
        index = b" ".join(b"%d 1" % number for number, _ in listed)
        self.out += (b"%d 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" % number + index + b"] " + self.trailer(extra) +
                     b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj\n")

    def finish_stream(self, number, extra=b"", own_offset=None):
        at = len(self.out)
        self.size = max(self.size, number + 1)
        self.entries[number] = self.offset(at) if own_offset is None else own_offset
        self.stream_section(number, extra, self.listed())
        return self.end(at)

    def end(self, at):
        self.out += b"startxref\n%d\n%%%%EOF\n" % self.offset(at)
        self.prev = self.offset(at)
        self.entries = {}
        return at

    def bytes(self):
        return bytes(self.out)


def two_revisions(sections, prefix=b"", count_prefix=True):
    """The PDF/A-2b document of pdf_fixtures, then an update adding object 7;
    `sections` is "table" or "stream"."""
    w = Writer(prefix, count_prefix)
    for number, body in objects_of(document(pdfa_xmp(b"2", b"B"))):
        w.add(number, body)
    for stream_number in (20, 21):
        if stream_number == 21:
            w.add(7, b"<< /Added true >>")
        if sections == "table":
            w.finish_table(b"/Root 1 0 R /ID [<0102> <0102>] ")
        else:
            w.finish_stream(stream_number, b"/Root 1 0 R /ID [<0102> <0102>] ")
    return w.bytes()


def rule_ids(data, profile=Profile.PDF_A_2B):
    return sorted(f.rule_id for f in _tessora.validate_pdf_bytes(data, profile).failures)


def refused(data):
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    return str(raised.value)


def moved(data, key, delta):
    """The last `key`'s value moved by `delta` bytes."""
    at = data.rindex(key) + len(key)
    match = re.compile(rb"\s*(\d+)").match(data, at)
    return data[:match.start(1)] + b"%d" % (int(match.group(1)) + delta) + data[match.end(1):]


def test_the_fixtures_validate_clean():
    for sections in ("table", "stream"):
        assert rule_ids(two_revisions(sections)) == []


@pytest.mark.parametrize("sections", ["table", "stream"])
@pytest.mark.parametrize("count_prefix", [True, False])
def test_bytes_before_the_header_counted_or_not(sections, count_prefix):
    data = two_revisions(sections, JUNK, count_prefix)
    assert rule_ids(data) == ["PDFA2B-HEADER-001"]


def test_some_data_before_a_finished_file():
    # Nine bytes put in front of a file whose offsets count from the header.
    data = b"SomeData\n" + document(pdfa_xmp(b"2", b"B"))
    assert rule_ids(data) == ["PDFA2B-HEADER-001"]


@pytest.mark.parametrize("sections", ["table", "stream"])
@pytest.mark.parametrize("key", [b"startxref", b"/Prev"])
def test_section_offsets_on_the_white_space_before_their_section(sections, key):
    data = two_revisions(sections)
    assert rule_ids(moved(data, key, -1)) == []
    # Into the middle of an object: refused as before.
    assert "does not point at a cross-reference table or stream" in refused(moved(data, key, 12))


def test_a_stream_entry_for_an_object_written_nowhere():
    # Word lists an object in use at offset 0 that stands nowhere.
    w = Writer()
    for number, body in objects_of(document(pdfa_xmp(b"2", b"B"))):
        w.add(number, body)
    w.entries[9] = 0
    w.finish_stream(10, b"/Root 1 0 R /ID [<0102> <0102>] ")
    assert rule_ids(w.bytes()) == []


def test_a_hidden_stream_that_lists_itself_at_another_objects_offset():
    # A table with /XRefStm whose stream lists itself at the page's offset.
    w = Writer()
    for number, body in objects_of(document(pdfa_xmp(b"2", b"B"))):
        w.add(number, body)
    page = w.entries[3]
    hidden = len(w.out)
    w.stream_section(12, b"", [(12, page)])
    w.size = 13
    w.finish_table(b"/Root 1 0 R /ID [<0102> <0102>] ", xref_stm=hidden)
    assert rule_ids(w.bytes()) == []


def test_a_referenced_object_listed_at_another_objects_header_is_refused():
    w = Writer()
    for number, body in objects_of(document(pdfa_xmp(b"2", b"B"))):
        w.add(number, body)
    w.entries[3] = w.entries[2]
    w.finish_stream(10, b"/Root 1 0 R /ID [<0102> <0102>] ")
    refused(w.bytes())


@pytest.mark.parametrize("data, profile, expected", [
    (document(pdfa_xmp(b"2", b"B"), version="1.4\0"), Profile.PDF_A_2B, ["PDFA2B-HEADER-001"]),
    (document(PDFUA_XMP, UA_TAGGED, more_objects=structure(), version="1.4\0"), Profile.PDF_UA_1,
     ["PDFUA1-HEADER-001"]),
    (document(pdfa_xmp(b"2", b"B"), version="1.4 -*- coding: latin-1 -*-"), Profile.PDF_A_2B, ["PDFA2B-HEADER-001"]),
])
def test_a_header_line_with_bytes_after_the_version(data, profile, expected):
    assert rule_ids(data, profile) == expected


# ------------------------------------------------ what the file says is read first

UA_BASE = document(PDFUA_XMP, TAGGED, more_objects=structure())  # lacks /DisplayDocTitle
UA_CATALOG = b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [5 0 R] " + UA_TAGGED + b">>"


def updated(base, header, eol=b"\n", after_eof=False):
    """`base` with an incremental update that writes object 1 as `header`
    followed by the catalog that names /DisplayDocTitle, listed at its exact
    offset."""
    prev = int(re.findall(rb"startxref\s+(\d+)", base)[-1])
    size = int(re.findall(rb"/Size (\d+)", base)[-1])
    if after_eof:
        base = base.rstrip(b"\r\n")
    at = len(base)
    out = base + header + UA_CATALOG + eol + b"endobj" + eol
    xref = len(out)
    entry_eol = b"\r\n" if eol == b"\r\n" else b" " + eol
    out += (b"xref" + eol + b"0 2" + eol + b"0000000000 65535 f" + entry_eol + b"%010d 00000 n" % at + entry_eol +
            b"trailer" + eol + b"<< /Size %d /Root 1 0 R /Prev %d /ID [<0102> <0102>] >>" % (size, prev) + eol +
            b"startxref" + eol + b"%d" % xref + eol + b"%%EOF" + eol)
    return out


@pytest.mark.parametrize("header, eol, after_eof", [
    (b"1 0 obj\n", b"\n", False),
    (b"1 0 obj ", b"\n", False),
    (b"1 0 obj", b"\n", False),
    (b"1 0 obj ", b"\r", False),
    (b"1 0 obj ", b"\r\n", False),
    (b"1 0 obj\n", b"\n", True),
])
def test_an_update_is_read_however_its_header_shares_its_line(header, eol, after_eof):
    assert rule_ids(UA_BASE, Profile.PDF_UA_1) == ["PDFUA1-VIEWER-PREFERENCES-001"]
    data = updated(UA_BASE, header, eol, after_eof)
    assert rule_ids(data, Profile.PDF_UA_1) == []
    # An update whose entry lands three bytes into its object is still mended.
    entry = b"%010d 00000 n" % data.rindex(b"1 0 obj")
    at = data.rindex(entry)
    assert rule_ids(data[:at] + b"%010d" % (int(entry[:10]) + 3) + data[at + 10:], Profile.PDF_UA_1) == []


ATTACHING_CATALOG = b"/Names << /EmbeddedFiles << /Names [(a.pdf) 7 0 R] >> >> /AF [7 0 R] "


def attached_objects(inner, direct_length):
    """Objects 7 to 9 of `attaching`."""
    length = b"/Length %d" % len(inner) if direct_length else b"/Length 9 0 R"
    specification = (b"<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Data "
                     b"/EF << /F 8 0 R /UF 8 0 R >> >>")
    attachment = (b"<< /Type /EmbeddedFile /Subtype /application#2Fpdf " + length + b" >>\nstream\n" + inner +
                  b"\nendstream")
    return specification, attachment, b"%d" % len(inner)


def attaching(inner, direct_length, extra_objects=()):
    """A PDF/A-3B document with `inner` attached unfiltered, its /Length direct
    or in object 9."""
    return document(pdfa_xmp(b"3", b"B"), ATTACHING_CATALOG,
                    more_objects=(*attached_objects(inner, direct_length), *extra_objects))


# Objects 1 to 9 as the outer file numbers them, with an endstream keyword
# early; its output intent's profile (6) is an XMP packet.
INNER_OBJECTS = [b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [5 0 R] >>",
                 b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                 stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(b"1", b"B")),
                 b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
                 stream(b"/N 3", pdfa_xmp(b"1", b"B")), b"<< >>", b"<< >>", b"<< >>"]
INNER = build_pdf(INNER_OBJECTS)
# The same with junk where the outer file has its page tree.
JUNK_INNER = INNER.replace(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", b"<< /Type /Junk >>")


@pytest.mark.parametrize("direct_length", [True, False])
def test_an_attached_pdf_sharing_the_object_numbers(direct_length):
    assert rule_ids(attaching(INNER, direct_length), Profile.PDF_A_3B) == []
    # Through the repair: the page's entry three bytes into its object.
    data = attaching(INNER, direct_length)
    page = b"%010d 00000 n" % data.index(b"3 0 obj\n<< /Type /Page ")
    shifted = data[:data.rindex(page)] + b"%010d" % (int(page[:10]) + 3) + data[data.rindex(page) + 10:]
    assert rule_ids(shifted, Profile.PDF_A_3B) == []
    # An attachment whose headers give the outer page tree's numbers junk: a
    # report, not a refusal (PDF/A-3 attaches files of any kind).
    assert rule_ids(attaching(JUNK_INNER, direct_length), Profile.PDF_A_3B) == []


def attached_with_an_absent_entry(sections, length_packed=False):
    """`attaching` an inner PDF of twelve objects behind the indirect /Length,
    and an entry at offset 0 for object 12, which only the attachment holds,
    as Word writes for objects that stand nowhere; `sections` is "table" or
    "stream", and with `length_packed` the length stands in object stream 10."""
    inner = build_pdf(INNER_OBJECTS + [b"<< >>"] * 3)
    w = Writer()
    outer = objects_of(document(pdfa_xmp(b"3", b"B"), ATTACHING_CATALOG))
    for number, body in outer + list(enumerate(attached_objects(inner, False), start=7)):
        if not (length_packed and number == 9):
            w.add(number, body)
    if length_packed:
        member = b"9 0\n%d" % len(inner)
        w.add(10, b"<< /Type /ObjStm /N 1 /First 4 /Length %d >>\nstream\n" % len(member) + member + b"\nendstream")
        w.entries[9] = (10, 0)
    w.entries[12] = 0
    w.size = 13
    if sections == "table":
        w.finish_table(b"/Root 1 0 R /ID [<0102> <0102>] ")
    else:
        w.finish_stream(13, b"/Root 1 0 R /ID [<0102> <0102>] ")
    return w.bytes()


def test_an_attached_pdf_behind_a_length_that_any_section_lists():
    expected = rule_ids(attached_with_an_absent_entry("table"), Profile.PDF_A_3B)
    assert rule_ids(attached_with_an_absent_entry("stream"), Profile.PDF_A_3B) == expected
    assert rule_ids(attached_with_an_absent_entry("stream", length_packed=True), Profile.PDF_A_3B) == expected


def font_after_data_holding_endstream(shift):
    """PDF/UA-1: a TrueType font whose program (object 13) follows a compressed
    stream whose bytes hold "endstream" and an opening parenthesis; `shift`
    moves the font program's entry that many bytes into its object."""
    from test_font_glyphs import WITH_MICROSOFT_UNICODE, font_document, truetype_descriptor, truetype_font
    from hostile_pdfs import sfnt_face
    program = sfnt_face(2, cmap=WITH_MICROSOFT_UNICODE, advances=[500, 500])
    held = zlib.compress(b"endstream (<zz>", 0)
    assert b"endstream (" in held
    data = font_document(Profile.PDF_UA_1, truetype_font(b"WinAnsiEncoding", 0x41, 11), b"<41>",
                         (truetype_descriptor(13), stream(b"/Filter /FlateDecode", held), stream(b"", program)))
    if shift:
        entry = b"%010d 00000 n" % data.index(b"13 0 obj")
        data = data.replace(entry, b"%010d 00000 n" % (int(entry[:10]) + shift))
    return data


def test_a_font_program_after_stream_data_holding_endstream_is_read_whole():
    clean = rule_ids(font_after_data_holding_endstream(0), Profile.PDF_UA_1)
    assert "PDFUA1-FONT-EMBEDDING-001" not in clean
    assert rule_ids(font_after_data_holding_endstream(3), Profile.PDF_UA_1) == clean


# ------------------------------------------------ section offsets from their chain's origin

def junk_sized(build, lands):
    """The first `build(junk)` whose /Prev, counted from the header, `lands`
    (a predicate on the file and the position), and the same with one more
    byte of junk."""
    for size in range(1, 4096):
        data = build(b"j" * (size - 1) + b"\n")
        prev = int(re.findall(rb"/Prev (\d+)", data)[-1])
        if lands(data, data.index(b"%PDF-") + prev):
            return data, build(b"j" * size + b"\n")
    raise AssertionError("no junk size lands there")


def update_with_stream_data(junk, sections="table"):
    w = Writer(junk)
    for number, body in objects_of(document(pdfa_xmp(b"2", b"B"))):
        w.add(number, body)
    w.finish_table(b"/Root 1 0 R /ID [<0102> <0102>] ")
    fake = b"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n"
    w.add(7, b"<< /Length %d >>\nstream\n" % len(fake) + fake + b"\nendstream")
    w.finish_table(b"/Root 1 0 R /ID [<0102> <0102>] ")
    return w.bytes()


@pytest.mark.parametrize("what, build, lands", [
    ("an ordinary object's header", lambda junk: two_revisions("table", junk),
     lambda data, at: data.startswith(b"7 0 obj", at)),
    ("xref at the start of stream data", update_with_stream_data,
     lambda data, at: data.startswith(b"xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>", at)),
    ("the newer table itself", lambda junk: two_revisions("table", junk),
     lambda data, at: at == data.rindex(b"xref\n")),
    ("the newer stream itself", lambda junk: two_revisions("stream", junk),
     lambda data, at: data.startswith(b"21 0 obj", at)),
])
def test_a_prev_counted_as_its_chain_counts(what, build, lands):
    data, control = junk_sized(build, lands)
    assert rule_ids(control) == ["PDFA2B-HEADER-001"], what
    assert rule_ids(data) == ["PDFA2B-HEADER-001"], what


def test_a_long_chain_whose_offsets_from_the_header_land_in_white_space():
    # 1,000 tables, then MiBs of white space and a comment, then the newest
    # table; every offset counts from the first byte, and counted from the
    # header each lands in the white space.
    body = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    objects = objects_of(document(pdfa_xmp(b"2", b"B")))
    junk = b"j" * 200_000 + b"\n"
    out = bytearray(junk + body)
    offsets = {}
    for number, obj in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + obj + b"\nendobj\n"
    trailer = b"/Size 7 /Root 1 0 R /ID [<0102> <0102>] "
    prev = None

    def table(listing):
        nonlocal prev
        at = len(out)
        out.extend(b"xref\n0 1\n0000000000 65535 f \n" + listing + b"trailer\n<< " + trailer +
                   (b"/Prev %d " % prev if prev is not None else b"") + b">>\nstartxref\n%d\n%%%%EOF\n" % at)
        prev = at

    table(b"".join(b"%d 1\n%010d 00000 n \n" % (n, offsets[n]) for n in sorted(offsets)))
    for _ in range(999):
        table(b"")
    out += b" " * (3 << 20) + b"\n%pad\n"
    table(b"")
    report = _tessora.validate_pdf_bytes(bytes(out), Profile.PDF_A_2B)
    assert "PDFA2B-HEADER-001" in {f.rule_id for f in report.failures}
    assert report.document.page_count == 1


def entries_moved(data, delta):
    return re.sub(rb"(\d{10}) 00000 n", lambda m: b"%010d 00000 n" % (int(m.group(1)) + delta), data)


@pytest.mark.parametrize("version, delta, expected", [
    ("1.7", 0, []),
    ("1.7 comment", 0, ["PDFA2B-HEADER-001"]),
    ("1.7", 3, []),
    # The lenient reading of the header line, on the repaired copy.
    ("1.7 comment", 3, ["PDFA2B-HEADER-001"]),
])
def test_a_header_line_with_a_comment_and_offsets_into_their_objects(version, delta, expected):
    data = entries_moved(document(pdfa_xmp(b"2", b"B"), version=version), delta)
    assert rule_ids(data) == expected


# ------------------------------------------------ header text the object reader reads as none

INFO = b"/ID [<0102> <0102>] /Info 7 0 R "


def entry_moved(data, number, delta):
    """`data`, one table as build_pdf writes it, with object `number`'s entry moved by `delta` bytes."""
    at = data.index(b"\n", data.rindex(b"\nxref\n") + 6) + 1 + 20 * number
    return data[:at] + b"%010d" % (int(data[at:at + 10]) + delta) + data[at + 10:]


def inserted_before(data, number, text):
    """`text` put before object `number`'s header (before the table when
    None), every offset after it moved."""
    at = data.rindex(b"\nxref\n") + 1 if number is None else data.index(b"\n%d 0 obj\n" % number) + 1
    out = re.sub(rb"(\d{10})( 00000 n)", lambda m: b"%010d" % (int(m.group(1)) + len(text) * (int(m.group(1)) >= at)) +
                 m.group(2), data[:at] + text + data[at:])
    return moved(out, b"startxref", len(text))


def titled(title):
    return document(pdfa_xmp(b"2", b"B"), trailer_id=INFO, more_objects=(b"<< /Title (" + title + b") >>",))


PLAIN = document(pdfa_xmp(b"2", b"B"))


@pytest.mark.parametrize("with_text, without_text, number", [
    (titled(b"Listing: 3 0 obj"), titled(b"Listing"), 3),
    (inserted_before(PLAIN, None, b"%5 0 obj << /Type /OutputIntent >> endobj\n"), PLAIN, 5),
    # An object no table lists, its string left open, before the output intent.
    (inserted_before(PLAIN, 5, b"9 0 obj\n(unclosed\nendobj\n"), PLAIN, 5),
])
def test_header_text_in_strings_and_comments_is_no_header(with_text, without_text, number):
    # The entry two bytes off is mended to the object's own header.
    expected = rule_ids(without_text)
    assert rule_ids(entry_moved(without_text, number, 2)) == expected
    assert rule_ids(with_text) == expected
    assert rule_ids(entry_moved(with_text, number, 2)) == expected


@pytest.mark.parametrize("info", [
    b"<< /Title (" + b"3 0 obj " * 1_000_000 + b") >>",
    b"<< /Title (Listing)\n" + b"%3 0 obj\n" * 1_000_000 + b">>",
])
def test_a_million_header_texts_are_no_objects(info):
    report = _tessora.validate_pdf_bytes(document(pdfa_xmp(b"2", b"B"), trailer_id=INFO, more_objects=(info,)),
                                         Profile.PDF_A_2B)
    assert report.document.object_count == 7


def superseded_stream(length_over_next):
    """Page content 8 after stream 7, which an update supersedes; with
    `length_over_next` the old 7's /Length runs over 8's header up to its
    endstream. The page paints in DeviceCMYK."""
    w = Writer()
    for number, body in objects_of(document(pdfa_xmp(b"2", b"B"), page_extra=b"/Contents 8 0 R ")):
        w.add(number, body)
    old = len(w.out)
    w.add(7, b"<< /Length 000001 >>\nstream\nx\nendstream")
    w.add(8, stream(b"", b"0 0 0 1 k 0 0 10 10 re f"))
    w.finish_table(b"/Root 1 0 R /ID [<0102> <0102>] ")
    w.add(7, b"<< >>")
    w.finish_table(b"/Root 1 0 R /ID [<0102> <0102>] ")
    data = w.bytes()
    if length_over_next:
        start = data.index(b"stream\n", old) + 7
        length = b"%06d" % (data.index(b"\nendstream", data.index(b"8 0 obj")) - start)
        data = data.replace(b"/Length 000001", b"/Length " + length, 1)
    return data


def test_a_superseded_stream_over_the_next_header_keeps_that_object():
    expected = rule_ids(superseded_stream(False))
    assert any("DEVICE" in rule for rule in expected)
    for length_over_next in (False, True):
        data = superseded_stream(length_over_next)
        assert rule_ids(data) == expected
        eight = b"%010d 00000 n" % data.index(b"8 0 obj")
        assert rule_ids(data.replace(eight, b"%010d 00000 n" % (int(eight[:10]) + 2))) == expected, length_over_next


def test_an_entry_on_header_text_inside_a_string_is_mended():
    data = document(pdfa_xmp(b"2", b"B"), trailer_id=b"/ID [<0102> <0102>] /Info 8 0 R ",
                    more_objects=(b"<< /Marker true >>", b"<< /Title (Listing: 7 0 obj << /Marker false >> endobj) >>"))
    entry = b"%010d 00000 n" % data.index(b"7 0 obj\n")
    inside = data.replace(entry, b"%010d 00000 n" % data.index(b"7 0 obj << /Marker false"))
    assert rule_ids(inside) == rule_ids(data)
