// Joining envelopes of one side, two or many at once; and an envelope as a sieve of later lines.
#include "join.h"
#include "entry.h"
#include "hull.h"
#include "parallel.h"
#include "pipeline.h"
#include "predicates.h"
#include "presort.h"

#include <algorithm>
#include <cstddef>

namespace hidden_lines::detail {
namespace {

// The line of a piece as the solver sees it, from the upper side.
Dual dual(const Piece &piece, const Mirror &mirror) {
    return {mirror(piece.slope), mirror(piece.intercept)};
}

// True when piece a goes before piece b, of the same slope as the upper side sees them: the
// higher line, of equal ones the earlier.
bool stays(const Piece &a, const Piece &b, const Mirror &mirror) {
    const double ai = mirror(a.intercept);
    const double bi = mirror(b.intercept);
    return ai > bi || (ai == bi && a.index < b.index);
}

// The pieces of both by slope as the upper side sees them, one of each slope.
std::vector<const Piece *> merged(const std::vector<Piece> &first, const std::vector<Piece> &second,
                                  const Mirror &mirror) {
    std::vector<const Piece *> lines;
    lines.reserve(first.size() + second.size());
    auto a = first.begin();
    auto b = second.begin();
    while (a != first.end() || b != second.end()) {
        if (b == second.end() || (a != first.end() && mirror(a->slope) < mirror(b->slope))) {
            lines.push_back(&*a++);
        } else if (a == first.end() || mirror(b->slope) < mirror(a->slope)) {
            lines.push_back(&*b++);
        } else {
            lines.push_back(stays(*a, *b, mirror) ? &*a : &*b);
            ++a;
            ++b;
        }
    }
    return lines;
}

// The stack pass over lines by slope: a line T on the stack goes when the next line Q rises
// above the line P below T before T does. The stack takes the place of the lines read.
void keep_uppermost(std::vector<const Piece *> &lines, const Mirror &mirror) {
    const auto hidden = [&mirror](const Piece *p, const Piece *t, const Piece *q) {
        return hidden_between(dual(*p, mirror), dual(*t, mirror), dual(*q, mirror));
    };
    lines.resize(stack_pass(lines.data(), lines.size(), lines.data(), hidden));
}

// The pieces of the lines kept, as the envelope gives them: each ends at its crossing with the
// next.
std::vector<Piece> pieces_of(const std::vector<const Piece *> &kept, const Mirror &mirror) {
    PiecesInOrder envelope(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const double to = i + 1 < kept.size()
                              ? crossing(dual(*kept[i], mirror), dual(*kept[i + 1], mirror), false)
                              : open_end;
        envelope.add(kept[i]->index, kept[i]->slope, kept[i]->intercept, to);
    }
    return envelope.pieces();
}

} // namespace

std::vector<Piece> join_envelopes(const std::vector<Piece> &first, const std::vector<Piece> &second,
                                  Side side) {
    const Mirror mirror(side);
    std::vector<const Piece *> lines = merged(first, second, mirror);
    keep_uppermost(lines, mirror);
    return pieces_of(lines, mirror);
}

// The lines of all envelopes as entries, each envelope's written and given up on a thread of
// its own, then sorted, one kept per slope, and solved.
std::vector<Piece> envelope_of_envelopes(std::vector<std::vector<Piece>> envelopes, Side side,
                                         unsigned threads) {
    const Mirror mirror(side);
    std::vector<std::size_t> starts{0};
    for (const std::vector<Piece> &envelope : envelopes) {
        starts.push_back(starts.back() + envelope.size());
    }
    Entries entries(starts.back());
    run_each(envelopes.size(), threads, [&](std::size_t k) {
        Entry *entry = entries.data() + starts[k];
        for (const Piece &piece : envelopes[k]) {
            *entry++ = {mirror(piece.slope), mirror(piece.intercept), piece.index};
        }
        std::vector<Piece>().swap(envelopes[k]);
    });
    sort_by_slope(entries, threads);
    keep_one_per_slope(entries);
    return envelope_of_distinct(entries, side, threads);
}

EnvelopeSieve::EnvelopeSieve(const std::vector<Piece> &envelope, Side side) : mirror_(side) {
    slopes_.reserve(envelope.size());
    intercepts_.reserve(envelope.size());
    for (const Piece &piece : envelope) {
        slopes_.push_back(mirror_(piece.slope));
        intercepts_.push_back(mirror_(piece.intercept));
    }
}

// The envelope's lines increase in slope as the upper side sees them; the line's place among
// them decides.
bool EnvelopeSieve::hides(double slope, double intercept) const {
    const Dual t{mirror_(slope), mirror_(intercept)};
    const auto at = std::lower_bound(slopes_.begin(), slopes_.end(), t.m);
    if (at == slopes_.end()) {
        return false;
    }
    const auto i = static_cast<std::size_t>(at - slopes_.begin());
    if (*at == t.m) {
        return t.b <= intercepts_[i];
    }
    return i > 0 &&
           hidden_between({slopes_[i - 1], intercepts_[i - 1]}, t, {slopes_[i], intercepts_[i]});
}

} // namespace hidden_lines::detail
