#!/usr/bin/env bash
# Runs the program on every case under the given directory and compares what it prints, its
# exit status and the commands each gnuplot window received with the files beside the input:
#   CASE/data.csv   the input file (absent: the program finds no file)
#   CASE/stdout     the expected standard output
#   CASE/status     the expected exit status
#   CASE/window1    the commands for the window of all lines (absent: no such gnuplot ran)
#   CASE/window2    the commands for the window of the solution (likewise)
#   CASE/args       the arguments, split at blanks (absent: none)
# The program runs in a fresh directory laid out as it expects, data/data.csv beside run/,
# with standard input at its end and the recording stand-in as its gnuplot.
set -u
program=$1
cases=$2
standin=$(cd "$(dirname "$0")/../standins/gnuplot" && pwd)
if [ -e /usr/local/bin/gnuplot ]; then
    echo "/usr/local/bin/gnuplot exists and would be run instead of the recording stand-in"
    exit 1
fi

# Sorts the logs of one run into window1 and window2 by the title each window was given.
name_windows() {
    local log
    for log in "$1"/logs/gnuplot-*.log; do
        [ -e "$log" ] || continue
        if grep -q '^set title "Original Lines' "$log"; then
            mv "$log" "$1/window1"
        else
            mv "$log" "$1/window2"
        fi
    done
}

# Compares one expected file with what the run left; both must be absent or equal.
same() {
    if [ -e "$1" ] || [ -e "$2" ]; then
        cmp -s "$1" "$2" 2>/dev/null || { diff "$1" "$2" | head -20; return 1; }
    fi
}

failed=0
for case in "$cases"/*/; do
    name=$(basename "$case")
    work=$(mktemp -d)
    mkdir "$work/data" "$work/run" "$work/logs"
    [ -f "$case/data.csv" ] && cp "$case/data.csv" "$work/data/data.csv"
    args=()
    [ -f "$case/args" ] && read -r -a args <"$case/args"
    (cd "$work/run" && DISPLAY=:0 PATH="$standin:$PATH" GNUPLOT_STANDIN_DIR="$work/logs" \
        "$program" "${args[@]}" </dev/null >"$work/stdout" 2>"$work/stderr")
    echo $? >"$work/status"
    name_windows "$work"
    ok=1
    for file in stdout status window1 window2; do
        same "$case/$file" "$work/$file" || { echo "$name: $file differs"; ok=0; }
    done
    if [ $ok -eq 1 ]; then
        echo "ok: $name"
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
    fi
    rm -rf "$work"
done
[ "$failed" -eq 0 ]
