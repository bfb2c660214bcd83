#!/usr/bin/env bash
# The whole program with its real surroundings and their faults: the real gnuplot on a virtual
# X server, with few lines and with many, no display, no gnuplot, and gnuplots that end early,
# crash or are slow to read.
#   run_e2e.sh PROGRAM
set -u
trap "" PIPE
program=$(realpath "$1")
tests=$(cd "$(dirname "$0")/.." && pwd)
. "$tests/../scripts/xvfb.sh"
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
mkdir "$work/data" "$work/run" "$work/logs"
cp "$tests/fixtures/golden/worked_example/data.csv" "$work/data/data.csv"
expected_stdout="$tests/fixtures/golden/worked_example/stdout"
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

# Fails for every process named after WHAT that still runs. A process that has ended but was
# not reaped yet shows as a zombie (state Z) and counts as ended.
none_left_running() {
    local what=$1 left
    shift
    for left in "$@"; do
        case "$(ps -o stat= "$left")" in
        "" | Z*) ;;
        *) fail "$what: process $left is left running: $(ps -o args= "$left")" ;;
        esac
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
    none_left_running "real gnuplot run" ${gnuplots:-}
    stop_xvfb
}

# Prints the ids of the two titled windows of a run once both show, while process PID runs;
# at most 60 seconds, as a loaded machine can be slow to start gnuplot. It asks the server five
# times a second, no more, since a server busy with connections can turn gnuplot's away.
titled_windows() {
    local pid=$1 tries=0 windows=()
    while [ ${#windows[@]} -lt 2 ] && [ $tries -lt 300 ] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
        tries=$((tries + 1))
        windows=($(xdotool search --onlyvisible --name '^hidden_lines: ' 2>/dev/null | sort -n))
    done
    echo "${windows[@]}"
}

# The names of the windows that show, between commas.
shown_windows() {
    local window
    for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        xdotool getwindowname "$window" 2>/dev/null
    done | paste -sd,
}

# "LEFT TOP RIGHT BOTTOM" of a window on the screen.
window_box() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, x + w, y + h}'
}

# Fails unless the two windows are titled "hidden_lines: PROBLEM" and "hidden_lines: SOLUTION"
# and the problem's lies wholly to the left of the solution's.
check_placed() {
    local what=$1 problem="hidden_lines: $2" solution="hidden_lines: $3" window name
    shift 3
    local problem_box="" solution_box=""
    for window in "$@"; do
        name=$(xdotool getwindowname "$window")
        case "$name" in
        "$problem") problem_box=$(window_box "$window") ;;
        "$solution") solution_box=$(window_box "$window") ;;
        *) fail "$what: a window titled \"$name\"" ;;
        esac
    done
    [ -n "$problem_box" ] && [ -n "$solution_box" ] || { fail "$what: the titles differ"; return; }
    local problem_right solution_left
    problem_right=$(cut -d' ' -f3 <<<"$problem_box")
    solution_left=$(cut -d' ' -f1 <<<"$solution_box")
    [ "$problem_right" -le "$solution_left" ] ||
        fail "$what: the problem at $problem_box is not left of the solution at $solution_box"
}

# Fails for a window that shows nothing drawn, once it had a second to draw.
check_drawn() {
    local what=$1 window
    shift
    sleep 1
    for window in "$@"; do
        import -window "$window" "$work/window.png"
        [ "$(convert "$work/window.png" -format '%k' info:)" -gt 2 ] ||
            fail "$what: $(xdotool getwindowname "$window") shows nothing drawn"
    done
}

