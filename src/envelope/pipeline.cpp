// The API's last steps: one entry per slope, then the solver, writing the pieces.
#include "pipeline.h"
#include "hull.h"
#include "pieces.h"
#include "solver.h"

#include <cstddef>

namespace hidden_lines::detail {

void keep_one_per_slope(Entries &sorted) {
    const auto end = keep_one_per_slope(
        sorted.begin(), sorted.end(), [](const Entry &e) { return e.slope; },
        [](const Entry &e) { return e.intercept; },
        [](const Entry &a, const Entry &b) { return a.index < b.index; });
    // The kept entries stand before end, so cutting the tail leaves one per slope.
    sorted.erase(end, sorted.end());
}

std::vector<Piece> envelope_of_distinct(const Entries &distinct, Side side, unsigned threads) {
    const Mirror mirror(side);
    // Its flag for empty intervals is shared by all calls below; envelope() reads it only after
    // solve_into, its argument, has returned.
    const PieceMaker maker;
    const Duals lines = Duals::of(distinct.data(), distinct.size(), offsetof(Entry, slope));
    return maker.envelope(solve_into<Piece>(lines, threads, [&](const Kept &line) {
        // The position leads back to the entry, which holds the caller's index.
        const Entry &entry = distinct[line.position];
        // Slope and intercept pass through the mirror, the interval's ends do not.
        return maker(
            {entry.index, mirror(entry.slope), mirror(entry.intercept), line.from, line.to});
    }));
}

} // namespace hidden_lines::detail
