"""The Python module's upper_envelope beside scipy's convex hull of the dual points (the point
(m, b) of each line y = m*x + b), on numpy arrays of 10^6 and 10^7 lines of each shape: prints a
row a shape and size, tab-separated: shape, lines, the median seconds on all threads, on one
thread, and of scipy.spatial.ConvexHull on the points made beforehand."""

import time

import numpy
from scipy.spatial import ConvexHull

import hidden_lines


def shapes(n):
    """The shapes by name, each as (slopes, intercepts) in shuffled order."""
    generator = numpy.random.default_rng(20261225)
    slopes = generator.uniform(-1000.0, 1000.0, n)
    parabola = -slopes * slopes / 4
    pushed = numpy.where(generator.random(n) < 0.5, 1.0 + 1000.0 * generator.random(n), 0.0)
    return {
        "random": (slopes, parabola - pushed),
        "few_visible": (slopes, generator.uniform(-1e9, 1e9, n)),
        "all_visible": (slopes, parabola),
    }


def median_seconds(call):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return sorted(times)[1]


for n in (1000000, 10000000):
    for name, (slopes, intercepts) in shapes(n).items():
        points = numpy.column_stack((slopes, intercepts))
        every = median_seconds(lambda: hidden_lines.upper_envelope(slopes, intercepts))
        one = median_seconds(lambda: hidden_lines.upper_envelope(slopes, intercepts, threads=1))
        hull = median_seconds(lambda: ConvexHull(points))
        print(f"{name}\t{n}\t{every:.4f}\t{one:.4f}\t{hull:.4f}", flush=True)
