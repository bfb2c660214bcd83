"""The Python module against the C++ API: the same pieces, bit for bit, for every kind of input,
and the C++ API's errors as ValueError."""

import os
import subprocess
import sys

import numpy as np
import pytest

import hidden_lines


def reference(slopes, intercepts, xs):
    """What the C++ API answers: the upper and the lower envelope, each with the position of
    the piece that piece_at gives for every x (-1 for none, -2 for an x that it refuses)."""
    counts = lambda n: np.array([n], dtype=np.uint64).tobytes()
    request = b"".join([counts(len(slopes)), np.asarray(slopes, np.float64).tobytes(),
                        np.asarray(intercepts, np.float64).tobytes(), counts(len(xs)),
                        np.asarray(xs, np.float64).tobytes()])
    answer = subprocess.run([os.environ["ENVELOPE_REFERENCE"]], input=request,
                            stdout=subprocess.PIPE, check=True).stdout
    envelopes = []
    for _ in ("upper", "lower"):
        count = int(np.frombuffer(answer, np.uint64, 1)[0])
        pieces = np.frombuffer(answer, hidden_lines.piece_dtype, count, offset=8)
        answer = answer[8 + pieces.nbytes:]
        holders = np.frombuffer(answer, np.int64, len(xs))
        answer = answer[holders.nbytes:]
        envelopes.append((pieces, holders))
    return envelopes


def queries(envelope):
    """Values of x worth asking piece_at about: every breakpoint, a point inside every piece,
    the outer ends and NaN."""
    ends = envelope["to"][:-1]
    inside = (envelope["from"][1:-1] + envelope["to"][1:-1]) / 2
    return np.concatenate([ends, inside, [-np.inf, np.inf, np.nan, -1e300, 1e300]])


def lines_with_ties(count, seed):
    """Small integer lines: repeated slopes, equal intercepts and lines through one point."""
    rng = np.random.default_rng(seed)
    return rng.integers(-20, 21, count).astype(float), rng.integers(-50, 51, count).astype(float)


def lines_mostly_visible(count, seed):
    """Tangents of a parabola at random points, half of them pushed below it."""
    rng = np.random.default_rng(seed)
    slopes = rng.uniform(-1000, 1000, count)
    intercepts = -slopes * slopes / 4 - (rng.random(count) < 0.5) * rng.uniform(1, 1000, count)
    return slopes, intercepts


@pytest.mark.parametrize("slopes,intercepts", [
    lines_with_ties(5000, 1),
    lines_with_ties(7, 2),
    lines_mostly_visible(20000, 3),
    ([3.0], [-1.0]),
    ([], []),
])
def test_same_pieces_and_holders_as_the_cpp_api(slopes, intercepts):
    upper = hidden_lines.upper_envelope(slopes, intercepts)
    lower = hidden_lines.lower_envelope(slopes, intercepts)
    xs = queries(upper) if len(upper) else np.array([0.0, np.nan])
    (cpp_upper, cpp_upper_at), (cpp_lower, cpp_lower_at) = reference(slopes, intercepts, xs)
    assert upper.dtype == hidden_lines.piece_dtype
    assert upper.tobytes() == cpp_upper.tobytes()
    assert lower.tobytes() == cpp_lower.tobytes()
    for envelope, holders in ((upper, cpp_upper_at), (lower, cpp_lower_at)):
        for x, holder in zip(xs, holders):
            if holder == -2:
                with pytest.raises(ValueError):
                    hidden_lines.piece_at(envelope, x)
                continue
            piece = hidden_lines.piece_at(envelope, x)
            assert (piece is None and holder == -1) or piece == envelope[holder]


def test_the_thread_count_never_changes_the_envelope():
    slopes, intercepts = lines_mostly_visible(300000, 4)
    for solve in (hidden_lines.upper_envelope, hidden_lines.lower_envelope):
        one = solve(slopes, intercepts, threads=1).tobytes()
        assert solve(slopes, intercepts, threads=7).tobytes() == one
        assert solve(slopes, intercepts).tobytes() == one


def test_the_fields_name_the_pieces():
    envelope = hidden_lines.upper_envelope([-2, -1, 1, 2], [0, -5, 3, -3])
    assert envelope["index"].tolist() == [0, 2, 3]
    assert envelope["slope"].tolist() == [-2, 1, 2]
    assert envelope["intercept"].tolist() == [0, 3, -3]
    assert envelope["from"].tolist() == [-np.inf, -1, 6]
    assert envelope["to"].tolist() == [-1, 6, np.inf]
    assert hidden_lines.piece_at(envelope, 6.0)["index"] == 3
    assert hidden_lines.piece_at(envelope[:0], 0.0) is None


def test_every_kind_of_input_gives_the_same_envelope():
    slopes, intercepts = lines_with_ties(1000, 4)
    expected = hidden_lines.upper_envelope(slopes, intercepts).tobytes()
    wide_slopes = np.zeros((len(slopes), 3))
    wide_slopes[:, 1] = slopes
    kinds = [
        (slopes.tolist(), tuple(intercepts.tolist())),
        (slopes.astype(np.int64), intercepts.astype(np.int32)),
        (slopes.astype(np.float32), intercepts.astype(np.float32)),
        (wide_slopes[:, 1], intercepts[::-1][::-1]),
        (np.asfortranarray(slopes), memoryview(intercepts)),
    ]
    for given_slopes, given_intercepts in kinds:
        assert hidden_lines.upper_envelope(given_slopes, given_intercepts).tobytes() == expected


@pytest.mark.parametrize("slopes,intercepts,error,message", [
    ([1, 2], [1], ValueError, "intercepts"),
    ([1, np.nan, 3], [1, 2, 3], ValueError, "index 1"),
    ([1, 2, 3], [1, 2, -np.inf], ValueError, "index 2"),
    ([[1, 2]], [[1, 2]], ValueError, "slopes must be one-dimensional"),
    (1.0, [1.0], ValueError, "slopes must be one-dimensional"),
    (["1"], [2], TypeError, "Cannot cast"),
    ([1j], [2], TypeError, "Cannot cast"),
])
def test_errors(slopes, intercepts, error, message):
    for solve in (hidden_lines.upper_envelope, hidden_lines.lower_envelope):
        with pytest.raises(error, match=message):
            solve(slopes, intercepts)


def test_an_interpreter_that_cannot_load_the_module_is_told_which_can():
    # An interpreter without numpy, as another Python on PATH often is.
    script = "import sys; sys.modules['numpy'] = None; import hidden_lines"
    run = subprocess.run([sys.executable, "-c", script], stderr=subprocess.PIPE, text=True)
    assert run.returncode != 0
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: hidden_lines was built for ")
    assert "cannot load it (" in last and "numpy" in last
    assert "-DPython_EXECUTABLE=" in last
