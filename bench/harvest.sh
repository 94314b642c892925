#!/bin/bash
# Harvest benchmark. Builds corvane-cli, gen_cache and safe_copy (bench/build.sh),
# generates a large synthetic cache into a scratch folder below /tmp, and
# times, side by side and interleaved:
#   (a) the harvest  corvane-cli run --no-index --options CJ  (fresh log
#       and temp folders), serial (--jobs 1) and with its default workers,
#       against  cp -a  of the same cache folder;
#       and, as the floors it stands on, the cache folder copied the way the
#       archive writes (bench/safe_copy: unnamed files named when whole, one
#       syncfs; and --direct: final names, no sync) and the cache's bytes
#       written once to one file with fsync (dd: the device's write rate);
#   (b) the index conversion  corvane-cli listing index.dat > out.txt
#       against  cp index.dat out.dat.
# Page caches cannot be dropped here, so every pair runs ROUNDS times (the
# short conversion pair CONVERT_REPEAT times per round) and the medians are
# compared. Prints a table with PASS/FAIL per goal; the exit code is 0
# whatever the figures (1 only when nothing could be measured).
#
# Every run writes into folders of its own, and nothing is deleted before
# the end: ext4 avoids reusing inodes freed in the last minute, and a create
# after a mass delete pays for that search. So the scratch folder grows to
# about (5 x ROUNDS + 1) times the cache (some 7 GB with the defaults).
#
# usage: bench/harvest.sh
# environment: ROUNDS (3), CONVERT_REPEAT (5), FILES (20000), SEED (1),
#              KEEP=1 keeps the scratch folder, BENCH_TMP (/tmp) where the
#              scratch folder is made.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
ROUNDS=${ROUNDS:-3}
CONVERT_REPEAT=${CONVERT_REPEAT:-5}
FILES=${FILES:-20000}
SEED=${SEED:-1}
KEEP=${KEEP:-0}

# Goals: the serial harvest (--jobs 1) at most as long as cp -a (1.5 x for
# small caches, whose fixed share is larger), with workers half of it.
SERIAL_GOAL=1.0
((FILES < 20000)) && SERIAL_GOAL=1.5
WORKERS_GOAL=0.5
CONVERT_GOAL=3
RSS_GOAL_MB=100

. bench/build.sh
bench_need_gnu_time harvest.sh
BUILD=$BENCH_BUILD
echo "Building corvane-cli and gen_cache (Release) in $BUILD ..."
bench_build corvane-cli gen_cache safe_copy
CLI=$BENCH_CLI

bench_scratch harvest

C=$WORK/cache/Content.IE5
mkdir -p "$WORK/cache"
echo "Generating the cache ($FILES files, seed $SEED) in $C ..."
"$BUILD/bench/gen_cache" --out "$C" --files "$FILES" --seed "$SEED" | tee "$WORK/gen.txt"
CACHE_MB=$(du -sm "$C" | cut -f1)
INDEX_BYTES=$(stat -c %s "$C/index.dat")
NEED_MB=$((CACHE_MB * (5 * ROUNDS + 1) + 100))
FREE_MB=$(df -Pm "$WORK" | awk 'NR == 2 {print $4}')
if ((FREE_MB < NEED_MB)); then
    echo "harvest.sh: $FREE_MB MB free below $WORK, the rounds need about $NEED_MB MB" >&2
    exit 1
fi
sync

# timed OUT CMD...: runs CMD under GNU time with stdout to OUT; prints the
# wall time in nanoseconds and the peak RSS in KiB. Both sides of the
# harvest pair go through the same wrapper (a millisecond or two).
timed() {
    local out=$1 t0 t1
    shift
    t0=$(date +%s%N)
    if ! /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >"$out" 2>"$WORK/stderr"; then
        echo "harvest.sh: failed: $*" >&2
        tail -20 "$WORK/stderr" >&2
        return 1
    fi
    t1=$(date +%s%N)
    echo "$((t1 - t0)) $(tail -1 "$WORK/rss")"
}
# The same without the wrapper, for the conversion pair: its runs take only
# tens of milliseconds, which the wrapper would pad.
timed_plain() {
    local out=$1 t0 t1
    shift
    t0=$(date +%s%N)
    if ! "$@" >"$out" 2>"$WORK/stderr"; then
        echo "harvest.sh: failed: $*" >&2
        tail -20 "$WORK/stderr" >&2
        return 1
    fi
    t1=$(date +%s%N)
    echo "$((t1 - t0)) 0"
}