# RUNS runs of the program with the ARGS given, each in two real windows: titled PROBLEM and
# SOLUTION, side by side, the problem's on the left, in every run; the first run's windows
# drawn; ENTER ends each run, with the text of the worked example, and every gnuplot.
windows_stand_apart() {
    local what=$1 runs=$2 problem=$3 solution=$4 run
    shift 4
    for ((run = 1; run <= runs; run++)); do
        rm -f "$work/enter_apart"
        mkfifo "$work/enter_apart"
        (cd "$work/run" && exec "$program" "$@" <"$work/enter_apart" >"$work/stdout") &
        local pid=$! windows=() gnuplots=""
        exec 3>"$work/enter_apart"
        windows=($(titled_windows "$pid"))
        if [ ${#windows[@]} -ne 2 ]; then
            fail "$what, run $run: ${#windows[@]} titled windows instead of 2 (shown: $(shown_windows))"
        else
            check_placed "$what, run $run" "$problem" "$solution" "${windows[@]}"
            [ "$run" -eq 1 ] && check_drawn "$what" "${windows[@]}"
            gnuplots=$(descendants "$pid")
        fi
        echo >&3 2>/dev/null
        exec 3>&-
        wait "$pid"
        local status=$?
        [ $status -eq 0 ] || fail "$what, run $run: status $status"
        cmp -s "$expected_stdout" "$work/stdout" || fail "$what, run $run: other text printed"
        let_end ${gnuplots:-}
        none_left_running "$what, run $run" ${gnuplots:-}
    done
}

# Both views' windows stand apart in 20 runs out of 20, on a screen without a window manager
# and, where one is installed, with one.
real_windows_stand_apart() {
    start_xvfb || { fail "Xvfb did not start"; return; }
    windows_stand_apart "lines windows" 20 "Original Lines" "Piecewise Solution"
    windows_stand_apart "envelope windows" 20 "Original Lines" "Solution" --view envelope
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        local manager=$!
        sleep 0.5
        windows_stand_apart "lines windows, window manager" 20 "Original Lines" \
            "Piecewise Solution"
        windows_stand_apart "envelope windows, window manager" 20 "Original Lines" "Solution" \
            --view envelope
        kill "$manager"
        wait "$manager" 2>/dev/null
    fi
    stop_xvfb
}

# 5,000 lines, all of them visible, with the real gnuplot: the whole solution is printed, and
# with ENTER pressed as soon as the prompt shows the run ends well within a minute, with status
# 0 and no process left. A program that sent a replot for every line took tens of minutes here.
real_gnuplot_many_lines() {
    local count=5000 many="$work/many_real"
    mkdir -p "$many/data" "$many/run"
    awk -v n=$count 'BEGIN {
        print "slope,ycept"
        for (i = 0; i < n; i++) { s = i - n / 2; printf "%d,%.2f\n", s, -s * s / 4 }
    }' >"$many/data/data.csv"
    start_xvfb || { fail "Xvfb did not start"; return; }
    mkfifo "$many/enter"
    (cd "$many/run" && exec "$program" <"$many/enter" >"$many/stdout") &
    local pid=$!
    exec 3>"$many/enter"
    local start=$SECONDS pressed=0 seen="" prompt="Press ENTER to continue..."
    while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt 60 ]; do
        seen="$seen $(descendants "$pid")"
        if [ $pressed -eq 0 ] && [ "$(tail -n 1 "$many/stdout")" = "$prompt" ]; then
            echo >&3 2>/dev/null
            pressed=1
        fi
        sleep 0.1
    done
    exec 3>&-
    if kill -0 "$pid" 2>/dev/null; then
        fail "5,000 lines with the real gnuplot: not ended after 60 s"
        kill $(descendants "$pid") "$pid" 2>/dev/null
    fi
    wait "$pid"
    local status=$?
    [ $status -eq 0 ] || fail "5,000 lines with the real gnuplot: status $status instead of 0"
    [ $pressed -eq 1 ] || fail "5,000 lines with the real gnuplot: the prompt never showed"
    local printed
    printed=$(grep -c '^Line ID ' "$many/stdout")
    [ "$printed" -eq $count ] ||
        fail "5,000 lines with the real gnuplot: $printed solution lines printed instead of $count"
    seen=$(printf '%s\n' $seen | sort -u)
    let_end $seen
    none_left_running "5,000 lines with the real gnuplot" $seen
    stop_xvfb
}

