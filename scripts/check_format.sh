#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the repository drifts from .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
need_packages clang-format git
drifted=()
while IFS= read -r file; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || drifted+=("$file")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#drifted[@]} -gt 0 ]; then
    echo "These files drift from .clang-format (clang-format -i fixes them):" >&2
    printf '  %s\n' "${drifted[@]}" >&2
    exit 1
fi
echo "Every C++ file follows .clang-format."
