#!/usr/bin/env bash
# Regenerates mldsa_vectors.txt from @noble/post-quantum 0.8.0, installed into a scratch folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
modules=$("$here/install_noble.sh" "$scratch")
node "$here/noble_oracle.mjs" "$modules" table > "$here/mldsa_vectors.txt"
echo "wrote $here/mldsa_vectors.txt"
