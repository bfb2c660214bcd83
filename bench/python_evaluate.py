"""hidden_lines.evaluate beside numpy on the same arrays: 10^7 values of x, sorted and not, on
envelopes of 10^3 and 10^6 pieces (tangents of a parabola, all visible). The floor is
numpy.searchsorted over the breakpoints and slope[i] * x + intercept[i]. Prints one row of the
benchmark table per case: the median of 5 runs of each, in ns per x."""

import time

import numpy

import hidden_lines


def median_ns(call):
    times = []
    for _ in range(5):
        start = time.perf_counter_ns()
        call()
        times.append(time.perf_counter_ns() - start)
    return sorted(times)[len(times) // 2]


def floor(breakpoints, slopes, intercepts, xs):
    i = numpy.searchsorted(breakpoints, xs, side="right")
    return i, slopes[i] * xs + intercepts[i]


rng = numpy.random.default_rng(20261225)
count = 10_000_000
for pieces in (1_000, 1_000_000):
    k = numpy.arange(pieces, dtype=numpy.float64)
    envelope = hidden_lines.upper_envelope(k, -k * k / 4)
    breakpoints = numpy.ascontiguousarray(envelope["to"][:-1])
    slopes = numpy.ascontiguousarray(envelope["slope"])
    intercepts = numpy.ascontiguousarray(envelope["intercept"])
    span = breakpoints[-1] - breakpoints[0]
    shuffled = rng.uniform(breakpoints[0] - 0.01 * span, breakpoints[-1] + 0.01 * span, count)
    for order, xs in (("sorted", numpy.sort(shuffled)), ("unsorted", shuffled)):
        what = f"{order} x=1e7, 1e{len(str(pieces)) - 1} pieces"
        base = median_ns(lambda: floor(breakpoints, slopes, intercepts, xs)) / count
        for threads, name in ((1, "1 thread"), (0, "all threads")):
            mine = median_ns(lambda: hidden_lines.evaluate(envelope, xs, threads=threads)) / count
            target = ("<= 1.2x: " + ("holds" if mine <= 1.2 * base else "MISSED")
                      if threads == 1 else "")
            print(f"python evaluate ns/x\t{name} / numpy searchsorted + slope[i] * x + intercept[i], {what}"
                  f"\t{mine:.2f}\t{base:.2f}\t{mine / base:.2f}x\t{target}")
