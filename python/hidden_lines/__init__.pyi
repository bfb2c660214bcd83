# The types of the package hidden_lines, for type checkers: those of its extension.
from ._envelope import DynamicEnvelope as DynamicEnvelope
from ._envelope import evaluate as evaluate
from ._envelope import lower_envelope as lower_envelope
from ._envelope import lower_envelope_of_polylines as lower_envelope_of_polylines
from ._envelope import lower_envelope_of_segments as lower_envelope_of_segments
from ._envelope import piece_at as piece_at
from ._envelope import piece_dtype as piece_dtype
from ._envelope import segment_piece_dtype as segment_piece_dtype
from ._envelope import upper_envelope as upper_envelope
from ._envelope import upper_envelope_of_polylines as upper_envelope_of_polylines
from ._envelope import upper_envelope_of_segments as upper_envelope_of_segments

__version__: str
__all__ = ["upper_envelope", "lower_envelope", "piece_at", "evaluate", "DynamicEnvelope",
           "piece_dtype", "upper_envelope_of_segments", "lower_envelope_of_segments",
           "upper_envelope_of_polylines", "lower_envelope_of_polylines", "segment_piece_dtype",
           "__version__"]
