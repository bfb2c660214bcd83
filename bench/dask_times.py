"""Times hidden_lines.dask.upper_envelope on LocalClusters of 1, 2 and 4 worker processes, one
thread each, beside one hidden_lines.upper_envelope call on the same lines. The lines are made
on the workers, 16 partitions of them, and held there before the clock starts, so that the
figures are the envelope's alone. Prints one tab-separated row per run: lines, shape, workers,
the seconds of the reduction and of the single call (medians of three runs at 10^6 lines, one
run at 10^7)."""

import time

import dask
import dask.dataframe
import distributed
import numpy
import pandas

import hidden_lines
import hidden_lines.dask

PARTITIONS = 16


def part(shape, number, count):
    """One partition: few_visible draws slopes and intercepts uniformly; half_visible takes
    tangents of a parabola, half of them pushed below it."""
    rng = numpy.random.default_rng([7, number])
    slopes = rng.uniform(-1000, 1000, count)
    if shape == "few_visible":
        intercepts = rng.uniform(-1e9, 1e9, count)
    else:
        intercepts = -slopes * slopes / 4 - (rng.random(count) < 0.5) * rng.uniform(1, 1000, count)
    return pandas.DataFrame({"slope": slopes, "intercept": intercepts})


def median_seconds(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]


def single_call_seconds(shape, count, repeats):
    """The median seconds of one hidden_lines.upper_envelope call on all partitions' lines."""
    whole = pandas.concat([part(shape, number, count) for number in range(PARTITIONS)])
    return median_seconds(
        lambda: hidden_lines.upper_envelope(whole["slope"], whole["intercept"]), repeats)


def main():
    for lines in (10**6, 10**7):
        count = lines // PARTITIONS
        repeats = 3 if lines < 10**7 else 1
        for shape in ("few_visible", "half_visible"):
            single = single_call_seconds(shape, count, repeats)
            for workers in (1, 2, 4):
                with distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                              dashboard_address=None) as cluster, \
                        distributed.Client(cluster):
                    parts = [dask.delayed(part)(shape, number, count)
                             for number in range(PARTITIONS)]
                    frame = dask.dataframe.from_delayed(parts, meta=part(shape, 0, 0)).persist()
                    distributed.wait(frame)
                    reduced = median_seconds(
                        lambda: hidden_lines.dask.upper_envelope(frame, compute=True), repeats)
                print(f"{lines}\t{shape}\t{workers}\t{reduced:.3f}\t{single:.3f}", flush=True)


if __name__ == "__main__":
    main()
