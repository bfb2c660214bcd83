# The types of the extension hidden_lines._envelope, for type checkers.
from typing import Any, Literal, Optional, Tuple, Union, overload

import numpy
import numpy.typing

# An envelope: a one-dimensional array of piece_dtype, one element a piece.
_Pieces = numpy.typing.NDArray[numpy.void]
_Indices = numpy.typing.NDArray[numpy.uint64]
_SignedIndices = numpy.typing.NDArray[numpy.int64]
_Values = numpy.typing.NDArray[numpy.float64]
_Scalar = Union[float, int, numpy.floating[Any], numpy.integer[Any]]

# The fields index (uint64), slope, intercept, from and to (float64) of a piece.
piece_dtype: numpy.dtype[numpy.void]
# The fields index (uint64), from, to, y_from and y_to (float64) of a piece of segments.
segment_piece_dtype: numpy.dtype[numpy.void]

def upper_envelope(slopes: numpy.typing.ArrayLike, intercepts: numpy.typing.ArrayLike, *,
                   threads: int = 0) -> _Pieces: ...
def lower_envelope(slopes: numpy.typing.ArrayLike, intercepts: numpy.typing.ArrayLike, *,
                   threads: int = 0) -> _Pieces: ...
def upper_envelope_of_segments(x0: numpy.typing.ArrayLike, y0: numpy.typing.ArrayLike,
                               x1: numpy.typing.ArrayLike, y1: numpy.typing.ArrayLike, *,
                               threads: int = 0) -> _Pieces: ...
def lower_envelope_of_segments(x0: numpy.typing.ArrayLike, y0: numpy.typing.ArrayLike,
                               x1: numpy.typing.ArrayLike, y1: numpy.typing.ArrayLike, *,
                               threads: int = 0) -> _Pieces: ...
def upper_envelope_of_polylines(x: numpy.typing.ArrayLike, y: numpy.typing.ArrayLike,
                                starts: numpy.typing.ArrayLike, *,
                                threads: int = 0) -> _Pieces: ...
def lower_envelope_of_polylines(x: numpy.typing.ArrayLike, y: numpy.typing.ArrayLike,
                                starts: numpy.typing.ArrayLike, *,
                                threads: int = 0) -> _Pieces: ...
def piece_at(envelope: _Pieces, x: float) -> Optional[numpy.void]: ...
# A scalar is array-like too: its overload comes first and wins. The index is unsigned for an
# envelope of lines and signed (-1 in a gap) for one of segments: the dtype of the envelope,
# which the stubs cannot tell, decides.
@overload
def evaluate(envelope: _Pieces, x: _Scalar, *,  # type: ignore[misc]
             threads: int = 0) -> Tuple[Union[numpy.uint64, numpy.int64], numpy.float64]: ...
@overload
def evaluate(envelope: _Pieces, x: numpy.typing.ArrayLike, *,
             threads: int = 0) -> Tuple[Union[_Indices, _SignedIndices], _Values]: ...

class DynamicEnvelope:
    def __init__(self, side: Literal["upper", "lower"] = "upper") -> None: ...
    def insert(self, slope: float, intercept: float) -> int: ...
    def insert_many(self, slopes: numpy.typing.ArrayLike,
                    intercepts: numpy.typing.ArrayLike) -> _Indices: ...
    def erase(self, id: int) -> None: ...
    def at(self, x: float) -> Tuple[int, float]: ...
    @overload
    def at_many(self, x: _Scalar) -> Tuple[numpy.uint64, numpy.float64]: ...  # type: ignore[misc]
    @overload
    def at_many(self, x: numpy.typing.ArrayLike) -> Tuple[_Indices, _Values]: ...
    def pieces(self) -> _Pieces: ...
    def __len__(self) -> int: ...
