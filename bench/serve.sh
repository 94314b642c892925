#!/bin/bash
# Viewer server benchmark. Builds corvane-cli, gen_cache and the load client
# bench_serve (bench/build.sh), harvests a synthetic cache of FILES
# files into a fresh log directory (with the index when this build makes
# one), and serves that folder twice at once:
#   corvane-cli view --no-open                 (ours)
#   python3 -m http.server --bind 127.0.0.1    (the reference)
# Each gets the same REQUESTS requests for listing pages and the pictures
# they show as thumbnails (saved pages and pictures when there are no
# listing pages): one after another on one connection (median latency),
# the same with a new connection for each, and over CONNS connections at a
# time (throughput). The
# servers take turns, ROUNDS times; medians of the rounds are compared.
# Every answer is checked: status 200 and the file's size.
#
# usage: bench/serve.sh
# environment: FILES (20000), REQUESTS (1000), ROUNDS (3), CONNS (6),
#              SEED (1), KEEP=1 keeps the scratch folder, BENCH_TMP (/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
FILES=${FILES:-20000}
REQUESTS=${REQUESTS:-1000}
ROUNDS=${ROUNDS:-3}
CONNS=${CONNS:-6}
SEED=${SEED:-1}
KEEP=${KEEP:-0}

. bench/build.sh
BUILD=$BENCH_BUILD
echo "Building corvane-cli, gen_cache and bench_serve (Release) in $BUILD ..."
bench_build corvane-cli gen_cache bench_serve
CLI=$BENCH_CLI
LOAD=$BUILD/bench/bench_serve

PIDS=()
bench_cleanup() {
    local p
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
}
bench_scratch serve

C=$WORK/cache/Content.IE5
L=$WORK/L
T=$WORK/T
mkdir -p "$WORK/cache" "$L" "$T"
echo "Generating the cache ($FILES files, seed $SEED) and harvesting it ..."
"$BUILD/bench/gen_cache" --out "$C" --files "$FILES" --seed "$SEED" >"$WORK/gen.txt"
printf '%s\r\n%s\r\n%s\r\n' "$L" "$T" "$C" >"$WORK/CVN.ini"
"$CLI" run --settings "$WORK/CVN.ini" --options CJ >"$WORK/run.log" 2>&1 || {
    echo "serve.sh: the harvest failed:" >&2
    tail -20 "$WORK/run.log" >&2
    exit 1
}

# The request set: listing pages and their thumbnails, else saved pages
# and pictures; names of ASCII only (the reference decodes paths as UTF-8,
# the archive's names are CP932), half pages, half pictures, interleaved.
python3 - "$L" "$REQUESTS" "$WORK/paths.txt" "$WORK/sizes.txt" "$WORK/kind.txt" <<'PY'
import os, re, sys, urllib.parse
log, n, paths_out, sizes_out, kind_out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
pics_ext = (b'.gif', b'.jpg', b'.jpeg', b'.png')
def ascii_ok(rel):
    return all(0x21 <= c < 0x7f for c in rel) and b'%' not in rel and not rel.endswith(b'_')
lb = os.fsencode(log)
listing = sorted(f for f in os.listdir(lb) if re.fullmatch(rb'log_index_.*\.html', f))
pages, pics = [], []
if listing:
    kind = 'listing pages and their thumbnails'
    pages = listing
    seen = set()
    for f in listing:
        text = open(os.path.join(lb, f), 'rb').read()
        for m in re.finditer(rb'(?i)<IMG[^>]*?SRC="([^"]+)"', text):
            rel = m.group(1).replace(b'\\', b'/')
            if rel.lower().endswith(pics_ext) and rel not in seen and ascii_ok(rel) and \
               os.path.isfile(os.path.join(lb, rel)):
                seen.add(rel)
                pics.append(rel)
else:
    kind = 'saved pages and pictures (no listing pages in this build)'
    for d, _, files in os.walk(lb):
        for f in files:
            rel = os.path.relpath(os.path.join(d, f), lb)
            if not ascii_ok(rel):
                continue
            low = rel.lower()
            if low.endswith((b'.html', b'.htm')):
                pages.append(rel)
            elif low.endswith(pics_ext):
                pics.append(rel)
    pages.sort(); pics.sort()
if not pages or not pics:
    sys.exit('serve.sh: nothing to request in ' + log)
