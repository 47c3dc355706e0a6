"""PDF/A and PDF/UA validation: four functions, the report classes, the limits and the error.

Each function releases the interpreter lock while it validates, so threads of one process validate in parallel.
"""

import os
from typing import ClassVar, Final, final

@final
class ValidationError(Exception):
    """Every input, limit and loading problem, a missing or invalid profile declaration, a profile not implemented yet,
    and under PDF/UA-1 a document encrypted so that it cannot be read."""

@final
class ValidationProfile:
    """A validation profile: one shared instance each, compared with == or is; int() gives its number."""

    PDF_A_1B: ClassVar[ValidationProfile]
    """PDF/A-1b, number 0."""
    PDF_A_1A: ClassVar[ValidationProfile]
    """PDF/A-1a, number 1."""
    PDF_A_2B: ClassVar[ValidationProfile]
    """PDF/A-2b, number 2."""
    PDF_A_2A: ClassVar[ValidationProfile]
    """PDF/A-2a, number 3."""
    PDF_A_2U: ClassVar[ValidationProfile]
    """PDF/A-2u, number 4."""
    PDF_A_3B: ClassVar[ValidationProfile]
    """PDF/A-3b, number 5."""
    PDF_A_3A: ClassVar[ValidationProfile]
    """PDF/A-3a, number 6."""
    PDF_A_3U: ClassVar[ValidationProfile]
    """PDF/A-3u, number 7."""
    PDF_A_4: ClassVar[ValidationProfile]
    """PDF/A-4, number 8; not implemented yet: validating against it raises ValidationError."""
    PDF_A_4E: ClassVar[ValidationProfile]
    """PDF/A-4e, number 9; not implemented yet: validating against it raises ValidationError."""
    PDF_A_4F: ClassVar[ValidationProfile]
    """PDF/A-4f, number 10; not implemented yet: validating against it raises ValidationError."""
    PDF_UA_1: ClassVar[ValidationProfile]
    """PDF/UA-1, number 11."""
    PDF_UA_2: ClassVar[ValidationProfile]
    """PDF/UA-2, number 12; not implemented yet: validating against it raises ValidationError."""
    def __int__(self) -> int:
        """The profile's number, 0 to 12."""
    def __eq__(self, value: object, /) -> bool:
        """True for the same profile; False for anything that is not a ValidationProfile."""
    def __hash__(self) -> int:
        """The same value in every process."""

@final
class FailureCategory:
    """The category of a reported failure: one shared instance each; int() gives its number.

    Validations report only METADATA and CONFORMANCE; OPERATIONAL and PARSER complete the vocabulary.
    """

    OPERATIONAL: ClassVar[FailureCategory]
    """Number 0; no validation reports it (one that cannot finish raises ValidationError); it would make the exit code 1."""
    PARSER: ClassVar[FailureCategory]
    """Number 1; no validation reports it (a file that does not load raises ValidationError)."""
    METADATA: ClassVar[FailureCategory]
    """A failed XMP, identification or metadata-stream rule, number 2."""
    CONFORMANCE: ClassVar[FailureCategory]
    """Any other failed rule, number 3."""
    def __int__(self) -> int:
        """The category's number, 0 to 3."""
    def __eq__(self, value: object, /) -> bool:
        """True for the same category; False for anything that is not a FailureCategory."""
    def __hash__(self) -> int:
        """The same value in every process."""

@final
class SafetyLimits:
    """The bounds of one validation; passing one ends it with a ValidationError that names it."""

    DEFAULT_MAX_INPUT_SIZE: Final = 268435456
    """Default of max_input_size: 256 MB."""
    DEFAULT_MAX_DECODED_STREAM_SIZE: Final = 33554432
    """Default of max_decoded_stream_size: 32 MB."""
    DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE: Final = 268435456
    """Default of max_total_decoded_content_size: 256 MB."""
    DEFAULT_MAX_OBJECT_COUNT: Final = 1000000
    """Default of max_object_count."""
    DEFAULT_MAX_REFERENCE_DEPTH: Final = 256
    """Default of max_reference_depth."""
    DEFAULT_MAX_XREF_REVISIONS: Final = 1024
    """Default of max_xref_revisions."""
    max_input_size: int
    """Largest input in bytes."""
    max_decoded_stream_size: int
    """Largest decoded size in bytes of any one stream."""
    max_total_decoded_content_size: int
    """Largest sum in bytes of each of three totals of decoded streams: content; fonts and CMaps; all others."""
    max_object_count: int
    """Most objects in the file, and most objects that the walks of one validation visit."""
    max_reference_depth: int
    """Longest chain of indirect references, and deepest nesting of parsed values."""
    max_xref_revisions: int
    """Most cross-reference sections followed."""
    def __new__(
        cls,
        *,
        max_input_size: int | None = None,
        max_decoded_stream_size: int | None = None,
        max_total_decoded_content_size: int | None = None,
        max_object_count: int | None = None,
        max_reference_depth: int | None = None,
        max_xref_revisions: int | None = None,
    ) -> SafetyLimits:
        """The defaults, with the limits given (None: the default) in their place."""

