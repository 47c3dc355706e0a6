"""Marked content on a tagged PDF/UA-1 page, end to end: untagged painting,
artifacts, and Span and text language from content or the structure tree."""
import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, build_pdf, icc_profile, stream

Profile = _tessora.ValidationProfile


def tagged_page_failures(content, catalog_lang=b"/Lang (en) ", paragraph_extra=b""):
    """The failures of a PDF/UA-1 document whose one page shows `content`,
    or, given a list, a /Contents array of streams 9, 10, ... holding its
    parts; paragraph 8 owns MCID 0."""
    parts = content if isinstance(content, list) else [content]
    contents = b"[" + b" ".join(b"%d 0 R" % (9 + i) for i in range(len(parts))) + b"]"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [5 0 R] " + catalog_lang +
        b"/MarkInfo << /Marked true >> /StructTreeRoot 7 0 R /ViewerPreferences << /DisplayDocTitle true >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents " + contents + b" >>",
        stream(b"/Type /Metadata /Subtype /XML", PDFUA_XMP),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        stream(b"/N 3", icc_profile()),
        b"<< /Type /StructTreeRoot /K [8 0 R] >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 " + paragraph_extra + b">>",
        *[stream(b"", part) for part in parts],
    ]
    report = _tessora.validate_pdf_bytes(build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] "), Profile.PDF_UA_1)
    return report.failures


def tagged_page(content, catalog_lang=b"/Lang (en) ", paragraph_extra=b""):
    return [(f.rule_id, f.message) for f in tagged_page_failures(content, catalog_lang, paragraph_extra)]


@pytest.mark.parametrize("content", [
    b"0 g /P <</MCID 0>> BDC 0 0 10 10 re f EMC",
    b"0 g /Artifact BMC 0 0 10 10 re f EMC",
])
def test_tagged_and_artifact_painting_pass(content):
    assert tagged_page(content) == []


def test_untagged_painting_fails_content_tagging():
    assert tagged_page(b"0 g /P <</MCID 0>> BDC EMC 0 0 10 10 re f") == [
        ("PDFUA1-CONTENT-TAGGING-001",
         "page 1 contains path painting that is neither /Artifact nor tagged real content")]


def test_nested_artifacts_and_tagged_content_fail():
    rules = [rule for rule, _ in tagged_page(
        b"/P <</MCID 0>> BDC /Artifact BMC EMC EMC /Artifact BMC /P <</MCID 0>> BDC EMC EMC")]
    assert rules == ["PDFUA1-ARTIFACT-NESTED-001", "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001"]


SPAN = b"/Span <</MCID 0 /ActualText (x)>> BDC EMC"


def span_rules(failures):
    return [rule for rule, _ in failures if rule.startswith("PDFUA1-SPAN") or rule == "PDFUA1-TEXT-LANGUAGE-001"]


def test_a_span_without_any_language_fails():
    assert span_rules(tagged_page(SPAN, catalog_lang=b"")) == ["PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001"]


@pytest.mark.parametrize("catalog_lang, paragraph_extra, content", [
    (b"/Lang (en) ", b"", SPAN),                                       # the catalog's language
    (b"", b"/Lang (en) ", SPAN),                                       # the structure element's
    (b"", b"", b"/Span <</MCID 0 /ActualText (x) /Lang (en)>> BDC EMC"),  # its own
])
def test_a_span_with_a_language_from_anywhere_passes(catalog_lang, paragraph_extra, content):
    assert span_rules(tagged_page(content, catalog_lang, paragraph_extra)) == []


def test_an_empty_language_tag_in_a_property_list_fails():
    messages = [message for _, message in tagged_page(b"/P <</MCID 0 /Lang ()>> BDC EMC")]
    assert messages == ["page 1 marked-content property list /Lang is not an RFC 1766 language identifier"]


UNTAGGED = ("PDFUA1-CONTENT-TAGGING-001",
            "page 1 contains path painting that is neither /Artifact nor tagged real content")


