#!/bin/bash
# Builds bench_sort (bench/build.sh) and runs it: File_Sort of
# 500,000 list lines against cat of the same file, per pass.
#   bench/sort.sh [lines] [folder]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/build.sh"
bench_build bench_sort
"$BENCH_BUILD/bench/bench_sort" "$@"
