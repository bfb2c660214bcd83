"""The envelope of the lines of a Dask DataFrame, one row a line: every partition's envelope on
the workers in parallel, then the envelopes merged by a tree reduction, since the envelope of
two sets of lines is the envelope of their two envelopes together.

    import dask.dataframe
    import distributed
    import hidden_lines.dask

    client = distributed.Client("tcp://scheduler-host:8786")
    frame = dask.dataframe.read_csv("lines-*.csv")
    envelope = hidden_lines.dask.upper_envelope(frame, slope="slope", intercept="intercept")
    pieces = envelope.compute()

The functions are lazy: they return a dask.delayed result, which further steps take in, so that
envelopes of several frames and what follows them go into one graph, computed at once; with
compute=True they compute it and return the array. Without a client the work runs on Dask's
default scheduler, on this machine. Every worker imports hidden_lines, so the package must be
installed there too.
"""

try:
    import dask
    import dask.dataframe
except ImportError as missing:
    raise ImportError(
        f"hidden_lines.dask needs Dask with its DataFrame ({missing}); on Debian: "
        "apt-get install python3-dask python3-distributed python3-pandas") from None

import numpy as np

import hidden_lines

# How many envelopes one task of the reduction merges.
_SPLIT_EVERY = 8


def upper_envelope(frame, slope="slope", intercept="intercept", *, compute=False):
    """upper_envelope(frame, slope='slope', intercept='intercept', *, compute=False)

    The upper envelope of the lines in the columns slope and intercept of a Dask DataFrame,
    as hidden_lines.upper_envelope gives it for the same lines in one array: the same pieces,
    index being the row's position in the frame, counted from 0 through the partitions in
    order (the program hidden_lines numbers its lines from 1). A dask.delayed result whose
    compute() gives the array, or with compute=True the array. Raises TypeError for what is
    no Dask DataFrame and ValueError for a missing column at once; ValueError for values that
    are not finite when computed, naming the partition and the row's position in it."""
    return _envelope(frame, slope, intercept, "upper_envelope", compute)


def lower_envelope(frame, slope="slope", intercept="intercept", *, compute=False):
    """lower_envelope(frame, slope='slope', intercept='intercept', *, compute=False)

    The same as upper_envelope for the lowest line; index counts from 0 too."""
    return _envelope(frame, slope, intercept, "lower_envelope", compute)


def _envelope(frame, slope, intercept, solver, compute):
    """Builds the tree of tasks, partitions at its leaves, and a last task over its root that
    gives the envelope or raises a bad partition's error. That error travels up the tree as
    data: raised where the partition's envelope is solved, it would be logged on that worker
    with the task's arguments, the partition's rows."""
    if not isinstance(frame, dask.dataframe.DataFrame):
        raise TypeError(f"expected a Dask DataFrame, not {type(frame).__name__}")
    for column in (slope, intercept):
        if column not in frame.columns:
            raise ValueError(f"the frame has no column {column!r}")
    parts = frame[[slope, intercept]].to_delayed()
    level = [dask.delayed(_partition_envelope)(part, number, solver)
             for number, part in enumerate(parts)]
    while len(level) > 1:
        level = [dask.delayed(_merge)(solver, *level[first:first + _SPLIT_EVERY])
                 for first in range(0, len(level), _SPLIT_EVERY)]
    envelope = dask.delayed(_envelope_or_error)(level[0])
    return envelope.compute() if compute else envelope


def _envelope_or_error(root):
    """The envelope at the root of the tree, or its error raised."""
    _, envelope, error = root
    if error is not None:
        kind, message = error
        raise kind(message)
    return envelope


def _partition_envelope(part, number, solver):
    """One partition's row count and envelope, its indices counted within the partition, and
    its error as (type, message) or None."""
    try:
        pieces = getattr(hidden_lines, solver)(part.iloc[:, 0].to_numpy(),
                                               part.iloc[:, 1].to_numpy())
    except (ValueError, TypeError) as error:
        return len(part), None, (type(error), f"partition {number}: {error}")
    return len(part), pieces, None


def _merge(solver, *groups):
    """The envelope of consecutive groups of rows from theirs: the lines of all their pieces,
    the earlier group's first, so that of equal lines the earliest row still counts. The first
    group's error, if any, is passed on instead."""
    for count, _, error in groups:
        if error is not None:
            return count, None, error
    counts = [count for count, _, _ in groups]
    starts = np.cumsum([0] + counts[:-1], dtype=np.uint64)
    pieces = np.concatenate([group_pieces for _, group_pieces, _ in groups])
    rows = np.concatenate([group_pieces["index"] + start
                           for (_, group_pieces, _), start in zip(groups, starts)])
    merged = getattr(hidden_lines, solver)(pieces["slope"], pieces["intercept"])
    merged["index"] = rows[merged["index"]]
    return sum(counts), merged, None
