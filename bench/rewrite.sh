#!/bin/bash
# Builds bench_rewrite (bench/build.sh) and times the link localiser
# over a generated set of pages against a plain copy of the same bytes.
#   bench/rewrite.sh [PAGES=2000] [TOTAL_MB=100] [REDIRECTS=500]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/build.sh"
build=$BENCH_BUILD
bench_build bench_rewrite

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn_bench_rewrite.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_rewrite" "$work" "${1:-2000}" "${2:-100}" "${3:-500}"

# The same bytes once more with the system's cp, for reference.
rm -rf "$work/cp"
start=$(date +%s.%N)
cp -r "$work/src" "$work/cp"
end=$(date +%s.%N)
echo "cp -r       $(echo "$end - $start" | bc -l | cut -c1-5) s"
