# The one build recipe of the benchmark scripts, sourced by them:
#
#   . "$(dirname "$0")/build.sh"
#   bench_build corvane-cli gen_cache     # then $BENCH_CLI, $BENCH_BUILD/bench/gen_cache
#
# Release with -O2 -DNDEBUG (set explicitly, so that no earlier configure
# of the folder leaves other flags in its cache), benchmark tools on, tests
# off, in build-bench of the source tree; six build jobs (the machine is
# shared).
# Sets BENCH_ROOT (the source tree), BENCH_BUILD and BENCH_CLI. The per-layer
# build puts the benchmark tools in bench/ of the build folder, corvane-cli
# at its top (beside the desktop program).
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]:-$0}")/.." && pwd)
BENCH_BUILD=$BENCH_ROOT/build-bench
BENCH_CLI=$BENCH_BUILD/corvane-cli
bench_build() {
    cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCVN_BENCH=ON -DCVN_TESTS=OFF >/dev/null
    cmake --build "$BENCH_BUILD" -j6 --target "$@" >/dev/null
}

# GNU time gives the peak RSS; installed when missing and possible.
# $1 names the calling script in the error line.
bench_need_gnu_time() {
    if [ ! -x /usr/bin/time ]; then
        echo "Installing GNU time (for the peak RSS) ..."
        apt-get install -y time >/dev/null 2>&1 || true
    fi
    if [ ! -x /usr/bin/time ]; then
        echo "$1: /usr/bin/time (Debian package time) is missing" >&2
        exit 1
    fi
}

# A fresh scratch folder in $WORK (below $BENCH_TMP, default /tmp), removed
# at exit unless KEEP=1. A script's own clean-up, when it defines
# bench_cleanup, runs first.
bench_scratch() {
    WORK=$(mktemp -d "${BENCH_TMP:-/tmp}/corvane-bench-$1.XXXXXX")
    trap bench_exit EXIT
}
bench_exit() {
    if declare -F bench_cleanup >/dev/null; then bench_cleanup; fi
    if [ "${KEEP:-0}" = 1 ]; then echo "Scratch folder kept: $WORK"; else rm -rf "$WORK"; fi
}

# Figures of the timed runs: the median of numbers, nanoseconds as seconds
# (one or a list), and PASS when a ratio is within its goal.
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
secs() { awk -v n="$1" 'BEGIN {printf "%.3f", n / 1e9}'; }
list_secs() { local s="" v; for v in "$@"; do s+="$(secs "$v") "; done; echo "$s"; }
verdict() { awk -v a="$1" -v g="$2" 'BEGIN {print (a <= g) ? "PASS" : "FAIL"}'; }
