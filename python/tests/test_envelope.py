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
    numbers = 0 if len(slopes) == 0 else int(np.count_nonzero(~np.isnan(xs)))
    for _ in ("upper", "lower"):
        count = int(np.frombuffer(answer, np.uint64, 1)[0])
        pieces = np.frombuffer(answer, hidden_lines.piece_dtype, count, offset=8)
        answer = answer[8 + pieces.nbytes:]
        holders = np.frombuffer(answer, np.int64, len(xs))
        answer = answer[holders.nbytes:]
        index = np.frombuffer(answer, np.uint64, numbers)
        y = np.frombuffer(answer, np.float64, numbers, offset=index.nbytes)
        answer = answer[index.nbytes + y.nbytes:]
        envelopes.append((pieces, holders, (index, y)))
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
    (cpp_upper, cpp_upper_at, cpp_upper_y), (cpp_lower, cpp_lower_at, cpp_lower_y) = \
        reference(slopes, intercepts, xs)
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
    if len(upper):
        numbers = xs[~np.isnan(xs)]
        for envelope, (index, y) in ((upper, cpp_upper_y), (lower, cpp_lower_y)):
            for threads in (1, 0):
                answers = hidden_lines.evaluate(envelope, numbers, threads=threads)
                assert answers[0].tobytes() == index.tobytes()
                assert answers[1].tobytes() == y.tobytes()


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
])
def test_errors(slopes, intercepts, error, message):
    for solve in (hidden_lines.upper_envelope, hidden_lines.lower_envelope):
        with pytest.raises(error, match=message):
            solve(slopes, intercepts)


# What is no array of real numbers that a double holds, given as each argument that takes
# arrays: the error names the argument (and the position of the value).
REFUSED = [
    (np.ma.masked_array([1.0, 2.0], [False, True]), TypeError, "{} is a masked array"),
    (np.array([0, 1, -(2**53 + 1)], np.int64), ValueError,
     r"{}\[2\] is -9007199254740993, above 2\*\*53"),
    (np.array([[0, 2**64 - 1]], np.uint64), ValueError, r"{}\[0, 1\] is 18446744073709551615"),
    (np.array([1.0, 2.0], object), TypeError, "{} must be an array of real numbers, not of object"),
    ([1, 2**70], TypeError, "{} must be an array of real numbers, not of object"),
    (["1", "2"], TypeError, "{} must be an array of real numbers, not of <U1"),
    ([1j, 2], TypeError, "{} must be an array of real numbers, not of complex128"),
    ([[1], [1, 2]], TypeError, "{} must be an array of real numbers: .*inhomogeneous"),
]


@pytest.mark.parametrize("value,error,message", REFUSED)
def test_what_is_not_real_numbers_is_refused_naming_the_argument(value, error, message):
    envelope = hidden_lines.upper_envelope([1, 2], [0, 0])
    dynamic = hidden_lines.DynamicEnvelope()
    dynamic.insert(1, 0)
    two = [1.0, 2.0]
    calls = [
        ("slopes", lambda: hidden_lines.upper_envelope(value, two)),
        ("intercepts", lambda: hidden_lines.lower_envelope(two, value)),
        ("slopes", lambda: dynamic.insert_many(value, two)),
        ("intercepts", lambda: dynamic.insert_many(two, value)),
        ("x", lambda: hidden_lines.evaluate(envelope, value)),
        ("x", lambda: dynamic.at_many(value)),
    ]
    for name, call in calls:
        with pytest.raises(error, match=message.format(name)):
            call()
    assert len(dynamic) == 1


def test_integers_that_doubles_hold_and_other_real_dtypes_are_taken():
    # 2**53 in magnitude is the most a double holds with every integer below it.
    slopes = np.array([-(2**53), 3, 2**53], np.int64)
    expected = hidden_lines.upper_envelope(slopes.astype(float), [1.0, 2.0, 3.0]).tobytes()
    for given in (slopes, slopes.tolist()):
        assert hidden_lines.upper_envelope(given, np.int8([1, 2, 3])).tobytes() == expected
    flat = hidden_lines.upper_envelope([0], [1])
    assert hidden_lines.evaluate(flat, np.uint64(2**53)) == (0, 1.0)
    pieces = hidden_lines.upper_envelope(np.array([True, False]), np.float16([1, 2]))
    assert pieces["index"].tolist() == [1, 0]


