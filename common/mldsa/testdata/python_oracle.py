"""Test oracle over Python cryptography's ML-DSA (the pure form, empty context).

  python3 python_oracle.py probe     exits 0 only where this Python offers ML-DSA
  python3 python_oracle.py           requests (JSON array) on stdin, results on stdout

Requests: {op: "keygen", set, seed} -> {public_key};
          {op: "sign", set, seed, message} -> {signature} (hedged: this library has no other);
          {op: "verify", set, public_key, message, signature} -> {valid}.
set is "44", "65" or "87"; byte strings are lower-case hex.
"""
import json
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric import mldsa

PRIVATE = {"44": mldsa.MLDSA44PrivateKey, "65": mldsa.MLDSA65PrivateKey, "87": mldsa.MLDSA87PrivateKey}
PUBLIC = {"44": mldsa.MLDSA44PublicKey, "65": mldsa.MLDSA65PublicKey, "87": mldsa.MLDSA87PublicKey}


def run(request):
    op, key_set = request["op"], request["set"]
    if op == "keygen":
        key = PRIVATE[key_set].from_seed_bytes(bytes.fromhex(request["seed"]))
        return {"public_key": key.public_key().public_bytes_raw().hex()}
    if op == "sign":
        key = PRIVATE[key_set].from_seed_bytes(bytes.fromhex(request["seed"]))
        return {"signature": key.sign(bytes.fromhex(request["message"])).hex()}
    if op == "verify":
        key = PUBLIC[key_set].from_public_bytes(bytes.fromhex(request["public_key"]))
        try:
            key.verify(bytes.fromhex(request["signature"]), bytes.fromhex(request["message"]))
            return {"valid": True}
        except InvalidSignature:
            return {"valid": False}
    raise ValueError(f"unknown op {op}")


if __name__ == "__main__":
    if sys.argv[1:] == ["probe"]:
        mldsa.MLDSA44PrivateKey.from_seed_bytes(bytes(32))
        sys.exit(0)
    json.dump([run(r) for r in json.load(sys.stdin)], sys.stdout)
