# The types of hidden_lines.dask, for type checkers.
from typing import Literal, overload

import dask.dataframe
import numpy
import numpy.typing
from dask.delayed import Delayed

@overload
def upper_envelope(frame: dask.dataframe.DataFrame, slope: str = "slope",
                   intercept: str = "intercept", *, compute: Literal[False] = False) -> Delayed: ...
@overload
def upper_envelope(frame: dask.dataframe.DataFrame, slope: str = "slope",
                   intercept: str = "intercept", *,
                   compute: Literal[True]) -> numpy.typing.NDArray[numpy.void]: ...
@overload
def lower_envelope(frame: dask.dataframe.DataFrame, slope: str = "slope",
                   intercept: str = "intercept", *, compute: Literal[False] = False) -> Delayed: ...
@overload
def lower_envelope(frame: dask.dataframe.DataFrame, slope: str = "slope",
                   intercept: str = "intercept", *,
                   compute: Literal[True]) -> numpy.typing.NDArray[numpy.void]: ...
