#!/usr/bin/env bash
# Installs the program and the envelope library from a build into a fresh prefix, builds the
# example program in examples/ against it with find_package, and once more against this
# checkout with add_subdirectory; runs both on every input in tests/fixtures/package/ and compares
# what they print with the files beside it:
#   CASE.txt      the pairs given on standard input
#   CASE.stdout   the expected standard output (absent: none)
#   CASE.stderr   the expected standard error, with status 1 (absent: none, with status 0)
# Usage: run_package.sh BUILD_DIR [COMPILER_FLAG...]; the flags go to both builds of the example.
set -euo pipefail
build=$1
shift
flags="$*"
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command with its output kept back, and shows the output when it fails.
quietly() {
    "$@" >"$work/log" 2>&1 || {
        cat "$work/log"
        echo "failed: $*"
        return 1
    }
}

quietly cmake --install "$build" --prefix "$work/prefix"
headers=$(cd "$work/prefix" && find . -name '*.h' | sort)
if [ "$headers" != ./include/hidden_lines/envelope.h ]; then
    echo "installed headers: ${headers:-none}; expected the public header alone"
    exit 1
fi
if [ ! -x "$work/prefix/bin/hidden_lines" ]; then
    echo "the install holds no bin/hidden_lines"
    exit 1
fi

# The example against the installed package, which must be the one found, and against the
# checkout.
quietly cmake -S "$source/examples" -B "$work/installed" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_PREFIX_PATH="$work/prefix"
found=$(sed -n 's/^hidden_lines_DIR:PATH=//p' "$work/installed/CMakeCache.txt")
case $found in
"$work/prefix"/*) ;;
*)
    echo "find_package took hidden_lines from $found, not from the fresh install"
    exit 1
    ;;
esac
quietly cmake --build "$work/installed" -j 2
quietly cmake -S "$source/examples" -B "$work/subdirectory" -DCMAKE_CXX_FLAGS="$flags" \
    -DHIDDEN_LINES_SOURCE_DIR="$source"
quietly cmake --build "$work/subdirectory" -j 2

# A project that takes this one in with add_subdirectory gets the library alone: no program
# to build, and none of this project's internal headers on its include path.
targets=$(cmake --build "$work/subdirectory" --target help)
if grep -qx '\.\.\. hidden_lines' <<<"$targets"; then
    echo "add_subdirectory defines the program hidden_lines for its user"
    exit 1
fi
if grep -rq -e "$source/src" "$work/subdirectory/CMakeFiles/print_envelope.dir/flags.make"; then
    echo "add_subdirectory puts the project's own source folders on its user's include path"
    exit 1
fi

# Compares a file that a run wrote with the expected one; a missing expected file means empty.
same() {
    local expected=$2
    [ -e "$expected" ] || expected=/dev/null
    diff -u "$expected" "$1" >/dev/null || {
        echo "$3: $(basename "$2") differs:"
        diff -u "$expected" "$1" || true
        return 1
    }
}

failed=0
for build_kind in installed subdirectory; do
    for input in "$source"/tests/fixtures/package/*.txt; do
        case=${input%.txt}
        name="$build_kind $(basename "$case")"
        status=0
        "$work/$build_kind/print_envelope" <"$input" >"$work/stdout" 2>"$work/stderr" || status=$?
        expected_status=0
        [ ! -e "$case.stderr" ] || expected_status=1
        if [ "$status" != "$expected_status" ]; then
            echo "$name: status $status, expected $expected_status"
            failed=1
        fi
        same "$work/stdout" "$case.stdout" "$name" || failed=1
        same "$work/stderr" "$case.stderr" "$name" || failed=1
    done
done
exit "$failed"
