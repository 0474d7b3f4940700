#!/usr/bin/env bash
# The extension's passkeys as a site receives them, checked by a verifier nobody here wrote:
# @simplewebauthn/server 14.1.0, installed into <prefix> with the passkey interoperability check's
# packages (<packages>: its folder) by testing/npm_packages.sh. It starts the relay service and the
# reference host with the demo vault, registers a passkey through the login list and asserts with
# it through the list and without user interaction (kelto-autofill-sim --webauthn-json), then
# verifies the registration and both assertions and compares their PRF results. Exits 77
# (skipped) when node, npm or the package are unavailable.
#   run_webauthn_check.sh <service> <host> <simulator> <extension> <requests> <vault> <packages> <prefix>
set -euo pipefail
service=$1 host=$2 simulator=$3 extension=$4 requests=$5 vault=$6 packages=$7 prefix=$8
here=$(cd "$(dirname "$0")" && pwd)

"$here/../../../testing/npm_packages.sh" "$packages" "$prefix" @simplewebauthn/server@14.1.0
cp "$here/verify_webauthn.mjs" "$prefix/verify_webauthn.mjs"

export KELTO_RUNTIME_DIR XDG_CONFIG_HOME
KELTO_RUNTIME_DIR=$(mktemp -d /tmp/kelto-webauthn.XXXXXX)
chmod 0700 "$KELTO_RUNTIME_DIR"
XDG_CONFIG_HOME=$KELTO_RUNTIME_DIR/config
work=$KELTO_RUNTIME_DIR/work
mkdir -p "$XDG_CONFIG_HOME" "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$KELTO_RUNTIME_DIR"
}
trap cleanup EXIT

"$service" 2>"$work/service.log" &
pids+=($!)
for _ in $(seq 200); do [ -S "$KELTO_RUNTIME_DIR/"*.xpcservice ] 2>/dev/null && break; sleep 0.05; done
"$host" --vault "$vault" >"$work/host.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q "^host: registered" "$work/host.log" 2>/dev/null && break; sleep 0.05; done

sim() { "$simulator" --extension "$extension" "$@" 2>>"$work/extension.log"; }
sim --json --webauthn-json --ui-actions "$requests/register-on-shop.script" "$requests/passkey-registration.json" \
  >"$work/registration.out"
sim --webauthn-json --ui-actions "$requests/choose-shop.script" "$requests/passkey-assertion-list.json" \
  >"$work/assertion-list.out"
# The assertion without user interaction names the new credential and the item that keeps it.
credential=$(sed -n 2p "$work/registration.out" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).completion.credential.credentialID))')
cat >"$work/assertion.json" <<JSON
{"entry": "provideCredentialWithoutUserInteractionForRequest:",
 "request": {"passkeyAssertion": {"relyingPartyIdentifier": "shop.example.org", "userName": "ada.lovelace",
   "credentialID": "$credential", "recordIdentifier": "share-personal::item-shop",
   "clientData": {"challenge": "c2lnbi1pbi1hZ2Fpbg", "origin": "https://shop.example.org"},
   "extensionInput": {"prf": {"eval": {"first": "c2FsdC1vZi10aGUtc2l0ZQ"}}}}}}
JSON
sim --webauthn-json "$work/assertion.json" >"$work/assertion.out"
for f in registration assertion-list assertion; do echo "$f: $(head -n 1 "$work/$f.out")"; done
cd "$prefix"
node verify_webauthn.mjs "$(sed -n 3p "$work/registration.out")" \
  "$(sed -n 2p "$work/assertion-list.out")" cmVnaXN0ZXItYS1wYXNza2V5 c2lnbi1pbi13aXRoLWl0 \
  "$(sed -n 2p "$work/assertion.out")" c2lnbi1pbi1hZ2Fpbg || { cat "$work/extension.log" >&2; exit 1; }