def test_evaluate_takes_any_numbers_and_refuses_what_is_no_envelope():
    envelope = hidden_lines.upper_envelope([-2, -1, 1, 2], [0, -5, 3, -3])
    index, y = hidden_lines.evaluate(envelope, np.array([6, 0, -np.inf]))
    assert index.tolist() == [3, 2, 0] and y.tolist() == [9, 3, np.inf]
    for xs in ([6, 0, -np.inf], np.array([6, 0, -np.inf], np.float32), np.array([0, 6, 0, -np.inf])[1:]):
        assert hidden_lines.evaluate(envelope, xs)[1].tolist() == [9, 3, np.inf]
    for call in (hidden_lines.piece_at, hidden_lines.evaluate):
        for not_one, error in (([1, 2, 3], TypeError), (np.zeros(5), TypeError),
                               (envelope.reshape(1, 3), ValueError), (envelope[::2], ValueError)):
            with pytest.raises(error, match="envelope"):
                call(not_one, 1.0 if call is hidden_lines.piece_at else [1.0])
    with pytest.raises(ValueError, match=r"evaluate: x\[1\] is NaN"):
        hidden_lines.evaluate(envelope, [1.0, np.nan])
    with pytest.raises(ValueError, match="no piece"):
        hidden_lines.evaluate(envelope[:0], [1.0])
    with pytest.raises(TypeError):
        hidden_lines.evaluate(envelope, [1.0], 1)


def test_x_of_any_shape_gives_answers_of_its_shape():
    envelope = hidden_lines.upper_envelope([-2, -1, 1, 2], [0, -5, 3, -3])
    dynamic = hidden_lines.DynamicEnvelope()
    dynamic.insert_many([-2, -1, 1, 2], [0, -5, 3, -3])
    x = np.random.default_rng(6).uniform(-10, 10, (3, 4, 5))
    x[1, 2, 3] = 6.0
    for answer in (lambda x: hidden_lines.evaluate(envelope, x, threads=2), dynamic.at_many):
        index, y = answer(x)
        flat_index, flat_y = answer(x.ravel())
        assert index.shape == y.shape == x.shape
        assert index.tobytes() == flat_index.tobytes() and y.tobytes() == flat_y.tobytes()
        assert index[1, 2, 3] == 3 and y[1, 2, 3] == 9.0
        assert answer(np.asfortranarray(x))[1].tolist() == y.tolist()
        assert answer(x[:, :0])[0].shape == (3, 0, 5)
        for scalar in (6.0, 6, np.float32(6), np.array(6.0)):
            one, value = answer(scalar)
            assert (type(one), type(value)) == (np.uint64, np.float64)
            assert (one, value) == (3, 9.0)
        x[2, 0, 1] = np.nan
        with pytest.raises(ValueError, match=r"x\[2, 0, 1\] is NaN"):
            answer(x)
        x[2, 0, 1] = 0.0
    with pytest.raises(ValueError, match=r"evaluate: x is NaN"):
        hidden_lines.evaluate(envelope, np.nan)


@pytest.mark.parametrize("side", ["upper", "lower"])
def test_dynamic_envelope_is_the_envelope_of_the_lines_held(side):
    """After every step the pieces are those of the static envelope of the lines held (by id),
    and at and at_many answer as evaluate does on them."""
    rng = np.random.default_rng(5)
    dynamic = hidden_lines.DynamicEnvelope(side)
    static = hidden_lines.upper_envelope if side == "upper" else hidden_lines.lower_envelope
    held = {}
    for step in range(300):
        if not held or rng.random() < 0.6:
            slopes, intercepts = lines_with_ties(int(rng.integers(1, 4)), step)
            for i, line in zip(dynamic.insert_many(slopes, intercepts), zip(slopes, intercepts)):
                held[int(i)] = line
        else:
            gone = int(rng.choice(list(held)))
            dynamic.erase(gone)
            del held[gone]
        ids = sorted(held)
        expected = static([held[i][0] for i in ids], [held[i][1] for i in ids]).copy()
        expected["index"] = np.array(ids, np.uint64)[expected["index"]]
        pieces = dynamic.pieces()
        assert len(dynamic) == len(held)
        assert pieces.tobytes() == expected.tobytes()
        xs = queries(pieces)
        xs = xs[~np.isnan(xs)]
        index, y = hidden_lines.evaluate(pieces, xs)
        ids_at, y_at = dynamic.at_many(xs)
        assert ids_at.tobytes() == index.tobytes() and y_at.tobytes() == y.tobytes()
        assert dynamic.at(xs[0]) == (int(index[0]), float(y[0]))


