#!/usr/bin/env python3
"""Writes the seed corpora of the SSH fuzz targets from the key fixtures of common/ssh/testdata:
fixture files as they are, a bare container, and an Ed25519 file encrypted under the fixed key
and IV bytes of the private-key target (0x42 repeated) with each cipher family; public lines and
bare blobs. Needs python3-cryptography. Run from anywhere."""
import base64
import os
import struct

from cryptography.hazmat.primitives import poly1305
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "..", "common", "ssh", "testdata")
KEY_BYTE = 0x42


def read(name):
    with open(os.path.join(fixtures, name)) as f:
        return f.read()


def write(target, name, data):
    os.makedirs(os.path.join(here, target), exist_ok=True)
    with open(os.path.join(here, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def string(b):
    return struct.pack(">I", len(b)) + b


def unarmour(text):
    return base64.b64decode("".join(text.strip().split("\n")[1:-1]))


def armour(body):
    t = base64.b64encode(body).decode()
    return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + "".join(t[i:i + 70] + "\n" for i in range(0, len(t), 70)) + \
        "-----END OPENSSH PRIVATE KEY-----\n"


def fields(body, i, count):
    out = []
    for _ in range(count):
        (n,) = struct.unpack(">I", body[i:i + 4])
        out.append(body[i + 4:i + 4 + n])
        i += 4 + n
    return out, i


def encrypted(cipher_name, public_blob, section_fields, block):
    section = struct.pack(">II", 7, 7) + section_fields
    section += bytes(range(1, (block - len(section) % block) % block + 1))
    key = bytes([KEY_BYTE]) * 64
    tag = b""
    if cipher_name == "aes256-ctr":
        ct = Cipher(algorithms.AES(key[:32]), modes.CTR(key[32:48])).encryptor().update(section)
    elif cipher_name == "aes128-cbc":
        ct = Cipher(algorithms.AES(key[:16]), modes.CBC(key[16:32])).encryptor().update(section)
    elif cipher_name == "aes256-gcm@openssh.com":
        enc = Cipher(algorithms.AES(key[:32]), modes.GCM(key[32:44])).encryptor()
        ct = enc.update(section) + enc.finalize()
        tag = enc.tag
    else:  # chacha20-poly1305@openssh.com: block 0 keys Poly1305, the section starts at block 1
        poly_key = Cipher(algorithms.ChaCha20(key[:32], bytes(16)), None).encryptor().update(bytes(32))
        ct = Cipher(algorithms.ChaCha20(key[:32], b"\x01" + bytes(15)), None).encryptor().update(section)
        tag = poly1305.Poly1305.generate_tag(poly_key, ct)
    options = string(b"0123456789abcdef") + struct.pack(">I", 16)
    body = b"openssh-key-v1\0" + string(cipher_name.encode()) + string(b"bcrypt") + string(options)
    body += struct.pack(">I", 1) + string(public_blob) + string(ct) + tag
    return armour(body)


def main():
    for name in ["ed25519-none.key", "rsa-none.key", "ecdsa256-none.key", "ecdsa521-none.key", "dsa-none.key",
                 "sk-ecdsa.key", "sk-ed25519.key", "ed25519-aes256-gcm.key", "rounds-4294967295.key"]:
        write("fuzz_ssh_private_key", name, read(name))
    body = unarmour(read("ed25519-none.key"))
    write("fuzz_ssh_private_key", "ed25519-container.bin", body)

    # The Ed25519 key's public blob and private fields, re-encrypted under the fixed bytes.
    (cipher, kdf, options), i = fields(body, 15, 3)
    i += 4
    (public_blob, section), _ = fields(body, i, 2)
    private_fields = section[8:]
    if private_fields and private_fields[-1] < 8 and private_fields.endswith(bytes(range(1, private_fields[-1] + 1))):
        private_fields = private_fields[:-private_fields[-1]]
    for cipher_name, block in [("aes256-ctr", 16), ("aes128-cbc", 16), ("aes256-gcm@openssh.com", 16),
                               ("chacha20-poly1305@openssh.com", 8)]:
        write("fuzz_ssh_private_key", "ed25519-fixed-" + cipher_name.split("@")[0] + ".key",
              encrypted(cipher_name, public_blob, private_fields, block))

    for name in ["ed25519", "rsa", "ecdsa384", "dsa", "sk-ecdsa", "sk-ed25519"]:
        line = read(name + ".pub")
        write("fuzz_ssh_public_key", name + ".pub", line)
        write("fuzz_ssh_public_key", name + ".blob", base64.b64decode(line.split()[1]))


main()