# SIGINT, SIGTERM or SIGHUP while the real gnuplot still draws the windows of 10^6 lines: the
# run ends by the signal, and every gnuplot of it has ended by then. A job started with & in a
# script ignores SIGINT, so the run is given its default disposition back.
signal_while_windows_draw() {
    local signal=$1 expected=$2 many="$work/million"
    if [ ! -e "$many/data/data.csv" ]; then
        mkdir -p "$many/data" "$many/run"
        awk 'BEGIN {
            srand(29); print "slope,ycept"
            for (i = 0; i < 1000000; i++) printf "%.6f,%.6f\n", rand() * 20 - 10, rand() * 40 - 20
        }' >"$many/data/data.csv"
    fi
    start_xvfb || { fail "Xvfb did not start"; return; }
    rm -f "$many/enter"
    mkfifo "$many/enter"
    (cd "$many/run" && exec env --default-signal=INT "$program" --view lines <"$many/enter" \
        >/dev/null 2>"$many/stderr") &
    local pid=$! tries=0 gnuplots=""
    exec 3>"$many/enter"
    while [ "$(echo $gnuplots | wc -w)" -lt 2 ] && [ $tries -lt 600 ] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
        tries=$((tries + 1))
        gnuplots=$(pgrep -P "$pid" -x gnuplot)
    done
    sleep 0.5
    local drawing
    drawing=$(descendants "$pid")
    kill "-$signal" "$pid"
    wait "$pid"
    local status=$?
    exec 3>&-
    [ -n "$gnuplots" ] || fail "$signal while drawing: no gnuplot was seen"
    [ $status -eq "$expected" ] || fail "$signal while drawing: status $status instead of $expected"
    none_left_running "$signal while drawing" $drawing
    let_end $drawing
    stop_xvfb
}

# No DISPLAY: the whole solution printed all the same, without the prompt, then the message on
# standard error, status 1, and no gnuplot started.
no_display() {
    (cd "$work/run" && env -u DISPLAY PATH="$tests/standins/gnuplot:$PATH" GNUPLOT_STANDIN_DIR="$work/logs" \
        "$program" </dev/null >"$work/stdout" 2>"$work/stderr")
    local status=$?
    [ $status -eq 1 ] || fail "no display: status $status instead of 1"
    sed '$d' "$expected_stdout" | sed '$d' | cmp -s - "$work/stdout" ||
        fail "no display: the solution was not printed whole: $(cat "$work/stdout")"
    [ "$(cat "$work/stderr")" = "Error: Can't find DISPLAY variable" ] ||
        fail "no display: standard error was: $(cat "$work/stderr")"
    [ -z "$(ls "$work/logs")" ] || fail "no display: a gnuplot was started"
}

# The real gnuplot and a display that no server holds: the whole text, then gnuplot's own words
# and the failure, status 1, and no process left.
display_that_does_not_exist() {
    local number=98
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
        number=$((number + 1))
    done
    (cd "$work/run" && DISPLAY=":$number" exec "$program" </dev/null >"$work/stdout" \
        2>"$work/stderr") &
    local pid=$! seen=""
    while kill -0 "$pid" 2>/dev/null; do
        seen="$seen $(descendants "$pid")"
        sleep 0.05
    done
    wait "$pid"
    local status=$?
    [ $status -eq 1 ] || fail "display that does not exist: status $status instead of 1"
    cmp -s "$expected_stdout" "$work/stdout" || fail "display that does not exist: other text"
    grep -q "unable to open display" "$work/stderr" ||
        fail "display that does not exist: gnuplot did not say why"
    [ "$(tail -n 1 "$work/stderr")" = \
        "Error: gnuplot ended with status 1 after the errors it printed above" ] ||
        fail "display that does not exist: standard error ended: $(tail -n 1 "$work/stderr")"
    none_left_running "display that does not exist" $seen
}

