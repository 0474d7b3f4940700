#!/usr/bin/env bash
# Runs the interoperability check: interop_driver makes passkeys and assertions, verify.mjs checks
# them with @simplewebauthn/server 14.1.0 and @noble/post-quantum 0.8.0, installed (once) into
# <prefix> in the build tree. Exits 77 (skipped) when node, npm or the packages are unavailable.
#   run_interop.sh <interop_driver> <prefix>
set -euo pipefail
driver=$1
prefix=$2
here=$(cd "$(dirname "$0")" && pwd)

"$here/../../../testing/npm_packages.sh" "$here" "$prefix" @simplewebauthn/server@14.1.0 @noble/post-quantum@0.8.0

"$driver" > "$prefix/cases.json"
cd "$prefix"
node verify.mjs cases.json