def test_dynamic_envelope_errors():
    dynamic = hidden_lines.DynamicEnvelope()
    with pytest.raises(IndexError, match="no line"):
        dynamic.at(0.0)
    with pytest.raises(ValueError, match="the intercept at index 1 is inf"):
        dynamic.insert_many([1, 2], [0, np.inf])
    assert len(dynamic) == 0
    with pytest.raises(ValueError, match="the slope is NaN"):
        dynamic.insert(np.nan, 0)
    with pytest.raises(ValueError, match="no line of id 3"):
        dynamic.erase(3)
    with pytest.raises(ValueError, match="side must be"):
        hidden_lines.DynamicEnvelope("middle")
    dynamic.insert(1, 1)
    with pytest.raises(ValueError, match=r"at_many: x\[1\] is NaN"):
        dynamic.at_many([0.0, np.nan])


def test_an_interpreter_that_cannot_load_the_module_is_told_which_can():
    # An interpreter without numpy, as another Python on PATH often is.
    script = "import sys; sys.modules['numpy'] = None; import hidden_lines"
    run = subprocess.run([sys.executable, "-c", script], stderr=subprocess.PIPE, text=True)
    assert run.returncode != 0
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: hidden_lines was built for ")
    assert "cannot load it (" in last and "numpy" in last
    assert "-DPython_EXECUTABLE=" in last


def segment_reference(x0, y0, x1, y1, starts, xs):
    """What the C++ API answers for segments: the upper and the lower envelope of the segments,
    then of the polylines through the points (x0, y0) with those starts, each with the holders
    that segment_piece_at gives for every x and what evaluate_segments gives where x is no NaN."""
    counts = lambda n: np.array([n], dtype=np.uint64).tobytes()
    doubles = lambda values: np.asarray(values, np.float64).tobytes()
    request = b"".join([counts(len(x0)), doubles(x0), doubles(y0), doubles(x1), doubles(y1),
                        counts(len(starts)), np.asarray(starts, np.uint64).tobytes(),
                        counts(len(xs)), doubles(xs)])
    answer = subprocess.run([os.environ["ENVELOPE_REFERENCE"], "segments"], input=request,
                            stdout=subprocess.PIPE, check=True).stdout
    envelopes = []
    numbers = int(np.count_nonzero(~np.isnan(xs)))
    for _ in range(4):
        count = int(np.frombuffer(answer, np.uint64, 1)[0])
        pieces = np.frombuffer(answer, hidden_lines.segment_piece_dtype, count, offset=8)
        answer = answer[8 + pieces.nbytes:]
        holders = np.frombuffer(answer, np.int64, len(xs))
        answer = answer[holders.nbytes:]
        index = np.frombuffer(answer, np.int64, numbers)
        y = np.frombuffer(answer, np.float64, numbers, offset=index.nbytes)
        answer = answer[index.nbytes + y.nbytes:]
        envelopes.append((pieces, holders, index, y))
    return envelopes


def segment_queries(envelopes):
    """Values of x worth asking about: every end of a piece, a point inside each, beyond the
    ends and NaN."""
    ends = np.concatenate([np.concatenate([e["from"], e["to"]]) for e in envelopes])
    inside = np.concatenate([(e["from"] + e["to"]) / 2 for e in envelopes])
    return np.concatenate([ends, inside, [-np.inf, np.inf, np.nan, -1e300, 1e300]])


def small_integer_segments(count, seed):
    """Shared endpoints, segments end to end, collinear overlaps, duplicates, vertical segments
    and points."""
    rng = np.random.default_rng(seed)
    return tuple(rng.integers(-6, 7, count).astype(float) for _ in range(4))


def concave_chords(count, seed):
    """Chords of y = -x^2: nearly every one shows."""
    rng = np.random.default_rng(seed)
    x0, x1 = rng.uniform(-1, 1, count), rng.uniform(-1, 1, count)
    return x0, -x0 * x0, x1, -x1 * x1


def through_one_point(count, seed):
    """Segments through (0.3, 0.7) from x = -1 to 1, their ends moved by a few ulps."""
    rng = np.random.default_rng(seed)
    slopes = rng.uniform(-3, 3, count)
    ulps = lambda values: values + rng.integers(-3, 4, count) * np.spacing(values)
    x0, x1 = -np.ones(count), np.ones(count)
    return x0, ulps(0.7 + slopes * (x0 - 0.3)), x1, ulps(0.7 + slopes * (x1 - 0.3))


