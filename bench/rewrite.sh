#!/bin/sh
# Builds bench_rewrite with -O2 in build-bench and times the link localiser
# over a generated set of pages against a plain copy of the same bytes.
#   bench/rewrite.sh [PAGES=2000] [TOTAL_MB=100] [REDIRECTS=500]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCVN_BENCH=ON -DCVN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" --target bench_rewrite -j6 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn_bench_rewrite.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_rewrite" "$work" "${1:-2000}" "${2:-100}" "${3:-500}"

# The same bytes once more with the system's cp, for reference.
rm -rf "$work/cp"
start=$(date +%s.%N)
cp -r "$work/src" "$work/cp"
end=$(date +%s.%N)
echo "cp -r       $(echo "$end - $start" | bc -l | cut -c1-5) s"
