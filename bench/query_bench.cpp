// Asking the envelope: evaluate on 10^7 values of x beside the floor of a binary search over
// the breakpoints and one fma for each, and DynamicEnvelope beside the usual multiset
// container of lines in doubles, with inserts and questions interleaved, then with erases.
#include "bench.h"
#include "line_container.h"
#include "shapes.h"

#include "hidden_lines/envelope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace {

using hidden_lines::DynamicEnvelope;
using hidden_lines::Piece;

// Sizes the inputs and outputs of an evaluate run, and divides its time into nanoseconds per x in
// add_query_rows.
constexpr std::size_t batch = 10000000;
// evaluate_name and add_query_rows test for 1000 and label any other size 1e6, so a third size
// here would share a name with the second unless both are extended.
constexpr std::size_t envelope_sizes[] = {1000, 1000000};

// Whatever the function destroys before it returns falls inside the measured time, including the
// containers local to a timed lambda.
template <typename Function> double seconds_of(Function function) {
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An envelope of n pieces (tangents of a parabola, all visible), its breakpoints, slopes and
// intercepts as plain arrays, and 10^7 values of x over its breakpoints and a little beyond,
// in random order and sorted.
struct EvaluateProblem {
    std::vector<Piece> envelope;
    std::vector<double> breakpoints, slopes, intercepts;
    std::vector<double> shuffled, sorted;
    std::vector<std::size_t> index;
    std::vector<double> y;
};

const EvaluateProblem &evaluate_problem(std::size_t n) {
    // One problem is kept and rebuilt in place for another n, so a reference from an earlier call
    // then sees the new contents. The size test works because all n lines are visible: n lines
    // give n pieces. With hidden lines among them, each call would rebuild.
    static EvaluateProblem problem;
    if (problem.envelope.size() == n) {
        return problem;
    }
    // The arrays below are filled by push_back, so the values of the previous size must be dropped
    // first.
    problem = EvaluateProblem();
    std::vector<double> slopes, intercepts;
    for (const Line &line : make_lines(Shape::all_visible, n)) {
        slopes.push_back(line.get_slope());
        intercepts.push_back(line.get_ycept());
    }
    problem.envelope = hidden_lines::upper_envelope(slopes, intercepts);
    for (const Piece &piece : problem.envelope) {
        problem.breakpoints.push_back(piece.to);
        problem.slopes.push_back(piece.slope);
        problem.intercepts.push_back(piece.intercept);
    }
    // The last piece has no neighbour to its right, so n pieces have n - 1 breakpoints. A search
    // then yields an index from 0 to n - 1 that fits slopes and intercepts directly. The front and
    // back taken next need at least two pieces.
    problem.breakpoints.pop_back();
    const double first = problem.breakpoints.front();
    const double last = problem.breakpoints.back();
    std::mt19937_64 random(20261225);
    // One percent of the span is added at both ends so that some questions fall outside the
    // outermost breakpoints: breakpoints from -100 to 100 give x from -102 to 102.
    std::uniform_real_distribution<double> over(first - 0.01 * (last - first),
                                                last + 0.01 * (last - first));
    for (std::size_t i = 0; i < batch; ++i) {
        problem.shuffled.push_back(over(random));
    }
    // Both orders hold the same values, so a difference in time between them comes from the order
    // of access alone.
    problem.sorted = problem.shuffled;
    std::sort(problem.sorted.begin(), problem.sorted.end());
    // The outputs get their full size here, which keeps their allocation out of the timed runs.
    problem.index.resize(batch);
    problem.y.resize(batch);
    return problem;
}

// The values index evaluate_part_names, so the two lists must keep the same order.
enum EvaluatePart { one_thread, all_threads, search_floor };
const char *const evaluate_part_names[] = {"evaluate_1", "evaluate_all", "floor"};

// The floor: std::upper_bound over the breakpoints, then one fma.
void floor_of(const EvaluateProblem &p, const std::vector<double> &xs, std::size_t *index,
              double *y) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        // upper_bound finds the first breakpoint greater than x, and its position is the piece
        // number. With breakpoints {2, 5}, x = 1 gives 0, x = 2 gives 1 because a tie goes to the
        // right-hand piece, and x = 7 gives 2, the last piece.
        const std::size_t at = static_cast<std::size_t>(
            std::upper_bound(p.breakpoints.begin(), p.breakpoints.end(), x) -
            p.breakpoints.begin());
        index[i] = at;
        y[i] = std::fma(p.slopes[at], x, p.intercepts[at]);
    }
}

