# The one build recipe of the benchmark scripts, sourced by them:
#
#   . "$(dirname "$0")/build.sh"
#   bench_build corvane-cli gen_cache     # then $BENCH_BUILD/cli/corvane-cli, ...
#
# Release with -O2 -DNDEBUG (set explicitly, so that no earlier configure
# of the folder leaves other flags in its cache), benchmark tools on, tests
# off, in build-bench of the source tree; six build jobs (the machine is
# shared).
# Sets BENCH_ROOT (the source tree) and BENCH_BUILD. The per-layer build puts
# each program in its folder's build folder: cli/corvane-cli, bench/NAME.
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/.." && pwd)
BENCH_BUILD=$BENCH_ROOT/build-bench
bench_build() {
    cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCVN_BENCH=ON -DCVN_TESTS=OFF >/dev/null
    cmake --build "$BENCH_BUILD" -j6 --target "$@" >/dev/null
}
