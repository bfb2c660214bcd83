#ifndef HIDDEN_LINES_ENVELOPE_JOIN_H
#define HIDDEN_LINES_ENVELOPE_JOIN_H

#include "hidden_lines/envelope.h"

#include <vector>

namespace hidden_lines::detail {

// The envelope of the lines of two envelopes of one side, as upper_envelope (sign 1) or
// lower_envelope (sign -1) gives it for the lines of both: the same pieces, bit for bit, in
// time linear in the pieces. The two are merged by slope like sorted lists, of equal slopes the
// higher (lower) line and of equal lines the one of the smaller index staying, then one stack
// pass with the solver's exact test keeps the lines uppermost somewhere.
std::vector<Piece> join_envelopes(const std::vector<Piece> &first, const std::vector<Piece> &second,
                                  double sign);

} // namespace hidden_lines::detail

#endif