// The problem is not const because index and y are overwritten. The floor and evaluate write to
// the same two arrays, so they do the same storing.
double run_evaluate(EvaluatePart part, EvaluateProblem &p, const std::vector<double> &xs) {
    return seconds_of([&] {
        if (part == search_floor) {
            floor_of(p, xs, p.index.data(), p.y.data());
        } else {
            // The last argument is the thread setting: 1 for one_thread, 0 for all_threads.
            hidden_lines::evaluate(p.envelope.data(), p.envelope.size(), xs.data(), xs.size(),
                                   p.index.data(), p.y.data(), part == one_thread ? 1 : 0);
        }
        benchmark::DoNotOptimize(p.y.data());
    });
}

void bench_evaluate(benchmark::State &state, EvaluatePart part, std::size_t n, bool sorted) {
    // The static object behind the reference is not itself const, so writing through the cast is
    // defined. The runs change index and y and leave the inputs as they are for the next
    // benchmark.
    auto &p = const_cast<EvaluateProblem &>(evaluate_problem(n));
    const std::vector<double> &xs = sorted ? p.sorted : p.shuffled;
    // Each repetition has a single iteration, so this untimed run puts the caches in the state
    // that this part leaves, not the one left by building the problem or by another part.
    run_evaluate(part, p, xs);
    for (auto _ : state) {
        state.SetIterationTime(run_evaluate(part, p, xs));
    }
}

// Registration and add_query_rows both build the name here, since the rows find their medians by
// exactly this text.
std::string evaluate_name(std::size_t n, bool sorted, EvaluatePart part) {
    return std::string("query/evaluate/") + (n == 1000 ? "1e3/" : "1e6/") +
           (sorted ? "sorted/" : "unsorted/") + evaluate_part_names[part];
}

// The lines of the dynamic benchmarks, in the order they are inserted, with the values of x
// asked between the inserts.
enum class DynamicShape { random, parabola, one_point };
const char *const dynamic_shape_names[] = {"random", "parabola", "nearly_one_point"};
constexpr DynamicShape dynamic_shapes[] = {DynamicShape::random, DynamicShape::parabola,
                                           DynamicShape::one_point};

// The three arrays have equal length: line i is inserted, and in the interleaved runs xs[i] is
// asked right after it.
struct DynamicProblem {
    std::vector<double> slopes, intercepts, xs;
};

// random: slopes and intercepts uniform in [-1e6, 1e6]; parabola: the tangents of y = x^2 / 4 at
// 2 * 10^6 points, all visible; nearly_one_point: lines through (0.7, 0.3) as nearly as doubles
// allow. All in random order, the values of x over where their lines cross.
DynamicProblem dynamic_problem(DynamicShape shape, std::size_t n) {
    DynamicProblem p;
    // The seed depends on the shape and not on n, so a run can be repeated, and the lines of a
    // smaller problem are the first ones of a larger problem of that shape.
    std::mt19937_64 random(20261226 + static_cast<unsigned>(shape));
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    for (std::size_t i = 0; i < n; ++i) {
        double m = wide(random);
        double b = wide(random);
        if (shape == DynamicShape::parabola) {
            // A whole m of at most 10^6 in size keeps m * m / 4 exact in a double, so no rounding
            // shifts the line. For m = 6, b is -9, and 6x - 9 touches x^2 at x = 3. Two draws may
            // round to the same m and give equal lines.
            m = std::round(m);
            b = -m * m / 4;
        } else if (shape == DynamicShape::one_point) {
            // Slopes shrink to [-1000, 1000] and the drawn b is replaced. The rounding of 0.3 - m
            // * 0.7 is what makes the lines miss the common point slightly.
            m = m * 1e-3;
            b = 0.3 - m * 0.7;
        }
        p.slopes.push_back(m);
        p.intercepts.push_back(b);
    }
    // For one_point the questions stay within 10^-12 of the crossing, where the lines differ by so
    // little that the choice among them is hardest.
    std::uniform_real_distribution<double> near(0.7 - 1e-12, 0.7 + 1e-12);
    for (std::size_t i = 0; i < n; ++i) {
        p.xs.push_back(shape == DynamicShape::one_point ? near(random) : wide(random));
    }
    return p;
}

