#!/usr/bin/env bash
# Runs the interoperability check: interop_driver makes passkeys and assertions, verify.mjs checks
# them with @simplewebauthn/server 14.1.0 and @noble/post-quantum 0.8.0, installed (once) into
# <prefix> in the build tree. Exits 77 (skipped) when node, npm or the packages are unavailable.
#   run_interop.sh <interop_driver> <prefix>
set -euo pipefail
driver=$1
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIPPED: node or npm is not installed"
  exit 77
fi

mkdir -p "$prefix"
cp "$here/package.json" "$here/verify.mjs" "$prefix/"
exec 9>"$prefix/.install.lock"
flock 9
installed() {
  grep -q '"version": "14.1.0"' "$prefix/node_modules/@simplewebauthn/server/package.json" 2>/dev/null &&
    grep -q '"version": "0.8.0"' "$prefix/node_modules/@noble/post-quantum/package.json" 2>/dev/null
}
if ! installed; then
  if ! (cd "$prefix" && timeout 300 npm install --no-save --ignore-scripts --no-audit --no-fund >&2) || ! installed; then
    echo "SKIPPED: @simplewebauthn/server@14.1.0 and @noble/post-quantum@0.8.0 could not be installed (no network?)"
    exit 77
  fi
fi
flock -u 9

"$driver" > "$prefix/cases.json"
cd "$prefix"
node verify.mjs cases.json
