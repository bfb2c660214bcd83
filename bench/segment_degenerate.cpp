// CGAL's envelope of x-monotone curves with its assertions on, beside this library's, on sets of
// small integer segments: writes one row of the table (stage, what, figure, floor, ratio,
// target), the sets that CGAL aborts on counted apart from those it answers.
#include "segment_cgal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>

namespace {

using namespace segment_bench;

// Sets of five small integer segments, such as CGAL's assertions refuse now and then: those
// it answers compared with this library, those it aborts on counted.
void degenerate_rows() {
    std::cerr << "CGAL on small integer sets..." << std::endl;
    std::mt19937_64 random(20261229);
    std::uniform_int_distribution<int> small(-3, 3);
    int sets = 0, aborted = 0, differ = 0;
    for (int k = 0; k < 5000; ++k) {
        Segments s;
        if (k == 0) { // a set known to abort CGAL's lower envelope
            s.add(0, 3, -1, -3), s.add(-3, 2, 3, 1), s.add(-1, 1, 2, 1), s.add(0, 1, 1, 2);
            s.add(0, -2, -2, -3);
        } else {
            for (int i = 0; i < 5; ++i) {
                s.add(small(random), small(random), small(random), small(random));
            }
        }
        for (const Side side : {Side::upper, Side::lower}) {
            ++sets;
            const CgalAnswer answer = cgal_in_child(s, side);
            aborted += !answer.answered;
            differ += answer.answered && answer.spans != spans_of(envelope(s, side, 1));
        }
    }
    std::printf(
        "segments vs CGAL sets\tsmall integer sets of 5 segments, both sides: CGAL "
        "aborted / all, this library answered all\t%d\t%d\t\t%s\n",
        aborted, sets,
        verdict(std::to_string(differ) + " diagrams differ where CGAL answered", differ == 0)
            .c_str());
    std::fflush(stdout);
}

} // namespace

int main() {
    degenerate_rows();
    return EXIT_SUCCESS;
}
