#!/bin/bash
# Remakes the pictures of the desktop program for the README and the user
# manual: the desktop tests draw the windows offscreen into
# docs/manual/images/, and the manual gets them inlined (data: addresses),
# so that it stays one self-contained file wherever it is opened or served.
#
# usage: tools/screenshots.sh   (needs a build in build/, and python3)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${CVN_BUILD:-build}
cmake --build "$BUILD" -j"$(nproc)" --target corvane_desktop_tests >/dev/null
IMAGES=$ROOT/docs/manual/images
mkdir -p "$IMAGES"
(cd "$BUILD" && QT_QPA_PLATFORM=offscreen CVN_SCREENSHOT_DIR=$IMAGES \
    ./corvane_desktop_tests --gtest_filter='*RunOverTheSample*:*AboutBox*:*Browse*' >/dev/null)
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
