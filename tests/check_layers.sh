#!/usr/bin/env bash
# Checks the layers of the source tree: the envelope library (src/envelope, include/) includes
# nothing of the program or of the gnuplot connection, the connection (src/gnuplot) nothing but
# itself, each folder of the program (src/program) nothing of the folders above it, naming the
# folder of every program header it includes, and every external symbol that the built library
# defines for good (not a template or inline function of the standard library that the compiler
# instantiated) is in namespace hidden_lines.
# Usage: check_layers.sh SOURCE_DIR LIBRARY_ARCHIVE
set -euo pipefail
source=$1
library=$2
failed=0

# Fails for every file of the folders given first whose #include "..." names a file that none
# of the folders given after -- holds, nor, after a second --, none of the program's folders
# given there, named with its folder as in "read/loader.h".
check_includes() {
    local files=() allowed=() folders=() file name dir found
    while [ "$1" != -- ]; do
        files+=("$1"/*)
        shift
    done
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        allowed+=("$1")
        shift
    done
    [ $# -eq 0 ] || shift
    folders=("$@")
    for file in "${files[@]}"; do
        while read -r name; do
            found=0
            for dir in "${allowed[@]}"; do
                [ ! -e "$dir/$name" ] || found=1
            done
            for dir in "${folders[@]}"; do
                [ "${name%%/*}" != "${dir##*/}" ] || [ ! -e "$dir/${name#*/}" ] || found=1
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

# The program's folders, each over the ones before it in this list, as their CMakeLists say;
# the gnuplot connection from report/ up.
program=$source/src/program
below=()
for folder in base read report run; do
    below+=("$program/$folder")
    outside=("$source/src/envelope" "$source/include")
    [ "$folder" = base ] || [ "$folder" = read ] || outside+=("$source/src/gnuplot")
    check_includes "$program/$folder" -- "${outside[@]}" -- "${below[@]}"
done

outside=$(nm -C --defined-only --extern-only "$library" | awk '$2 ~ /^[TDBRGS]$/' |
    cut -d' ' -f3- | grep -v '^hidden_lines::' || true)
if [ -n "$outside" ]; then
    echo "the library defines symbols outside namespace hidden_lines:"
    echo "$outside"
    failed=1
fi
exit "$failed"
