// The envelope of segments: divide and conquer over the segments with a linear merge of two
// envelopes whose breakpoints are kept exact, on several threads.
#ifndef HIDDEN_LINES_ENVELOPE_SEGMENT_ENVELOPE_H
#define HIDDEN_LINES_ENVELOPE_SEGMENT_ENVELOPE_H

#include "hidden_lines/envelope.h"
#include "segment_predicates.h"

#include <vector>

namespace hidden_lines::detail {

// The pieces of the upper envelope of the segments (of distinct ids), each with its segment's id
// as index, its breakpoints and heights rounded once, the heights mirrored back to the side's
// (segments mirrored by Mirror(Side::lower) give the lower envelope). The `count` segments are
// reordered.
std::vector<SegmentPiece> envelope_of_segments(Segment *segments, std::size_t count, Side side,
                                               unsigned threads);

} // namespace hidden_lines::detail

#endif