# Spread the picks over the whole archive, deterministically.
def pick(items, k):
    step = max(1, len(items) // k)
    out = items[::step][:k]
    while len(out) < k:
        out += items[:k - len(out)]
    return out
half = n // 2
pp, qq = pick(pages, n - half), pick(pics, half)
order = []
for i in range(n):
    order.append(pp[i // 2] if i % 2 == 0 and i // 2 < len(pp) else qq[min(i // 2, len(qq) - 1)])
with open(paths_out, 'w') as p, open(sizes_out, 'w') as s:
    for rel in order:
        p.write(urllib.parse.quote(rel, safe='/') + '\n')
        s.write(str(os.path.getsize(os.path.join(lb, rel))) + '\n')
open(kind_out, 'w').write('%s: %d distinct pages, %d distinct pictures' % (kind, len(set(pp)), len(set(qq))))
PY

# Ours, on a free port; it prints its address.
"$CLI" view --no-open --log "$L" >"$WORK/view.out" 2>"$WORK/view.err" &
PIDS+=($!)
for _ in $(seq 100); do grep -q http "$WORK/view.out" && break; sleep 0.1; done
ADDR=$(head -1 "$WORK/view.out")
OURS_PORT=$(echo "$ADDR" | sed -E 's|http://127.0.0.1:([0-9]+)/.*|\1|')
OURS_PREFIX=$(echo "$ADDR" | sed -E 's|http://127.0.0.1:[0-9]+(/[0-9a-f]+/).*|\1|')
# The reference, on a port the kernel just handed out.
PY_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$L" "$PY_PORT" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$PY_PORT/" && break; sleep 0.1; done

# bench SIDE CONNECTIONS [close]: appends the client's line to
# $WORK/SIDE.CONNECTIONS (or SIDE.close with a new connection per request)
bench() {
    local port prefix line out=$WORK/$1.$2
    if [ "$1" = ours ]; then port=$OURS_PORT prefix=$OURS_PREFIX; else port=$PY_PORT prefix=/; fi
    [ "${3:-}" = close ] && out=$WORK/$1.close
    line=$("$LOAD" --port "$port" --prefix "$prefix" --list "$WORK/paths.txt" --sizes "$WORK/sizes.txt" \
        --requests "$REQUESTS" --connections "$2" --close "$([ "${3:-}" = close ] && echo 1 || echo 0)") || true
    echo "$line" >>"$out"
}
# warm both (page cache, thread pools)
bench ours 1 >/dev/null; bench python 1 >/dev/null
rm -f "$WORK"/ours.* "$WORK"/python.*
for ((i = 1; i <= ROUNDS; i++)); do
    echo "Round $i of $ROUNDS ..."
    if ((i % 2)); then sides=(ours python); else sides=(python ours); fi
    for s in "${sides[@]}"; do bench "$s" 1; bench "$s" 1 close; bench "$s" "$CONNS"; done
done

# col FILE N: the median of column N over the rounds
col() { awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
wrong() { awk '{w += $8} END {print w + 0}' "$WORK/$1.1" "$WORK/$1.close" "$WORK/$1.$CONNS"; }
OL=$(col "$WORK/ours.1" 4) PL=$(col "$WORK/python.1" 4)
O9=$(col "$WORK/ours.1" 5) P9=$(col "$WORK/python.1" 5)
OS=$(col "$WORK/ours.1" 6) PS=$(col "$WORK/python.1" 6)
OC=$(col "$WORK/ours.close" 4) PC=$(col "$WORK/python.close" 4)
OT=$(col "$WORK/ours.$CONNS" 6) PT=$(col "$WORK/python.$CONNS" 6)
OM=$(col "$WORK/ours.$CONNS" 7) PM=$(col "$WORK/python.$CONNS" 7)
OW=$(wrong ours) PW=$(wrong python)
pass() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN {print ((d == "le") ? (a <= b) : (a >= b)) ? "PASS" : "FAIL"}'; }

echo
echo "== Viewer server benchmark: $(grep -c . "$WORK/paths.txt") requests per pass over $(cat "$WORK/kind.txt")"
echo "   archive of $FILES cache files ($(du -sm "$L" | cut -f1) MB); $(nproc) CPUs; medians of $ROUNDS rounds"
echo "   ours: corvane-cli view; reference: python3 -m http.server ($(python3 --version))"
echo
printf '%-38s %12s %12s %8s  %s\n' measure ours python3 goal result
printf '%-38s %10sms %10sms %8s  %s\n' "median latency, 1 connection" "$OL" "$PL" "<=" "$(pass "$OL" "$PL" le)"
printf '%-38s %10sms %10sms\n' "90th percentile latency, 1 connection" "$O9" "$P9"
printf '%-38s %8s/s %8s/s\n' "requests per second, 1 connection" "$OS" "$PS"
printf '%-38s %10sms %10sms\n' "median latency, a connection each" "$OC" "$PC"
printf '%-38s %8s/s %8s/s %8s  %s\n' "requests per second, $CONNS connections" "$OT" "$PT" ">=" "$(pass "$OT" "$PT" ge)"
printf '%-38s %7sMB/s %7sMB/s\n' "throughput, $CONNS connections" "$OM" "$PM"
printf '%-38s %12s %12s %8s  %s\n' "wrong answers (status or size)" "$OW" "$PW" "0" "$( [ "$OW" = 0 ] && echo PASS || echo FAIL)"
exit 0
