#!/usr/bin/env python3
"""Writes the seeds of fuzz_cxp_request (request texts) and fuzz_cxp_response (a selector byte,
then either a whole response (even) or the plaintext the harness seals (odd): a raw DEFLATE
stream of a CXF payload)."""
import json
import pathlib
import zlib

here = pathlib.Path(__file__).parent
X = "A" * 42 + "E"  # a key that is no small-order point, so the AEAD is reached


def key(x=X, kty="OKP", crv="X25519"):
    return {"kty": kty, "crv": crv, "x": x}


def hpke(aead, k=None):
    s = {"mode": "base", "kem": 32, "kdf": 1, "aead": aead}
    if k is not None:
        s["key"] = k
    return s


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


request = {
    "version": 0,
    "hpke": [hpke(3, key()), hpke(1, key()), hpke(2, key())],
    "importer": "Importer",
    "credentialTypes": ["basic-auth", "passkey", "driver-license", "file", "unknown"],
    "mode": "direct",
    "archive": ["deflate"],
}
requests = {
    "as_written": compact(request),
    "all_types": compact({k: v for k, v in request.items() if k != "credentialTypes"}),
    "extensions": compact(dict(request, knownExtensions=["shared"], mode="indirect", extra={"a": [1, None]})),
    "other_keys": compact(dict(request, hpke=[hpke(2, {"kty": "EC", "crv": "P-256"}), hpke(65535), hpke(1, None)])),
    "version_3": compact(dict(request, version=3, archive=["zstd"])),
    "pretty": json.dumps(request, indent=2),
}
(here / "fuzz_cxp_request").mkdir(exist_ok=True)
for name, text in requests.items():
    (here / "fuzz_cxp_request" / name).write_text(text)


def response(**changes):
    r = {"version": 0, "hpke": hpke(3, key()), "exporter": "Exporter", "payload": "AAAA" * 8, "archive": "deflate"}
    r.update(changes)
    return b"\x00" + compact(r).encode()


def raw_deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    return c.compress(data) + c.flush()


payload = {
    "version": {"major": 1, "minor": 0},
    "exporterRpId": "example.com",
    "exporterDisplayName": "Example",
    "timestamp": 1700000000,
    "accounts": [{
        "id": "AAECAwQFBgcICQoLDA0ODw",
        "username": "",
        "email": "",
        "collections": [{"id": "EBESExQVFhcYGRobHB0eHw", "title": "Vault", "items": [{"item": "aXRlbQ"}]}],
        "items": [{
            "id": "aXRlbQ",
            "creationAt": 1,
            "modifiedAt": 2,
            "title": "Login",
            "credentials": [
                {"type": "basic-auth", "username": {"fieldType": "string", "value": "ann"},
                 "password": {"fieldType": "concealed-string", "value": "hunter2"}},
                {"type": "note", "content": {"fieldType": "string", "value": "a note"}},
            ],
        }],
    }],
}
text = compact(payload).encode()
responses = {
    "sealed_payload_chacha": b"\x01" + raw_deflate(text),
    "sealed_payload_aes128": b"\x03" + raw_deflate(text),
    "sealed_payload_trailing": b"\x05" + raw_deflate(text) + b"\x00",
    "sealed_not_utf8": b"\x01" + raw_deflate(b'{"version":"\xff"}'),
    "sealed_white_space": b"\x01" + raw_deflate(text + b" " * 5000),
    "whole_valid_form": response(),
    "whole_version_1": response(version=1),
    "whole_aead_65535": response(hpke=hpke(65535, key())),
    "whole_no_key": response(hpke=hpke(3)),
    "whole_ed25519": response(hpke=hpke(1, key(crv="Ed25519"))),
    "whole_short_key": response(hpke=hpke(2, key(x="A" * 42))),
    "whole_padded": response(payload="AAAA" * 8 + "=="),
    "whole_archive_case": response(archive="Deflate"),
}
(here / "fuzz_cxp_response").mkdir(exist_ok=True)
for name, data in responses.items():
    (here / "fuzz_cxp_response" / name).write_bytes(data)
