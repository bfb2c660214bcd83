#ifndef HIDDEN_LINES_ENVELOPE_JOIN_H
#define HIDDEN_LINES_ENVELOPE_JOIN_H

#include "entry.h"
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

// The envelope of entries sorted by slope times sign, of equal slopes by index, as
// upper_envelope (sign 1) or lower_envelope (sign -1) gives it for their lines: one entry is
// kept per slope, then they are solved on up to `threads` threads (0: one per core).
std::vector<Piece> envelope_of_sorted(Entries &sorted, double sign, unsigned threads);

// The envelope of the lines of envelopes of one side, as join_envelopes gives it for them all,
// on up to `threads` threads: each envelope is given up as soon as its lines are read.
std::vector<Piece> envelope_of_envelopes(std::vector<std::vector<Piece>> envelopes, double sign,
                                         unsigned threads);

// The lines of an envelope of one side as a test of lines that come after them in the input:
// a later line is hidden when it is uppermost nowhere beside them, of a slope between those of
// two neighbouring lines and strictly below where they cross, or of the slope of one of them
// and not above it (of equal lines the earlier stays). Such a line is uppermost nowhere among
// any lines that hold these, so that leaving it out changes no envelope; a line through a
// crossing stays. Exact, with the solver's test.
class EnvelopeSieve {
public:
    EnvelopeSieve() = default;
    EnvelopeSieve(const std::vector<Piece> &envelope, double sign);

    // True when the line y = slope * x + intercept, finite, is hidden by the envelope.
    bool hides(double slope, double intercept) const;

private:
    double sign = 1.0;
    std::vector<double> slopes; // times sign, increasing
    std::vector<double> intercepts;
};

} // namespace hidden_lines::detail

#endif
