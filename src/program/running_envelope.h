#ifndef HIDDEN_LINES_RUNNING_ENVELOPE_H
#define HIDDEN_LINES_RUNNING_ENVELOPE_H

#include "Line.h"
#include "hidden_lines/envelope.h"
#include "loader.h"

#include <vector>

// The envelope of one side of lines added chunk by chunk in file order, as the envelope API
// gives it for all of them at once. The envelope of two sets of lines is the envelope of their
// two envelopes together, so between chunks only the lines of its pieces are kept: a line
// hidden, or uppermost at one point only, stays so whatever lines come. The kept lines go to
// the API before the new ones, so that of equal lines the earliest still counts.
class RunningEnvelope {
public:
    // Solves on up to `threads` threads (0: one per core).
    explicit RunningEnvelope(Side side, unsigned threads = 0) : side(side), threads(threads) {}

    // Adds finite lines numbered after every line added before.
    void add(const std::vector<Line> &chunk);

    // The envelope of all lines added; the index of a piece is that of its line.
    const std::vector<hidden_lines::Piece> &pieces() const { return current; }

private:
    Side side;
    unsigned threads;
    std::vector<hidden_lines::Piece> current;
};

#endif
