// Joining envelopes of one side, two or many at once; and an envelope as a sieve of later lines.
#ifndef HIDDEN_LINES_ENVELOPE_JOIN_H
#define HIDDEN_LINES_ENVELOPE_JOIN_H

#include "hidden_lines/envelope.h"
#include "hull.h"

#include <vector>

namespace hidden_lines::detail {

// The envelope of the lines of two envelopes of one side, as upper_envelope or lower_envelope
// gives it for the lines of both: the same pieces, bit for bit, in
// time linear in the pieces. The two are merged by slope like sorted lists, of equal slopes the
// higher (lower) line and of equal lines the one of the smaller index staying, then one stack
// pass with the solver's exact test keeps the lines uppermost somewhere.
std::vector<Piece> join_envelopes(const std::vector<Piece> &first, const std::vector<Piece> &second,
                                  Side side);

// The envelope of the lines of envelopes of one side, as join_envelopes gives it for them all,
// on up to `threads` threads: each envelope is given up as soon as its lines are read.
std::vector<Piece> envelope_of_envelopes(std::vector<std::vector<Piece>> envelopes, Side side,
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
    EnvelopeSieve(const std::vector<Piece> &envelope, Side side);

    // True when the line y = slope * x + intercept, finite, is hidden by the envelope.
    bool hides(double slope, double intercept) const;

private:
    Mirror mirror_{Side::upper};
    std::vector<double> slopes_; // as the upper side sees them, increasing
    std::vector<double> intercepts_;
};

} // namespace hidden_lines::detail

#endif
