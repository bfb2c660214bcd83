#!/usr/bin/env bash
# The envelope view: a picture (--output x.png, which draws it by default) of 10^3 to 10^7
# random lines beside the same run with --no-plot, in wall time and, at 10^7, in peak memory;
# the lines view's SVG of 10^5 and 10^6 random lines and tangents beside --no-plot, in wall
# time and in bytes; then, with the real gnuplot on a virtual X server of the stage's own, the windows of both
# views at 10^3 to 10^6 lines with ENTER pressed as soon as the program asks
# (build-bench/bench/hl_run_to_prompt), timed from ENTER to the end of the program and to the
# last gnuplot window gone. Figures are medians of three runs (one at 10^7).
#   bench/envelope_view.sh [ROWS]   adds the rows of the table to the file ROWS (./bench.sh does
#                                   so); without it, builds what it needs and prints the table
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C
. scripts/deps.sh
. scripts/xvfb.sh
. bench/common.sh
need_packages cmake make g++ pkg-config libgmp-dev libmpfr-dev libcli11-dev libbenchmark-dev \
    libcgal-dev time gnuplot-x11 xvfb xdotool
build_bench hidden_lines hl_make_csv hl_run_to_prompt
bin=$root/build-bench/bench
program=$root/build-bench/hidden_lines
unset GNUPLOT_STANDIN_DIR
standin=$root/tests/standins/gnuplot
PATH=$(printf '%s\n' "${PATH//:/$'\n'}" | grep -vx "$standin" | paste -sd:)

work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
rows=${1:-$work/rows.tsv}
mkdir -p "$work/data" "$work/run"

# Runs the program in the run directory on the lines; prints its wall seconds and peak kB.
timed() {
    local start end
    start=$EPOCHREALTIME
    (cd "$work/run" && /usr/bin/time -v -o "$work/time.txt" "$program" "$@" ../data/lines.csv \
        </dev/null >/dev/null)
    end=$EPOCHREALTIME
    echo "$(((${end/./} - ${start/./}))) $(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")"
}

# Waits until no gnuplot window shows on the server; prints the seconds that took.
windows_gone() {
    local start=$EPOCHREALTIME end
    while [ -n "$(gnuplot_windows)" ]; do
        sleep 0.01
    done
    end=$EPOCHREALTIME
    echo "$(((${end/./} - ${start/./})))"
}

for n in 1000 100000 1000000 10000000; do
    echo "Envelope view picture, $n lines..." >&2
    "$bin/hl_make_csv" "$n" >"$work/data/lines.csv"
    reps=3
    [ "$n" -lt 10000000 ] || reps=1
    pictures=() plains=() picture_kb=() plain_kb=()
    for ((r = 0; r < reps; r++)); do
        read -r us kb < <(timed --output "$work/run/x.png")
        pictures+=("$us") picture_kb+=("$kb")
        read -r us kb < <(timed --no-plot)
        plains+=("$us") plain_kb+=("$kb")
    done
    awk -v n="$n" -v p="$(median "${pictures[@]}")" -v f="$(median "${plains[@]}")" 'BEGIN {
        added = (p - f) / 1e6; limit = n >= 1e7 ? 3 : n >= 1e6 ? 1 : 0
        printf "envelope view s\t--output png / --no-plot, random n=1e%d\t%.2f\t%.2f\t%.2fx\t", length(n) - 1, p / 1e6, f / 1e6, p / f
        printf "adds %.2f s, %.0f ns/line%s\n", added, added * 1e9 / n, limit ? (added <= limit ? " (<= " limit " s: holds)" : " (<= " limit " s: misses)") : ""
    }' >>"$rows"
    if [ "$n" -eq 10000000 ]; then
        awk -v p="$(median "${picture_kb[@]}")" -v f="$(median "${plain_kb[@]}")" 'BEGIN {
            printf "envelope view MB\tpeak, --output png / --no-plot, random n=1e7\t%.0f\t%.0f\t%.2fx\t<= 1.5x: %s\n", p / 1024, f / 1024, p / f, p / f <= 1.5 ? "holds" : "misses"
        }' >>"$rows"
    fi
