"""The package as pip installed it: where it lies, its version, its stubs against the module
and under mypy, and every function's signature in its docstring."""

import ast
import importlib.metadata
import inspect
import os
import subprocess
import sys
from pathlib import Path

import pytest

import hidden_lines
import hidden_lines.dask
from hidden_lines import _envelope

PACKAGE = Path(hidden_lines.__file__).parent


def test_installed_in_the_environment_with_the_programs_version():
    assert PACKAGE.is_relative_to(Path(sys.prefix)) and sys.prefix != sys.base_prefix
    assert hidden_lines.__version__ == importlib.metadata.version("hidden_lines")
    program = os.environ.get("HIDDEN_LINES_PROGRAM")
    if program:
        printed = subprocess.run([program, "--version"], stdout=subprocess.PIPE, text=True,
                                 check=True).stdout
        assert printed == f"hidden_lines {hidden_lines.__version__}\n"


def stub_parameters(stub):
    """Every function and method of a stub file with its parameters' names, '*' before those
    that are keyword-only: {'evaluate': [...], 'DynamicEnvelope.at': [...]}."""
    functions = {}

    def parameters(node):
        names = [arg.arg for arg in node.args.args if arg.arg != "self"]
        return names + (["*"] if node.args.kwonlyargs else []) + \
            [arg.arg for arg in node.args.kwonlyargs]

    for node in ast.parse((PACKAGE / stub).read_text()).body:
        if isinstance(node, ast.FunctionDef):
            functions[node.name] = parameters(node)
        if isinstance(node, ast.ClassDef):
            functions.update({f"{node.name}.{item.name}": parameters(item)
                              for item in node.body if isinstance(item, ast.FunctionDef)})
    return functions


def docstring_parameters(function, name):
    """The parameters' names of the signature that opens a docstring: name(a: T, *, b=0)."""
    first = function.__doc__.splitlines()[0]
    assert first.startswith(name + "("), first
    inside = first[len(name) + 1:first.rindex(")")]
    names = [part.split(":")[0].split("=")[0].strip() for part in inside.split(", ")]
    return [part for part in names if part not in ("self", "")]


@pytest.mark.parametrize("module,stub", [(_envelope, "_envelope.pyi"),
                                         (hidden_lines.dask, "dask.pyi")])
def test_every_function_is_stubbed_with_the_names_of_its_signature(module, stub):
    for qualified, parameters in stub_parameters(stub).items():
        owner, _, name = qualified.rpartition(".")
        function = getattr(getattr(module, owner) if owner else module, name)
        if name == "__len__":
            continue
        assert docstring_parameters(function, name) == parameters, qualified
        assert "handle" not in function.__doc__.splitlines()[0]
        # A function written in Python has the same names in its own signature.
        if inspect.isfunction(function):
            assert list(inspect.signature(function).parameters) == [
                p for p in parameters if p != "*"]


@pytest.fixture(scope="module")
def mypy_folder(tmp_path_factory):
    """A folder for mypy's runs, with a cache that they share and nothing written elsewhere."""
    folder = tmp_path_factory.mktemp("mypy")
    (folder / "mypy.ini").write_text(f"[mypy]\ncache_dir = {folder / 'cache'}\n")
    return folder


def mypy(folder, *arguments):
    return subprocess.run([sys.executable, "-m", *arguments], cwd=folder,
                          stdout=subprocess.PIPE, text=True)


def test_the_stubs_hold_every_name_of_the_module(mypy_folder):
    # The one class that pybind11 makes has a metaclass of its own.
    (mypy_folder / "allowlist").write_text("hidden_lines._envelope.DynamicEnvelope\n"
                                           "hidden_lines.DynamicEnvelope\n")
    check = mypy(mypy_folder, "mypy.stubtest", "hidden_lines", "--allowlist", "allowlist",
                 "--mypy-config-file", "mypy.ini")
    assert check.returncode == 0, check.stdout


# Calls as the stubs allow them, then mistakes, one a line, which they must refuse.
USE = """\
from typing import Any
import numpy as np
import numpy.typing
import hidden_lines
import hidden_lines.dask

envelope: numpy.typing.NDArray[np.void] = hidden_lines.upper_envelope([1, 2], [3, 4], threads=2)
index, y = hidden_lines.evaluate(envelope, np.zeros((2, 3)), threads=1)
one: np.uint64 | np.int64
value: np.float64
one, value = hidden_lines.evaluate(envelope, 1.5)
segments: numpy.typing.NDArray[np.void] = hidden_lines.lower_envelope_of_segments(
    [0], [1], [2], [3], threads=1)
polylines = hidden_lines.upper_envelope_of_polylines([0, 1], [2, 3], np.array([0]))
one, value = hidden_lines.evaluate(polylines, 0.5)
dynamic = hidden_lines.DynamicEnvelope("lower")
ids: numpy.typing.NDArray[np.uint64] = dynamic.insert_many([1.0], [2.0])
line: int = dynamic.insert(1.0, 2.0)
dynamic.erase(line)
at: tuple[int, float] = dynamic.at(0.0)
version: str = hidden_lines.__version__
def lazy(frame: Any) -> None:
    pieces: numpy.typing.NDArray[np.void] = hidden_lines.dask.lower_envelope(frame, compute=True)
"""
MISTAKES = [
    ("hidden_lines.evaluate(envelope, [1.0], 2)", 'No overload variant of "evaluate"'),
    ("dynamic.erase('1')", 'incompatible type "str"'),
    ("hidden_lines.DynamicEnvelope('middle')", "incompatible type"),
    ("hidden_lines.lower_envelope([1], [2], 4)", "Too many positional arguments"),
    ("hidden_lines.upper_envelope_of_segments([1], [2], [3], [4], 2)",
     "Too many positional arguments"),
    ("s: str = hidden_lines.piece_dtype", "Incompatible types in assignment"),
]


def test_mypy_takes_the_stubs(mypy_folder):
    (mypy_folder / "use.py").write_text(USE + "".join(line + "\n" for line, _ in MISTAKES))
    check = mypy(mypy_folder, "mypy", "--strict", "--config-file", "mypy.ini", "use.py")
    errors = [line for line in check.stdout.splitlines() if ": error:" in line]
    first = USE.count("\n") + 1
    assert [int(line.split(":")[1]) for line in errors] == \
        list(range(first, first + len(MISTAKES))), check.stdout
    for line, (_, message) in zip(errors, MISTAKES):
        assert message in line, line