def far_apart_and_tiny(count, seed):
    """Short segments with gaps between them, at magnitudes from 1e-300 to 1e300."""
    rng = np.random.default_rng(seed)
    x0 = rng.choice([-1, 1], count) * 10.0 ** rng.uniform(-300, 300, count)
    length = np.abs(x0) * rng.uniform(0, 0.5, count)
    y = lambda: rng.choice([-1, 1], count) * 10.0 ** rng.uniform(-300, 300, count)
    return x0, y(), x0 + length, y()


@pytest.mark.parametrize("segments,polylines", [
    (small_integer_segments(3000, 1), 40),
    (small_integer_segments(6, 2), 2),
    (concave_chords(3000, 3), 100),
    (through_one_point(2000, 4), 1),
    (far_apart_and_tiny(3000, 5), 300),
    (([1.0], [2.0], [1.0], [5.0]), 1),
    (([], [], [], []), 0),
])
def test_segment_envelopes_as_the_cpp_api_gives_them(segments, polylines):
    x0, y0, x1, y1 = segments
    starts = np.sort(np.random.default_rng(6).choice(np.arange(1, max(len(x0), 2)),
                                                     max(polylines - 1, 0), replace=False))
    starts = np.concatenate([[0], starts])[:polylines].astype(np.int64)
    envelopes = [hidden_lines.upper_envelope_of_segments(x0, y0, x1, y1),
                 hidden_lines.lower_envelope_of_segments(x0, y0, x1, y1),
                 hidden_lines.upper_envelope_of_polylines(x0, y0, starts),
                 hidden_lines.lower_envelope_of_polylines(x0, y0, starts)]
    xs = segment_queries(envelopes)
    references = segment_reference(x0, y0, x1, y1, starts, xs)
    numbers = xs[~np.isnan(xs)]
    for envelope, (pieces, holders, index, y) in zip(envelopes, references):
        assert envelope.dtype == hidden_lines.segment_piece_dtype
        assert envelope.tobytes() == pieces.tobytes()
        for x, holder in zip(xs, holders):
            if holder == -2:
                with pytest.raises(ValueError, match="NaN"):
                    hidden_lines.piece_at(envelope, x)
                continue
            piece = hidden_lines.piece_at(envelope, x)
            assert (piece is None and holder == -1) or piece == envelope[holder]
        answers = hidden_lines.evaluate(envelope, numbers)
        assert answers[0].dtype == np.int64
        assert answers[0].tobytes() == index.tobytes() and answers[1].tobytes() == y.tobytes()


def test_segment_envelopes_whatever_the_threads_and_the_kind_of_input():
    x0, y0, x1, y1 = concave_chords(200000, 7)
    for solve in (hidden_lines.upper_envelope_of_segments, hidden_lines.lower_envelope_of_segments):
        one = solve(x0, y0, x1, y1, threads=1).tobytes()
        assert solve(x0, y0, x1, y1, threads=3).tobytes() == one
        assert solve(x0, y0, x1, y1).tobytes() == one
    x0, y0, x1, y1 = small_integer_segments(500, 8)
    expected = hidden_lines.upper_envelope_of_segments(x0, y0, x1, y1).tobytes()
    wide = np.zeros((len(x0), 2))
    wide[:, 1] = x1
    kinds = [(x0.tolist(), tuple(y0), x1.astype(np.int32), y1.astype(np.float32)),
             (np.asfortranarray(x0), memoryview(y0), wide[:, 1], y1.astype(np.int64))]
    for given in kinds:
        assert hidden_lines.upper_envelope_of_segments(*given).tobytes() == expected
    starts = [0, 100, 101, 350]
    expected = hidden_lines.lower_envelope_of_polylines(x0, y0, starts).tobytes()
    for given in (np.array(starts, np.uint16), np.array(starts, np.uint64), tuple(starts)):
        assert hidden_lines.lower_envelope_of_polylines(x0, y0, given).tobytes() == expected


