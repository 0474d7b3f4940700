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
