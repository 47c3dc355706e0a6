"""The import surface of _tessora: names, classes, signatures."""
import inspect
import sys

import pytest

import _tessora

NAMES = [
    "ValidationError",
    "ValidationProfile",
    "FailureCategory",
    "SafetyLimits",
    "PdfObjectId",
    "ValidationFailure",
    "ValidationCounts",
    "PdfDocument",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "validate_pdf",
    "validate_pdf_bytes",
]
CLASSES = NAMES[1:9]
FUNCTIONS = NAMES[9:]


def test_exactly_the_thirteen_names_in_order():
    own = [name for name in vars(_tessora) if not (name.startswith("__") and name.endswith("__"))]
    assert own == NAMES
    assert _tessora.__doc__ == ""


def test_exception_class():
    error = _tessora.ValidationError
    assert error.__module__ == "_tessora"
    assert error.__qualname__ == "ValidationError"
    assert error.__bases__ == (Exception,)
    assert error.__doc__ is None
    assert issubclass(error, Exception)


@pytest.mark.parametrize("name", CLASSES)
def test_classes_report_builtins_and_derive_from_object(name):
    cls = getattr(_tessora, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__bases__ == (object,)
    if name != "SafetyLimits":
        assert cls.__doc__ is None
    else:
        assert "bounds three totals, counted apart" in cls.__doc__
    with pytest.raises(TypeError):

        class Derived(cls):  # the classes are final
            pass


@pytest.mark.parametrize("name", [c for c in CLASSES if c != "SafetyLimits"])
def test_only_safety_limits_can_be_built_from_python(name):
    with pytest.raises(TypeError):
        getattr(_tessora, name)()


def test_classes_are_immutable():
    with pytest.raises(TypeError):
        _tessora.ValidationProfile.PDF_A_1B = None
    with pytest.raises(TypeError):
        _tessora.ValidationReport.extra = 1


@pytest.mark.parametrize("name", FUNCTIONS)
def test_function_signatures(name):
    function = getattr(_tessora, name)
    first = "data" if name.endswith("_bytes") else "path"
    assert function.__text_signature__ == f"({first}, profile=None, limits=None)"
    assert function.__doc__ is None
    assert function.__module__ == "_tessora"
    assert type(function).__name__ == "builtin_function_or_method"
    parameters = inspect.signature(function).parameters
    assert list(parameters) == [first, "profile", "limits"]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in parameters.values())


def test_class_signatures():
    assert _tessora.SafetyLimits.__text_signature__ == (
        "(*, max_input_size=None, max_decoded_stream_size=None, max_total_decoded_content_size=None, "
        "max_object_count=None, max_reference_depth=None, max_xref_revisions=None)"
    )
    for method in ("has_operational_failure", "exit_code", "to_json"):
        assert getattr(_tessora.ValidationReport, method).__text_signature__ == "($self)"


def test_class_members():
    def public(cls):
        return sorted(n for n in vars(cls) if not n.startswith("__"))

    assert public(_tessora.PdfObjectId) == ["generation", "object_number"]
    assert public(_tessora.ValidationFailure) == ["category", "message", "object_id", "rule_id"]
    assert public(_tessora.ValidationCounts) == ["failed", "passed", "total"]
    assert public(_tessora.PdfDocument) == ["encrypted", "object_count", "page_count", "version"]
    assert public(_tessora.ValidationReport) == sorted(
        ["profile", "is_compliant", "preliminary", "checks", "document", "failures",
         "has_operational_failure", "exit_code", "to_json"]
    )
    assert public(_tessora.SafetyLimits) == sorted(
        ["DEFAULT_MAX_INPUT_SIZE", "DEFAULT_MAX_DECODED_STREAM_SIZE", "DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE",
         "DEFAULT_MAX_OBJECT_COUNT", "DEFAULT_MAX_REFERENCE_DEPTH", "DEFAULT_MAX_XREF_REVISIONS",
         "max_input_size", "max_decoded_stream_size", "max_total_decoded_content_size", "max_object_count",
         "max_reference_depth", "max_xref_revisions"]
    )


def test_sub_interpreters_are_refused():
    # Types and enumeration instances are shared by the whole process, so the
    # module declares that it cannot be loaded into a second interpreter.
    import subprocess
    import sys
    import textwrap

    code = textwrap.dedent("""
        try:
            import _interpreters as interpreters
            interp = interpreters.create()
            failure = interpreters.exec(interp, "import _tessora")
            print(failure.type.__name__ if failure else "loaded")
        except ImportError:
            import _xxsubinterpreters as interpreters
            interp = interpreters.create()
            try:
                interpreters.run_string(interp, "import _tessora")
                print("loaded")
            except interpreters.RunFailedError as error:
                print("ImportError" if "ImportError" in str(error) else str(error))
    """)
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    if result.returncode != 0 and "No module named '_xxsubinterpreters'" in result.stderr:
        pytest.skip("this interpreter has no sub-interpreter module")
    assert result.stdout.strip() == "ImportError", result.stderr


def test_module_definition():
    # Read the definition that PyInit__tessora hands to the interpreter:
    # name, empty documentation, no state, no functions of its own, and
    # exactly two slots, the exec step and the lock-free declaration (the
    # latter exists from CPython 3.13 on; older versions get the exec step alone).
    import ctypes

    py_mod_exec, py_mod_gil, py_mod_gil_not_used = 2, 4, 1
    library = ctypes.PyDLL(_tessora.__file__)
    library.PyInit__tessora.restype = ctypes.c_void_p
    definition = library.PyInit__tessora()
    word = ctypes.sizeof(ctypes.c_void_p)
    # PyModuleDef_Base is the object header, m_init, m_index and m_copy.
    fields = (ctypes.c_void_p * 5).from_address(definition + object.__basicsize__ + 3 * word)
    name, doc, size, methods, slots = fields
    assert ctypes.string_at(name) == b"_tessora"
    assert ctypes.string_at(doc) == b""
    assert size is None and methods is None
    found = []
    while (kind := ctypes.c_int.from_address(slots).value) != 0:
        found.append((kind, ctypes.c_void_p.from_address(slots + word).value))
        slots += 2 * word
    if sys.version_info < (3, 13):
        assert [kind for kind, _ in found] == [py_mod_exec]
        return
    assert [kind for kind, _ in found] == [py_mod_exec, py_mod_gil]
    assert found[1][1] == py_mod_gil_not_used
