#!/bin/bash
# The install tree: cmake --install puts the programs, the manual, the menu
# entry and the icon in their places, and the installed programs find the
# manual and their settings file from there.
#
# usage: app/install_tree_test.sh BUILD_DIR
set -euo pipefail
BUILD=$1
PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/cvn_install.XXXXXX")
SERVER=
cleanup() {
    [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null || true
    chmod -R u+w "$PREFIX" 2>/dev/null || true
    rm -rf "$PREFIX"
}
trap cleanup EXIT
fail() { echo "install_tree_test: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX/usr" >/dev/null
U=$PREFIX/usr
for f in bin/corvane bin/corvane-cli share/applications/corvane.desktop \
         share/icons/hicolor/scalable/apps/corvane.svg share/icons/hicolor/256x256/apps/corvane.png \
         share/icons/hicolor/16x16/apps/corvane.png "share/doc/corvane/CVN_取扱説明書.html"; do
    [ -s "$U/$f" ] || fail "missing $f"
done
[ -x "$U/bin/corvane" ] && [ -x "$U/bin/corvane-cli" ] || fail "programs not executable"
grep -qx 'Categories=Utility;Archiving;' "$U/share/applications/corvane.desktop" || fail "desktop entry categories"
grep -qx 'Exec=corvane' "$U/share/applications/corvane.desktop" || fail "desktop entry command"
grep -qx 'Icon=corvane' "$U/share/applications/corvane.desktop" || fail "desktop entry icon"

# The settings file: beside the programs while bin/ is writable, else the
# per-user one.
export HOME=$PREFIX/home XDG_CONFIG_HOME=
mkdir -p "$HOME"
"$U/bin/corvane-cli" settings | grep -qx "settings file: $U/bin/CVN.ini" || fail "settings beside a writable bin/"
if [ "$(id -u)" -ne 0 ]; then
    chmod a-w "$U/bin"
    "$U/bin/corvane-cli" settings | grep -qx "settings file: $HOME/.config/corvane/CVN.ini" ||
        fail "settings of a read-only bin/"
    chmod u+w "$U/bin"
fi

# The installed server finds the installed manual (the window's Help looks
# in the same places).
LOG=$PREFIX/log
mkdir -p "$LOG"
"$U/bin/corvane-cli" view --no-open --log "$LOG" --idle 1 >"$PREFIX/view.out" 2>&1 &
SERVER=$!
for _ in $(seq 100); do grep -q '^http://127' "$PREFIX/view.out" && break; sleep 0.1; done
ADDRESS=$(grep -o '^http://127[^ ]*' "$PREFIX/view.out" | head -1)
[ -n "$ADDRESS" ] || fail "no server address: $(cat "$PREFIX/view.out")"
HOSTPORT=${ADDRESS#http://}; HOSTPORT=${HOSTPORT%%/*}
PORT=${HOSTPORT#*:}
TOKEN=${ADDRESS#http://$HOSTPORT/}; TOKEN=${TOKEN%%/*}
exec 3<>"/dev/tcp/127.0.0.1/$PORT"
printf 'GET /%s/_corvane/manual.html HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n' "$TOKEN" "$PORT" >&3
ANSWER=$(cat <&3)
exec 3<&-
case $ANSWER in "HTTP/1.1 200"*) ;; *) fail "manual not served: ${ANSWER:0:200}" ;; esac
grep -q 'Corvane 取扱説明書' <<<"$ANSWER" || fail "served manual is not ours"

# The window starts from the install tree.
set +e
QT_QPA_PLATFORM=offscreen timeout 3 "$U/bin/corvane" >/dev/null 2>&1
rc=$?
set -e
[ $rc -eq 124 ] || fail "corvane did not stay up (exit $rc)"
echo "install tree ok"
