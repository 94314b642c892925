#!/bin/bash
# Regenerate samples/wine-cache/: a small cache written by Wine's own WinINet.
#
# usage: tools/sample/make_sample.sh
#
# Installs what is missing from Debian (Wine, mingw-w64, msiecfexport), builds
# fetch.exe, serves the sample site from 127.0.0.1 through serve.py, and runs
# fetch.exe under a private, fresh WINEPREFIX twice:
#   round 1  urls-round1.txt against the site as in site/
#   round 2  urls-round2.txt after site-round2/ has been laid over it
# After each round the prefix's Content.IE5 folder is copied to
# samples/wine-cache/stateN/Content.IE5.  Git keeps no mtimes, so they go to
# samples/wine-cache/mtimes.txt (restore them with stage_sample.sh), together
# with a "# split" time that lies between the two rounds.
#
# Wine 8's WinINet always asks the server again (no conditional requests, no
# answers from the cache), so fetch.exe runs without --reload in both rounds.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
OUT=$REPO/samples/wine-cache

log() { printf '== %s\n' "$*" >&2; }
die() { printf 'make_sample.sh: %s\n' "$*" >&2; exit 1; }

# ------------------------------------------------------------ dependencies
find_wine() {
    local w
    for w in "${WINE:-}" "$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)"; do
        if [ -n "$w" ] && [ -x "$w" ]; then printf '%s\n' "$w"; return 0; fi
    done
    return 1
}

need=()
find_wine >/dev/null || need+=(wine wine64)
command -v x86_64-w64-mingw32-gcc >/dev/null || need+=(gcc-mingw-w64-x86-64)
command -v msiecfexport >/dev/null || need+=(libmsiecf-utils)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
    log "installing ${need[*]}"
    SUDO=
    [ "$(id -u)" = 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi
WINE=$(find_wine) || die "no wine64 found"
WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)

