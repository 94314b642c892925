#!/bin/bash
# Index benchmark. Builds corvane-cli, gen_cache and bench_read4k
# (bench/build.sh), generates a synthetic cache, harvests it into an archive,
# and times, side by side and interleaved:
#   (a) a first index build  corvane-cli index  (no title cache: the disk is
#       walked and every saved file read; the new list of the harvest)
#       against  bench_read4k  (opens every saved file, reads its first 4 KB);
#   (b) a second build with nothing new (merge mode: the new list holds only
#       its header, as a run that saved nothing leaves it) against (a);
#   (c) the peak RSS of every build.
# Besides (b), a further build with nothing new right after it ("merge
# again"): (b) removes the pages of the first build's new listing, which do
# not come back; here every page is written over again. On a file system
# that frees blocks synchronously (ext4 without a journal mounted with
# "discard", say) each removed page costs a wait on the device, which (b)
# has and this one has not.
# Every pair runs ROUNDS times; the medians are compared. Prints a table with
# PASS/FAIL per goal; the exit code is 0 whatever the figures (1 only when
# nothing could be measured).
#
# usage: bench/index.sh
# environment: ROUNDS (3), FILES (20000), SEED (1), KEEP=1 keeps the scratch
#              folder, BENCH_TMP (/tmp) where the scratch folder is made.
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${ROUNDS:-3}
FILES=${FILES:-20000}
SEED=${SEED:-1}
KEEP=${KEEP:-0}

FIRST_GOAL=2
MERGE_GOAL=0.15
RSS_GOAL_MB=100

. bench/build.sh
bench_need_gnu_time index.sh
BUILD=$BENCH_BUILD
echo "Building corvane-cli, gen_cache and bench_read4k (Release) in $BUILD ..."
bench_build corvane-cli gen_cache bench_read4k
CLI=$BENCH_CLI

bench_scratch index

C=$WORK/cache/Content.IE5
L=$WORK/log
T=$WORK/tmp
mkdir -p "$WORK/cache" "$L" "$T"
echo "Generating the cache ($FILES files, seed $SEED) in $C ..."
"$BUILD/bench/gen_cache" --out "$C" --files "$FILES" --seed "$SEED" >"$WORK/gen.txt"
printf '%s\r\n%s\r\n%s\r\n' "$L" "$T" "$C" >"$WORK/CVN.ini"
echo "Harvesting it into $L ..."
"$CLI" run --no-index --settings "$WORK/CVN.ini" --options CJ >"$WORK/harvest.log" 2>&1 || {
    echo "index.sh: the harvest failed" >&2; tail -20 "$WORK/harvest.log" >&2; exit 1; }
cp "$L/log_index_new.lst" "$WORK/new_full.lst"
SAVED=$(($(wc -l <"$WORK/new_full.lst") - 1))
PAGES=$(grep -c -i '\.html* ' "$WORK/new_full.lst" || true)