const DynamicProblem &cached_problem(DynamicShape shape, std::size_t n) {
    static DynamicShape current = DynamicShape::random;
    static DynamicProblem problem;
    // The first call builds because the stored problem is empty. Later calls reuse it while shape
    // and size stay the same, and otherwise overwrite what earlier references see.
    if (problem.slopes.size() != n || current != shape) {
        problem = dynamic_problem(shape, n);
        current = shape;
    }
    return problem;
}

// Inserts and questions interleaved: insert a line, ask one x, n times.
double run_exact(const DynamicProblem &p) {
    // Building and destroying the envelope are timed too, as run_container does for its container,
    // so both sides carry the same kinds of cost.
    return seconds_of([&] {
        DynamicEnvelope envelope;
        double sum = 0;
        for (std::size_t i = 0; i < p.slopes.size(); ++i) {
            envelope.insert(p.slopes[i], p.intercepts[i]);
            sum += envelope.at(p.xs[i]).y;
        }
        benchmark::DoNotOptimize(sum);
    });
}

double run_container(const DynamicProblem &p) {
    return seconds_of([&] {
        LineContainer container;
        double sum = 0;
        for (std::size_t i = 0; i < p.slopes.size(); ++i) {
            // The line goes in before the question because at dereferences the line it finds,
            // which an empty container does not have.
            container.add(p.slopes[i], p.intercepts[i], i);
            const LineContainer::Line &line = container.at(p.xs[i]);
            // The container returns a line and not a value, so y is computed here to make both
            // runs deliver the same kind of answer.
            sum += std::fma(line.k, p.xs[i], line.m);
        }
        benchmark::DoNotOptimize(sum);
    });
}

// The questions the container answers with a line lower than the exact envelope's, there.
std::size_t wrong_answers(const DynamicProblem &p) {
    DynamicEnvelope envelope;
    LineContainer container;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < p.slopes.size(); ++i) {
        envelope.insert(p.slopes[i], p.intercepts[i]);
        container.add(p.slopes[i], p.intercepts[i], i);
        const LineContainer::Line &line = container.at(p.xs[i]);
        // The values are compared exactly, without a tolerance, and each difference adds 1. A
        // different line that gives the same y is not counted.
        wrong += std::fma(line.k, p.xs[i], line.m) != envelope.at(p.xs[i]).y;
    }
    return wrong;
}

void bench_interleaved(benchmark::State &state, DynamicShape shape, bool exact) {
    const DynamicProblem &p = cached_problem(shape, 1000000);
    for (auto _ : state) {
        state.SetIterationTime(exact ? run_exact(p) : run_container(p));
    }
    // Counting repeats the whole sequence with both structures, so it stays outside the timed
    // loop. The collector stores the counter under the benchmark's name followed by /wrong, where
    // add_query_rows looks for it.
    if (!exact) {
        state.counters["wrong"] = static_cast<double>(wrong_answers(p));
    }
}

std::string interleaved_name(DynamicShape shape, bool exact) {
    return std::string("query/dynamic/") + dynamic_shape_names[static_cast<int>(shape)] +
           (exact ? "/exact" : "/container");
}

