#!/usr/bin/env bash
# Builds the benchmarks in Release in build-bench/ and prints one table: every stage of the
# program beside its floor, each figure a median. The solver, loader and API figures come from
# build-bench/bench/hl_bench; the whole run is timed here, the program beside
# build-bench/bench/hl_write_floor, which makes the same writes with the texts made before; the
# windows with the real gnuplot come from bench/real_gnuplot.sh, the envelope view (pictures
# and ENTER) from bench/envelope_view.sh, both of which also run alone. Reading
# in chunks is timed here on 10^8 lines through standard input, and so are the Python module's
# call beside the C++ call and beside scipy's convex hull (used here alone), and the Dask
# reduction (bench/python_call.py, bench/python_hull.py, bench/dask_times.py), evaluate from
# Python beside numpy (bench/python_evaluate.py) and --at-file on 10^7 values of x. Asking the
# envelope, evaluate and DynamicEnvelope, is measured in hl_bench.
# Arguments go to hl_bench, e.g. --benchmark_filter=loader to run only some of its benchmarks.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
export LC_ALL=C
. scripts/deps.sh
. bench/common.sh
need_packages cmake make g++ pkg-config libgmp-dev libmpfr-dev libcli11-dev libbenchmark-dev \
    libcgal-dev time gnuplot-x11 xvfb xdotool pybind11-dev python3-dev python3-numpy python3-dask \
    python3-distributed python3-pandas python3-scipy

build_bench hidden_lines hl_bench hl_make_csv hl_write_floor hl_parse_format_floor \
    hl_run_to_prompt hl_api_call \
    hidden_lines_python
bin=$root/build-bench/bench
program=$root/build-bench/hidden_lines

if [ -e /usr/local/bin/gnuplot ]; then
    echo "/usr/local/bin/gnuplot exists and would be run instead of the recording stand-in" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.tsv

echo "Solver, loader and API benchmarks (a dot per benchmark)..." >&2
"$bin/hl_bench" "$@" >"$rows"

# The whole run: the program in a directory laid out as it expects (data/data.csv beside
# run/), standard input at its end, standard output to /dev/null and the stand-in as gnuplot.
mkdir -p "$work/data" "$work/run" "$work/record"
unset GNUPLOT_STANDIN_DIR
export DISPLAY=:0 PATH="$root/tests/standins/gnuplot:$PATH"

# Runs a command in the run directory; prints its wall time in ns and its peak memory in kB.
timed() {
    timed_from /dev/null "$@"
}

# The same with standard input from the file given first.
timed_from() {
    local input=$1 start end
    shift
    start=$EPOCHREALTIME
    (cd "$work/run" && /usr/bin/time -v -o "$work/time.txt" "$@" <"$input" >/dev/null)
    end=$EPOCHREALTIME
    echo "$(((${end/./} - ${start/./}) * 1000))" \
        "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")"
}