# timed OUT CMD...: wall time in nanoseconds, peak RSS in KiB and CPU time
# (user + system) in nanoseconds. The CPU time is the steadier figure on a
# machine that other work shares.
timed() {
    local out=$1 t0 t1
    shift
    t0=$(date +%s%N)
    if ! /usr/bin/time -f '%M %U %S' -o "$WORK/rss" "$@" >"$out" 2>"$WORK/stderr"; then
        echo "index.sh: failed: $*" >&2
        tail -20 "$WORK/stderr" >&2
        return 1
    fi
    t1=$(date +%s%N)
    echo "$((t1 - t0)) $(tail -1 "$WORK/rss" | awk '{printf "%d %d", $1, ($2 + $3) * 1e9}')"
}
wall() { echo "${1%% *}"; }
rss() { local r=${1#* }; echo "${r%% *}"; }
cpu() { echo "${1##* }"; }

run_first() {
    local r
    cp "$WORK/new_full.lst" "$L/log_index_new.lst"
    # A first build: no title cache and no pages of an earlier build.
    find "$L" -maxdepth 1 -name 'log_index_*' ! -name '*.lst' -delete
    sync
    r=$(timed "$WORK/first.log" "$CLI" index --settings "$WORK/CVN.ini" --options CJ) || exit 1
    FIRST_NS+=("$(wall "$r")")
    FIRST_CPU+=("$(cpu "$r")")
    RSS+=("$(rss "$r")")
    grep -q "making new file list" "$WORK/first.log" || { echo "index.sh: the first build did not walk the disk" >&2; exit 1; }
}
run_merge() {
    local r
    printf '# New List Format ver.3.02\r\n' >"$L/log_index_new.lst"
    sync
    r=$(timed "$WORK/merge.log" "$CLI" index --settings "$WORK/CVN.ini" --options CJ) || exit 1
    MERGE_NS+=("$(wall "$r")")
    MERGE_CPU+=("$(cpu "$r")")
    RSS+=("$(rss "$r")")
}
run_merge_again() {
    local r
    sync
    r=$(timed "$WORK/merge2.log" "$CLI" index --settings "$WORK/CVN.ini" --options CJ) || exit 1
    AGAIN_NS+=("$(wall "$r")")
    AGAIN_CPU+=("$(cpu "$r")")
    RSS+=("$(rss "$r")")
}
run_ref() {
    local r
    r=$(timed "$WORK/ref.txt" "$BUILD/bench/bench_read4k" "$L") || exit 1
    REF_NS+=("$(wall "$r")")
    REF_CPU+=("$(cpu "$r")")
}

FIRST_NS=() MERGE_NS=() REF_NS=() RSS=() FIRST_CPU=() MERGE_CPU=() REF_CPU=() AGAIN_NS=() AGAIN_CPU=()
run_ref >/dev/null  # warm the page cache for both sides; not counted
REF_NS=() REF_CPU=()
for ((i = 1; i <= ROUNDS; i++)); do
    echo "Round $i of $ROUNDS ..."
    if ((i % 2)); then run_first; run_ref; else run_ref; run_first; fi
    run_merge
    run_merge_again
done
LISTED=$(grep -o '[0-9]* title' "$WORK/merge.log" | head -1)


F=$(median "${FIRST_NS[@]}")
M=$(median "${MERGE_NS[@]}")
R=$(median "${REF_NS[@]}")
RSS_KB=$(printf '%s\n' "${RSS[@]}" | sort -n | tail -1)
FIRST_RATIO=$(awk -v a="$F" -v b="$R" 'BEGIN {printf "%.2f", a / b}')
MERGE_RATIO=$(awk -v a="$M" -v b="$F" 'BEGIN {printf "%.3f", a / b}')
RSS_MB=$(awk -v k="$RSS_KB" 'BEGIN {printf "%.1f", k / 1024}')
FC=$(median "${FIRST_CPU[@]}")
MC=$(median "${MERGE_CPU[@]}")
A=$(median "${AGAIN_NS[@]}")
AC=$(median "${AGAIN_CPU[@]}")
AGAIN_RATIO=$(awk -v a="$A" -v b="$F" 'BEGIN {printf "%.3f", a / b}')
AGAIN_CPU_RATIO=$(awk -v a="$AC" -v b="$FC" 'BEGIN {printf "%.3f", (b > 0) ? a / b : 0}')
RC=$(median "${REF_CPU[@]}")
FIRST_CPU_RATIO=$(awk -v a="$FC" -v b="$RC" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}')
MERGE_CPU_RATIO=$(awk -v a="$MC" -v b="$FC" 'BEGIN {printf "%.3f", (b > 0) ? a / b : 0}')

echo
echo "== Index benchmark: $SAVED saved files ($PAGES pages), $(cat "$WORK/ref.txt") read by the reference"
echo "   $(nproc) CPUs; scratch on $(df -T "$WORK" | awk 'NR == 2 {print $2}'); medians of $ROUNDS rounds;" \
    "title cache after a build: $LISTED"
echo
echo "   runs (s):   first build   $(list_secs "${FIRST_NS[@]}")"
echo "               merge build   $(list_secs "${MERGE_NS[@]}")"
echo "               merge again   $(list_secs "${AGAIN_NS[@]}")"
echo "               read4k        $(list_secs "${REF_NS[@]}")"
echo "   CPU (s):    first build   $(list_secs "${FIRST_CPU[@]}")"
echo "               merge build   $(list_secs "${MERGE_CPU[@]}")"
echo "               merge again   $(list_secs "${AGAIN_CPU[@]}")"
echo "               read4k        $(list_secs "${REF_CPU[@]}")"
echo
printf '%-34s %10s %10s %8s %8s  %s\n' "measure" "corvane" "reference" "ratio" "goal" "result"
printf '%-34s %9ss %9ss %8s %8s  %s\n' "first build / read4k" "$(secs "$F")" "$(secs "$R")" \
    "$FIRST_RATIO" "<= $FIRST_GOAL" "$(verdict "$FIRST_RATIO" "$FIRST_GOAL")"
printf '%-34s %9ss %9ss %8s %8s  %s\n' "merge build / first build" "$(secs "$M")" "$(secs "$F")" \
    "$MERGE_RATIO" "<= $MERGE_GOAL" "$(verdict "$MERGE_RATIO" "$MERGE_GOAL")"
printf '%-34s %9ss %9ss %8s %8s  %s\n' "first build / read4k, CPU time" "$(secs "$FC")" "$(secs "$RC")" \
    "$FIRST_CPU_RATIO" "" ""
printf '%-34s %9ss %9ss %8s %8s  %s\n' "merge build / first, CPU time" "$(secs "$MC")" "$(secs "$FC")" \
    "$MERGE_CPU_RATIO" "" ""
printf '%-34s %9ss %9ss %8s %8s  %s\n' "merge again / first build" "$(secs "$A")" "$(secs "$F")" \
    "$AGAIN_RATIO" "" ""
printf '%-34s %9ss %9ss %8s %8s  %s\n' "merge again / first, CPU time" "$(secs "$AC")" "$(secs "$FC")" \
    "$AGAIN_CPU_RATIO" "" ""
printf '%-34s %8sMB %10s %8s %8s  %s\n' "peak RSS of the builds" "$RSS_MB" "" "" "<= $RSS_GOAL_MB" \
    "$(verdict "$RSS_MB" "$RSS_GOAL_MB")"
exit 0
