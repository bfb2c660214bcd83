"""The Python module's call beside the C++ one: reads the slopes and then the intercepts that
hl_api_call wrote to FILE and prints the median time of hidden_lines.upper_envelope on them in
nanoseconds, the numpy arrays' conversion included."""

import sys
import time

import numpy

import hidden_lines

values = numpy.fromfile(sys.argv[1], dtype=numpy.float64)
slopes, intercepts = values[:len(values) // 2], values[len(values) // 2:]
times = []
for _ in range(5):
    start = time.perf_counter_ns()
    hidden_lines.upper_envelope(slopes, intercepts)
    times.append(time.perf_counter_ns() - start)
print(sorted(times)[len(times) // 2])