done

for shape in random all_visible; do
    for n in 100000 1000000; do
        echo "Lines view picture, $shape $n lines..." >&2
        if [ "$shape" = random ]; then
            "$bin/hl_make_csv" "$n" >"$work/data/lines.csv"
        else
            "$bin/hl_make_csv" "$n" all_visible >"$work/data/lines.csv"
        fi
        pictures=() plains=()
        for ((r = 0; r < 3; r++)); do
            read -r us kb < <(timed --view lines --output "$work/run/x.svg")
            pictures+=("$us")
            read -r us kb < <(timed --no-plot)
            plains+=("$us")
        done
        awk -v n="$n" -v s="$shape" -v p="$(median "${pictures[@]}")" -v f="$(median "${plains[@]}")" \
            -v bytes="$(stat -c %s "$work/run/x.svg")" 'BEGIN {
            added = (p - f) / 1e6
            printf "lines view s\t--view lines --output svg / --no-plot, %s n=1e%d\t%.2f\t%.2f\t%.2fx\t", s, length(n) - 1, p / 1e6, f / 1e6, p / f
            printf "adds %.2f s (<= 2 s: %s)\n", added, added <= 2 ? "holds" : "misses"
            printf "lines view MB\tthe SVG of --view lines, %s n=1e%d\t%.2f\t\t\t<= 5 MB: %s\n", s, length(n) - 1, bytes / 1e6, bytes <= 5e6 ? "holds" : "misses"
        }' >>"$rows"
    done
done

# The solution's x axis of 10^6 lines of slopes and intercepts uniform in [-10, 10] and
# [-20, 20], whose few outer pieces reach far while the rest crowd about 0: how many of its
# inner pieces are 3 pixels wide or more on the SVG, between the breakpoints' marks.
echo "Solution's x axis, uniform 1000000 lines..." >&2
awk 'BEGIN {
    srand(5); print "slope,ycept"
    for (i = 0; i < 1000000; i++) printf "%.6f,%.6f\n", rand() * 20 - 10, rand() * 40 - 20
}' >"$work/data/lines.csv"
timed --output "$work/run/x.svg" >/dev/null
python3 - "$work/run/x.svg" >>"$rows" <<'EOF'
import re, sys
svg = open(sys.argv[1]).read()
dots = sorted(float(x) for x in re.findall(
    r"<use xlink:href='#gpPt6' transform='translate\(([-\d.]+),[-\d.]+\)", svg) if float(x) >= 640)
gaps = [b - a for a, b in zip(dots, dots[1:])]
wide = sum(g >= 3 for g in gaps)
scale = "symmetric log" if "symmetric log scale" in svg else "linear"
print(f"solution x axis\tinner pieces >= 3 px on the SVG, {scale} axis, uniform n=1e6\t{wide}\t"
      f"{len(gaps)}\t\tevery piece: {'holds' if wide == len(gaps) else 'misses'}")
EOF

start_xvfb
for n in 1000 100000 1000000; do
    "$bin/hl_make_csv" "$n" >"$work/data/lines.csv"
    for view in lines envelope; do
        echo "Windows of the $view view, $n lines, ENTER at once..." >&2
        ends=() gone=()
        for ((r = 0; r < 3; r++)); do
            times=$(cd "$work/run" && "$bin/hl_run_to_prompt" "$work/stdout" "$program" \
                --view "$view" ../data/lines.csv)
            ends+=("$(awk '{ print ($2 - $1) / 1e3 }' <<<"$times")")
            gone+=("$(windows_gone)")
        done
        awk -v n="$n" -v v="$view" -v e="$(median "${ends[@]}")" -v g="$(median "${gone[@]}")" 'BEGIN {
            total = (e + g) / 1e6
            printf "ENTER to end s\t%s view windows, real gnuplot, random n=1e%d\t%.3f\t\t\t<= 0.5 s: %s (program %.3f s, then windows %.3f s)\n", v, length(n) - 1, total, total <= 0.5 ? "holds" : "misses", e / 1e6, g / 1e6
        }' >>"$rows"
    done
done

[ $# -gt 0 ] || print_table "$rows"
