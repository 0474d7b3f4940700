#!/usr/bin/env python3
"""Writes the seeds of fuzz_inflate: a selector byte (low bit: gzip; the rest: cap / 64), then
the stream."""
import gzip
import pathlib
import zlib

here = pathlib.Path(__file__).parent / "fuzz_inflate"
here.mkdir(exist_ok=True)


def raw(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
    return c.compress(data) + c.flush()


text = b'{"version":{"major":1,"minor":0},"accounts":[]}' * 4
seeds = {
    "raw_text": bytes([0xFE]) + raw(text),
    "raw_empty": bytes([0x10]) + raw(b""),
    "raw_bomb": bytes([0x20]) + raw(b" " * 100000),
    "raw_truncated": bytes([0xFE]) + raw(text)[:-3],
    "raw_trailing": bytes([0xFE]) + raw(text) + b"x",
    "raw_stored": bytes([0xFE]) + zlib.compressobj(0, zlib.DEFLATED, -15).compress(text) + b"\x03\x00",
    "gzip_text": bytes([0xFF]) + gzip.compress(text, mtime=0),
    "gzip_two_members": bytes([0xFF]) + gzip.compress(b"one", mtime=0) + gzip.compress(b"two", mtime=0),
    "gzip_zero_padding": bytes([0xFF]) + gzip.compress(b"padded", mtime=0) + b"\0" * 8,
    "gzip_bomb": bytes([0x21]) + gzip.compress(b"\0" * 100000, mtime=0),
}
for name, data in seeds.items():
    (here / name).write_bytes(data)
