"""Whole validations of files whose cross-reference offsets need care: bytes
before the header counted or not, section offsets on the white space before
their section, cross-reference stream entries for objects that stand nowhere
or for the stream itself, and header lines with bytes after the version."""
import re
import struct

import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, UA_TAGGED, document, pdfa_xmp, structure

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
        """A cross-reference stream object listing `listed` (number, offset or None)."""
        data = b"".join(struct.pack(">BIH", 0, 0, 65535) if offset is None else struct.pack(">BIH", 1, offset, 0)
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
