"""The Dask functions on a real LocalCluster of worker processes against one single-machine
call on the same lines, lazily and at once."""

import sys

import dask
import dask.dataframe
import distributed
import numpy as np
import pandas
import pytest

import hidden_lines
import hidden_lines.dask

SEED = 20240607


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def mostly_visible_part(number, count):
    """One partition of lines: tangents of a parabola at random points, half of them pushed
    below it, from a seed of its own."""
    rng = np.random.default_rng([SEED, number])
    slopes = rng.uniform(-1000, 1000, count)
    intercepts = -slopes * slopes / 4 - (rng.random(count) < 0.5) * rng.uniform(1, 1000, count)
    return pandas.DataFrame({"slope": slopes, "intercept": intercepts})


def test_ten_million_lines_give_the_pieces_of_one_call(client):
    sizes = [625_000] * 16
    parts = [dask.delayed(mostly_visible_part)(number, size) for number, size in enumerate(sizes)]
    frame = dask.dataframe.from_delayed(parts, meta=mostly_visible_part(0, 0))
    whole = pandas.concat([mostly_visible_part(number, size) for number, size in enumerate(sizes)])
    expected = hidden_lines.upper_envelope(whole["slope"], whole["intercept"])
    assert len(expected) > 4_000_000
    assert hidden_lines.dask.upper_envelope(frame, compute=True).tobytes() == expected.tobytes()


def test_csv_files_with_equal_lines_across_partitions(client, tmp_path):
    # Small integers: equal lines in many partitions, and many lines through one point.
    rng = np.random.default_rng(SEED)
    for number in range(3):
        lines = pandas.DataFrame({"a": rng.integers(-20, 21, 3000),
                                  "b": rng.integers(-50, 51, 3000)})
        lines.to_csv(tmp_path / f"lines-{number}.csv", index=False)
    frame = dask.dataframe.read_csv(tmp_path / "lines-*.csv", blocksize=5000)
    assert frame.npartitions > 6
    whole = frame.compute()
    for name in ("upper_envelope", "lower_envelope"):
        expected = getattr(hidden_lines, name)(whole["a"], whole["b"])
        got = getattr(hidden_lines.dask, name)(frame, slope="a", intercept="b").compute()
        assert got.tobytes() == expected.tobytes()


def test_one_partition_and_an_empty_frame(client):
    lines = pandas.DataFrame({"slope": [-2.0, -1, 1, 2], "intercept": [0.0, -5, 3, -3]})
    frame = dask.dataframe.from_pandas(lines, npartitions=1)
    assert hidden_lines.dask.upper_envelope(frame).compute()["index"].tolist() == [0, 2, 3]
    empty = dask.dataframe.from_pandas(lines.iloc[:0], npartitions=1)
    nothing = hidden_lines.dask.upper_envelope(empty, compute=True)
    assert nothing.dtype == hidden_lines.piece_dtype and len(nothing) == 0


def test_errors_name_the_partition_and_the_column(client):
    lines = pandas.DataFrame({"slope": [1.0, 2, 3, 4], "intercept": [1.0, 2, np.nan, 4]})
    frame = dask.dataframe.from_pandas(lines, npartitions=2)
    lazy = hidden_lines.dask.upper_envelope(frame)
    with pytest.raises(ValueError, match="partition 1: .*index 0"):
        lazy.compute()
    with pytest.raises(ValueError, match="partition 1: .*index 0"):
        hidden_lines.dask.upper_envelope(frame, compute=True)
    # What can be told without computing is told at once.
    with pytest.raises(ValueError, match="no column 'ycept'"):
        hidden_lines.dask.upper_envelope(frame, intercept="ycept")
    with pytest.raises(TypeError, match="expected a Dask DataFrame"):
        hidden_lines.dask.upper_envelope(lines)


def test_a_bad_partition_is_not_dumped_in_the_workers_logs(client):
    # Rows of a value that no log line holds otherwise, and a NaN in the last partition.
    slopes = np.arange(40.0) + 0.123456789
    intercepts = np.full(40, 987.654321)
    intercepts[35] = np.nan
    frame = dask.dataframe.from_pandas(
        pandas.DataFrame({"slope": slopes, "intercept": intercepts}), npartitions=4)
    with pytest.raises(ValueError, match="partition 3: .*index 5"):
        hidden_lines.dask.upper_envelope(frame).compute()
    logs = "\n".join(text for lines in client.get_worker_logs().values() for _, text in lines)
    assert "987.654321" not in logs and "0.123456789" not in logs


def test_lazy_envelopes_of_two_frames_and_a_step_after_them_compute_in_one_graph(client):
    def frame(first):
        parts = [dask.delayed(mostly_visible_part)(number, 20_000)
                 for number in range(first, first + 5)]
        return dask.dataframe.from_delayed(parts, meta=mostly_visible_part(0, 0))

    ones, others = frame(0), frame(5)
    x = np.linspace(-600, 600, 2401).reshape(49, 49)

    def gap(upper, lower):
        return hidden_lines.evaluate(upper, x)[1] - hidden_lines.evaluate(lower, x)[1]

    upper = hidden_lines.dask.upper_envelope(ones)
    lower = hidden_lines.dask.lower_envelope(others, slope="slope", intercept="intercept")
    lazy_gap = dask.delayed(gap)(upper, lower)
    graph = lazy_gap.__dask_graph__()
    assert upper.key in graph and lower.key in graph
    computed_gap, computed_upper = dask.compute(lazy_gap, upper)

    eager_upper = hidden_lines.dask.upper_envelope(ones, compute=True)
    eager_lower = hidden_lines.dask.lower_envelope(others, compute=True)
    assert computed_upper.tobytes() == eager_upper.tobytes()
    assert computed_gap.tobytes() == gap(eager_upper, eager_lower).tobytes()
    assert computed_gap.shape == x.shape


def test_without_dask_the_import_says_what_to_install(monkeypatch):
    monkeypatch.setitem(sys.modules, "dask", None)
    monkeypatch.delitem(sys.modules, "hidden_lines.dask")
    with pytest.raises(ImportError, match="needs Dask.*apt-get install python3-dask"):
        import hidden_lines.dask  # noqa: F401
