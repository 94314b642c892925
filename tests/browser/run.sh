#!/bin/bash
# Runs the browser tests (every *.test.mjs here) with node's test runner
# against the corvane-cli given as $1. tools/test.sh installs the node
# packages (npm ci) and Debian's chromium first.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
export CVN_CLI=${1:?usage: run.sh PATH-OF-corvane-cli}
if [ ! -d "$HERE/node_modules/playwright-core" ]; then
    echo "run.sh: node packages missing: run 'npm ci' in $HERE (tools/test.sh does)" >&2
    exit 1
fi
cd "$HERE"
exec node --test --test-concurrency=1 ./*.test.mjs
