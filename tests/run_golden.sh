#!/usr/bin/env bash
# Runs the program on every case under the given directory and compares what it prints and
# its exit status with the files beside the case's input.
#   CASE/data.csv   the input file (absent: the program finds no file)
#   CASE/stdout     the expected standard output
#   CASE/status     the expected exit status
# The program runs in a fresh directory laid out as it expects: data/data.csv beside run/.
set -u
program=$1
cases=$2
failed=0
for case in "$cases"/*/; do
    name=$(basename "$case")
    work=$(mktemp -d)
    mkdir "$work/data" "$work/run"
    [ -f "$case/data.csv" ] && cp "$case/data.csv" "$work/data/data.csv"
    (cd "$work/run" && "$program" </dev/null >"$work/stdout" 2>"$work/stderr")
    echo $? >"$work/status"
    if cmp -s "$case/stdout" "$work/stdout" && cmp -s "$case/status" "$work/status"; then
        echo "ok: $name"
    else
        echo "FAILED: $name"
        diff "$case/stdout" "$work/stdout" | head -20
        diff "$case/status" "$work/status"
        failed=$((failed + 1))
    fi
    rm -rf "$work"
done
[ "$failed" -eq 0 ]
