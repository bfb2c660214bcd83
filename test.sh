#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
need_packages cmake make g++ libgtest-dev gnuplot-x11 xvfb xdotool imagemagick x11-utils
cmake -S . -B build
cmake --build build -j "$(nproc)"
cd build
ctest --output-on-failure -j "$(nproc)"
