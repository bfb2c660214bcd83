#ifndef HIDDEN_LINES_BENCH_SHAPES_H
#define HIDDEN_LINES_BENCH_SHAPES_H

#include "base/Line.h"

#include <cstddef>
#include <cstdio>
#include <vector>

// The kinds of problems the benchmarks run on.
enum class Shape {
    random,
    all_visible,
    few_visible,
    nearly_concurrent,
    uniform,
    subnormal,
    tiny,
    huge,
    near_largest,
    one_point
};

constexpr Shape all_shapes[] = {Shape::random, Shape::all_visible, Shape::few_visible,
                                Shape::nearly_concurrent};

// The shapes of extreme magnitudes, each beside uniform lines of the same number.
constexpr Shape magnitude_shapes[] = {Shape::subnormal, Shape::tiny, Shape::huge,
                                      Shape::near_largest, Shape::one_point};

// The name of a shape as it appears in benchmark names and in the table.
const char *shape_name(Shape shape);

// n lines of a shape with strictly increasing slopes, ids 1 to n and the fully open interval,
// as the solver receives them. The same n and shape always give the same lines.
//   random:      tangents of y = x^2 at random points, about half of them pushed down far
//                enough to be hidden;
//   all_visible: slope k and intercept -k*k/4 for consecutive integers k, all on the envelope;
//   few_visible: integer slopes with intercepts spread over +-1e9, so a handful are visible;
//   nearly_concurrent: the slopes of random, each line through (0.7, 0.3) as nearly as a
//                double intercept allows, so that all crossings lie within a few doubles
//                of one another;
//   uniform:     slopes uniform in [-1000, 1000] and intercepts uniform in [-1e9, 1e9];
//   subnormal:   the slopes of uniform, intercepts uniform among the subnormal doubles;
//   tiny, huge:  uniform with slopes and intercepts times 2^-1000 and 2^900;
//   near_largest: slopes and intercepts uniform up to the largest double;
//   one_point:   integer slopes, every line exactly through (2, 3).
std::vector<Line> make_lines(Shape shape, std::size_t n);

// Writes an input file of n lines to out, made as they are written, so that any number of lines
// fits: slopes in [-1000, 1000] and intercepts in [-1e9, 1e9] drawn at random, few of them
// visible, each number in the shortest text that reads back to it. False when a write fails.
bool write_streamed_csv(std::FILE *out, std::size_t n);

#endif
