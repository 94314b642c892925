#!/bin/bash
# The long kill-consistency check: runs killed (SIGKILL) and stopped
# (SIGINT) at random moments over a generated cache, each followed by a full
# rerun whose archive must be a clean run's (files, bytes, times, lists),
# over a fresh archive and over an existing one with a changed cache.
# The test command runs a few trials per case; this runs many.
#
# usage: tools/kill_check.sh
# environment: TRIALS (100 per case), SEED (default: the time), BUILD
#              (build-kill, a Release build with the tests)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-kill}
TRIALS=${TRIALS:-100}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target corvane_tests corvane-cli test_gen_cache >/dev/null
export CVN_KILL_TRIALS=$TRIALS
[ -n "${SEED:-}" ] && export CVN_KILL_SEED=$SEED
"$BUILD/tests/corvane_tests" --gtest_filter='KillConsistencyTest.*' | grep -E 'trials|OK|FAILED|Failure|differ'
