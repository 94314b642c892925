#!/bin/bash
# Remakes the pictures of the desktop program for the README and the user
# manual: the desktop tests draw the windows offscreen into
# docs/manual/images/, and the manual gets them inlined (data: addresses),
# so that it stays one self-contained file wherever it is opened or served.
#
# The viewer's picture is the index of the bundled sample (tools/run_sample.sh)
# served by corvane-cli view and drawn by headless chromium.
#
# usage: tools/screenshots.sh   (needs a build in build/, python3, chromium)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${CVN_BUILD:-build}
cmake --build "$BUILD" -j"$(nproc)" --target corvane_desktop_tests corvane-cli corvane-view >/dev/null
IMAGES=$ROOT/docs/manual/images
mkdir -p "$IMAGES"
(cd "$BUILD" && QT_QPA_PLATFORM=offscreen CVN_SCREENSHOT_DIR=$IMAGES \
    ./corvane_desktop_tests --gtest_filter='*RunOverTheSample*:*AboutBox*:*Browse*' >/dev/null)
WORK=$(mktemp -d /tmp/corvane-shots.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
bash tools/run_sample.sh "$WORK" >/dev/null
"$BUILD/corvane-cli" view --no-open --log "$WORK/log" --idle 1 >"$WORK/view.out" 2>&1 &
VIEW=$!
for _ in $(seq 50); do grep -q 'http://127' "$WORK/view.out" && break; sleep 0.1; done
ADDRESS=$(grep -o 'http://127[^ ]*' "$WORK/view.out" | head -1)
chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars --window-size=1100,700 \
    --virtual-time-budget=4000 --screenshot="$IMAGES/viewer.png" "$ADDRESS" >/dev/null 2>&1
kill "$VIEW"

python3 - "$ROOT/docs/manual/CVN_取扱説明書.html" "$IMAGES" <<'PY'
import base64, os, re, sys
manual, images = sys.argv[1], sys.argv[2]
text = open(manual, encoding="utf-8").read()
def inline(m):
    name = m.group(1)
    path = os.path.join(images, name + ".png")
    data = base64.b64encode(open(path, "rb").read()).decode("ascii")
    return f'<img data-shot="{name}" src="data:image/png;base64,{data}"'
text = re.sub(r'<img data-shot="([a-z_]+)" src="[^"]*"', inline, text)
open(manual, "w", encoding="utf-8").write(text)
PY
ls -l "$IMAGES"
