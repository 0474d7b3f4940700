#!/usr/bin/env bash
# Runs the HPKE interoperability check: hpke_interop_driver seals, check.mjs opens with
# @hpke/core 1.10.1 and @hpke/chacha20poly1305 1.8.1 (installed once from the committed lock
# file into <prefix> in the build tree) and seals back, and the driver opens those. Exits 77
# (skipped) when node, npm or the packages are unavailable.
#   run_interop.sh <hpke_interop_driver> <prefix>
set -euo pipefail
driver=$1
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIPPED: node or npm is not installed"
  exit 77
fi

mkdir -p "$prefix"
cp "$here/package.json" "$here/package-lock.json" "$here/check.mjs" "$prefix/"
exec 9>"$prefix/.install.lock"
flock 9
installed() {
  grep -q '"version": "1.10.1"' "$prefix/node_modules/@hpke/core/package.json" 2>/dev/null &&
    grep -q '"version": "1.8.1"' "$prefix/node_modules/@hpke/chacha20poly1305/package.json" 2>/dev/null &&
    grep -q '"version": "1.13.0"' "$prefix/node_modules/@hpke/common/package.json" 2>/dev/null
}
if ! installed; then
  if ! (cd "$prefix" && timeout 300 npm ci --ignore-scripts --no-audit --no-fund >&2) || ! installed; then
    echo "SKIPPED: @hpke/core@1.10.1 and @hpke/chacha20poly1305@1.8.1 could not be installed (no network?)"
    exit 77
  fi
fi
flock -u 9

"$driver" make > "$prefix/ours.json"
(cd "$prefix" && node check.mjs ours.json theirs.json)
"$driver" open "$prefix/theirs.json"
