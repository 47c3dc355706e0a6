"""SafetyLimits: keyword-only constructor, defaults, conversion, assignment, repr."""
import pytest

import _tessora

SafetyLimits = _tessora.SafetyLimits
FIELDS = ["max_input_size", "max_decoded_stream_size", "max_total_decoded_content_size",
          "max_object_count", "max_reference_depth", "max_xref_revisions"]
DEFAULTS = [268435456, 33554432, 268435456, 1000000, 256, 1024]
U64_MAX = 2**64 - 1


def test_defaults_and_class_constants():
    limits = SafetyLimits()
    assert [getattr(limits, f) for f in FIELDS] == DEFAULTS
    constants = [n for n in vars(SafetyLimits) if n.startswith("DEFAULT_")]
    assert constants == ["DEFAULT_" + f.upper() for f in FIELDS]
    assert [getattr(SafetyLimits, c) for c in constants] == DEFAULTS
    assert repr(limits) == (
        "SafetyLimits(max_input_size=268435456, max_decoded_stream_size=33554432, "
        "max_total_decoded_content_size=268435456, max_object_count=1000000, max_reference_depth=256, "
        "max_xref_revisions=1024)"
    )


def test_keyword_only_constructor():
    limits = SafetyLimits(max_object_count=10, max_reference_depth=None)
    assert [getattr(limits, f) for f in FIELDS] == [268435456, 33554432, 268435456, 10, 256, 1024]
    with pytest.raises(TypeError):
        SafetyLimits(1)
    with pytest.raises(TypeError):
        SafetyLimits(max_pages=1)


@pytest.mark.parametrize("field", FIELDS)
@pytest.mark.parametrize(
    "value, accepted",
    [(0, True), (1, True), (True, True), (U64_MAX, True),
     (-1, OverflowError), (2**64, OverflowError), (1.0, TypeError), ("5", TypeError), (b"5", TypeError)],
)
def test_conversion_table(field, value, accepted):
    if accepted is True:
        assert getattr(SafetyLimits(**{field: value}), field) == value
        limits = SafetyLimits()
        setattr(limits, field, value)
        assert getattr(limits, field) == value
        return
    with pytest.raises(accepted) as raised:
        SafetyLimits(**{field: value})
    assert f"'{field}'" in str(raised.value)
    limits = SafetyLimits()
    with pytest.raises(accepted) as raised:
        setattr(limits, field, value)
    assert f"'{field}'" in str(raised.value)
    assert getattr(limits, field) == DEFAULTS[FIELDS.index(field)]


def test_first_failing_parameter_in_table_order_is_reported():
    with pytest.raises(OverflowError, match="max_decoded_stream_size"):
        SafetyLimits(max_xref_revisions=-1, max_decoded_stream_size=-1)


def test_assignment_and_none():
    limits = SafetyLimits()
    limits.max_reference_depth = 10
    assert limits.max_reference_depth == 10
    with pytest.raises(TypeError, match="max_reference_depth"):
        limits.max_reference_depth = None
    assert limits.max_reference_depth == 10
    assert "max_reference_depth=10," in repr(limits)


def test_deletion_and_unknown_attributes_refused():
    limits = SafetyLimits()
    with pytest.raises(AttributeError):
        del limits.max_object_count
    assert limits.max_object_count == 1000000
    with pytest.raises(AttributeError):
        limits.max_pages = 3


def test_objects_are_independent_and_compare_by_identity():
    a, b = SafetyLimits(), SafetyLimits()
    a.max_object_count = 1
    assert b.max_object_count == 1000000
    assert a != b and a == a
