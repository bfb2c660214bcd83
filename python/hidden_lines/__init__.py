"""The upper and lower envelopes of straight lines y = slope * x + intercept.

upper_envelope(slopes, intercepts) and lower_envelope(slopes, intercepts) take numpy arrays or
sequences of numbers (and threads=N, one thread per core by default) and return the envelope's pieces by increasing x as a structured array of
piece_dtype: index (the line's position in the input), slope, intercept, from and to.
piece_at(envelope, x) gives the piece that holds x, and evaluate(envelope, xs) the line and its
value at every x of an array at once. DynamicEnvelope holds lines that come and go, exactly.
hidden_lines.dask computes the envelope of a Dask DataFrame, partition by partition.
"""

import sys

try:
    from ._envelope import (DynamicEnvelope, evaluate, lower_envelope, piece_at, piece_dtype,
                            upper_envelope)
except ImportError as failure:
    # The extension is built for one interpreter, whose numpy it needs: name that one.
    from ._built_for import INTERPRETER, VERSION

    cause = failure.__cause__ or failure.__context__ or failure
    raise ImportError(
        f"hidden_lines was built for {INTERPRETER} (Python {VERSION}) with its numpy, and "
        f"{sys.executable} (Python {sys.version.split()[0]}) cannot load it ({cause}); run "
        f"{INTERPRETER} instead, or build the module for this interpreter with cmake "
        f"-DPython_EXECUTABLE={sys.executable}") from None

__all__ = ["upper_envelope", "lower_envelope", "piece_at", "evaluate", "DynamicEnvelope",
           "piece_dtype"]