// n inserts, untimed, then n erases in random order, each followed by a question, timed.
void bench_erases(benchmark::State &state, DynamicShape shape, std::size_t n) {
    const DynamicProblem &p = cached_problem(shape, n);
    // These indexes are passed to erase as line ids, which relies on a fresh envelope numbering
    // its inserts 0, 1, 2 and so on.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937_64(20261227));
    for (auto _ : state) {
        // The erases use the envelope up, so each iteration fills a new one. Manual time keeps the
        // filling out of the figure.
        DynamicEnvelope envelope;
        for (std::size_t i = 0; i < n; ++i) {
            envelope.insert(p.slopes[i], p.intercepts[i]);
        }
        double sum = 0;
        state.SetIterationTime(seconds_of([&] {
            // The loop stops one short so that a line is left to answer the last question: n =
            // 100000 makes 99999 erases.
            for (std::size_t i = 0; i + 1 < n; ++i) {
                envelope.erase(order[i]);
                sum += envelope.at(p.xs[i]).y;
            }
        }));
        benchmark::DoNotOptimize(sum);
    }
}

std::string erase_name(DynamicShape shape, std::size_t n) {
    return std::string("query/erase/") + dynamic_shape_names[static_cast<int>(shape)] +
           (n == 100000 ? "/1e5" : "/1e6");
}

constexpr DynamicShape erase_shapes[] = {DynamicShape::random, DynamicShape::parabola};

// Times an erase that brings back n lines: n lines between two, put in untimed, then a line
// above them all put in and erased again and again, with a question after each, timed from
// the second time on.
constexpr std::size_t uncover_rounds = 10000;

// The first two lines form max(0, x), and a line of slope m between them lies at least 1 below
// that everywhere. At x = 0.25 the line of slope 0.5 gives -1.125 against 0.25. The top line gives
// 1000000.125 there, so the answers in a round alternate between that and 0.25.
void bench_uncover(benchmark::State &state, std::size_t n) {
    std::mt19937_64 random(20261229);
    std::uniform_real_distribution<double> slope(0.001, 0.999);
    for (auto _ : state) {
        DynamicEnvelope envelope;
        envelope.insert(0, 0);
        envelope.insert(1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const double m = slope(random);
            envelope.insert(m, -1 - m * (1 - m));
        }
        envelope.erase(envelope.insert(0.5, 1e6));
        double sum = 0;
        state.SetIterationTime(seconds_of([&] {
            for (std::size_t round = 0; round < uncover_rounds; ++round) {
                const std::size_t top = envelope.insert(0.5, 1e6);
                sum += envelope.at(0.25).y;
                envelope.erase(top);
                sum += envelope.at(0.25).y;
            }
        }));
        benchmark::DoNotOptimize(sum);
    }
}

std::string uncover_name(std::size_t n) {
    return std::string("query/uncover") + (n == 100000 ? "/1e5" : "/1e6");
}

} // namespace

// The loops keep equal problems next to each other, so the cached ones are seldom rebuilt.
// Repetitions are needed because the library reports a median only for repeated runs, and the
// collector keeps nothing else. No unit is set, so times arrive in the default nanoseconds that
// add_query_rows expects.
void register_query_benchmarks() {
    for (const std::size_t n : envelope_sizes) {
        for (const bool sorted : {true, false}) {
            for (const EvaluatePart part : {one_thread, all_threads, search_floor}) {
                benchmark::RegisterBenchmark(evaluate_name(n, sorted, part).c_str(), bench_evaluate,
                                             part, n, sorted)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Repetitions(5);
            }
        }
    }
    for (const DynamicShape shape : dynamic_shapes) {
        for (const bool exact : {true, false}) {
            benchmark::RegisterBenchmark(interleaved_name(shape, exact).c_str(), bench_interleaved,
                                         shape, exact)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(3);
        }
    }
    for (const DynamicShape shape : erase_shapes) {
        for (const std::size_t n : {std::size_t{100000}, std::size_t{1000000}}) {
            benchmark::RegisterBenchmark(erase_name(shape, n).c_str(), bench_erases, shape, n)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(3);
        }
    }
    for (const std::size_t n : {std::size_t{100000}, std::size_t{1000000}}) {
        benchmark::RegisterBenchmark(uncover_name(n).c_str(), bench_uncover, n)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3);
    }
}

