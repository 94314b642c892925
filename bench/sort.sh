#!/bin/sh
# Builds bench_sort with -O2 in build-bench and runs it: File_Sort of
# 500,000 list lines against cat of the same file, per pass.
#   bench/sort.sh [lines] [folder]
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build-bench"
cmake -S "$src" -B "$build" -DCVN_BENCH=ON -DCVN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" --target bench_sort -j8 >/dev/null
"$build/bench_sort" "$@"
