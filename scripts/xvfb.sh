#!/usr/bin/env bash
# Helpers for running the program's gnuplot windows on a virtual X server. Sourced.

# Starts Xvfb on a free display and exports DISPLAY for it; XVFB_PID names the server.
start_xvfb() {
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1300x500x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    XVFB_PID=$!
    local tries=0
    while [ ! -s "$display_file" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start" >&2
            rm -f "$display_file"
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$(cat "$display_file")"
    rm -f "$display_file"
}

# Stops the server that start_xvfb started.
stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

# Prints the ids of the visible gnuplot windows, oldest first.
gnuplot_windows() {
    xdotool search --onlyvisible --name '^(Gnuplot|hidden_lines: )' 2>/dev/null | sort -n
}

# Waits until COUNT gnuplot windows show, while process PID runs; at most 30 seconds.
wait_for_windows() {
    local count=$1 pid=$2 tries=0
    while [ "$(gnuplot_windows | wc -l)" -lt "$count" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.1
    done
    # The windows are mapped before gnuplot has drawn into them.
    sleep 1
}

# Sets the gnuplot windows side by side, oldest on the left; without a window manager they
# all open at the same place.
arrange_windows() {
    local x=0 window
    for window in $(gnuplot_windows); do
        xdotool windowmove "$window" "$x" 0
        x=$((x + 650))
    done
    sleep 0.5
}