void add_query_rows(const Medians &medians, std::vector<Row> &rows) {
    // A benchmark that did not run, for instance because a filter left it out, gives -1. It stays
    // negative after the divisions below, so a test for less than zero still recognises it.
    const auto find = [&](const std::string &name) {
        const auto found = medians.find(name);
        return found == medians.end() ? -1.0 : found->second;
    };
    for (const std::size_t n : envelope_sizes) {
        for (const bool sorted : {true, false}) {
            const double floor = find(evaluate_name(n, sorted, search_floor)) / batch;
            const std::string what = std::string(sorted ? "sorted" : "unsorted") + " x=1e7, " +
                                     (n == 1000 ? "1e3" : "1e6") + " pieces";
            const double one = find(evaluate_name(n, sorted, one_thread)) / batch;
            const double all = find(evaluate_name(n, sorted, all_threads)) / batch;
            if (floor < 0 || one < 0 || all < 0) {
                continue;
            }
            rows.push_back({"evaluate ns/x", "1 thread / binary search + fma, " + what,
                            fixed(one, 2), fixed(floor, 2), fixed(one / floor, 2) + "x",
                            verdict("<= 1.2x", one <= 1.2 * floor)});
            rows.push_back({"evaluate ns/x", "all threads / binary search + fma, " + what,
                            fixed(all, 2), fixed(floor, 2), fixed(all / floor, 2) + "x", ""});
        }
    }
    for (const DynamicShape shape : dynamic_shapes) {
        // A run makes 10^6 inserts and 10^6 questions, hence 2 * 10^6 operations. This must follow
        // the size fixed in bench_interleaved.
        const double exact = find(interleaved_name(shape, true)) / 2e6;
        const double container = find(interleaved_name(shape, false)) / 2e6;
        const double wrong = find(interleaved_name(shape, false) + "/wrong");
        if (exact < 0 || container < 0) {
            continue;
        }
        rows.push_back({"dynamic ns/op",
                        std::string("1e6 inserts + 1e6 questions, exact / multiset in doubles (") +
                            fixed(wrong, 0) + " wrong answers), " +
                            dynamic_shape_names[static_cast<int>(shape)],
                        fixed(exact, 1), fixed(container, 1), fixed(exact / container, 2) + "x",
                        verdict("<= 1x", exact <= container)});
    }
    for (const DynamicShape shape : erase_shapes) {
        // An erase and its question count as two operations, so the divisor is 2n for both sizes.
        // If the small figure is 500 ns, the large one may reach 720 ns.
        const double small = find(erase_name(shape, 100000)) / 2e5;
        const double large = find(erase_name(shape, 1000000)) / 2e6;
        if (small < 0 || large < 0) {
            continue;
        }
        // From 10^5 to 10^6 lines, log^2 n grows by (20 / 16.6)^2, about 1.44.
        rows.push_back({"dynamic ns/op",
                        std::string("erase + question, n=1e6 / n=1e5, ") +
                            dynamic_shape_names[static_cast<int>(shape)],
                        fixed(large, 1), fixed(small, 1), fixed(large / small, 2) + "x",
                        verdict("<= 1.44x (log^2 n)", large <= 1.44 * small)});
    }
    // A round holds an insert and an erase, each with a question, and is divided by two. The
    // figure is therefore the time of one change together with its question, while the erase rows
    // above count the two separately.
    const double small = find(uncover_name(100000)) / (2.0 * uncover_rounds);
    const double large = find(uncover_name(1000000)) / (2.0 * uncover_rounds);
    if (small >= 0 && large >= 0) {
        rows.push_back({"dynamic ns/op",
                        "insert or erase of a line above n others + question, n=1e6 / n=1e5",
                        fixed(large, 1), fixed(small, 1), fixed(large / small, 2) + "x",
                        verdict("<= 1.44x (log^2 n)", large <= 1.44 * small)});
    }
}
