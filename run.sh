#!/usr/bin/env bash
# Sets up what the program needs, builds it and runs it on the shipped example.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
need_packages cmake make g++
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j "$(nproc)" --target hidden_lines
cd build
exec ./hidden_lines