for n in 10000 100000 1000000; do
    echo "Whole run, $n lines..." >&2
    "$bin/hl_make_csv" "$n" >"$work/data/data.csv"
    # One run whose writes are kept for the floor: its standard output and the commands that
    # the stand-in recorded for each gnuplot, the problem's window first.
    rm -f "$work/record"/*
    (cd "$work/run" && GNUPLOT_STANDIN_DIR=$work/record "$program" </dev/null \
        >"$work/stdout.txt") || {
        echo "the program failed on $n lines" >&2
        exit 1
    }
    logs=()
    for log in "$work/record"/*.log; do
        [ -e "$log" ] || continue
        if grep -q '^set title "Original Lines' "$log"; then
            logs=("$log" "${logs[@]}")
        else
            logs+=("$log")
        fi
    done
    times=() memories=() floor_times=() floor_memories=()
    reps=5
    [ "$n" -lt 1000000 ] || reps=3
    for _ in $(seq "$reps"); do
        read -r t m < <(timed "$program")
        times+=("$t") memories+=("$m")
        read -r t m < <(timed "$bin/hl_write_floor" "$work/stdout.txt" "${logs[@]}")
        floor_times+=("$t") floor_memories+=("$m")
    done
    awk -v n="$n" -v t="$(median "${times[@]}")" -v ft="$(median "${floor_times[@]}")" \
        -v m="$(median "${memories[@]}")" -v fm="$(median "${floor_memories[@]}")" 'BEGIN {
        what = sprintf("program / write floor, n=1e%d", length(n) - 1)
        target = n == 1000000
        printf "whole run ns/line\t%s\t%.1f\t%.1f\t%.2fx\t%s\n", what, t / n, ft / n, t / ft,
            target ? "<= 1.5x: " (t <= 1.5 * ft ? "holds" : "MISSED") : ""
        printf "whole run peak B/line\t%s\t%.1f\t%.1f\t%.2fx\t%s\n", what, m * 1024 / n,
            fm * 1024 / n, m / fm,
            target ? "<= 250 B/line: " (m * 1024 <= 250 * n ? "holds" : "MISSED") : ""
    }' >>"$rows"
done

# The whole run in csv mode from a file of 10^7 lines of each shape and of 10^8 lines few of them
# visible, beside reading the file alone (cat FILE > /dev/null), both with the file in the page
# cache; on all threads and on one.
for run in "stream 10000000" "random 10000000" "all_visible 10000000" "stream 100000000"; do
    read -r shape n <<<"$run"
    echo "Whole run from a file, $n lines, $shape..." >&2
    kind=()
    [ "$shape" = random ] || kind=("$shape")
    "$bin/hl_make_csv" "$n" "${kind[@]}" >"$work/shape.csv"
    # The answer's rows, for the parse-and-format floor to format as many.
    answer_rows=$(("$(cd "$work/run" && "$program" --no-plot --format csv "$work/shape.csv" |
        wc -l)" - 1))
    times=() one=() floors=() memories=() formats=() formats_one=()
    for _ in 1 2 3; do
        read -r t m < <(timed "$program" --no-plot --format csv "$work/shape.csv")
        times+=("$t") memories+=("$m")
        read -r t _ < <(timed "$bin/hl_parse_format_floor" "$work/shape.csv" "$answer_rows")
        formats+=("$t")
        read -r t _ < <(HIDDEN_LINES_THREADS=1 timed "$program" --no-plot --format csv \
            "$work/shape.csv")
        one+=("$t")
        read -r t _ < <(HIDDEN_LINES_THREADS=1 timed "$bin/hl_parse_format_floor" \
            "$work/shape.csv" "$answer_rows")
        formats_one+=("$t")
        read -r t _ < <(timed cat "$work/shape.csv")
        floors+=("$t")
    done
    rm -f "$work/shape.csv"
    awk -v shape="${shape/stream/few_visible}" -v n="$n" -v t="$(median "${times[@]}")" \
        -v o="$(median "${one[@]}")" -v f="$(median "${floors[@]}")" \
        -v pf="$(median "${formats[@]}")" -v pf1="$(median "${formats_one[@]}")" \
        -v rows_out="$answer_rows" -v m="$(median "${memories[@]}")" 'BEGIN {
        limit = shape == "all_visible" ? 15 : 5
        size = sprintf("n=1e%d", length(n) - 1)
        printf "file run s\tprogram --format csv FILE / cat FILE, %s %s\t%.3f\t%.3f\t%.1fx\t<= %dx: %s\n",
            shape, size, t / 1e9, f / 1e9, t / f, limit, t <= limit * f ? "holds" : "MISSED"
        printf "file run s\tprogram --format csv FILE / parse-and-format floor, %s %s\t%.3f\t%.3f\t%.2fx\t%s\n",
            shape, size, t / 1e9, pf / 1e9, t / pf,
            shape == "all_visible" ? "<= 2x: " (t <= 2 * pf ? "holds" : "MISSED") : ""
        printf "file run s\tone thread / all threads, %s %s\t%.3f\t%.3f\t%.1fx\t\n",
            shape, size, o / 1e9, t / 1e9, o / t
        printf "file run s\tone thread: program / parse-and-format floor, %s %s\t%.3f\t%.3f\t%.2fx\t\n",
            shape, size, o / 1e9, pf1 / 1e9, o / pf1
        printf "file run peak MB\t%s %s\t%.1f\t\t\t%s\n", shape, size, m / 1024,
            shape == "all_visible" ? sprintf("<= 64 B/line + 64 MB: %s",
                m * 1024 <= 64 * rows_out + 64 * 1048576 ? "holds" : "MISSED") : ""
    }' >>"$rows"
done

# Reading in chunks: 10^8 lines through standard input in csv mode, beside reading 10^7 such
# lines at once (hl_bench's stream row), and through a pipe beside cat FILE | wc -l, at 10^7 and
# 10^8 lines: the median of five runs of each, one after the other.
# Prints the row of the program through a pipe of the file beside cat FILE | wc -l.
pipe_row() {
    local file=$1 size=$2 limit=$3 start end piped=() counted=()
    for _ in 1 2 3 4 5; do
        start=$EPOCHREALTIME
        cat "$file" | "$program" --format csv - >/dev/null
        end=$EPOCHREALTIME
        piped+=($(((${end/./} - ${start/./}) * 1000)))
        start=$EPOCHREALTIME
        cat "$file" | wc -l >/dev/null
        end=$EPOCHREALTIME
        counted+=($(((${end/./} - ${start/./}) * 1000)))
    done
    awk -v p="$(median "${piped[@]}")" -v c="$(median "${counted[@]}")" -v size="$size" \
        -v limit="$limit" 'BEGIN {
        printf "pipe run s\tcat FILE | program --format csv - / cat FILE | wc -l, few_visible n=%s\t%.2f\t%.2f\t%.2fx\t<= %.1fx: %s\n",
            size, p / 1e9, c / 1e9, p / c, limit, p <= limit * c ? "holds" : "MISSED"
    }' >>"$rows"
}

echo "Reading through a pipe, 10^7 lines..." >&2
"$bin/hl_make_csv" 10000000 stream >"$work/stream.csv"
pipe_row "$work/stream.csv" 1e7 1.2
echo "Reading in chunks, 10^8 lines through standard input..." >&2
"$bin/hl_make_csv" 100000000 stream >"$work/stream.csv"
bytes=$(stat -c %s "$work/stream.csv")
read -r t m < <(timed_from "$work/stream.csv" "$program" --format csv -)
pipe_row "$work/stream.csv" 1e8 1.1
rm -f "$work/stream.csv"
awk -F'\t' -v bytes="$bytes" -v t="$t" -v m="$m" '
    $1 == "stream MB/s" { at_once = $4 }
    END {
        what = sprintf("program --format csv < %.1f GB file, few_visible n=1e8", bytes / 1e9)
        rate = bytes * 1e3 / t
        printf "stream MB/s\t%s / at once n=1e7\t%.0f\t%s\t%.2fx\t>= 1x: %s\n", what, rate,
            at_once, rate / at_once, (rate >= at_once ? "holds" : "MISSED")
        printf "stream peak MB\t%s\t%.1f\t\t\t<= 64 MB: %s\n", what, m / 1024,
            (m <= 64 * 1024 ? "holds" : "MISSED")
    }' "$rows" >>"$rows.stream"
cat "$rows.stream" >>"$rows"

# The text run refuses a piece longer than 1 MiB at once, whatever the input's size: /dev/zero,
# a header of NUL bytes without end, and 2 GB of digits in one piece through a pipe.
echo "Text run of /dev/zero and of a piece of 2 GB..." >&2
read -r t_zero m_zero < <(timed_from /dev/zero "$program" --no-plot -)
start=$EPOCHREALTIME
{ printf 'slope,ycept\n0.'; head -c 2G /dev/zero | tr '\0' 3; } 2>/dev/null |
    (cd "$work/run" && /usr/bin/time -v -o "$work/time.txt" "$program" --no-plot - >/dev/null)
end=$EPOCHREALTIME
t_piece=$(((${end/./} - ${start/./}) * 1000))
m_piece=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")
awk -v tz="$t_zero" -v mz="$m_zero" -v tp="$t_piece" -v mp="$m_piece" 'BEGIN {
    printf "refusal peak MB\tprogram --no-plot - < /dev/zero\t%.1f\t%.2f s\t\t<= 64 MB: %s\n",
        mz / 1024, tz / 1e9, mz <= 64 * 1024 ? "holds" : "MISSED"
    printf "refusal peak MB\tprogram --no-plot - < 2 GB piece of digits\t%.1f\t%.2f s\t\t<= 64 MB: %s\n",
        mp / 1024, tp / 1e9, mp <= 64 * 1024 ? "holds" : "MISSED"
}' >>"$rows"

# The Python module's call beside the C++ call on the same lines.
export PYTHONPATH=$root/build-bench/python
echo "Python call beside the C++ call, 1000000 lines..." >&2
cpp=$("$bin/hl_api_call" 1000000 "$work/lines.bin")
python=$(/usr/bin/python3 bench/python_call.py "$work/lines.bin")
rm -f "$work/lines.bin"
awk -v c="$cpp" -v p="$python" 'BEGIN {
    printf "python call ms\tupper_envelope from Python / from C++, random n=1e6\t%.1f\t%.1f\t%.2fx\t\n",
        p / 1e6, c / 1e6, p / c
}' >>"$rows"

# The Python module's upper_envelope on all threads and on one, beside scipy's convex hull of
# the dual points, at 10^6 and 10^7 lines of each shape.
echo "Python upper_envelope beside scipy's ConvexHull, 10^6 and 10^7 lines..." >&2
/usr/bin/python3 bench/python_hull.py | awk -F'\t' '{
    size = sprintf("%s n=1e%d", $1, length($2) - 1)
    printf "python hull s\tupper_envelope / scipy ConvexHull, %s\t%.3f\t%.3f\t%.2fx\t<= 0.5x: %s\n",
        size, $3, $5, $3 / $5, $3 <= 0.5 * $5 ? "holds" : "MISSED"
    target = $1 == "few_visible" && $2 == 10000000
    printf "python hull s\tone thread / all threads, %s\t%.3f\t%.3f\t%.1fx\t%s\n", size, $4, $3,
        $4 / $3, target ? ">= 4x: " ($4 >= 4 * $3 ? "holds" : "MISSED") : ""
}' >>"$rows"

# hidden_lines.evaluate beside numpy's searchsorted on the same arrays.
echo "Python evaluate beside numpy, 10^7 values of x..." >&2
/usr/bin/python3 bench/python_evaluate.py >>"$rows"

# --at-file: 10^6 and 10^7 values of x through the program in csv, on 1000 random lines; the
# rate counts the bytes of the file of x, and the peak memory must not grow with it.
echo "--at-file with 10^6 and 10^7 values of x..." >&2
/usr/bin/python3 - "$work" <<'PYTHON'
import sys
import numpy
rng = numpy.random.default_rng(20261228)
with open(f"{sys.argv[1]}/at_lines.csv", "w") as out:
    out.write("slope,intercept\n")
    for m, b in zip(rng.uniform(-100, 100, 1000), rng.uniform(-1e4, 1e4, 1000)):
        out.write(f"{m!r},{b!r}\n")
for n in (1_000_000, 10_000_000):
    numpy.savetxt(f"{sys.argv[1]}/xs_{n}.txt", rng.uniform(-1000, 1000, n), fmt="%.17g")
PYTHON
for n in 1000000 10000000; do
    times=() memories=()
    for _ in 1 2 3; do
        read -r t m < <(timed "$program" --format csv --at-file "$work/xs_$n.txt" \
            "$work/at_lines.csv")
        times+=("$t") memories+=("$m")
    done
    echo "$n $(stat -c %s "$work/xs_$n.txt") $(median "${times[@]}") $(median "${memories[@]}")"
    rm -f "$work/xs_$n.txt"
done | awk '{ n[NR] = $1; bytes[NR] = $2; t[NR] = $3; m[NR] = $4 }
    END {
        rate = bytes[2] * 1e3 / t[2]
        printf "at-file MB/s\tprogram --format csv --at-file, %.0f MB of x, n=1e7, 1000 lines\t%.0f\t\t\t>= 50 MB/s: %s\n",
            bytes[2] / 1e6, rate, (rate >= 50 ? "holds" : "MISSED")
        printf "at-file peak MB\tthe same, n=1e7 / n=1e6\t%.1f\t%.1f\t%.2fx\t<= 64 MB: %s\n",
            m[2] / 1024, m[1] / 1024, m[2] / m[1], m[2] <= 64 * 1024 ? "holds" : "MISSED"
    }' >>"$rows"

# The Dask reduction on 1, 2 and 4 workers beside one call on the same lines.
echo "Dask reduction on 1, 2 and 4 workers, 10^6 and 10^7 lines..." >&2
/usr/bin/python3 bench/dask_times.py 2>/dev/null | awk -F'\t' '{
    printf "dask s\thidden_lines.dask / one call, %s n=1e%d, %d worker%s\t%.2f\t%.2f\t%.2fx\t\n",
        $2, length($1) - 1, $3, $3 == 1 ? "" : "s", $4, $5, $4 / $5
}' >>"$rows"

# The envelope of segments (bench/segment_bench.cpp): beside CGAL's envelope of x-monotone
# curves with the diagrams compared, on one thread and all beside the one-thread sort of the
# endpoints' x, its peak heap per segment; CGAL with its assertions on over small integer sets
# (bench/segment_degenerate.cpp); then the Python module's call beside the C++ call on the same
# 10^6 random segments (bench/python_segments.py).
build_bench hl_segment_bench hl_segment_degenerate
echo "Segments beside CGAL and the sort of their endpoints' x, 10^3 to 10^7..." >&2
"$bin/hl_segment_bench" >>"$rows"
"$bin/hl_segment_degenerate" >>"$rows"
echo "Python call beside the C++ call, 1000000 segments..." >&2
cpp=$("$bin/hl_segment_bench" python "$work/segments.bin")
python=$(/usr/bin/python3 bench/python_segments.py "$work/segments.bin")
rm -f "$work/segments.bin"
awk -v c="$cpp" -v p="$python" 'BEGIN {
    printf "python call ms\tupper_envelope_of_segments from Python / from C++, random n=1e6\t%.1f\t%.1f\t%.2fx\t<= 1.2x: %s\n",
        p / 1e6, c / 1e6, p / c, p <= 1.2 * c ? "holds" : "MISSED"
}' >>"$rows"

bench/real_gnuplot.sh "$rows"
bench/envelope_view.sh "$rows"
print_table "$rows"