# The real gnuplot killed while it shows its window: once ENTER is pressed, the failure and
# status 1, after the whole text; no process left.
real_gnuplot_killed() {
    start_xvfb || { fail "Xvfb did not start"; return; }
    rm -f "$work/enter"
    mkfifo "$work/enter"
    (cd "$work/run" && exec "$program" <"$work/enter" >"$work/stdout" 2>"$work/stderr") &
    local pid=$!
    exec 3>"$work/enter"
    local gnuplots=""
    if wait_for_windows 2 "$pid"; then
        gnuplots=$(descendants "$pid")
        kill -KILL "$(pgrep -P "$pid" -x gnuplot | head -n 1)"
    else
        fail "gnuplot killed: two gnuplot windows did not appear"
    fi
    echo >&3 2>/dev/null
    exec 3>&-
    wait "$pid"
    local status=$?
    [ $status -eq 1 ] || fail "gnuplot killed: status $status instead of 1"
    cmp -s "$expected_stdout" "$work/stdout" || fail "gnuplot killed: other text"
    [ "$(cat "$work/stderr")" = "Error: gnuplot was ended by signal 9 (Killed)" ] ||
        fail "gnuplot killed: standard error was: $(cat "$work/stderr")"
    let_end $gnuplots
    none_left_running "gnuplot killed" $gnuplots
    stop_xvfb
}

# A reader that stops after the first line of 10^7 lines' csv (10,000 pieces, beyond what a pipe
# holds): the run ends quietly within a second of the reader, as one ended by SIGPIPE.
reader_stops() {
    local big=$work/big.csv i
    awk 'BEGIN { for (i = 0; i < 10000; i++) printf "%d,%.0f\n", i - 5000, -(i - 5000) ^ 2 }' \
        >"$work/block.csv"
    for ((i = 0; i < 10; i++)); do cat "$work/block.csv" "$work/block.csv" >"$work/twice.csv"; mv "$work/twice.csv" "$work/block.csv"; done
    { echo "slope,ycept"; cat "$work/block.csv"; } >"$big"
    rm "$work/block.csv"
    (
        "$program" --format csv "$big" 2>"$work/stderr"
        echo $? >"$work/status"
        date +%s%N >"$work/program_end"
    ) | {
        head -n 1 >"$work/first"
        date +%s%N >"$work/reader_end"
    }
    local status late
    status=$(cat "$work/status")
    late=$(($(cat "$work/program_end") - $(cat "$work/reader_end")))
    [ "$status" -eq 141 ] || fail "reader stops: status $status instead of 141"
    [ ! -s "$work/stderr" ] || fail "reader stops: standard error: $(head -c 300 "$work/stderr")"
    [ "$(cat "$work/first")" = "id,slope,intercept,from,to" ] || fail "reader stops: first line"
    [ "$late" -lt 1000000000 ] || fail "reader stops: the run went on $((late / 1000000)) ms"
    rm -f "$big"
}

# No gnuplot in the remembered directory nor along PATH: the message, status 1.
no_gnuplot() {
    (cd "$work/run" && DISPLAY=:0 PATH=/nonexistent "$program" </dev/null >/dev/null \
        2>"$work/stderr")
    local status=$?
    [ $status -eq 1 ] || fail "no gnuplot: status $status instead of 1"
    [ "$(cat "$work/stderr")" = 'Error: Can'"'"'t find gnuplot neither in PATH nor in "/usr/local/bin/"' ] ||
        fail "no gnuplot: standard error was: $(cat "$work/stderr")"
}

# Gives the processes up to ten seconds to end: when the run ends right after its last
# command, gnuplot's drawing process is still drawing what it was sent.
let_end() {
    local tries=0 left
    for left in "$@"; do
        while [ $tries -lt 100 ] && ps -o stat= "$left" | grep -qv '^Z'; do
            sleep 0.1
            tries=$((tries + 1))
        done
    done
}