# Fresh folders of round $1; the settings file names its three folders.
fresh() {
    R=$WORK/r$1
    L=$R/L
    T=$R/T
    COPY=$R/copy
    mkdir -p "$L" "$T"
    printf '%s\r\n%s\r\n%s\r\n' "$L" "$T" "$C" >"$R/CVN.ini"
    sync
}

# run_harvest JOBS: a harvest with that many workers ("" the default) into
# folders of its own.
run_harvest() {
    local r l=$L$1 t=$T$1
    mkdir -p "$l" "$t"
    r=$(timed "$R/run$1.log" "$CLI" run --no-index --settings "$R/CVN.ini" --log "$l" --tmp "$t" \
        --cache "$C" --options CJ ${1:+--jobs "$1"}) || exit 1
    if [ "$1" = 1 ]; then SERIAL_NS+=("${r% *}"); else HARVEST_NS+=("${r% *}"); fi
    HARVEST_RSS+=("${r#* }")
    SAVED=$(($(wc -l <"$l/log_index_new.lst") - 1))
    sync
}
run_copy() {
    local r
    local t0 t1
    r=$(timed /dev/null cp -a "$C" "$COPY") || exit 1
    COPY_NS+=("${r% *}")
    # A harvest ends only once its files are on the device; cp -a leaves
    # them to the kernel. The sync after it, timed, gives the copy's figure
    # on the same footing.
    t0=$(date +%s%N)
    sync
    t1=$(date +%s%N)
    COPY_SYNC_NS+=($((${r% *} + t1 - t0)))
}
# The floors: the same folder copied with the archive's write scheme and
# with plain creates, and the device writing the cache's bytes once.
run_floors() {
    local r
    r=$(timed /dev/null "$BUILD/bench/safe_copy" "$C" "$R/safe") || exit 1
    SAFE_NS+=("${r% *}")
    sync
    r=$(timed /dev/null "$BUILD/bench/safe_copy" --direct "$C" "$R/direct") || exit 1
    DIRECT_NS+=("${r% *}")
    sync
    r=$(timed /dev/null dd if=/dev/zero of="$R/device.dat" bs=1M count="$CACHE_MB" conv=fsync status=none) || exit 1
    DEVICE_NS+=("${r% *}")
    rm -f "$R/device.dat"
    sync
}
run_listing() {
    local r
    r=$(timed_plain "$R/out$1.txt" "$CLI" listing "$C/index.dat") || exit 1
    LISTING_NS+=("${r% *}")
    LISTING_BYTES=$(stat -c %s "$R/out$1.txt")
}
run_cp() {
    local r
    r=$(timed_plain /dev/null cp "$C/index.dat" "$R/out$1.dat") || exit 1
    CP_NS+=("${r% *}")
}

HARVEST_NS=() SERIAL_NS=() HARVEST_RSS=() COPY_NS=() COPY_SYNC_NS=() SAFE_NS=() DIRECT_NS=() DEVICE_NS=()
LISTING_NS=() CP_NS=()
for ((i = 1; i <= ROUNDS; i++)); do
    echo "Round $i of $ROUNDS ..."
    fresh "$i"
    # Alternate which side goes first, so neither always meets the other's
    # leftovers.
    if ((i % 2)); then run_harvest 1; run_harvest ""; run_copy; run_floors; else run_floors; run_copy; run_harvest ""; run_harvest 1; fi
    for ((k = 1; k <= CONVERT_REPEAT; k++)); do
        if (((i + k) % 2)); then run_listing "$k"; run_cp "$k"; else run_cp "$k"; run_listing "$k"; fi
    done
    sync
done


