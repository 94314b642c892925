#!/bin/bash
# Installs what is missing, builds corvane-cli, and harvests the bundled
# Wine sample cache into a fresh log directory: first the cache as it was
# after the first round of browsing, then as it was after the second, so the
# second run shows new files, OLD versions of changed ones and the history.
#
# usage: tools/run_sample.sh [WORKDIR]   (default: a new folder below /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash tools/install_deps.sh --build-only
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCVN_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target corvane-cli corvane-view >/dev/null

WORK=${1:-$(mktemp -d /tmp/corvane-sample.XXXXXX)}
mkdir -p "$WORK/log" "$WORK/tmp"
CLI=$ROOT/build/corvane-cli
STAGE=$ROOT/tools/sample/stage_sample.sh
run() {
    "$CLI" run --settings "$WORK/CVN.ini" --log "$WORK/log" --tmp "$WORK/tmp" --cache "$1" --options CJ
}

echo "== Run 1: the cache after the first round of browsing"
bash "$STAGE" state1 "$WORK/cache1"
run "$WORK/cache1"
# As if the first run had happened right after that round.
touch -d "@$(bash "$STAGE" --split)" "$WORK/log/log_index_new.lst"

echo
echo "== Run 2: the same cache after the second round"
bash "$STAGE" state2 "$WORK/cache2"
run "$WORK/cache2"

echo
echo "== Saved in $WORK/log:"
(cd "$WORK/log" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
echo
echo "== Saved by the latest run (log_index_new.lst):"
tr -d '\r' < "$WORK/log/log_index_new.lst"
echo
echo "== The index:"
(cd "$WORK/log" && ls log_index_* | LC_ALL=C sort)
TOP=$WORK/log/log_index_top.html
echo
if [ -f "$TOP" ]; then
    echo "Open $TOP in a browser, or serve it: $CLI view --log $WORK/log"
else
    echo "$TOP (not written: the viewer files are not part of this build;"
    echo "the listing pages such as $WORK/log/log_index__all001.html are)"
fi