# ------------------------------------------------------------ scratch space
WORK=$(mktemp -d /tmp/corvane-sample.XXXXXX)
SERVER_PID=
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
    if [ -d "$WINEPREFIX" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT

log "compiling fetch.exe"
x86_64-w64-mingw32-gcc -O2 -Wall -o "$WORK/fetch.exe" "$HERE/fetch.c" -lwininet

log "laying out the round 1 site"
python3 "$HERE/build_site.py" 1 "$WORK/site"
cp "$HERE/urls-round1.txt" "$HERE/urls-round2.txt" "$WORK/"

log "starting serve.py"
python3 "$HERE/serve.py" --root "$WORK/site" --port 0 --port-file "$WORK/port" \
    --log "$WORK/serve.log" &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || die "serve.py did not start"
PORT=$(cat "$WORK/port")

log "creating the Wine prefix"
"$WINE" wineboot -i >"$WORK/wineboot.log" 2>&1 || { cat "$WORK/wineboot.log" >&2; die "wineboot failed"; }
"$WINESERVER" -w

run_round() {  # N
    log "round $1"
    (cd "$WORK" && "$WINE" fetch.exe "127.0.0.1:$PORT" "urls-round$1.txt") >"$WORK/fetch-round$1.log" 2>&1 \
        || { cat "$WORK/fetch-round$1.log" >&2; die "fetch.exe failed in round $1"; }
    "$WINESERVER" -w
    cat "$WORK/fetch-round$1.log" >&2
}

cache_dir() {
    local dirs
    mapfile -t dirs < <(find "$WINEPREFIX/drive_c/users" -type d -name Content.IE5 -path '*/INetCache/*')
    [ ${#dirs[@]} -eq 1 ] || die "expected one INetCache/Content.IE5 in the prefix, found ${#dirs[@]}"
    printf '%s\n' "${dirs[0]}"
}

take_state() {  # N
    rm -rf "$OUT/state$1"
    mkdir -p "$OUT/state$1"
    cp -a "$(cache_dir)" "$OUT/state$1/Content.IE5"
}

max_mtime() { find "$1" -type f -printf '%T@\n' | cut -d. -f1 | sort -n | tail -1; }

mkdir -p "$OUT"
run_round 1
take_state 1

SPLIT=$(( $(max_mtime "$OUT/state1") + 1 ))
sleep 2
while [ "$(date +%s)" -le "$SPLIT" ]; do sleep 0.2; done

log "changing the site"
python3 "$HERE/build_site.py" 2 "$WORK/site"
run_round 2
take_state 2

# ------------------------------------------------------------ mtimes.txt
{
    printf '# split %s\n' "$SPLIT"
    (cd "$OUT" && find state1 state2 -type f -printf '%p\t%T@\n' | LC_ALL=C sort | sed 's/\.[0-9]*$//')
} >"$OUT/mtimes.txt"

# every round 1 file is older than the split; a round 2 file older than the
# split must be one that round 2 left alone
while IFS=$'\t' read -r path t; do
    case $path in
        "#"*) ;;
        state1/*) [ "$t" -lt "$SPLIT" ] || die "$path is not older than the split" ;;
        state2/*)
            if [ "$t" -le "$SPLIT" ]; then
                old=state1/${path#state2/}
                grep -qxF "$old"$'\t'"$t" "$OUT/mtimes.txt" && cmp -s "$OUT/$old" "$OUT/$path" \
                    || die "$path is older than the split but was not left over from round 1"
            fi ;;
    esac
done <"$OUT/mtimes.txt"

# ------------------------------------------------------------ msiecfexport
# msiecfexport only accepts the signature that Windows writes; Wine's index.dat
# starts with its own ("WINE URLCache Ver 0.2012001"), same length, same
# layout after it.  Export a copy with the Windows signature swapped in.
for n in 1 2; do
    cp "$OUT/state$n/Content.IE5/index.dat" "$WORK/index$n.dat"
    printf 'Client UrlCache MMF Ver 5.2' | dd of="$WORK/index$n.dat" bs=1 conv=notrunc status=none
    msiecfexport "$WORK/index$n.dat" >"$OUT/msiecfexport-state$n.txt" 2>&1
done

# ------------------------------------------------------------ README.md
record_types() {  # "N TYPE, ..." from msiecfexport's output
    grep '^Record type' "$OUT/msiecfexport-state$1.txt" | sed 's/.*: //' | sort | uniq -c \
        | awk '{ printf "%s%d %s", (NR > 1 ? ", " : ""), $1, $2 }'
}
redr_count() { grep -a -o REDR "$OUT/state$1/Content.IE5/index.dat" | wc -l; }
dirnames() { grep -o '([0-9A-Z]\{8\})$' "$OUT/msiecfexport-state$1.txt" | sort -u | tr -d '()' | paste -sd' '; }
header_dirs() {  # index.dat header: dirs_no at 0x48, then 12-byte entries (files, name[8])
    local idx=$1 n i names=()
    n=$(od -An -tu4 -j72 -N4 "$idx" | tr -d ' ')
    for ((i = 0; i < n; i++)); do
        names+=("$(dd if="$idx" bs=1 skip=$((80 + 12 * i)) count=8 status=none)")
    done
    printf '%s\n' "${names[*]}"
}
fetch_table() {  # N
    sed -e 's/\r$//' -e 's/C:\\users\\[^\\]*\\AppData\\Local\\Microsoft\\Windows\\INetCache\\Content.IE5\\//' \
        -e 's/\\/\//g' "$WORK/fetch-round$1.log"
}
signature=$(head -c 28 "$OUT/state1/Content.IE5/index.dat" | tr -d '\0')
wine_version=$("$WINE" --version)
wine_pkg=$(dpkg-query -W -f='${Package} ${Version}' wine64 2>/dev/null || echo "wine64 (version unknown)")
s1=$(du -sb "$OUT/state1" | cut -f1)
s2=$(du -sb "$OUT/state2" | cut -f1)

cat >"$OUT/README.md" <<EOF
# Wine WinINet cache sample

Two snapshots of one real \`Content.IE5\` cache folder, written by Wine's own
WinINet (\`wininet.dll\` of $wine_version, Debian package $wine_pkg)
while \`tools/sample/fetch.exe\` fetched a small made-up site through
\`InternetOpenUrlA\`/\`InternetReadFile\` with the default cache flags.

- \`state1/Content.IE5/\`: the cache after round 1 ($s1 bytes)
- \`state2/Content.IE5/\`: the same cache after round 2 ($s2 bytes)
- \`mtimes.txt\`: the mtime of every file (git does not keep them), one
  \`stateN/Content.IE5/<path><TAB><epoch seconds>\` a line, after a first line
  \`# split $SPLIT\`: a time after every round 1 file and before every file
  written in round 2.
- \`msiecfexport-state1.txt\`, \`msiecfexport-state2.txt\`: what msiecfexport
  (libmsiecf-utils) reads from each index.dat (see "Reading it" below).

Use the data through \`tools/sample/stage_sample.sh STATE DEST\`, which copies
\`STATE/Content.IE5\` to \`DEST\` and restores the mtimes;
\`tools/sample/stage_sample.sh --split\` prints the split time. Regenerate
everything with \`tools/sample/make_sample.sh\` (needs Wine; file names, cache
folder names and times change on every run).

## How it was made

\`tools/sample/make_sample.sh\` on Debian $(cat /etc/debian_version 2>/dev/null || echo '?'), $(uname -m):
\`fetch.c\` compiled with x86_64-w64-mingw32-gcc (\`-lwininet\`); a fresh
WINEPREFIX in a temporary folder, set up with \`wineboot -i\` (\`WINEDEBUG=-all\`,
\`WINEDLLOVERRIDES=mscoree,mshtml=\`, no display); \`fetch.exe 127.0.0.1:PORT
urls-roundN.txt\` run with the 64-bit Wine loader; \`wineserver -w\` after each
round, then the prefix's Content.IE5 copied with \`cp -a\`. Round 2 started
only once the clock had passed the split second. All times in the sample come
from the clock of the machine that made it.

## The site

Three hosts, all answered by \`tools/sample/serve.py\` acting as the HTTP
proxy that WinINet was pointed at (\`INTERNET_OPEN_TYPE_PROXY\`, 127.0.0.1):

- \`www.example.test\`: home page (\`/\`), a folder address (\`/about/\`, no
  \`<title>\`), \`/news/today.html\`, \`/news/archive.html\`, a Shift_JIS page
  (\`/jp/sjis.html\`, charset only in its \`<meta>\`, Japanese text with
  ソ 表 能 十 予 申 貼 whose second byte is 0x5C), an EUC-JP page
  (\`/jp/euc.html\`, charset in the Content-Type header and in \`<meta>\`),
  \`/gallery.html\` with \`<BASE HREF="http://img.example.test/gallery/">\`,
  a query page \`/cgi/find?...\`, \`/notes.txt\` (text/plain), a GIF logo and
  a PNG banner under \`/img/\`, \`/old/page.html\` (302) and
  \`/missing.html\` (404 in round 1).
- \`img.example.test\`: \`/photos/cat.jpg\` (JPEG), \`/gallery/sky.png\`,
  \`/gallery/index.html\`.
- \`shop.example.test:8080\`: \`/\`, \`/catalog/\` (no \`<title>\`) and
  \`/img/cart.gif\`.

The pages link to each other with absolute (\`http://www.example.test/about/\`),
root-relative (\`/img/logo.gif\`), relative (\`news/today.html\`) and \`../\`
addresses, to images on their own and on another host, and across the hosts.
Sources: \`tools/sample/site/\` (round 1), \`tools/sample/site-round2/\`
(laid over it for round 2), images drawn by \`tools/sample/build_site.py\`.

## Round 1 URL list

\`\`\`
$(grep -v '^#' "$HERE/urls-round1.txt")
\`\`\`

fetch.exe's report (status, bytes, URL asked -> URL answered, cache file):

\`\`\`
$(fetch_table 1)
\`\`\`

## Between the rounds

- \`/news/today.html\` changed (new title "Today's news (updated)", new text,
  a link to the new page and the logo).
- \`/img/logo.gif\` changed (other colours and pattern, 92 -> 88 bytes).
- \`/news/tomorrow.html\` appeared; \`/missing.html\` appeared (404 -> 200).
- Everything else stayed the same.

## Round 2 URL list

Only these were fetched; every entry not listed here is exactly as round 1
left it (same cache file, same mtime).

\`\`\`
$(grep -v '^#' "$HERE/urls-round2.txt")
\`\`\`

\`\`\`
$(fetch_table 2)
\`\`\`

## What Wine wrote

- The cache is \`drive_c/users/<user>/AppData/Local/Microsoft/Windows/INetCache/Content.IE5/\`
  in the prefix: \`index.dat\` plus four cache folders with random 8-character
  names (here: $(header_dirs "$OUT/state2/Content.IE5/index.dat")), all created
  with the index, so a folder may be empty.
- \`index.dat\` begins with the signature \`$signature\` (28 bytes with the
  NUL), not Windows' \`Client UrlCache MMF Ver 5.2\`; the layout after it
  (header, cache folder table at 0x48, HASH table, 128-byte blocks from
  0x4000, \`URL \` records with the URL, local file name and raw response
  headers) is the same.
- Cache file names: the last path segment of the URL without its extension,
  plus \`[N]\`, and no extension at all (\`logo[0]\` for \`/img/logo.gif\`,
  \`find[0]\` for \`/cgi/find?q=a&b=c\`); an address ending in \`/\` gets a
  random 8-character name instead. Each entry goes to a cache folder picked at
  random, and N counts up from 0 while that folder holds the name already, so
  two URLs can both have a \`find[0]\` (in different folders) and a URL fetched
  again may move to another folder.
- The mtime of a cache file is the moment Wine wrote it; index.dat's is that of
  its last update. A record's modification time is the response's
  Last-Modified (none for the 404 and the query pages, which send none).
- Every fetch goes to the server (no If-Modified-Since, no answer from the
  cache), and a URL fetched again gets a new cache file (new name, new mtime)
  while the old file is deleted, even when the content did not change.
- Redirects: Wine follows them and writes no \`REDR\` record. Only the final
  URL gets a \`URL \` record; \`/old/page.html\` and
  \`http://shop.example.test:8080/catalog\` are not in the index at all, their
  content is under \`http://www.example.test/news/archive.html\` and
  \`http://shop.example.test:8080/catalog/\`.
- The 404 is cached like any page: a \`URL \` record for
  \`http://www.example.test/missing.html\` in state1 whose stored headers begin
  \`HTTP/1.1 404 Not Found\`, with the 404 body as its file. In state2 the same
  URL holds the 200 answer.
- Expiration is 10 minutes after the fetch (the server sends no Expires).

## Reading it

msiecfexport rejects both files as they are ("invalid file signature"). With
the first 27 bytes replaced by \`Client UrlCache MMF Ver 5.2\` in a scratch copy
it reads them completely; its output is kept in \`msiecfexport-stateN.txt\`.

| | records (msiecfexport) | "REDR" anywhere in index.dat | cache folders the records use |
| --- | --- | --- | --- |
| state1 | $(record_types 1) | $(redr_count 1) | $(dirnames 1) |
| state2 | $(record_types 2) | $(redr_count 2) | $(dirnames 2) |
EOF

log "done: $OUT ($(du -sb "$OUT" | cut -f1) bytes)"
