"""The type stub shipped with the wheel (_tessora-stubs/__init__.pyi) declares
exactly the module's names, with the functions' and methods' parameters."""
import ast
import builtins
import inspect
from pathlib import Path

import pytest

import _tessora

STUB = Path(__file__).resolve().parents[2] / "src" / "python" / "_tessora-stubs" / "__init__.pyi"
TREE = ast.parse(STUB.read_text())
STUB_CLASSES = {node.name: node for node in TREE.body if isinstance(node, ast.ClassDef)}
STUB_FUNCTIONS = {node.name: node for node in TREE.body if isinstance(node, ast.FunctionDef)}


def public(names):
    return {name for name in names if not name.startswith("_")}


def members(cls):
    """Name -> node of what a stub class declares: attributes, properties, methods."""
    found = {}
    for node in cls.body:
        if isinstance(node, ast.FunctionDef):
            found[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            found[node.target.id] = node
    return found


def documented(body, index):
    """Whether body[index] has a docstring: in its own body, or as the string
    statement right after an attribute."""
    node = body[index]
    if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
        return ast.get_docstring(node) is not None
    following = body[index + 1] if index + 1 < len(body) else None
    return isinstance(following, ast.Expr) and isinstance(following.value, ast.Constant) \
        and isinstance(following.value.value, str)


def stub_parameters(function):
    arguments = function.args
    listed = ([(a.arg, "POSITIONAL_ONLY") for a in arguments.posonlyargs] +
              [(a.arg, "POSITIONAL_OR_KEYWORD") for a in arguments.args] +
              [(a.arg, "KEYWORD_ONLY") for a in arguments.kwonlyargs])
    return [entry for entry in listed if entry[0] not in ("self", "cls")]


def runtime_parameters(callable_object):
    return [(name, parameter.kind.name) for name, parameter in inspect.signature(callable_object).parameters.items()
            if name != "self"]


def test_the_stub_declares_every_name_of_the_module_and_no_other():
    assert set(STUB_CLASSES) | set(STUB_FUNCTIONS) == public(dir(_tessora))


@pytest.mark.parametrize("name", sorted(STUB_CLASSES))
def test_a_stub_class_declares_the_class_members_and_no_other(name):
    cls = getattr(_tessora, name)
    stub = STUB_CLASSES[name]
    declared = members(stub)
    bases = [getattr(builtins, base.id) for base in stub.bases] or [object]
    assert list(cls.__bases__) == bases
    inherited = set().union(*(dir(base) for base in bases))
    assert public(declared) == public(set(dir(cls)) - inherited)
    # Special methods the stub promises (int(), ==, hash(), str()) are the class's own.
    for special in set(declared) - public(declared):
        assert special in vars(cls), special
    assert ast.get_docstring(stub)
    for index, node in enumerate(stub.body):
        if isinstance(node, (ast.FunctionDef, ast.AnnAssign)):
            assert documented(stub.body, index), ast.unparse(node)


def test_parameters_match_the_text_signatures():
    for name, function in STUB_FUNCTIONS.items():
        assert stub_parameters(function) == runtime_parameters(getattr(_tessora, name)), name
        assert ast.get_docstring(function), name
    for class_name, stub in STUB_CLASSES.items():
        cls = getattr(_tessora, class_name)
        for name, node in members(stub).items():
            if name == "__new__":
                assert stub_parameters(node) == runtime_parameters(cls)
            elif isinstance(node, ast.FunctionDef) and name in public(vars(cls)) \
                    and not any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list):
                assert stub_parameters(node) == runtime_parameters(getattr(cls, name)), f"{class_name}.{name}"


def test_stub_constants_hold_the_module_values():
    for node in STUB_CLASSES["SafetyLimits"].body:
        if isinstance(node, ast.AnnAssign) and node.value is not None:
            assert ast.literal_eval(node.value) == getattr(_tessora.SafetyLimits, node.target.id), node.target.id
