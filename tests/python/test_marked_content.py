"""Marked content on a tagged PDF/UA-1 page, end to end: untagged painting,
artifacts, and Span and text language from content or the structure tree."""
import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, build_pdf, icc_profile, stream

Profile = _tessora.ValidationProfile


def tagged_page(content, catalog_lang=b"/Lang (en) ", paragraph_extra=b""):
    """A PDF/UA-1 document whose one page shows `content`; paragraph 8 owns MCID 0."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [5 0 R] " + catalog_lang +
        b"/MarkInfo << /Marked true >> /StructTreeRoot 7 0 R /ViewerPreferences << /DisplayDocTitle true >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 9 0 R >>",
        stream(b"/Type /Metadata /Subtype /XML", PDFUA_XMP),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        stream(b"/N 3", icc_profile()),
        b"<< /Type /StructTreeRoot /K [8 0 R] >>",
        b"<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 " + paragraph_extra + b">>",
        stream(b"", content),
    ]
    report = _tessora.validate_pdf_bytes(build_pdf(objects, trailer_extra=b"/ID [<0102> <0102>] "), Profile.PDF_UA_1)
    return [(f.rule_id, f.message) for f in report.failures]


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