H=$(median "${HARVEST_NS[@]}")
S=$(median "${SERIAL_NS[@]}")
K=$(median "${COPY_NS[@]}")
KS=$(median "${COPY_SYNC_NS[@]}")
SC=$(median "${SAFE_NS[@]}")
DC=$(median "${DIRECT_NS[@]}")
DV=$(median "${DEVICE_NS[@]}")
V=$(median "${LISTING_NS[@]}")
P=$(median "${CP_NS[@]}")
RSS_KB=$(printf '%s\n' "${HARVEST_RSS[@]}" | sort -n | tail -1)
HARVEST_RATIO=$(awk -v a="$H" -v b="$K" 'BEGIN {printf "%.2f", a / b}')
SERIAL_RATIO=$(awk -v a="$S" -v b="$K" 'BEGIN {printf "%.2f", a / b}')
HARVEST_SYNC_RATIO=$(awk -v a="$H" -v b="$KS" 'BEGIN {printf "%.2f", a / b}')
SERIAL_SYNC_RATIO=$(awk -v a="$S" -v b="$KS" 'BEGIN {printf "%.2f", a / b}')
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
CONVERT_RATIO=$(awk -v a="$V" -v b="$P" 'BEGIN {printf "%.2f", a / b}')
RSS_MB=$(awk -v k="$RSS_KB" 'BEGIN {printf "%.1f", k / 1024}')

echo
echo "== Harvest benchmark: $FILES cache files ($CACHE_MB MB with index.dat), index.dat $INDEX_BYTES bytes"
echo "   $(nproc) CPUs; scratch on $(df -T "$WORK" | awk 'NR == 2 {print $2}'); medians of $ROUNDS rounds" \
    "(conversion: $((ROUNDS * CONVERT_REPEAT)) runs)"
echo "   files saved by the harvest: $SAVED; cache listing: $LISTING_BYTES bytes"
echo
echo "   runs (s):   run       $(list_secs "${HARVEST_NS[@]}")"
echo "               --jobs 1  $(list_secs "${SERIAL_NS[@]}")"
echo "               cp -a     $(list_secs "${COPY_NS[@]}")"
echo "               cp+sync   $(list_secs "${COPY_SYNC_NS[@]}")"
echo "               safe copy $(list_secs "${SAFE_NS[@]}")"
echo "               direct    $(list_secs "${DIRECT_NS[@]}")"
echo "               device    $(list_secs "${DEVICE_NS[@]}")"
echo "               listing   $(list_secs "${LISTING_NS[@]}")"
echo "               cp        $(list_secs "${CP_NS[@]}")"
echo
printf '%-30s %12s %12s %9s %8s  %s\n' "measure" "corvane" "reference" "ratio" "goal" "result"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "harvest --jobs 1 / cp -a" "$(secs "$S")" "$(secs "$K")" \
    "$SERIAL_RATIO" "<= $SERIAL_GOAL" "$(verdict "$SERIAL_RATIO" "$SERIAL_GOAL")"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "harvest (workers) / cp -a" "$(secs "$H")" "$(secs "$K")" \
    "$HARVEST_RATIO" "<= $WORKERS_GOAL" "$(verdict "$HARVEST_RATIO" "$WORKERS_GOAL")"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "harvest --jobs 1 / cp+sync" "$(secs "$S")" "$(secs "$KS")" \
    "$SERIAL_SYNC_RATIO" "-" "(the harvest's files are on the device when it ends)"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "harvest (workers) / cp+sync" "$(secs "$H")" "$(secs "$KS")" \
    "$HARVEST_SYNC_RATIO" "-" ""
printf '%-30s %11ss %11ss %9s %8s  %s\n' "floor: safe copy / cp -a" "$(secs "$SC")" "$(secs "$K")" \
    "$(ratio "$SC" "$K")" "-" "(the archive's way of writing, nothing else)"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "floor: direct copy / cp -a" "$(secs "$DC")" "$(secs "$K")" \
    "$(ratio "$DC" "$K")" "-" "(final names, no sync)"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "floor: device write / cp -a" "$(secs "$DV")" "$(secs "$K")" \
    "$(ratio "$DV" "$K")" "-" "(the cache's bytes once, with fsync)"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "harvest --jobs 1 / safe copy" "$(secs "$S")" "$(secs "$SC")" \
    "$(ratio "$S" "$SC")" "-" "(the harvest's own work)"
printf '%-30s %11ss %11ss %9s %8s  %s\n' "conversion: listing / cp" "$(secs "$V")" "$(secs "$P")" \
    "$CONVERT_RATIO" "<= $CONVERT_GOAL" "$(verdict "$CONVERT_RATIO" "$CONVERT_GOAL")"
printf '%-30s %10sMB %12s %9s %8s  %s\n' "peak RSS of the harvest" "$RSS_MB" "" "" "<= $RSS_GOAL_MB" \
    "$(verdict "$RSS_MB" "$RSS_GOAL_MB")"
exit 0
