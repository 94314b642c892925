#!/bin/bash
# Runs two corvane-cli builds through the same index builds and compares
# the log folders they leave after every step: the set of files, their
# sizes and bytes (listing pages, script data files, the title cache, the
# lists), and the log lines each run prints (the scratch roots of the two
# sides replaced by one placeholder). Meant for changes to the index builder
# that must not change its output:
#
#   bench/compare_index.sh OLD/build/corvane-cli NEW/build/corvane-cli [GEN_CACHE]
#
# Steps, each one compared before the next runs:
#   sample1, sample2  the two states of the bundled sample, each a run with
#                     its index build;
#   gen-harvest       a gen_cache cache (FILES files, fixed seed and time)
#                     harvested without an index;
#   gen-first         the first index build (no title cache: the disk walk);
#   gen-merge         a second build with nothing new (merge mode);
#   gen-later         with a stale page and data file of no listing planted,
#                     a run over the cache with every fifth file newer: new
#                     pages, more pages, the planted ones must go;
#   gen-fewer         an index build after the new list lost most of its
#                     lines, so that pages of the build before do not come
#                     back.
# File times are not compared (pages are written during each run).
#
# environment: FILES (3000), KEEP=1 keeps the scratch folder, BENCH_TMP (/tmp)
# exit code: 0 identical, 1 differences (listed), 2 usage or setup error.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: compare_index.sh OLD_CLI NEW_CLI [GEN_CACHE]" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OLD=$(realpath "$1") NEW=$(realpath "$2")
GEN=${3:-$(dirname "$OLD")/bench/gen_cache}
FILES=${FILES:-3000}
NOW=1796000000
for x in "$OLD" "$NEW" "$GEN"; do [ -x "$x" ] || { echo "compare_index.sh: no $x" >&2; exit 2; }; done

W=$(mktemp -d "${BENCH_TMP:-/tmp}/corvane-compare-index.XXXXXX")
trap '[ "${KEEP:-0}" = 1 ] && echo "kept $W" || rm -rf "$W"' EXIT
STAGE=$ROOT/tools/sample/stage_sample.sh

mkdir -p "$W/in"
bash "$STAGE" state1 "$W/in/cache1"
bash "$STAGE" state2 "$W/in/cache2"
"$GEN" --out "$W/in/gen" --files "$FILES" --seed 1 --now "$NOW" >/dev/null
cp -a "$W/in/gen" "$W/in/gen-later"
(cd "$W/in/gen-later" && find . -type f ! -name index.dat | LC_ALL=C sort | awk 'NR % 5 == 0') |
    while read -r f; do touch -d "@$((NOW + 2000))" "$W/in/gen-later/$f"; done

fail=0
report() { echo "DIFFERENT: $*"; fail=1; }

# cli SIDE SCEN COMMAND [ARGS]: one run of a side's build in a scenario.
cli() {
    local s=$W/$1/$2 cmd=$3 bin=$NEW
    [ "$1" = a ] && bin=$OLD
    shift 3
    mkdir -p "$s/log" "$s/tmp"
    "$bin" "$cmd" --settings "$s/CVN.ini" --log "$s/log" --tmp "$s/tmp" --options CJ "$@" \
        >>"$s/out.txt" 2>>"$s/err.txt" || echo "exit $?" >>"$s/err.txt"
}
# compare STEP SCEN: the log folders and the log lines of both sides.
compare() {
    local step=$1 scen=$2 x path
    for x in a b; do
        (cd "$W/$x/$scen/log" && find . -type f -printf '%P %s\n' | LC_ALL=C sort) >"$W/$x.set"
    done
    diff "$W/a.set" "$W/b.set" >"$W/set.diff" || { report "$step: file sets or sizes"; head -20 "$W/set.diff"; }
    while read -r path _; do
        [ -f "$W/b/$scen/log/$path" ] || continue
        cmp -s "$W/a/$scen/log/$path" "$W/b/$scen/log/$path" || report "$step: bytes of $path"
    done <"$W/a.set"
    for x in a b; do
        cat "$W/$x/$scen/out.txt" "$W/$x/$scen/err.txt" 2>/dev/null | sed -e "s|$W/$x|<W>|g" >"$W/$x.lines"
    done
    diff "$W/a.lines" "$W/b.lines" >"$W/lines.diff" || { report "$step: log lines"; head -20 "$W/lines.diff"; }
    echo "$step: $(wc -l <"$W/a.set") files, $(grep -c '' "$W/a.lines") log lines compared" \
        "($(grep -c 'log_index__.*\.\(html\|js\)' "$W/a.set") pages and data files)"
}
# both FUNCTION ARGS: a step on side a, then the same on side b.
both() { "$@" a; "$@" b; }

step_sample1() { cli "$1" sample run --cache "$W/in/cache1"; }
step_sample2() {
    touch -d "@$(bash "$STAGE" --split)" "$W/$1/sample/log/log_index_new.lst"
    cli "$1" sample run --cache "$W/in/cache2"
}
step_harvest() { cli "$1" gen run --no-index --cache "$W/in/gen"; }
step_first() { cli "$1" gen index; }
step_merge() {
    printf '# New List Format ver.3.02\r\n' >"$W/$1/gen/log/log_index_new.lst"
    cli "$1" gen index
}
step_later() {
    printf 'stale\r\n' >"$W/$1/gen/log/log_index__new987.html"
    printf 'stale\r\n' >"$W/$1/gen/log/log_index__all986.js"
    touch -d "@$((NOW + 1000))" "$W/$1/gen/log/log_index_new.lst"
    cli "$1" gen run --cache "$W/in/gen-later"
}
step_fewer() {
    local l=$W/$1/gen/log/log_index_new.lst
    head -30 "$l" >"$l.part" && mv "$l.part" "$l"
    rm -f "$W/$1/gen/log/log_index_cache.txt"
    cli "$1" gen index
}

both step_sample1; compare sample1 sample
both step_sample2; compare sample2 sample
both step_harvest; compare gen-harvest gen
both step_first; compare gen-first gen
both step_merge; compare gen-merge gen
both step_later; compare gen-later gen
both step_fewer; compare gen-fewer gen

if [ "$fail" = 0 ]; then echo "IDENTICAL"; else echo "DIFFERENCES FOUND"; exit 1; fi