# Runs the program with the gnuplot of the given directory, as a child of this shell, and
# checks that it ends with the status given (0 unless told), prints the expected text (when one
# is given) and leaves no process behind.
run_with_gnuplot() {
    local what=$1 directory=$2 expected=$3 expected_status=${4:-0}
    (cd "$work/run" && DISPLAY=:0 PATH="$directory:$PATH" GNUPLOT_STANDIN_DIR="$work/logs" \
        exec "$program" </dev/null >"$work/stdout" 2>"$work/stderr") &
    local pid=$!
    local seen="" more
    while kill -0 "$pid" 2>/dev/null; do
        more=$(descendants "$pid")
        seen="$seen $more"
        # A gnuplot held back by a gate reads once the prompt is printed.
        if [ -n "${GNUPLOT_GATE:-}" ] && grep -qx 'Press ENTER to continue...' "$work/stdout"; then
            touch "$GNUPLOT_GATE"
        fi
        sleep 0.05
    done
    wait "$pid"
    local status=$?
    [ $status -eq "$expected_status" ] || fail "$what: status $status instead of $expected_status"
    [ -z "$expected" ] || cmp -s "$expected" "$work/stdout" || fail "$what: the output differs"
    none_left_running "$what" $seen
}

# A gnuplot that is gone before the first command: the whole solution is still printed.
gnuplot_gone() {
    run_with_gnuplot "gnuplot gone" "$tests/standins/gnuplot_that_exits" "$expected_stdout"
}

# A gnuplot that dies by a signal in the middle of the run: the whole solution is still
# printed, then the run ends with the word of the crash and status 1.
gnuplot_crashes() {
    run_with_gnuplot "gnuplot crashes" "$tests/standins/gnuplot_that_crashes" "$expected_stdout" 1
    [ "$(cat "$work/stderr")" = "Error: gnuplot was ended by signal 11 (Segmentation fault)" ] ||
        fail "gnuplot crashes: standard error was: $(cat "$work/stderr")"
}

# A gnuplot that reads nothing until the prompt is printed, sent far more than a pipe holds:
# the whole answer comes first, without waiting for gnuplot; ENTER then ends the run at once,
# and what gnuplot took until then is the commands in order, as far as it read.
gnuplot_slow() {
    local many="$work/many" count=5000 i
    mkdir -p "$many/data" "$many/run"
    {
        echo "slope,ycept"
        for ((i = 1; i <= count; i++)); do echo "$i,-$i"; done
    } >"$many/data/data.csv"
    local saved=$work
    rm -f "$work/logs"/*
    work=$many
    mkdir "$work/logs"
    export GNUPLOT_GATE=$work/gate
    run_with_gnuplot "slow gnuplot" "$tests/standins/gnuplot_that_is_slow" ""
    unset GNUPLOT_GATE
    [ -e "$work/gate" ] || fail "slow gnuplot: the prompt waited for gnuplot to read"
    local log
    # A window that ENTER ended before it read its title took nothing that could be wrong.
    log=$(grep -lx 'set title "Original Lines"' "$work/logs"/*.log)
    [ -n "$log" ] || { work=$saved; return; }
    local plot='plot 1 * x + -1 title "Line 1" with lines'
    for ((i = 2; i <= count; i++)); do
        plot+=", $i * x + -$i title \"Line $i\" with lines"
    done
    printf '%s\n' "set output" "set terminal x11" \
        'set terminal x11 size 640,480 position 0,0 title "hidden_lines: Original Lines"' \
        'set title "Original Lines"' "set xrange[-20:20]" "set yrange[-40:40]" "set samples 2" \
        "set clip two" "unset key" "$plot" >"$work/expected"
    head -c "$(stat -c %s "$log")" "$work/expected" | cmp -s - "$log" ||
        fail "slow gnuplot: the first window did not get the commands in order"
    work=$saved
}

real_gnuplot_windows
real_windows_stand_apart
real_gnuplot_many_lines
no_display
display_that_does_not_exist
real_gnuplot_killed
signal_while_windows_draw INT 130
signal_while_windows_draw TERM 143
signal_while_windows_draw HUP 129
no_gnuplot
reader_stops
gnuplot_gone
gnuplot_crashes
gnuplot_slow
[ $failed -eq 0 ] && echo "all end-to-end runs passed"
[ $failed -eq 0 ]
