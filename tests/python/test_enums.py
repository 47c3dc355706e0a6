"""ValidationProfile and FailureCategory: shared instances, repr, int, equality, hashing."""
import operator
import os
import subprocess
import sys

import pytest

import _tessora
from siphash import python_hash_of, siphash13

Profile = _tessora.ValidationProfile
Category = _tessora.FailureCategory

PROFILES = ["PDF_A_1B", "PDF_A_1A", "PDF_A_2B", "PDF_A_2A", "PDF_A_2U", "PDF_A_3B", "PDF_A_3A",
            "PDF_A_3U", "PDF_A_4", "PDF_A_4E", "PDF_A_4F", "PDF_UA_1", "PDF_UA_2"]
CATEGORIES = ["OPERATIONAL", "PARSER", "METADATA", "CONFORMANCE"]
ENUMS = [(Profile, PROFILES), (Category, CATEGORIES)]


@pytest.mark.parametrize("cls, names", ENUMS)
def test_constants_in_order_with_numbers_and_reprs(cls, names):
    assert [n for n in vars(cls) if n.isupper()] == names
    for number, name in enumerate(names):
        member = getattr(cls, name)
        assert type(member) is cls
        assert int(member) == number
        assert repr(member) == f"{cls.__name__}.{name}"
        assert str(member) == repr(member)
        assert getattr(cls, name) is member  # one shared instance per variant


def test_examples():
    assert int(Profile.PDF_A_2U) == 4
    assert repr(Profile.PDF_A_2U) == "ValidationProfile.PDF_A_2U"
    assert repr(Profile.PDF_A_4) == "ValidationProfile.PDF_A_4"
    assert repr(Category.CONFORMANCE) == "FailureCategory.CONFORMANCE"


def test_equality_is_by_variant_within_the_class_only():
    assert Profile.PDF_A_1B == Profile.PDF_A_1B
    assert Profile.PDF_A_1B != Profile.PDF_A_1A
    assert not (Profile.PDF_A_1B != Profile.PDF_A_1B)
    assert (Profile.PDF_A_1B == 0) is False
    assert (0 == Profile.PDF_A_1B) is False
    assert Profile.PDF_A_1B != 0
    assert (Category.OPERATIONAL == Profile.PDF_A_1B) is False  # both number 0


@pytest.mark.parametrize("compare", [operator.lt, operator.le, operator.gt, operator.ge])
def test_ordering_raises(compare):
    with pytest.raises(TypeError):
        compare(Profile.PDF_A_1B, Profile.PDF_A_1A)
    with pytest.raises(TypeError):
        compare(Category.PARSER, 1)


def test_not_usable_as_an_index():
    with pytest.raises(TypeError):
        operator.index(Profile.PDF_A_1A)
    with pytest.raises(TypeError):
        ["a", "b"][Profile.PDF_A_1A]


def test_usable_as_dictionary_keys():
    table = {Profile.PDF_A_1B: "b", Profile.PDF_A_1A: "a", Category.OPERATIONAL: "o"}
    assert table[Profile.PDF_A_1B] == "b"
    assert table[Category.OPERATIONAL] == "o"
    assert len(table) == 3


def test_siphash_implementation_matches_the_interpreter():
    # The interpreter hashes bytes with SipHash-1-3; with PYTHONHASHSEED=0 its
    # keys are zero, which checks the test's own implementation independently.
    if sys.hash_info.algorithm != "siphash13":
        pytest.skip("interpreter does not hash with SipHash-1-3")
    messages = [b"\x00" * 8, b"\x07" + b"\x00" * 7, b"abc", b"0123456789abcdef!"]
    code = "import sys; print([hash(m) for m in %r])" % (messages,)
    env = dict(os.environ, PYTHONHASHSEED="0")
    output = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    expected = eval(output.stdout)
    width = sys.hash_info.width
    ours = []
    for m in messages:
        h = siphash13(m) & ((1 << width) - 1)
        if h >= 1 << (width - 1):
            h -= 1 << width
        ours.append(-2 if h == -1 else h)
    assert ours == expected


@pytest.mark.parametrize("cls, names", ENUMS)
def test_hash_is_siphash13_of_the_variant_number(cls, names):
    for number, name in enumerate(names):
        assert hash(getattr(cls, name)) == python_hash_of(number)


def test_hash_is_the_same_in_every_process():
    code = "import _tessora; print(hash(_tessora.ValidationProfile.PDF_UA_1), hash(_tessora.FailureCategory.PARSER))"
    runs = set()
    for seed in ("1", "2"):
        env = dict(os.environ, PYTHONHASHSEED=seed)
        runs.add(subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                                check=True).stdout)
    assert runs == {f"{hash(Profile.PDF_UA_1)} {hash(Category.PARSER)}\n"}