@pytest.mark.parametrize("parts, expected, objects", [
    # A property list in one stream, its BDC in the next.
    ([b"0 g /P <</MCID 0>>", b"BDC 0 0 10 10 re f EMC"], [], []),
    # A property list divided inside its dictionary, then painting outside
    # the sequence whose operands stand in the stream before its operator.
    ([b"0 g /P <</MCID 0 /Lang (", b")>> BDC 0 0 10 10 re f EMC 0 0 5 5 re", b"f"],
     [UNTAGGED,
      ("PDFUA1-LANGUAGE-TAG-001", "page 1 marked-content property list /Lang is not an RFC 1766 language identifier")],
     [11, None]),
    # A comment without an end of line ends with its stream.
    ([b"0 g % a comment", b"0 0 10 10 re f"], [UNTAGGED], [10]),
])
def test_a_page_content_array_reads_as_one_stream(parts, expected, objects):
    """The page's streams read as one: the findings of the same content in
    one stream, each naming the stream that holds its operator."""
    failures = tagged_page_failures(parts)
    assert [(f.rule_id, f.message) for f in failures] == expected
    assert tagged_page(b"\n".join(parts)) == expected
    assert [f.object_id.object_number if f.object_id else None for f in failures] == objects


def test_a_stream_whose_string_never_closes_silences_no_other_stream():
    """Streams that do not read as one are read each on its own, as a page's
    streams always were: the damaged one is passed over."""
    failures = tagged_page_failures([b"0 g /P <</MCID 0>> BDC 0 0 10 10 re f EMC", b"(open", b"0 0 10 10 re f"])
    assert [(f.rule_id, f.message, f.object_id.object_number) for f in failures] == [(*UNTAGGED, 11)]


def pages_sharing_a_stream(shared, own, pages=3, copies=False):
    """The failures of a PDF/UA-1 document whose pages each hold the
    /Contents array [shared own]: one stream `shared` for every page, or
    with `copies` a copy of it for each page."""
    first_page = 9
    kids = b" ".join(b"%d 0 R" % (first_page + 3 * i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [5 0 R] /Lang (en) "
        b"/MarkInfo << /Marked true >> /StructTreeRoot 7 0 R /ViewerPreferences << /DisplayDocTitle true >> >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
        stream(b"", shared),
        stream(b"/Type /Metadata /Subtype /XML", PDFUA_XMP),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        stream(b"/N 3", icc_profile()),
        b"<< /Type /StructTreeRoot /K [8 0 R] >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 9 0 R /K 0 >>",
    ]
    for i in range(pages):
        page = first_page + 3 * i
        first = b"%d 0 R" % (page + 2) if copies else b"3 0 R"
        objects += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents [" + first +
                    b" %d 0 R] >>" % (page + 1), stream(b"", own), stream(b"", shared)]
    report = _tessora.validate_pdf_bytes(build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] "), Profile.PDF_UA_1)
    return [(f.rule_id, f.message) for f in report.failures]


@pytest.mark.parametrize("shared, own", [
    # Each stream ends an operation: read one by one, what is shared replays.
    (b"/Artifact BMC 0 0 10 10 re f", b"EMC\n"),
    (b"0 g", b"/Artifact BMC 0 0 10 10 re f EMC"),
    # The shared stream leaves its operand to the next stream's operator,
    # or ends in a comment, on every page.
    (b"0 g /Artifact", b"BMC 0 0 10 10 re f EMC"),
    (b"/Artifact BMC 0 0 10 10 re f % ends here", b"EMC"),
])
def test_pages_that_share_a_stream_of_their_arrays_read_as_pages_with_copies(shared, own):
    """Findings name the first page that has them: pages after the first
    that read their shared stream otherwise would show here."""
    assert pages_sharing_a_stream(shared, own) == pages_sharing_a_stream(shared, own, copies=True) == []
