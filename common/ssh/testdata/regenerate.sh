#!/usr/bin/env bash
# Regenerates the key fixtures of the SSH key codec's tests and benchmark with ssh-keygen:
#   <kind>-none.key       one key per kind, unencrypted (comments with spaces and non-ASCII text)
#   <kind>-<cipher>.key   the same key re-encrypted under each cipher `ssh -Q cipher` lists,
#                         with one bcrypt round (-a 1) and the pass phrase in passphrase.txt
#   <kind>.pub            its public line as ssh-keygen wrote it
#   bench-ed25519-aes256-ctr.key / bench-ed25519-none.key
#                         the benchmark's key with ssh-keygen's default 16 rounds, and its twin
#   sk-*.key, sk-*.pub    security-key keys built by hand (make_hand_built_keys.py) from the
#                         format's layout and checked with `ssh-keygen -y`
#   rounds-4294967295.key an encrypted key that claims 2^32 - 1 bcrypt rounds
# Cipher names lose their "@openssh.com" in file names.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
pass=$(cat "$here/passphrase.txt")

declare -A type=([ed25519]="-t ed25519" [rsa]="-t rsa -b 2048" [ecdsa256]="-t ecdsa -b 256"
                 [ecdsa384]="-t ecdsa -b 384" [ecdsa521]="-t ecdsa -b 521" [dsa]="-t dsa")
declare -A comment=([ed25519]="ed25519 fixture: Grüße aus Köln" [rsa]="rsa fixture — 鍵 with spaces"
                    [ecdsa256]="ecdsa 256 fixture ✓" [ecdsa384]="ecdsa 384  two spaces"
                    [ecdsa521]="ecdsa 521 fixture ñ" [dsa]="dsa fixture Ω")

for kind in ed25519 rsa ecdsa256 ecdsa384 ecdsa521 dsa; do
  # shellcheck disable=SC2086
  ssh-keygen -q ${type[$kind]} -N '' -C "${comment[$kind]}" -f "$scratch/$kind"
  cp "$scratch/$kind" "$here/$kind-none.key"
  cp "$scratch/$kind.pub" "$here/$kind.pub"
  for cipher in $(ssh -Q cipher); do
    cp "$scratch/$kind" "$scratch/$kind.tmp"
    ssh-keygen -q -p -f "$scratch/$kind.tmp" -P '' -N "$pass" -Z "$cipher" -a 1 >/dev/null
    cp "$scratch/$kind.tmp" "$here/$kind-${cipher%@openssh.com}.key"
  done
done

ssh-keygen -q -t ed25519 -N "$pass" -C "benchmark key" -f "$scratch/bench"
cp "$scratch/bench" "$here/bench-ed25519-aes256-ctr.key"
ssh-keygen -q -p -f "$scratch/bench" -P "$pass" -N '' >/dev/null
cp "$scratch/bench" "$here/bench-ed25519-none.key"

python3 "$here/make_hand_built_keys.py" "$here"
chmod 600 "$here"/*.key  # ssh-keygen reads no key that others may read (git keeps 0644)
for sk in sk-ecdsa sk-ed25519; do
  if [ "$(ssh-keygen -y -f "$here/$sk.key")" != "$(cat "$here/$sk.pub")" ]; then
    echo "ssh-keygen reads $sk.key differently" >&2
    exit 1
  fi
done
echo "wrote the fixtures into $here"
