"""The Python module's call beside the C++ one: reads the x0, y0, x1 and y1 of the segments
that hl_segment_bench wrote to FILE and prints the median time of
hidden_lines.upper_envelope_of_segments on them in nanoseconds, the arrays' conversion included."""

import sys
import time

import numpy

import hidden_lines

x0, y0, x1, y1 = numpy.fromfile(sys.argv[1], dtype=numpy.float64).reshape(4, -1)
times = []
for _ in range(5):
    start = time.perf_counter_ns()
    hidden_lines.upper_envelope_of_segments(x0, y0, x1, y1)
    times.append(time.perf_counter_ns() - start)
print(sorted(times)[len(times) // 2])
