#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
need_packages cmake make g++ libgtest-dev gnuplot-x11 xvfb
cmake -S . -B build -DBUILD_TESTING=ON
cmake --build build -j "$(nproc)"
cd build
ctest --output-on-failure -j "$(nproc)"
