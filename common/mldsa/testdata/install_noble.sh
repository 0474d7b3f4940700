#!/usr/bin/env bash
# Installs @noble/post-quantum 0.8.0 (the test oracle) under <prefix> unless it is there already,
# and prints its node_modules folder. Concurrent callers wait on a lock.
set -euo pipefail
prefix=$1
version=0.8.0
package="$prefix/node_modules/@noble/post-quantum/package.json"
mkdir -p "$prefix"
exec 9>"$prefix/.install.lock"
flock 9
if ! [ -f "$package" ] || ! grep -q "\"version\": \"$version\"" "$package"; then
  timeout 300 npm install --no-save --ignore-scripts --no-audit --no-fund --prefix "$prefix" \
    "@noble/post-quantum@$version" >&2
fi
echo "$prefix/node_modules"