def test_a_segment_envelope_names_its_pieces_and_answers_in_the_shape_of_x():
    # y = x over [0, 2] and y = 3 - x over [1, 3], crossing at 1.5, then a gap up to [4, 5].
    envelope = hidden_lines.upper_envelope_of_segments([0, 3, 4], [0, 0, 1], [2, 1, 5], [2, 2, 1])
    assert envelope["index"].tolist() == [0, 1, 0, 1, 2]
    assert envelope["from"].tolist() == [0, 1, 1.5, 2, 4]
    assert envelope["to"].tolist() == [1, 1.5, 2, 3, 5]
    assert envelope["y_from"].tolist() == [0, 2, 1.5, 1, 1]
    assert envelope["y_to"].tolist() == [1, 1.5, 2, 0, 1]
    assert hidden_lines.piece_at(envelope, 3.5) is None
    assert hidden_lines.piece_at(envelope, 3.0)["index"] == 1
    index, y = hidden_lines.evaluate(envelope, np.array([[0.5, 3.5], [4.5, 6.0]]))
    assert index.tolist() == [[0, -1], [2, -1]]
    assert y[0, 0] == 0.5 and y[1, 0] == 1 and np.isnan(y[0, 1]) and np.isnan(y[1, 1])
    one, value = hidden_lines.evaluate(envelope, 2)
    assert (type(one), type(value), one, value) == (np.int64, np.float64, 1, 1.0)
    assert hidden_lines.evaluate(envelope[:0], [1.0])[0].tolist() == [-1]
    with pytest.raises(ValueError, match=r"evaluate: x\[0, 1\] is NaN"):
        hidden_lines.evaluate(envelope, [[1.0, np.nan]])


def bad_starts(starts):
    return lambda: hidden_lines.upper_envelope_of_polylines([0, 1, 2], [0, 1, 0], starts)


def segments_of(x0, y0=(0, 0), x1=(1, 1), y1=(1, 1)):
    return lambda: hidden_lines.lower_envelope_of_segments(x0, y0, x1, y1)


@pytest.mark.parametrize("call,error,message", [
    (segments_of([0, 1], [0]), ValueError, "x0 has 2 values but y0 has 1"),
    (segments_of([0, 1], x1=[1, 2, 3]), ValueError, "x0 has 2 values but x1 has 3"),
    (lambda: hidden_lines.upper_envelope_of_polylines([0, 1], [0], [0]), ValueError,
     "x has 2 values but y has 1"),
    (segments_of([0, np.nan]), ValueError, "x0 at index 1 is NaN"),
    (segments_of([0, 1], y1=[np.inf, 1]), ValueError, r"y1 at index 0 is \+infinity"),
    (lambda: hidden_lines.upper_envelope_of_polylines([0, 1], [0, -np.inf], [0]), ValueError,
     "y at index 1 is -infinity"),
    (segments_of([[0, 1]]), ValueError, "x0 must be one-dimensional"),
    (bad_starts([1]), ValueError, "must begin at 0"),
    (bad_starts([]), ValueError, "must begin at 0"),
    (bad_starts([0, 2, 2]), ValueError, r"starts\[2\] is 2: the starts must increase"),
    (bad_starts([0, 3]), ValueError, r"starts\[1\] is 3: the starts must increase below"),
    (bad_starts([0, -1]), ValueError, r"starts\[1\] is -1"),
    (bad_starts([[0]]), ValueError, "starts must be one-dimensional"),
    (bad_starts([0.0, 1.0]), TypeError, "starts must be an array of integers, not of float64"),
    (bad_starts(["0"]), TypeError, "starts must be an array of integers"),
    (bad_starts(np.ma.masked_array([0, 1], [False, True])), TypeError, "starts is a masked"),
    (segments_of(["0", "1"]), TypeError, "x0 must be an array of real numbers"),
    (segments_of([0, 1], y0=[0j, 1]), TypeError, "y0 must be an array of real numbers"),
    (segments_of(np.ma.masked_array([0.0, 1.0], [True, False])), TypeError, "x0 is a masked"),
    (lambda: hidden_lines.upper_envelope_of_polylines(None, [0], [0]), TypeError,
     "x must be an array of real numbers"),
    (lambda: hidden_lines.upper_envelope_of_segments([0], [0], [1], [1], 1), TypeError, ""),
    (lambda: hidden_lines.evaluate(np.zeros(4, hidden_lines.segment_piece_dtype)[::2], [0.0]),
     ValueError, "envelope must be a one-dimensional contiguous array"),
])
def test_segment_envelopes_refuse(call, error, message):
    with pytest.raises(error, match=message):
        call()
