#!/usr/bin/env bash
# Sets up what the tests need, builds everything and runs every test.
#   ./test.sh              build in build/ and run the test suite
#   ./test.sh --sanitize   build the whole suite in build-sanitize/ with AddressSanitizer and
#                          UndefinedBehaviorSanitizer and run it: the first report ends the
#                          process that made it, and the run stops at the first failed test
#   ./test.sh --threads    build the unit tests of the steps that run on several threads in
#                          build-threads/ with ThreadSanitizer and run them, the tests labelled
#                          threads, on small inputs and several thread counts: the first report
#                          fails the run
# With HIDDEN_LINES_WERROR=ON in the environment every compiler warning of the project's targets
# is an error.
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-}
if [ $# -gt 1 ] || { [ -n "$mode" ] && [ "$mode" != --sanitize ] && [ "$mode" != --threads ]; }; then
    echo "usage: $0 [--sanitize | --threads]" >&2
    exit 2
fi
werror=-DHIDDEN_LINES_WERROR=${HIDDEN_LINES_WERROR:-OFF}
. scripts/deps.sh
need_packages cmake make g++ pkg-config libgmp-dev libmpfr-dev libcli11-dev libgtest-dev \
    nlohmann-json3-dev gnuplot-x11 xvfb xdotool imagemagick x11-utils procps libxml2-utils \
    poppler-utils pybind11-dev python3-dev python3-numpy python3-pytest python3-dask \
    python3-distributed python3-pandas python3-venv python3-pip python3-setuptools python3-wheel \
    python3-pybind11 python3-mypy openbox
if [ "$mode" = --sanitize ]; then
    # Sanitized builds and runs take much more memory: at most four jobs.
    jobs=$(nproc)
    [ "$jobs" -gt 4 ] && jobs=4
    cmake -S . -B build-sanitize -DHIDDEN_LINES_SANITIZE=ON "$werror"
    cmake --build build-sanitize -j "$jobs"
    cd build-sanitize
    # Eight frames name where a block was allocated; the default thirty make every allocation
    # of the deep divide and conquer over segments a stack trace of its own, kept to the end:
    # gigabytes and minutes.
    export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:malloc_context_size=8
    export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
    ulimit -c 0
    ctest --output-on-failure --stop-on-failure -j "$jobs"
    exit
fi
if [ "$mode" = --threads ]; then
    jobs=$(nproc)
    [ "$jobs" -gt 4 ] && jobs=4
    cmake -S . -B build-threads -DHIDDEN_LINES_THREAD_SANITIZE=ON "$werror"
    cmake --build build-threads -j "$jobs" --target test_envelope_threads test_program_threads
    cd build-threads
    export TSAN_OPTIONS=halt_on_error=1:exitcode=66
    ctest --output-on-failure -L threads -j "$jobs"
    exit
fi
cmake -S . -B build "$werror"
cmake --build build -j "$(nproc)"
cd build
ctest --output-on-failure -j "$(nproc)"
