"""Encrypted documents through the module's functions: a PDF/UA-1 document
encrypted with AES-256 (revision 6) that the empty password opens is read
whole; one with a user password cannot be read, which PDF/A reports as its
one failure and PDF/UA-1, which allows encryption, as an error."""
import pytest

import _tessora
from pdf_fixtures import encrypted_ua_document

Profile = _tessora.ValidationProfile

CANNOT_READ = "document is encrypted and cannot be read: a user password is required"


@pytest.fixture(scope="module")
def locked(tmp_path_factory):
    data = encrypted_ua_document(b"user")
    path = tmp_path_factory.mktemp("encrypted") / "locked.pdf"
    path.write_bytes(data)
    return data, path


def test_the_fixture_hides_what_pdfua_reads():
    data = encrypted_ua_document(b"user")
    assert b"/StructTreeRoot 7 0 R" in data and b"/DisplayDocTitle true" in data
    assert b"pdfuaid" not in data and b"/Encrypt 9 0 R" in data


@pytest.mark.parametrize("call", [
    lambda data, path: _tessora.validate_pdf_bytes(data, Profile.PDF_UA_1),
    lambda data, path: _tessora.validate_pdf(path, Profile.PDF_UA_1),
    lambda data, path: _tessora.is_pdf_compliant_bytes(data, Profile.PDF_UA_1),
    lambda data, path: _tessora.is_pdf_compliant(path, Profile.PDF_UA_1),
], ids=["validate_pdf_bytes", "validate_pdf", "is_pdf_compliant_bytes", "is_pdf_compliant"])
def test_pdfua_cannot_judge_a_document_it_cannot_read(locked, call):
    with pytest.raises(_tessora.ValidationError) as raised:
        call(*locked)
    assert str(raised.value) == CANNOT_READ


def test_pdfa_reports_the_encryption_alone(locked):
    data, path = locked
    report = _tessora.validate_pdf(path, Profile.PDF_A_2B)
    assert [(f.rule_id, f.message) for f in report.failures] == [
        ("PDFA2B-ENCRYPTION-001", "PDF/A-1b does not permit encryption")]
    assert (report.checks.total, report.checks.failed) == (2, 1)
    assert report.document.encrypted
    assert _tessora.is_pdf_compliant_bytes(data, Profile.PDF_A_2B) is False


def test_without_a_profile_nothing_readable_declares_one(locked):
    data, _ = locked
    for call in (_tessora.validate_pdf_bytes, _tessora.is_pdf_compliant_bytes):
        with pytest.raises(_tessora.ValidationError, match="^document does not declare a PDF/A or PDF/UA"):
            call(data)


def test_the_empty_user_password_opens_the_document_whole():
    data = encrypted_ua_document(b"")
    # The profile comes from the decrypted XMP.
    report = _tessora.validate_pdf_bytes(data)
    assert report.profile == Profile.PDF_UA_1
    assert report.document.encrypted
    assert report.is_compliant, [(f.rule_id, f.message) for f in report.failures]
    assert _tessora.is_pdf_compliant_bytes(data, Profile.PDF_UA_1) is True
    pdfa = _tessora.validate_pdf_bytes(data, Profile.PDF_A_2B)
    assert "PDFA2B-ENCRYPTION-001" in [f.rule_id for f in pdfa.failures]
    assert pdfa.checks.total > 2
