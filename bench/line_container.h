#ifndef HIDDEN_LINES_BENCH_LINE_CONTAINER_H
#define HIDDEN_LINES_BENCH_LINE_CONTAINER_H

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <set>

// The yardstick of the dynamic envelope: the usual container of the largest of linear functions
// over a multiset, in doubles. Each line keeps the x up to which it is uppermost, computed by
// one division; a line goes when that x is not beyond its predecessor's. Fast, and wrong where
// the divisions round the wrong way: lines nearly parallel or nearly through one point.
class LineContainer {
public:
    struct Line {
        double k;
        double m;
        std::size_t id;
        mutable double p;
        bool operator<(const Line &o) const { return k < o.k; }
        bool operator<(double x) const { return p < x; }
    };

    void add(double k, double m, std::size_t id) {
        auto z = lines.insert({k, m, id, 0});
        auto y = z++;
        auto x = y;
        while (isect(y, z)) {
            z = lines.erase(z);
        }
        if (x != lines.begin() && isect(--x, y)) {
            isect(x, y = lines.erase(y));
        }
        while ((y = x) != lines.begin() && (--x)->p >= y->p) {
            isect(x, lines.erase(y));
        }
    }

    // The line uppermost at x, by the stored crossings.
    const Line &at(double x) const { return *lines.lower_bound(x); }

    std::size_t size() const { return lines.size(); }

private:
    using Iterator = std::multiset<Line, std::less<>>::iterator;
    static constexpr double inf = std::numeric_limits<double>::infinity();

    // Sets where x stops being uppermost, against y after it; true when y takes over before x
    // does, so that y goes.
    bool isect(Iterator x, Iterator y) {
        if (y == lines.end()) {
            x->p = inf;
            return false;
        }
        if (x->k == y->k) {
            x->p = x->m > y->m ? inf : -inf;
        } else {
            x->p = (y->m - x->m) / (x->k - y->k);
        }
        return x->p >= y->p;
    }

    std::multiset<Line, std::less<>> lines;
};

#endif
