#!/bin/bash
# Lay out one state of the Wine cache sample as a real Content.IE5 folder.
#
# usage: tools/sample/stage_sample.sh STATE DEST
#        tools/sample/stage_sample.sh --split
#
# STATE is state1 or state2 (a folder of samples/wine-cache/). DEST must not
# exist or be an empty folder; it becomes the Content.IE5 folder: the files are
# copied, every file gets its mtime from samples/wine-cache/mtimes.txt, and the
# cache folders named in index.dat's header are created even when empty (git
# does not keep empty folders).
#
# --split prints the epoch second between the two rounds: every state1 file is
# older, every file written in round 2 is newer.
#
# CORVANE_SAMPLE may point at another copy of samples/wine-cache.
set -euo pipefail

SAMPLE=${CORVANE_SAMPLE:-$(cd "$(dirname "$0")/../.." && pwd)/samples/wine-cache}
MTIMES=$SAMPLE/mtimes.txt

die() { printf 'stage_sample.sh: %s\n' "$*" >&2; exit 1; }
[ -f "$MTIMES" ] || die "no $MTIMES"

if [ "${1:-}" = --split ] && [ $# -eq 1 ]; then
    split=$(sed -n 's/^# split \([0-9][0-9]*\)$/\1/p' "$MTIMES" | head -1)
    [ -n "$split" ] || die "no split line in $MTIMES"
    printf '%s\n' "$split"
    exit 0
fi
[ $# -eq 2 ] || die "usage: stage_sample.sh STATE DEST | --split"

STATE=$1 DEST=$2
SRC=$SAMPLE/$STATE/Content.IE5
case $STATE in */* | . | .. | "") die "bad STATE: $STATE" ;; esac
[ -f "$SRC/index.dat" ] || die "no $SRC/index.dat"
if [ -e "$DEST" ]; then
    [ -d "$DEST" ] && [ -z "$(ls -A "$DEST")" ] || die "$DEST exists and is not an empty folder"
fi

mkdir -p "$DEST"
cp -R "$SRC/." "$DEST/"

# cache folders from the index.dat header: their count at 0x48, then one
# 12-byte entry each (a file count, then the 8-character name)
n=$(od -An -tu4 -j72 -N4 "$DEST/index.dat" | tr -d ' ')
[ "$n" -le 32 ] || die "index.dat names $n cache folders"
for ((i = 0; i < n; i++)); do
    name=$(dd if="$DEST/index.dat" bs=1 skip=$((80 + 12 * i)) count=8 status=none)
    case $name in *[!0-9A-Za-z_]* | "") die "odd cache folder name in index.dat" ;; esac
    mkdir -p "$DEST/$name"
done

set_times=0
prefix=$STATE/Content.IE5/
while IFS=$'\t' read -r path epoch; do
    case $path in
        "$prefix"*)
            rel=${path#"$prefix"}
            [ -f "$DEST/$rel" ] || die "mtimes.txt names $path, which is not in the sample"
            touch -d "@$epoch" "$DEST/$rel"
            set_times=$((set_times + 1))
            ;;
    esac
done <"$MTIMES"

files=$(find "$DEST" -type f | wc -l)
[ "$files" -eq "$set_times" ] || die "$files files in $DEST but $set_times times in mtimes.txt"
