#!/usr/bin/env bash
# Installs the node packages of an interoperability check (the package.json of <folder>, from its
# package-lock.json where one is committed) into <prefix> in the build tree once, under a lock,
# with the folder's scripts beside them. Exits 77 (skipped) when node, npm or the packages are
# unavailable.
#   npm_packages.sh <folder> <prefix> <package@version>...
set -euo pipefail
folder=$1
prefix=$2
shift 2

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIPPED: node or npm is not installed"
  exit 77
fi

mkdir -p "$prefix"
cp "$folder"/package*.json "$folder"/*.mjs "$prefix/"
exec 9>"$prefix/.install.lock"
flock 9
installed() {
  local package
  for package in "$@"; do
    grep -q "\"version\": \"${package##*@}\"" "$prefix/node_modules/${package%@*}/package.json" 2>/dev/null || return 1
  done
}
if [ -f "$folder/package-lock.json" ]; then
  install=(npm ci)
else
  install=(npm install --no-save)
fi
if ! installed "$@"; then
  if ! (cd "$prefix" && timeout 300 "${install[@]}" --ignore-scripts --no-audit --no-fund >&2) || ! installed "$@"; then
    list=$*
    echo "SKIPPED: ${list// / and } could not be installed (no network?)"
    exit 77
  fi
fi
flock -u 9
