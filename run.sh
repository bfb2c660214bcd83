#!/usr/bin/env bash
# Sets up what the program needs, builds it and runs it on the shipped example. Without a
# display it runs the program on a virtual X server and saves a screenshot of both windows.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
need_packages cmake make g++ pkg-config libgmp-dev libmpfr-dev libcli11-dev gnuplot-x11 xvfb \
    xdotool imagemagick
cmake -S . -B build
cmake --build build -j "$(nproc)" --target hidden_lines
cd build
if [ -n "${DISPLAY:-}" ]; then
    exec ./hidden_lines
fi

. ../scripts/xvfb.sh
trap '' PIPE
enter=$(mktemp -u)
mkfifo "$enter"
trap 'stop_xvfb; rm -f "$enter"' EXIT
start_xvfb
./hidden_lines <"$enter" &
program=$!
exec 3>"$enter"
if wait_for_windows 2 "$program"; then
    arrange_windows
    import -window root -trim +repage hidden_lines.png
    echo "No display here: the two windows ran on a virtual X server. Screenshot: $PWD/hidden_lines.png"
fi
echo >&3 2>/dev/null || true
exec 3>&-
wait "$program"
