#!/usr/bin/env bash
# `npm run test:windows`: cross-builds every Windows deliverable into
# out/windows (or $1) with tools/windows/build.js, then checks them under
# Wine (tools/windows/check.js), with the Wine prefix in that folder. Ends
# with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-out/windows}
node tools/windows/build.js "$out"
node tools/windows/check.js "$out"
