#!/bin/bash
# Installs the Debian packages the build and the tests use, when missing.
# Runs as root on a fresh Debian 12 machine (CI does); elsewhere it only
# checks and names what is missing.
set -euo pipefail

PKGS=(cmake g++ make pkg-config libfontconfig1-dev qt6-base-dev libgtest-dev googletest libmsiecf-utils
      libcpp-httplib-dev chromium fonts-noto-cjk python3-pil imagemagick)
if [ "${1:-}" = --build-only ]; then
    PKGS=(cmake g++ make pkg-config libfontconfig1-dev libcpp-httplib-dev qt6-base-dev)
else
    # The browser tests run on node (20 or later: playwright-core needs it);
    # Debian's own is taken only where the machine has none.
    command -v node >/dev/null 2>&1 || PKGS+=(nodejs npm)
fi

missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install_deps.sh: missing Debian packages: ${missing[*]} (run as root, or apt-get install them)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
