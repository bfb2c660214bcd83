#include "join.h"
#include "hull.h"
#include "parts.h"
#include "pieces.h"
#include "predicates.h"
#include "presort.h"
#include "solver.h"

#include <algorithm>
#include <cstddef>

namespace hidden_lines::detail {
namespace {

// The line of a piece times sign, as the solver sees it.
Dual dual(const Piece &piece, double sign) {
    return {sign * piece.slope, sign * piece.intercept};
}

// True when piece a goes before piece b, of the same slope times sign: the higher line times
// sign, of equal ones the earlier.
bool stays(const Piece &a, const Piece &b, double sign) {
    const double ai = sign * a.intercept;
    const double bi = sign * b.intercept;
    return ai > bi || (ai == bi && a.index < b.index);
}

// The pieces of both by slope times sign, one of each slope.
std::vector<const Piece *> merged(const std::vector<Piece> &first, const std::vector<Piece> &second,
                                  double sign) {
    std::vector<const Piece *> lines;
    lines.reserve(first.size() + second.size());
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() || b != second.end()) {
        if (b == second.end() || (a != first.end() && sign * a->slope < sign * b->slope)) {
            lines.push_back(&*a++);
        } else if (a == first.end() || sign * b->slope < sign * a->slope) {
            lines.push_back(&*b++);
        } else {
            lines.push_back(stays(*a, *b, sign) ? &*a : &*b);
            ++a;
            ++b;
        }
    }
    return lines;
}

// The stack pass over lines by slope: a line T on the stack goes when the next line Q rises
// above the line P below T before T does. The stack takes the place of the lines read.
void keep_uppermost(std::vector<const Piece *> &lines, double sign) {
    const auto hidden = [sign](const Piece *p, const Piece *t, const Piece *q) {
        return hidden_between(dual(*p, sign), dual(*t, sign), dual(*q, sign));
    };
    lines.resize(stack_pass(lines.data(), lines.size(), lines.data(), hidden));
}

// The pieces of the lines kept, as the envelope gives them: each ends at its crossing with the
// next.
std::vector<Piece> pieces_of(const std::vector<const Piece *> &kept, double sign) {
    PiecesInOrder envelope(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const double to = i + 1 < kept.size()
                              ? crossing(dual(*kept[i], sign), dual(*kept[i + 1], sign), false)
                              : open_end;
        envelope.add(kept[i]->index, kept[i]->slope, kept[i]->intercept, to);
    }
    return envelope.pieces();
}

} // namespace

std::vector<Piece> join_envelopes(const std::vector<Piece> &first, const std::vector<Piece> &second,
                                  double sign) {
    std::vector<const Piece *> lines = merged(first, second, sign);
    keep_uppermost(lines, sign);
    return pieces_of(lines, sign);
}

std::vector<Piece> envelope_of_sorted(Entries &sorted, double sign, unsigned threads) {
    const auto end = keep_one_per_slope(
        sorted.begin(), sorted.end(), [](const Entry &e) { return e.slope; },
        [](const Entry &e) { return e.intercept; },
        [](const Entry &a, const Entry &b) { return a.index < b.index; });
    sorted.erase(end, sorted.end());
    const PieceMaker maker;
    const Duals lines = Duals::of(sorted.data(), sorted.size(), offsetof(Entry, slope));
    return maker.envelope(solve_into<Piece>(lines, threads, [&](const Kept &line) {
        const Entry &entry = sorted[line.position];
        return maker({entry.index, sign * entry.slope, sign * entry.intercept, line.from, line.to});
    }));
}

// The lines of all envelopes as entries, each envelope's written and given up on a thread of
// its own, then sorted.
std::vector<Piece> envelope_of_envelopes(std::vector<std::vector<Piece>> envelopes, double sign,
                                         unsigned threads) {
    std::vector<std::size_t> starts{0};
    for (const std::vector<Piece> &envelope : envelopes) {
        starts.push_back(starts.back() + envelope.size());
    }
    Entries entries(starts.back());
    run_each(envelopes.size(), threads, [&](std::size_t k) {
        Entry *entry = entries.data() + starts[k];
        for (const Piece &piece : envelopes[k]) {
            *entry++ = {sign * piece.slope, sign * piece.intercept, piece.index};
        }
        std::vector<Piece>().swap(envelopes[k]);
    });
    sort_by_slope(entries, threads);
    return envelope_of_sorted(entries, sign, threads);
}

EnvelopeSieve::EnvelopeSieve(const std::vector<Piece> &envelope, double sign) : sign(sign) {
    slopes.reserve(envelope.size());
    intercepts.reserve(envelope.size());
    for (const Piece &piece : envelope) {
        slopes.push_back(sign * piece.slope);
        intercepts.push_back(sign * piece.intercept);
    }
}

// The envelope's lines increase in slope times sign; the line's place among them decides.
bool EnvelopeSieve::hides(double slope, double intercept) const {
    const Dual t{sign * slope, sign * intercept};
    const auto at = std::lower_bound(slopes.begin(), slopes.end(), t.m);
    if (at == slopes.end()) {
        return false;
    }
    const auto i = static_cast<std::size_t>(at - slopes.begin());
    if (*at == t.m) {
        return t.b <= intercepts[i];
    }
    return i > 0 &&
           hidden_between({slopes[i - 1], intercepts[i - 1]}, t, {slopes[i], intercepts[i]});
}

} // namespace hidden_lines::detail
