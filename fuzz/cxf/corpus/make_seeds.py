#!/usr/bin/env python3
"""Writes the seeds of fuzz_cxf_export (the input format is described in export_fuzzer.cpp)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def t(s):
    b = s.encode() if isinstance(s, str) else s
    return bytes([len(b)]) + b


def fields(*fs):
    out = bytes([len(fs)])
    for name, kind, value in fs:
        out += t(name) + bytes([kind]) + (struct.pack(">q", value) if kind == 3 else t(value))
    return out


def sections(*ss):
    out = bytes([len(ss)])
    for name, fs in ss:
        out += t(name) + fs
    return out


def item(kind, flags, title, note, uuid, body, extra=fields()):
    out = bytes([kind, flags]) + t(title) + t(note)
    if flags & 1:
        out += t(uuid)
    return out + body + extra


seeds = {
    "login": b"\x00" + item(1, 3, "Mail", "n", "u-1",
                            t("a@b.example") + t("alice") + t("hunter2") + t("https://mail.example") +
                            t("otpauth://totp/alice?secret=JBSWY3DPEHPK3PXP&period=300") + b"\x01" + t("https://r.example") +
                            b"\x01" + t(b"\x82\xa1c\x90\xa1v\x01") + t("example.com") + t("alice"),
                            fields(("pin", 0, "1234"), ("code", 1, "JBSWY3DP"), ("when", 3, 86399))),
    "card": b"\x80" + item(3, 0, "Card", "", "", t("Alice") + b"\x02" + t("4111") + t("123") + t("+2025-+7") + t("")),
    "identity": b"\x00" + item(4, 4, "Id", "", "",
                               t("Ann Lee") + t("Ann") + t("12/31/1990") + t("F") + t("L1") + t("P1") + t("") +
                               t("e@x.example") + t("Paris") + fields(("pet", 0, "cat")) +
                               sections(("Hobbies", fields(("sport", 0, "tennis")))) + b"\x01\x01" +
                               fields(("issue_date", 0, "2020-01-32"))),
    "ssh_wifi_custom": b"\xff" + item(5, 0, "K", "", "", t("-----BEGIN OPENSSH PRIVATE KEY-----\n") + t("ssh-ed25519 AAAA") + sections()) +
                       item(6, 0, "W", "\xff", "", t("home") + t("pass") + b"\x03" + sections(("R", fields(("ip", 2, "x")))))
                       + item(7, 0, "C", "", "", sections(("", fields(("t", 3, -1))))),
}
folder = os.path.join(here, "fuzz_cxf_export")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)

# ---- fuzz_cxf_keys and fuzz_cxf_import: PKCS#8 documents made by python3-cryptography ----
import base64
import json

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec, ed25519, rsa

PKCS8 = dict(encoding=serialization.Encoding.DER, format=serialization.PrivateFormat.PKCS8,
             encryption_algorithm=serialization.NoEncryption())
RFC8410_V2 = base64.b64decode(
    "MHICAQEwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/HU++CXqI9EdVhCoB8wHQYKKoZIhvcNAQkJFDEPDA1DdXJkbGUgQ2hhaXJz"
    "gSEAGb9ECWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=")
keys = {
    "p256": ec.generate_private_key(ec.SECP256R1()).private_bytes(**PKCS8),
    "p384": ec.generate_private_key(ec.SECP384R1()).private_bytes(**PKCS8),
    "p521": ec.generate_private_key(ec.SECP521R1()).private_bytes(**PKCS8),
    "ed25519_v1": ed25519.Ed25519PrivateKey.generate().private_bytes(**PKCS8),
    "ed25519_v2": RFC8410_V2,
    "rsa1024": rsa.generate_private_key(65537, 1024).private_bytes(**PKCS8),
    "dsa": dsa.generate_private_key(1024).private_bytes(**PKCS8),
}
folder = os.path.join(here, "fuzz_cxf_keys")
os.makedirs(folder, exist_ok=True)
for name, data in keys.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def b64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def field(kind, value, label=None, **extra):
    out = {"fieldType": kind, "value": value}
    if label is not None:
        out["label"] = label
    out.update(extra)
    return out


def header(accounts):
    return {"version": {"major": 1, "minor": 0}, "exporterRpId": "other.example", "exporterDisplayName": "Other",
            "timestamp": 1700000000, "accounts": accounts}


credentials = [
    {"type": "basic-auth", "username": field("string", "alice@example.com"), "password": field("concealed-string", "pw")},
    {"type": "passkey", "credentialId": b64url(b"\x01\x02"), "rpId": "example.com", "username": "alice",
     "userDisplayName": "Alice", "userHandle": b64url(b"u"), "key": b64url(keys["p256"]),
     "fido2Extensions": {"hmacCredentials": {"algorithm": "hmac-sha256", "credWithUV": b64url(b"a" * 32),
                                              "credWithoutUV": b64url(b"b" * 32)}, "credBlob": "AA"}},
    {"type": "passkey", "credentialId": "AQ", "rpId": "e.example", "username": "", "userDisplayName": "",
     "userHandle": "", "key": b64url(RFC8410_V2)},
    {"type": "totp", "secret": "jbswy3dpehpk3pxp", "period": 30, "digits": 6, "username": "alice", "algorithm": "md5",
     "issuer": "Site"},
    {"type": "custom-fields", "id": None, "fields": [field("string", "bob", "username", id=None),
                                                      field("date", "1970-01-02", "d"), field("x-new", "v")]},
    {"type": "note", "content": field("string", "a note")},
    {"type": "file", "id": "AA", "name": "f", "decryptedSize": 3, "integrityHash": "AA"},
    {"type": "x-future", "payload": [1, 2, {"k": None}]},
]
items = [
    {"id": "AQ", "creationAt": 1, "modifiedAt": 2, "title": "Login", "subtitle": "s", "favorite": True,
     "scope": {"urls": ["https://example.com"], "androidApps": [{"bundleId": "com.example",
                                                              "certificate": {"fingerprint": "AA", "hashAlgorithm": "sha256"},
                                                              "name": "App"}]},
     "credentials": credentials, "tags": ["a", "b"], "extensions": [{"name": "shared", "x": 1}]},
    {"id": "Ag", "title": "Key", "credentials": [
        {"type": "ssh-key", "keyType": "ssh-rsa", "privateKey": b64url(keys["rsa1024"]), "keyComment": "me@host",
         "creationDate": field("date", "2024-01-01")},
        {"type": "custom-fields", "fields": [field("string", "ssh-rsa AAAA", "public_key")]}]},
    {"id": "Aw", "title": "Wifi", "credentials": [
        {"type": "wifi", "ssid": field("string", "net"), "networkSecurityType": field("wifi-network-security-type", "owe"),
         "passphrase": field("concealed-string", "p"), "hidden": field("boolean", "true")},
        {"type": "credit-card", "number": field("concealed-string", "4111"), "expiryDate": field("year-month", "2027-03")}]},
    {"id": "BA", "title": "", "credentials": [
        {"type": "person-name", "given": field("string", "Ann"), "surname": field("string", "Lee")},
        {"type": "drivers-license", "birthDate": field("date", "9999-12-31"), "licenseNumber": field("string", "L")},
        {"type": "passport", "sex": field("string", "F")},
        {"type": "identity-document", "identificationNumber": field("string", "S")},
        {"type": "address", "city": field("string", "Paris"), "country": field("country-code", "FR")},
        {"type": "api-key", "key": field("concealed-string", "k"), "validFrom": field("date", "bad")},
        {"type": "custom-fields", "label": "Extra", "fields": [field("string", "@a", "x_handle")]}]},
    {"id": "AQ", "title": "Shared id", "credentials": [{"type": "generated-password", "password": "g"}]},
]
sub = {"id": "Cw", "title": "Sub", "items": [{"item": "Aw"}],
       "subCollections": [{"id": "DA", "title": "Subsub", "items": [{"item": "BA", "account": "AA"}]}]}
payloads = {
    "minimal": header([]),
    "every_kind": header([{"id": "AA", "username": "u", "email": "e", "fullName": "F",
                           "collections": [{"id": "Cg", "title": "V", "subtitle": "d", "creationAt": 1,
                                            "items": [{"item": "AQ"}, {"item": "AQ"}, {"item": "Ag"}],
                                            "subCollections": [sub]}],
                           "items": items}]),
}
folder = os.path.join(here, "fuzz_cxf_import")
os.makedirs(folder, exist_ok=True)
for name, data in payloads.items():
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(data, f, indent=1 if name == "every_kind" else None)
