#!/usr/bin/env bash
# Builds the fuzz targets in fuzz/ with clang and libFuzzer (in build-fuzz), replays their
# regression inputs, then runs every target for SECONDS seconds (default 60), one after the
# other. The seeds are the input files of the golden cases and fuzz/seeds/TARGET; what a run
# adds to the corpus is kept in build-fuzz/corpus/TARGET for the next run.
#
# A crash, a hang or a sanitizer report is copied into fuzz/regressions/TARGET/, which the
# test suite replays from then on, and the script ends with status 1.
#
#   ./fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-60}
case $seconds in
'' | *[!0-9]*)
    echo "usage: $0 [SECONDS]" >&2
    exit 2
    ;;
esac

. scripts/deps.sh
need_packages cmake make clang libclang-rt-14-dev pkg-config libgmp-dev libmpfr-dev libcli11-dev

build=build-fuzz
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
ulimit -c 0

targets=(loader solver chunks dynamic segments)
failed=0

# Copies what libFuzzer left in a target's artifact directory into its regression inputs.
keep_artifacts() {
    local target=$1 artifact
    mkdir -p "fuzz/regressions/$target"
    for artifact in "$build/artifacts/$target"/{crash,leak,timeout,oom}-*; do
        [ -f "$artifact" ] || continue
        cp "$artifact" "fuzz/regressions/$target/"
        echo "fuzz: $target: new regression input fuzz/regressions/$target/$(basename "$artifact")"
        od -A d -c "$artifact" | head -8
    done
}

for target in "${targets[@]}"; do
    regressions=(fuzz/regressions/"$target"/*)
    [ -f "${regressions[0]}" ] || continue
    echo "fuzz: $target: replaying ${#regressions[@]} regression inputs"
    if ! "$build/fuzz_$target" "${regressions[@]}" >"$build/replay_$target.log" 2>&1; then
        tail -40 "$build/replay_$target.log"
        echo "fuzz: $target: a regression input fails again"
        failed=1
    fi
done
[ "$failed" -eq 0 ] || exit 1

for target in "${targets[@]}"; do
    seeds="$build/seeds/$target"
    rm -rf "$seeds" "$build/artifacts/$target"
    mkdir -p "$seeds" "$build/corpus/$target" "$build/artifacts/$target"
    for input in tests/fixtures/golden/*/data.csv; do
        cp "$input" "$seeds/$(basename "$(dirname "$input")").csv"
    done
    if [ -d "fuzz/seeds/$target" ]; then
        cp fuzz/seeds/"$target"/* "$seeds/"
    fi
    echo "fuzz: $target: $seconds seconds"
    if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
        "$build/corpus/$target" "$seeds" >"$build/fuzz_$target.log" 2>&1; then
        tail -60 "$build/fuzz_$target.log"
        keep_artifacts "$target"
        failed=1
    else
        grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' \
            "$build/fuzz_$target.log" | sed "s/^/fuzz: $target: /"
    fi
done
exit "$failed"
