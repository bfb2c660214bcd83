#!/usr/bin/env bash
# Shared by ./bench.sh and the stages it runs. Sourced with the repository's root as the
# working directory.

# Builds the given targets in Release in build-bench/, at most four jobs at a time.
build_bench() {
    local jobs
    jobs=$(nproc)
    [ "$jobs" -le 4 ] || jobs=4
    cmake -S . -B build-bench --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
        -DHIDDEN_LINES_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build build-bench -j "$jobs" --target "$@" >/dev/null
}

# The median of the numbers given.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Prints the machine, then the rows of the file (tab-separated: stage, measure, figure,
# floor, ratio, target) as a table with a head.
print_table() {
    local cpu memory
    cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
    memory=$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)
    echo "Machine: $cpu, $(nproc) cores, $memory, Linux $(uname -r); every figure a median"
    awk -F'\t' 'BEGIN { OFS = "  " }
        { for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
        END {
            split("stage|measure|figure|floor|ratio|target", head, "|")
            for (i = 1; i <= 6; ++i) if (length(head[i]) > width[i]) width[i] = length(head[i])
            for (r = 0; r <= NR; ++r) {
                line = ""
                for (i = 1; i <= 6; ++i) {
                    text = r == 0 ? head[i] : cell[r, i]
                    line = line sprintf("%" (i >= 3 && i <= 5 ? "" : "-") width[i] "s  ", text)
                }
                sub(/ +$/, "", line)
                print line
            }
        }' "$1"
}
