#!/bin/bash
# Runs two corvane-cli builds on the same inputs and compares what they
# leave: the set of files in every log folder, their bytes, their file times
# and the log lines each run prints (the scratch roots of the two sides
# replaced by one placeholder). Meant for changes that must not change
# behaviour: build the old commit in a worktree of its own, then
#
#   bench/compare_archives.sh OLD/build/corvane-cli NEW/build/corvane-cli [GEN_CACHE]
#
# Inputs, made once and read by both sides:
#   sample  both states of the bundled Wine sample, harvested one after the
#           other into one log folder (as tools/run_sample.sh does);
#   gen     a cache made by gen_cache (--files 3000, fixed seed and time),
#           harvested into a fresh log folder; then the same cache with every
#           fifth file newer (every tenth of those with other bytes as well)
#           harvested into that folder again, so that older versions are
#           kept and removed. GEN_CACHE defaults to the
#           gen_cache of the first build; when the second build has a
#           gen_cache too, both must write the same cache.
# Only the harvest is compared: a build that can also build the index runs
# with --no-index.
# A file written by the run itself (a list, say) has the run's time, not a
# fixed one: its time only has to fall inside its own side's run on both
# sides. Every other time must be equal to the nanosecond.
#
# environment: FILES (3000), KEEP=1 keeps the scratch folder, BENCH_TMP (/tmp),
#              OLD_ARGS, NEW_ARGS: more arguments for each side's runs
#              (NEW_ARGS="--jobs 1", say)
# exit code: 0 identical, 1 differences (listed), 2 usage or setup error.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: compare_archives.sh OLD_CLI NEW_CLI [GEN_CACHE]" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OLD=$(realpath "$1") NEW=$(realpath "$2")
# gen_cache of a build: beside corvane-cli, or in the build's bench folder.
gen_of() {
    local d g
    d=$(dirname "$1")
    for g in "$d/gen_cache" "$d/bench/gen_cache" "$d/../bench/gen_cache"; do [ -x "$g" ] && break; done
    echo "$g"
}
GEN=${3:-$(gen_of "$OLD")}
FILES=${FILES:-3000}
NOW=1796000000  # a fixed "now" for gen_cache, so its file times are fixed too
for x in "$OLD" "$NEW" "$GEN"; do [ -x "$x" ] || { echo "compare_archives.sh: no $x" >&2; exit 2; }; done

W=$(mktemp -d "${BENCH_TMP:-/tmp}/corvane-compare.XXXXXX")
trap '[ "${KEEP:-0}" = 1 ] && echo "kept $W" || rm -rf "$W"' EXIT
STAGE=$ROOT/tools/sample/stage_sample.sh

echo "inputs in $W/in"
mkdir -p "$W/in"
bash "$STAGE" state1 "$W/in/cache1"
bash "$STAGE" state2 "$W/in/cache2"
"$GEN" --out "$W/in/gen" --files "$FILES" --seed 1 --now "$NOW" >/dev/null
# The later state of the generated cache.
cp -a "$W/in/gen" "$W/in/gen-later"
(cd "$W/in/gen-later" && find . -type f ! -name index.dat | LC_ALL=C sort | awk 'NR % 5 == 0') >"$W/in/later.txt"
k=0
while read -r f; do
    k=$((k + 1))
    ((k % 2)) && printf 'x' >>"$W/in/gen-later/$f"
    touch -d "@$((NOW + 2000))" "$W/in/gen-later/$f"
done <"$W/in/later.txt"
NEW_GEN=$(gen_of "$NEW")
if [ -x "$NEW_GEN" ] && [ "$(realpath "$NEW_GEN")" != "$(realpath "$GEN")" ]; then
    "$NEW_GEN" --out "$W/in/gen2" --files "$FILES" --seed 1 --now "$NOW" >/dev/null
fi

# side NAME CLI ARGS: every scenario with one build. The run windows go to
# NAME/windows (start and end in nanoseconds, one line per run).
side() {
    local s=$W/$1 cli=$2 args=$3
    if "$cli" --help | grep -q -- --no-index; then args="--no-index $args"; fi
    mkdir -p "$s/sample/log" "$s/sample/tmp" "$s/gen/log" "$s/gen/tmp"
    run() {  # DIR CACHE
        local t0 t1
        t0=$(date +%s%N)
        "$cli" run --settings "$1/CVN.ini" --log "$1/log" --tmp "$1/tmp" --cache "$2" --options CJ $args \
            >>"$1/out.txt" 2>>"$1/err.txt" || echo "exit $?" >>"$1/err.txt"
        t1=$(date +%s%N)
        echo "$t0 $t1" >>"$s/windows"
    }
    run "$s/sample" "$W/in/cache1"
    touch -d "@$(bash "$STAGE" --split)" "$s/sample/log/log_index_new.lst"
    run "$s/sample" "$W/in/cache2"
    run "$s/gen" "$W/in/gen"
    touch -d "@$((NOW + 1000))" "$s/gen/log/log_index_new.lst"
    run "$s/gen" "$W/in/gen-later"
}

