#!/usr/bin/env bash
# The windows with the real gnuplot, on a virtual X server of the stage's own: the program on
# 10^2 to 10^5 random lines, ENTER pressed as soon as it asks, timed to its prompt and to its
# end (build-bench/bench/hl_run_to_prompt), beside
#   - the same run with the recording stand-in as gnuplot, to the prompt: the answer must not
#     wait for the drawing;
#   - two real gnuplots fed the program's two final command streams straight from files, to
#     the end of both: gnuplot's own floor;
#   - at 10^2 and 10^3, what a user had: the per-line stream of a program that sent a replot
#     for every line (bench/per_line_stream.awk), with the program's writes replayed into two
#     real gnuplots by build-bench/bench/hl_write_floor.
# Figures are medians of three runs (one of the per-line stream at 10^3, which takes minutes).
#   bench/real_gnuplot.sh [ROWS]   adds the rows of the table to the file ROWS (./bench.sh does
#                                  so); without it, builds what it needs and prints the table
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C
. scripts/deps.sh
. scripts/xvfb.sh
. bench/common.sh
need_packages cmake make g++ pkg-config libgmp-dev libmpfr-dev libcli11-dev libbenchmark-dev \
    libcgal-dev gnuplot-x11 xvfb xdotool
build_bench hidden_lines hl_make_csv hl_write_floor hl_run_to_prompt
bin=$root/build-bench/bench
program=$root/build-bench/hidden_lines

if [ -e /usr/local/bin/gnuplot ]; then
    echo "/usr/local/bin/gnuplot exists and would be run instead of gnuplot along PATH" >&2
    exit 1
fi
standin=$root/tests/standins/gnuplot
real_path=$(printf '%s\n' "${PATH//:/$'\n'}" | grep -vx "$standin" | paste -sd:)
if [ "$(PATH=$real_path command -v gnuplot)" != /usr/bin/gnuplot ]; then
    echo "gnuplot along PATH is not Debian's /usr/bin/gnuplot" >&2
    exit 1
fi
unset GNUPLOT_STANDIN_DIR

work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
rows=${1:-$work/rows.tsv}
mkdir -p "$work/data" "$work/run" "$work/record"
start_xvfb

# Waits until no gnuplot window shows on the server, for a minute at most: the drawing process
# of a gnuplot that has ended may still be drawing, and would slow the next run down.
settle() {
    local tries=0
    while [ -n "$(gnuplot_windows)" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 1200 ]; then
            echo "gnuplot windows still show a minute after their run" >&2
            exit 1
        fi
        sleep 0.05
    done
}

# Runs the program in the run directory with the gnuplot along the PATH given, as a user who
# presses ENTER at once; prints the seconds to its prompt and to its end. Its output goes to
# $work/stdout.real, and must be the text of the recorded run.
run_program() {
    settle
    local times
    times=$(cd "$work/run" && PATH=$1 "$bin/hl_run_to_prompt" "$work/stdout.real" "$program") || {
        echo "the program failed on $n lines" >&2
        exit 1
    }
    cmp -s "$work/stdout.real" "$work/stdout.txt" || {
        echo "the program printed other text with gnuplot along $1" >&2
        exit 1
    }
    awk '{ printf "%.6f %.6f\n", $1 / 1e9, $2 / 1e9 }' <<<"$times"
}

# Runs a command with the real gnuplot along PATH, standard output to /dev/null; prints its
# wall time in seconds.
seconds_of() {
    settle
    local start end
    start=$EPOCHREALTIME
    PATH=$real_path "$@" >/dev/null
    end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

# Two real gnuplots, each reading one of the files given, started together; ends when both have.
two_gnuplots() {
    gnuplot <"$1" &
    gnuplot <"$2" &
    wait
}

for n in 100 1000 10000 100000; do
    echo "Windows with the real gnuplot, $n lines..." >&2
    "$bin/hl_make_csv" "$n" >"$work/data/data.csv"
    # One run with the recording stand-in keeps the text and both windows' commands.
    rm -f "$work/record"/*
    (cd "$work/run" && PATH=$standin:$real_path GNUPLOT_STANDIN_DIR=$work/record "$program" \
        </dev/null >"$work/stdout.txt")
    for log in "$work/record"/*.log; do
        if grep -q '^set title "Original Lines' "$log"; then
            mv "$log" "$work/window1"
        else
            mv "$log" "$work/window2"
        fi
    done
    awk -f bench/per_line_stream.awk "$work/window1" >"$work/per_line1"
    awk -f bench/per_line_stream.awk "$work/window2" >"$work/per_line2"

    prompts=() ends=() standin_prompts=() floors=() per_line=()
    for _ in 1 2 3; do
        times=$(run_program "$standin:$real_path")
        standin_prompts+=("${times% *}")
        times=$(run_program "$real_path")
        prompts+=("${times% *}") ends+=("${times#* }")
        floors+=("$(seconds_of two_gnuplots "$work/window1" "$work/window2")")
    done
    per_line_reps=0
    [ "$n" -gt 100 ] || per_line_reps=3
    [ "$n" -ne 1000 ] || per_line_reps=1
    for ((i = 0; i < per_line_reps; i++)); do
        per_line+=("$(seconds_of "$bin/hl_write_floor" "$work/stdout.txt" "$work/per_line1" \
            "$work/per_line2")")
    done
    awk -v n="$n" -v p="$(median "${prompts[@]}")" -v sp="$(median "${standin_prompts[@]}")" \
        -v e="$(median "${ends[@]}")" -v f="$(median "${floors[@]}")" \
        -v old="$([ $per_line_reps -eq 0 ] || median "${per_line[@]}")" '
    # A target: its text and whether it holds, when the row has one.
    function target(has, text, holds) { return has ? text ": " (holds ? "holds" : "MISSED") : "" }
    BEGIN {
        size = sprintf("n=1e%d", length(n) - 1)
        t = target(n == 100000, "<= 1.5x", p <= 1.5 * sp)
        printf("windows s\tto the prompt: real gnuplot / recording stand-in, %s\t%.3f\t%.3f\t%.2fx\t%s\n",
            size, p, sp, p / sp, t)
        t = target(n >= 10000, "<= 1.3x", e <= 1.3 * f)
        printf("windows s\tto the end: program / two gnuplots fed its streams, %s\t%.3f\t%.3f\t%.2fx\t%s\n",
            size, e, f, e / f, t)
        if (old != "") {
            t = target(n == 1000, ">= 100x", old >= 100 * e)
            printf("windows s\tto the end: per-line stream (what a user had) / program, %s\t%.3f\t%.3f\t%.0fx\t%s\n",
                size, old, e, old / e, t)
        }
    }' >>"$rows"
    printf '%s %s %s\n' "$n" "$(median "${ends[@]}")" "$(median "${floors[@]}")" >>"$work/ends"
done

settle
awk '{ end[$1] = $2; floor[$1] = $3 } END {
    grow = end[100000] / end[10000]
    floor_grow = floor[100000] / floor[10000]
    printf("windows growth\tto the end 1e4 -> 1e5: program / two gnuplots\t%.2fx\t%.2fx\t%.2fx\t%s\n",
        grow, floor_grow, grow / floor_grow, "<= 12x: " (grow <= 12 ? "holds" : "MISSED"))
}' "$work/ends" >>"$rows"

[ $# -gt 0 ] || print_table "$rows"
