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

"$here/../../../testing/npm_packages.sh" "$here" "$prefix" \
  @hpke/core@1.10.1 @hpke/chacha20poly1305@1.8.1 @hpke/common@1.13.0

"$driver" make > "$prefix/ours.json"
(cd "$prefix" && node check.mjs ours.json theirs.json)
"$driver" open "$prefix/theirs.json"
