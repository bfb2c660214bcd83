#!/usr/bin/env bash
# The whole program with its real surroundings: the real gnuplot on a virtual X server, no
# display at all, and a gnuplot that ends before it reads anything.
#   run_e2e.sh PROGRAM
set -u
trap "" PIPE
program=$(realpath "$1")
tests=$(cd "$(dirname "$0")" && pwd)
. "$tests/../scripts/xvfb.sh"
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
mkdir "$work/data" "$work/run" "$work/logs"
cp "$tests/golden/worked_example/data.csv" "$work/data/data.csv"
expected_stdout="$tests/golden/worked_example/stdout"
failed=0

fail() {
    echo "FAILED: $*"
    failed=$((failed + 1))
}

# Prints the processes descended from a process.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}

# Two real gnuplot windows, both drawn and different; ENTER ends the run and every gnuplot.
real_gnuplot_windows() {
    if ! command -v gnuplot >/dev/null || ! command -v Xvfb >/dev/null ||
        ! command -v xdotool >/dev/null || ! command -v import >/dev/null; then
        fail "gnuplot, Xvfb, xdotool or ImageMagick is not installed"
        return
    fi
    start_xvfb || { fail "Xvfb did not start"; return; }
    mkfifo "$work/enter"
    (cd "$work/run" && exec "$program" <"$work/enter" >"$work/stdout") &
    local pid=$!
    exec 3>"$work/enter"
    if ! wait_for_windows 2 "$pid"; then
        fail "two gnuplot windows did not appear"
    else
        local windows gnuplots
        windows=($(gnuplot_windows))
        [ ${#windows[@]} -eq 2 ] || fail "${#windows[@]} gnuplot windows instead of 2"
        arrange_windows
        import -window "${windows[0]}" "$work/first.png"
        import -window "${windows[1]}" "$work/second.png"
        for shot in first second; do
            [ "$(convert "$work/$shot.png" -format '%k' info:)" -gt 2 ] ||
                fail "the $shot window shows nothing drawn"
        done
        convert "$work/first.png" "rgb:$work/first.rgb"
        convert "$work/second.png" "rgb:$work/second.rgb"
        cmp -s "$work/first.rgb" "$work/second.rgb" && fail "both windows show the same picture"
        gnuplots=$(descendants "$pid")
    fi
    echo >&3 2>/dev/null
    exec 3>&-
    wait "$pid"
    local status=$?
    [ $status -eq 0 ] || fail "real gnuplot run ended with status $status"
    cmp -s "$expected_stdout" "$work/stdout" || fail "real gnuplot run printed other text"
    local left
    for left in ${gnuplots:-}; do
        # A process that has ended but was not reaped yet shows as a zombie (state Z).
        case "$(ps -o stat= "$left")" in
        "" | Z*) ;;
        *) fail "process $left is left running: $(ps -o args= "$left")" ;;
        esac
    done
    stop_xvfb
}

# No DISPLAY: the message on standard error, status 1, and no gnuplot started.
no_display() {
    (cd "$work/run" && env -u DISPLAY PATH="$tests/gnuplot:$PATH" GNUPLOT_STANDIN_DIR="$work/logs" \
        "$program" </dev/null >/dev/null 2>"$work/stderr")
    local status=$?
    [ $status -eq 1 ] || fail "no display: status $status instead of 1"
    [ "$(cat "$work/stderr")" = "Error: Can't find DISPLAY variable" ] ||
        fail "no display: standard error was: $(cat "$work/stderr")"
    [ -z "$(ls "$work/logs")" ] || fail "no display: a gnuplot was started"
}

# A gnuplot that is gone before the first command: the whole solution is still printed.
gnuplot_gone() {
    (cd "$work/run" && DISPLAY=:0 PATH="$tests/gnuplot_that_exits:$PATH" \
        "$program" </dev/null >"$work/stdout" 2>"$work/stderr")
    local status=$?
    [ $status -eq 0 ] || fail "gnuplot gone: status $status instead of 0"
    cmp -s "$expected_stdout" "$work/stdout" || fail "gnuplot gone: the output differs"
}

real_gnuplot_windows
no_display
gnuplot_gone
[ $failed -eq 0 ] && echo "all end-to-end runs passed"
[ $failed -eq 0 ]
