"""ValidationReport and its parts, from real validation runs. These tests wait
for document loading: they skip themselves while the library answers every
run with the loading stand-in's error, and run as soon as it validates."""
import json

import pytest

import _tessora
from pdf_fixtures import document, pdfa_xmp, simple_pdf

Profile = _tessora.ValidationProfile
Category = _tessora.FailureCategory


def _validation_works():
    try:
        _tessora.validate_pdf_bytes(simple_pdf(), Profile.PDF_A_1B)
    except _tessora.ValidationError as error:
        return "document loading is not available yet" not in str(error)
    return True


pytestmark = pytest.mark.skipif(not _validation_works(), reason="document loading is not available yet")


@pytest.fixture(scope="module")
def report():
    return _tessora.validate_pdf_bytes(simple_pdf(pages=3, version="1.4"), Profile.PDF_A_1B)


def test_attributes(report):
    assert report.profile is Profile.PDF_A_1B
    assert report.is_compliant is (len(report.failures) == 0)
    assert report.preliminary is False
    checks = report.checks
    assert type(checks) is _tessora.ValidationCounts
    assert checks.total == 134
    assert checks.failed == len(report.failures)
    assert checks.passed == max(checks.total - checks.failed, 0)
    assert repr(checks) == f"ValidationCounts(total={checks.total}, passed={checks.passed}, failed={checks.failed})"
    assert report.checks is not report.checks


def test_document(report):
    document = report.document
    assert type(document) is _tessora.PdfDocument
    assert document.version == "1.4"
    assert document.encrypted is False
    assert document.page_count == 3
    assert document.object_count == 5
    assert repr(document) == 'PdfDocument(version="1.4", encrypted=false, page_count=3, object_count=5)'
    assert report.document is not document


def test_failures(report):
    first, second = report.failures, report.failures
    assert first is not second
    assert [repr(f) for f in first] == [repr(f) for f in second]
    first.clear()
    assert len(report.failures) == len(second)
    for failure in second:
        assert type(failure) is _tessora.ValidationFailure
        assert type(failure.category) is Category
        assert failure.category in (Category.METADATA, Category.CONFORMANCE)
        assert failure.category is getattr(Category, repr(failure.category).split(".")[1])
        assert failure.rule_id.startswith("PDFA1")
        assert repr(failure).startswith(f'ValidationFailure(rule_id="{failure.rule_id}", category=')
        if failure.object_id is not None:
            oid = failure.object_id
            assert type(oid) is _tessora.PdfObjectId
            assert repr(oid) == f"PdfObjectId({oid.object_number}, {oid.generation})"
            assert failure.object_id is not oid


def test_repr_str_exit_code(report):
    verdict = "true" if report.is_compliant else "false"
    assert repr(report) == f"ValidationReport(profile=PdfA1b, is_compliant={verdict}, failures={len(report.failures)})"
    lines = str(report).split("\n")
    assert lines[0] == "Preliminary PDF/A validation"
    assert lines[1] == "Profile: PDF/A-1b"
    checks = report.checks
    assert lines[3] == f"Checks: {checks.passed} passed, {checks.failed} failed, {checks.total} total"
    assert lines[4] == "Document: PDF 1.4, 3 page(s), 5 object(s)"
    assert str(report).endswith("\n")
    assert report.exit_code() in (0, 1, 2)
    assert report.exit_code() == (1 if report.has_operational_failure() else 0 if report.is_compliant else 2)


def test_json_from_bytes_has_no_file(report):
    text = report.to_json()
    record = json.loads(text)
    assert text == json.dumps(record, separators=(",", ":"), ensure_ascii=False)
    assert list(record)[:3] == ["profile", "valid", "failures"]
    assert record["profile"] == "1b"
    assert record["valid"] is report.is_compliant
    if "error" not in record:
        assert [(f["rule"], f["message"]) for f in record["failures"]] == [
            (f.rule_id, f.message) for f in report.failures
        ]


def test_json_from_a_path_begins_with_the_file(tmp_path, monkeypatch):
    (tmp_path / "doc.pdf").write_bytes(simple_pdf())
    monkeypatch.chdir(tmp_path)
    report = _tessora.validate_pdf("doc.pdf", Profile.PDF_A_2B)
    assert report.to_json().startswith('{"file":"doc.pdf","profile":"2b",')
    assert report.profile is Profile.PDF_A_2B


def test_compliance_answer_is_a_bool():
    assert _tessora.is_pdf_compliant_bytes(simple_pdf(), Profile.PDF_A_1B) in (True, False)


def test_exact_renderings_of_a_compliant_and_a_failing_report(tmp_path):
    compliant = _tessora.validate_pdf_bytes(document(pdfa_xmp(b"1", b"B")))
    assert str(compliant) == (
        "Preliminary PDF/A validation\n"
        "Profile: PDF/A-1b\n"
        "Result: no failures in implemented checks\n"
        "Checks: 134 passed, 0 failed, 134 total\n"
        "Document: PDF 1.4, 1 page(s), 6 object(s)\n"
    )
    assert compliant.to_json() == '{"profile":"1b","valid":true,"failures":[]}'
    assert repr(compliant) == "ValidationReport(profile=PdfA1b, is_compliant=true, failures=0)"
    assert (compliant.exit_code(), compliant.has_operational_failure()) == (0, False)

    path = tmp_path / "wrong part.pdf"
    path.write_bytes(document(pdfa_xmp(b"2", b"B")))
    failing = _tessora.validate_pdf(path, Profile.PDF_A_3B)
    message = 'XMP declares PDF/A part values ["2"], expected exactly one value 3'
    assert str(failing).splitlines()[2:] == [
        "Result: failed",
        "Checks: 145 passed, 1 failed, 146 total",
        "Document: PDF 1.4, 1 page(s), 6 object(s)",
        f"[PDFA3B-ID-PART-001] Metadata: {message} (object 4 0)",
    ]
    assert failing.to_json() == json.dumps(
        {"file": str(path), "profile": "3b", "valid": False,
         "failures": [{"rule": "PDFA3B-ID-PART-001", "message": message}]},
        separators=(",", ":"), ensure_ascii=False)
    (only,) = failing.failures
    assert repr(only) == (
        'ValidationFailure(rule_id="PDFA3B-ID-PART-001", category=Metadata, '
        'message="XMP declares PDF/A part values [\\"2\\"], expected exactly one value 3")'
    )
    assert repr(only.object_id) == "PdfObjectId(4, 0)"
    assert (failing.exit_code(), failing.has_operational_failure()) == (2, False)
