"""The upper and lower envelopes of straight lines y = slope * x + intercept, of segments and of
polylines.

upper_envelope(slopes, intercepts, *, threads=0) and lower_envelope(...) take numpy arrays or
sequences of real numbers and return the envelope's pieces by increasing x as a structured
array of piece_dtype: index (the line's position in the input), slope, intercept, from and to.
piece_at(envelope, x) gives the piece that holds x, and evaluate(envelope, x, *, threads=0) the
line and its value at x, a scalar or an array of any shape. DynamicEnvelope holds lines that
come and go, exactly. upper_envelope_of_segments(x0, y0, x1, y1, *, threads=0),
upper_envelope_of_polylines(x, y, starts, *, threads=0) and their lower_... twins return the
pieces of an envelope of segments as a structured array of segment_piece_dtype: index, from, to,
y_from and y_to; piece_at and evaluate take these too. hidden_lines.dask computes envelopes of Dask DataFrames, lazily.

Indices and ids count from 0, as positions in numpy arrays do (the program hidden_lines numbers
its lines from 1).
"""

import sys

from ._version import __version__

try:
    from ._envelope import (DynamicEnvelope, evaluate, lower_envelope,
                            lower_envelope_of_polylines, lower_envelope_of_segments, piece_at,
                            piece_dtype, segment_piece_dtype, upper_envelope,
                            upper_envelope_of_polylines, upper_envelope_of_segments)
except ImportError as failure:
    # The extension is built for one interpreter, whose numpy it needs: name that one.
    from ._built_for import INTERPRETER, VERSION

    cause = failure.__cause__ or failure.__context__ or failure
    raise ImportError(
        f"hidden_lines was built for {INTERPRETER} (Python {VERSION}) with its numpy, and "
        f"{sys.executable} (Python {sys.version.split()[0]}) cannot load it ({cause}); run "
        f"{INTERPRETER} instead, or build the module for this interpreter: pip install . from "
        f"the checkout with it, or cmake -DPython_EXECUTABLE={sys.executable}") from None

__all__ = ["upper_envelope", "lower_envelope", "piece_at", "evaluate", "DynamicEnvelope",
           "piece_dtype", "upper_envelope_of_segments", "lower_envelope_of_segments",
           "upper_envelope_of_polylines", "lower_envelope_of_polylines", "segment_piece_dtype",
           "__version__"]