# listing NAME: one line per file and folder below the side's log folders:
# kind, path, size, mtime in ns; folders without size and time.
listing() {
    (cd "$W/$1" && find sample/log gen/log -mindepth 1 \( -type d -printf 'd %P\n' \) -o \
        \( -type f -printf 'f %p %s %T@\n' \) | LC_ALL=C sort)
}

side a "$OLD" "${OLD_ARGS:-}"
side b "$NEW" "${NEW_ARGS:-}"

fail=0
report() { echo "DIFFERENT: $*"; fail=1; }

if [ -d "$W/in/gen2" ]; then
    diff -r "$W/in/gen" "$W/in/gen2" >/dev/null || report "gen_cache of the two builds writes different caches"
    [ "$(cd "$W/in/gen" && find . -type f -printf '%P %T@\n' | sort)" = \
      "$(cd "$W/in/gen2" && find . -type f -printf '%P %T@\n' | sort)" ] || report "gen_cache file times differ"
    echo "gen_cache of both builds compared"
fi

# File sets and sizes.
listing a >"$W/list.a"
listing b >"$W/list.b"
cut -d' ' -f1-3 "$W/list.a" >"$W/set.a"
cut -d' ' -f1-3 "$W/list.b" >"$W/set.b"
diff "$W/set.a" "$W/set.b" >"$W/set.diff" || { report "file sets or sizes"; head -40 "$W/set.diff"; }

# Bytes.
n_files=0
while read -r kind path _; do
    [ "$kind" = f ] || continue
    n_files=$((n_files + 1))
    [ -f "$W/b/$path" ] || continue
    cmp -s "$W/a/$path" "$W/b/$path" || report "bytes of $path"
done <"$W/set.a"

# Times: equal, or both written during their own side's run.
in_run() {  # SIDE MTIME(seconds.fraction)
    awk -v t="$2" 'BEGIN {split(t, p, "."); ns = p[1] * 1e9 + substr(p[2] "000000000", 1, 9)}
        {if (ns >= $1 - 1e7 && ns <= $2 + 1e7) f = 1} END {exit !f}' "$W/$1/windows"
}
n_fixed=0 n_run=0
join -j 2 <(awk '$1 == "f" {print $4, $2}' "$W/list.a" | awk '{print $1, $2}' | sort -k2) \
          <(awk '$1 == "f" {print $4, $2}' "$W/list.b" | awk '{print $1, $2}' | sort -k2) >"$W/times" || true
while read -r path ta tb; do
    if [ "$ta" = "$tb" ]; then
        n_fixed=$((n_fixed + 1))
    elif [[ $path == */log/log_index_*.lst ]]; then
        n_run=$((n_run + 1))  # stamped by the run's list rules, in whole seconds
    elif in_run a "$ta" && in_run b "$tb"; then
        n_run=$((n_run + 1))
    else
        report "time of $path: $ta vs $tb"
    fi
done <"$W/times"

# Log lines, with each side's scratch root as <W>.
for scen in sample gen; do
    for stream in out err; do
        for x in a b; do
            [ -f "$W/$x/$scen/$stream.txt" ] || : >"$W/$x/$scen/$stream.txt"
            sed -e "s|$W/$x|<W>|g" -e "s|${W//\//\\\\}\\\\$x|<W>|g" "$W/$x/$scen/$stream.txt" >"$W/$x/$scen/$stream.norm"
        done
        diff "$W/a/$scen/$stream.norm" "$W/b/$scen/$stream.norm" >"$W/$scen.$stream.diff" ||
            { report "log lines ($scen, std$stream)"; head -20 "$W/$scen.$stream.diff"; }
    done
done

lines=$(cat "$W"/a/*/out.txt "$W"/a/*/err.txt | wc -l)
echo "compared: $n_files files ($n_fixed with equal times, $n_run written during the run)," \
    "$(grep -c '^d' "$W/set.a") folders, $lines log lines"
if [ "$fail" = 0 ]; then echo "IDENTICAL"; else echo "DIFFERENCES FOUND"; exit 1; fi
