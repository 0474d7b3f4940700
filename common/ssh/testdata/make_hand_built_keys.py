#!/usr/bin/env python3
"""Writes the key files ssh-keygen does not make, built from the format's field layout:
  sk-ecdsa.key/.pub, sk-ed25519.key/.pub   unencrypted security-key keys (no token involved)
  rounds-4294967295.key                    ed25519-aes256-ctr.key claiming 2^32 - 1 bcrypt rounds

Argument: the fixture folder (its ecdsa256.pub and ed25519.pub keys are reused, so the points
are valid)."""
import base64
import struct
import sys


def string(b):
    return struct.pack(">I", len(b)) + b


def fields(blob):
    out, i = [], 0
    while i < len(blob):
        (n,) = struct.unpack(">I", blob[i:i + 4])
        out.append(blob[i + 4:i + 4 + n])
        i += 4 + n
    return out


def armour(body):
    text = base64.b64encode(body).decode()
    lines = [text[i:i + 70] for i in range(0, len(text), 70)]
    return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + "\n".join(lines) + "\n-----END OPENSSH PRIVATE KEY-----\n"


def key_file(public_blob, private_fields, comment):
    section = struct.pack(">II", 0x5EC0DE01, 0x5EC0DE01) + private_fields + string(comment)
    section += bytes(range(1, (8 - len(section) % 8) % 8 + 1))
    body = b"openssh-key-v1\0" + string(b"none") + string(b"none") + string(b"") + struct.pack(">I", 1)
    body += string(public_blob) + string(section)
    return armour(body)


def write(folder, name, algorithm, public_blob, private_fields, comment):
    with open(f"{folder}/{name}.key", "w") as f:
        f.write(key_file(public_blob, private_fields, comment.encode()))
    with open(f"{folder}/{name}.pub", "w") as f:
        f.write(f"{algorithm} {base64.b64encode(public_blob).decode()} {comment}\n")


def unarmour(text):
    lines = text.strip().split("\n")
    return base64.b64decode("".join(lines[1:-1]))


def with_rounds(key_text, rounds):
    body = unarmour(key_text)
    i = 15
    for _ in range(2):  # cipher and KDF names
        (n,) = struct.unpack(">I", body[i:i + 4])
        i += 4 + n
    (options_length,) = struct.unpack(">I", body[i:i + 4])
    (salt_length,) = struct.unpack(">I", body[i + 4:i + 8])
    at = i + 8 + salt_length
    assert at + 4 == i + 4 + options_length
    return armour(body[:at] + struct.pack(">I", rounds) + body[at + 4:])


def main():
    folder = sys.argv[1]
    ecdsa_line, ed25519_line = f"{folder}/ecdsa256.pub", f"{folder}/ed25519.pub"
    application = b"ssh:kelto-fixture"
    flags = struct.pack("B", 0x05)  # user presence and verification required
    handle = bytes(range(0x40, 0x80))
    reserved = b""

    _, curve, point = fields(base64.b64decode(open(ecdsa_line).read().split()[1]))
    name = b"sk-ecdsa-sha2-nistp256@openssh.com"
    blob = string(name) + string(curve) + string(point) + string(application)
    private = string(name) + string(curve) + string(point) + string(application) + flags + string(handle) + string(reserved)
    write(folder, "sk-ecdsa", name.decode(), blob, private, "security key ecdsa")

    _, pk = fields(base64.b64decode(open(ed25519_line).read().split()[1]))
    name = b"sk-ssh-ed25519@openssh.com"
    blob = string(name) + string(pk) + string(application)
    private = string(name) + string(pk) + string(application) + flags + string(handle) + string(reserved)
    write(folder, "sk-ed25519", name.decode(), blob, private, "security key ed25519")

    with open(f"{folder}/ed25519-aes256-ctr.key") as f:
        patched = with_rounds(f.read(), 0xFFFFFFFF)
    with open(f"{folder}/rounds-4294967295.key", "w") as f:
        f.write(patched)


main()
