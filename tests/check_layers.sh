#!/usr/bin/env bash
# Checks the layers of the source tree: the envelope library (src/envelope, include/) includes
# nothing of the program or of the gnuplot connection, the connection (src/gnuplot) nothing but
# itself, and every external symbol that the built library defines for good (not a template or
# inline function of the standard library that the compiler instantiated) is in namespace
# hidden_lines.
# Usage: check_layers.sh SOURCE_DIR LIBRARY_ARCHIVE
set -euo pipefail
source=$1
library=$2
failed=0

# Fails for every file of the folders given first whose #include "..." names a file that none
# of the folders given after -- holds.
check_includes() {
    local files=() allowed=() file name dir found
    while [ "$1" != -- ]; do
        files+=("$1"/*)
        shift
    done
    shift
    allowed=("$@")
    for file in "${files[@]}"; do
        while read -r name; do
            found=0
            for dir in "${allowed[@]}"; do
                [ ! -e "$dir/$name" ] || found=1
            done
            if [ "$found" = 0 ]; then
                echo "${file#"$source"/} includes \"$name\", which is not of its layer"
                failed=1
            fi
        done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
    done
}

check_includes "$source/src/envelope" "$source/include/hidden_lines" -- \
    "$source/src/envelope" "$source/include"
check_includes "$source/src/gnuplot" -- "$source/src/gnuplot"

outside=$(nm -C --defined-only --extern-only "$library" | awk '$2 ~ /^[TDBRGS]$/' |
    cut -d' ' -f3- | grep -v '^hidden_lines::' || true)
if [ -n "$outside" ]; then
    echo "the library defines symbols outside namespace hidden_lines:"
    echo "$outside"
    failed=1
fi
exit "$failed"