@final
class PdfObjectId:
    """The number and generation of an indirect object."""

    @property
    def object_number(self) -> int:
        """The object number."""
    @property
    def generation(self) -> int:
        """The generation number."""

@final
class ValidationFailure:
    """One failed rule, with its first finding."""

    @property
    def rule_id(self) -> str:
        """The rule identifier, such as PDFA2B-TRAILER-ID-001."""
    @property
    def message(self) -> str:
        """The finding, an English sentence."""
    @property
    def object_id(self) -> PdfObjectId | None:
        """The object to blame, or None when the finding concerns no single object."""
    @property
    def category(self) -> FailureCategory:
        """The failure's category."""

@final
class ValidationCounts:
    """How many of the profile's implemented checks passed and failed."""

    @property
    def total(self) -> int:
        """The profile's implemented checks."""
    @property
    def passed(self) -> int:
        """total minus failed, and 0 when more failed than there are checks."""
    @property
    def failed(self) -> int:
        """The number of failures reported."""

@final
class PdfDocument:
    """A summary of the validated document."""

    @property
    def version(self) -> str:
        """The version of the file's header, such as 1.7."""
    @property
    def encrypted(self) -> bool:
        """Whether the file is encrypted."""
    @property
    def page_count(self) -> int:
        """The number of pages."""
    @property
    def object_count(self) -> int:
        """The number of objects in the file."""

@final
class ValidationReport:
    """The result of one validation; str() is the text report."""

    @property
    def profile(self) -> ValidationProfile:
        """The profile validated against: the one given, else the one the document declares."""
    @property
    def is_compliant(self) -> bool:
        """True exactly when no rule failed."""
    @property
    def preliminary(self) -> bool:
        """Always False."""
    @property
    def checks(self) -> ValidationCounts:
        """The check counts."""
    @property
    def document(self) -> PdfDocument | None:
        """The document summary."""
    @property
    def failures(self) -> list[ValidationFailure]:
        """A new list of the failed rules, one each, ordered by rule identifier."""
    def has_operational_failure(self) -> bool:
        """Whether some failure has the category OPERATIONAL, which no validation reports."""
    def exit_code(self) -> int:
        """0 compliant, 2 not compliant (1 when some failure is OPERATIONAL, which no validation reports)."""
    def to_json(self) -> str:
        """The report as compact JSON: file (path validations only), profile, valid and failures (rule and message each).

        An OPERATIONAL or PARSER failure, which no validation reports, would empty failures and add error.
        """

def is_pdf_compliant(
    path: str | os.PathLike[str], profile: ValidationProfile | None = None, limits: SafetyLimits | None = None
) -> bool:
    """Whether the PDF file at path complies with the profile (None: the one it declares); raises ValidationError."""

def is_pdf_compliant_bytes(
    data: bytes, profile: ValidationProfile | None = None, limits: SafetyLimits | None = None
) -> bool:
    """Whether the PDF in data complies with the profile (None: the one it declares); raises ValidationError."""

def validate_pdf(
    path: str | os.PathLike[str], profile: ValidationProfile | None = None, limits: SafetyLimits | None = None
) -> ValidationReport:
    """The report of the PDF file at path under the profile (None: the one it declares); raises ValidationError."""

def validate_pdf_bytes(
    data: bytes, profile: ValidationProfile | None = None, limits: SafetyLimits | None = None
) -> ValidationReport:
    """The report of the PDF in data under the profile (None: the one it declares); raises ValidationError."""
