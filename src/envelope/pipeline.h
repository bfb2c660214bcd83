// The API's last steps, from entries sorted by slope to the pieces of their envelope.
#ifndef HIDDEN_LINES_ENVELOPE_PIPELINE_H
#define HIDDEN_LINES_ENVELOPE_PIPELINE_H

#include "entry.h"
#include "hidden_lines/envelope.h"

#include <vector>

namespace hidden_lines::detail {

// Keeps one entry of each slope of entries sorted by slope, of equal slopes by index: the one
// that keep_one_per_slope keeps, with the entries' indices as their order in the input.
void keep_one_per_slope(Entries &sorted);

// The envelope of entries of one side, one of each slope and sorted by slope, as upper_envelope
// or lower_envelope gives it for their lines: solved on up to `threads` threads (0: one per
// core), each line of the solution made its piece as the solver writes it.
std::vector<Piece> envelope_of_distinct(const Entries &distinct, Side side, unsigned threads);

} // namespace hidden_lines::detail

#endif
